// The title: an animated logo over a scrolling band, a three-item menu (start,
// ranking, quit), the choice of Normal or Hard, and the hub that runs the play
// scene, the ranking and the demo replay as nested scenes.
#pragma once
#include <cstdint>

#include "CScene.h"
#include "sr_Material.h"

class sr_Object3D;
class sr_SoundOut;

class CScene_Title : public CScene {
public:
    enum { LOGO_SLICES = 20, STRIP_BOARDS = 3, MENU_ITEMS = 3, CURSOR_PIECES = 10 };
    enum { DEMO_IDLE_TICKS = 4200 };

    CScene_Title();
    ~CScene_Title() override;

    std::int32_t Update() override;
    int Setup();

    // ---- fields ----
    sr_Object3D* rootGroup = nullptr;
    sr_Object3D* stripBoards[STRIP_BOARDS] = {};
    sr_Object3D* spinGroup = nullptr;
    sr_Object3D* logoSlices[LOGO_SLICES] = {};
    std::int32_t menuTicks = 0;
    sr_Material stripMaterial;
    sr_Object3D* menuItems[MENU_ITEMS] = {};
    std::int32_t cursor = 0;
    sr_Object3D* cursorPieces[CURSOR_PIECES] = {};
    std::int32_t phase = 0;

    // ---- program-wide values of the title ----
    static std::int32_t s_TitleDifficulty;
    static std::int32_t s_IdleTicks;
    static sr_SoundOut* s_pBellSound;
    static sr_Object3D* s_pDifficultyLabels[2];

private:
    void DeleteObjects();
    std::int32_t MenuTick();
    std::int32_t DifficultyTick();
};
