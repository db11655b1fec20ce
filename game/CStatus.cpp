// Score display and score items.
#include "CStatus.h"
#include "CObject_Player.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_Material.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"
#include "sr_ErrorLog.h"
#include "sr_Random.h"

#include <cmath>

// Glyphs start at character 32 and run 14 to a row. Each cell is 9 pixels wide, of which 8 are
// used, and 16 pixels tall. For '0' (48): 48 - 32 = 16, so column 2 and row 1. That gives u from
// 18/256 to 26/256 and v from 16/256 to 32/256, the same rectangle the digit boards start with.
void GetFontGlyphUV(int c, float u[4], float v[4])
{
    int column = (c - 32) % 14;
    int row = (c - 32) / 14;
    float left = static_cast<float>(9 * column) / 256.0f;
    float right = static_cast<float>(9 * column + 8) / 256.0f;
    float top = static_cast<float>(16 * row) / 256.0f;
    float bottom = static_cast<float>(16 * row + 16) / 256.0f;
    u[0] = left; u[1] = left; u[2] = right; u[3] = right;
    v[0] = top; v[1] = bottom; v[2] = bottom; v[3] = top;
}

CStatus::CStatus() {}

CStatus::~CStatus()
{
    if (model) {
        model->Delete();   // the caption, the bar and the digits go with the group
        model = nullptr;
    }
    // The global is cleared only when it still points at this display, so a newer display stays
    // registered.
    if (s_pStatus == this) s_pStatus = nullptr;
}

int CStatus::AddScore(int n)
{
    total += n;
    return total;
}

int CStatus::ClearScore()
{
    total = 0;
    return 0;
}

// The group and its children are built on the first call. If the group cannot be made, the call
// returns -1 and the model stays null, so the next call tries again. If a child cannot be made, it
// is logged and the others are still built. After that, each call moves rolled toward the score.
int CStatus::Update()
{
    if (!model) {
        sr_Canvas3D* r = s_pRenderer;
        sr_GroupDesc group;
        model = r ? r->CreateObject(&group) : nullptr;
        if (!model) {
            WriteErrorLog("CStatus", "モデル生成に失敗", "ErrorLog.txt");
            return -1;
        }
        sr_Material material;
        material.SetTextureEx("Data\\Texture\\system.bmp", 0);
        material.SetBlendMode(1);
        material.SetEmissive(1, 1, 1);

        sr_Polygon_Board captionBoard(2.5, 0.4);
        captionBoard.SetUVRect(0, 11, 49, 25, 256, 256);
        label = r->CreateObject(&captionBoard);
        if (label) {
            label->SetMaterial(&material);
            label->Move(-6.5f, 10.0f, 5.7f);
            label->SetZMode(2);
            model->AddChild(label);
        } else {
            WriteErrorLog("CStatus", "モデル生成に失敗", "ErrorLog.txt");
        }

        sr_Polygon_Board barBoard(5.5, 0.48);
        barBoard.SetUVRect(0, 63, 256, 85, 256, 256);
        sr_Object3D* bar = r->CreateObject(&barBoard);
        if (bar) {
            bar->SetMaterial(&material);
            bar->Move(-2.7f, 9.5f, 5.93f);
            bar->SetZMode(0);
            model->AddChild(bar);
        } else {
            WriteErrorLog("CStatus", "モデル生成に失敗", "ErrorLog.txt");
        }

        // The caption and the bar took the material while it used system.bmp; only the digits get
        // the font texture.
        material.SetTextureEx("Data\\Texture\\font.bmp", 0);
        sr_Polygon_Board digitBoard(0.5, 0.45);
        digitBoard.SetUVRect(18, 16, 26, 32, 256, 256);
        for (int i = 0; i < 9; ++i) {
            digits[i] = r->CreateObject(&digitBoard);
            if (!digits[i]) {
                WriteErrorLog("CStatus", "モデル生成に失敗", "ErrorLog.txt");
                continue;
            }
            digits[i]->SetMaterial(&material);
            // The nine digits sit 0.5 apart, from x -4.8 to -0.8.
            digits[i]->Move(0.5f * i - 4.8f, 10.0f, 5.7f);
            digits[i]->SetZMode(2);
            model->AddChild(digits[i]);
        }
    }

    unsigned int t = static_cast<unsigned int>(total);
    if (t != rolled) {
        // The step grows with the gap between rolled and the score. From rolled 0 to a score of
        // 2,000,000, the gap is at least 1,111,111, so each call adds 1111; a gap below 11,111
        // adds 1 per call. The glyphs below are rewritten from the score itself on every call
        // while the two differ.
        if (t >= rolled + 11111111u) rolled += 11111;
        else if (t >= rolled + 1111111u) rolled += 1111;
        else if (t >= rolled + 111111u) rolled += 111;
        else if (t >= rolled + 11111u) rolled += 11;
        else rolled += 1;
        unsigned int value = t;
        // Digit 8 takes the ones. Leading zeros are drawn, and a score of ten or more digits shows
        // only its last nine: 1,234,567,890 shows 234567890.
        for (int i = 8; i >= 0; --i) {
            int d = static_cast<int>(value % 10);
            value /= 10;
            if (!digits[i]) continue;
            float u[4], v[4];
            GetFontGlyphUV('0' + d, u, v);
            digits[i]->SetUVs(u, v, 0, 4);
        }
    }
    return 0;
}

