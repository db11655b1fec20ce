// The score display: holds the score of the game and shows it as nine digits
// near the top of the view.
#pragma once
#include "CObject_Base.h"

class CStatus : public CObject_Base {
public:
    CStatus();
    ~CStatus() override;

    int Update() override;

    int AddScore(int n);
    int ClearScore();
    int GetScore() const { return total; }
    unsigned int GetRolled() const { return rolled; }

    sr_Object3D* label = nullptr;
    sr_Object3D* digits[9] = {};
    unsigned int rolled = 0;
    int total = 0;
};

// The score item that destroyed enemies drop: thrown up the field, falls back
// and is collected when the player's ship comes within 3 units.
class CObject_ScoreItem : public CObject_Base {
public:
    explicit CObject_ScoreItem(const sr_Vector* pos);
    ~CObject_ScoreItem() override;

    int Update() override;

    sr_Vector velocity;
};

// Texture corners of the glyph of character c in the 256 x 256 font texture:
// u (left, left, right, right), v (top, bottom, bottom, top).
void GetFontGlyphUV(int c, float u[4], float v[4]);
