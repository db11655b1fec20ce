// The ending: seven credit images, each zooming in, holding and spreading out again,
// with screenshots behind the middle five and two scrolling bands on white; then the
// ranking with the final score.
#pragma once
#include <cstdint>

#include "CScene.h"

class sr_Object3D;

class CScene_Ending : public CScene {
public:
    enum { COPIES = 10, BAND_BOARDS = 10 };

    CScene_Ending(std::int32_t score, std::int32_t difficulty);
    ~CScene_Ending() override;

    std::int32_t Update() override;

    std::int32_t creditState = 0;   // 0 make, 1 in, 2 hold, 3 out, 4 done
    std::int32_t creditTicks = 0;
    std::int32_t score;
    std::int32_t difficulty;

    // ---- program-wide values of the ending ----
    static std::int32_t s_CreditIndex;
    static sr_Object3D* s_pCopies[COPIES];
    static sr_Object3D* s_pScreenshot;
    static sr_Object3D* s_pBandGroup;
    static sr_Object3D* s_pBands[BAND_BOARDS];

private:
    void DeleteCredit();
};