// Without a renderer or a board, the error is logged and the item is left without a model.
CObject_ScoreItem::CObject_ScoreItem(const sr_Vector* pos)
{
    sr_Canvas3D* r = s_pRenderer;
    sr_Polygon_Board board(1.2, 1.2);
    model = r ? r->CreateObject(&board) : nullptr;
    if (!model) {
        WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
        return;
    }
    sr_Material material;
    material.SetEmissive(1, 1, 1);
    material.SetAmbient(1, 1, 1);
    material.SetAlpha(0.9f);
    material.SetBlendMode(4);
    material.SetTextureEx("Data\\Texture\\system.bmp", 0);
    model->SetMaterial(&material);
    model->SetZMode(0);
    // The cell is x 0 to 24 and y 93 to 115 of system.bmp. Left is given as 24 and right as 0, so
    // the image is flipped left to right.
    float u[4] = {24.0f / 256, 24.0f / 256, 0, 0};
    float v[4] = {93.0f / 256, 115.0f / 256, 115.0f / 256, 93.0f / 256};
    model->SetUVs(u, v, 0, 4);
    position.Assign(*pos);
    model->SetWorldPosition(position.x, position.y, position.z);
    int rx = sr_rand();
    // With rx % 100 between 0 and 99, vx lies from -0.05 to 0.049 and vz from 0.4 to 0.598, so the
    // item always starts moving up the field.
    float vx = static_cast<float>((rx % 100 - 50) * 0.001);
    int rz = sr_rand();
    float vz = static_cast<float>((rz % 100 - 50) * 0.002 + 0.5);
    velocity.Set(vx, 0.0f, vz);
}

CObject_ScoreItem::~CObject_ScoreItem() {}

// Returns 1 when the item is done: it has fallen to z -15 or below, or it has been collected. It
// returns 0 to keep it. Each call, z speed drops by 0.02, down to -0.3, so a start of 0.5 rises
// for 25 calls. y is nudged 0.01 toward 0 on each call.
int CObject_ScoreItem::Update()
{
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
    velocity.z -= 0.02f;
    if (velocity.z < -0.3f) velocity.z = -0.3f;
    if (position.y < 0) position.y += 0.01f;
    if (position.y > 0) position.y -= 0.01f;
    if (position.z <= -15.0f) return 1;
    sr_Object3D* pm = GetPlayerModel();
    // Without a player model or a player, the item keeps flying but cannot be collected.
    if (!pm || !s_pPlayer) return 0;
    sr_Vector p;
    pm->GetWorldPosition(&p);
    double dx = position.x - p.x, dy = position.y - p.y, dz = position.z - p.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= 3.0) return 0;
    PlaySound("Data\\Se\\Fe4.wav", 1);
    // The item is worth (charge + 20) * 100 / 20 in integer arithmetic: a charge of 0 gives 100,
    // and 20 gives 200.
    if (s_pStatus) s_pStatus->AddScore((s_pPlayer->charge + 20) * 100 / 20);
    return 1;
}
