// Stage set pieces: the stage caption and scene 1, the opening flight over the road.
#include "CScene_Play.h"
#include "CObject_World.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"
#include "sr_Random.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kPi2 = 3.14159265358979323846 * 2.0;
}

// Rebuilds the ten caption pieces on the shared caption material, all showing the same strip and
// set from x 9 down to 0 at z -9, then starts AnimateCaption's count. Each strip is 0.1647 of the
// texture tall: strip 1 spans v 0 to 0.1647, and strip 5 spans 0.6588 to 0.8235.
void CScene_Play::MakeCaption(int strip, int zmode)
{
    sr_Material& m = pieceMaterials[1];
    m.SetTextureEx("Data\\Texture\\catch.bmp", 0);
    m.SetBlendMode(2);
    m.SetEmissive(1, 1, 1);
    // The alpha starts at 0, and AnimateCaption raises it.
    m.SetAlpha(0);
    float top = static_cast<float>(0.1647 * (strip - 1));
    float bottom = static_cast<float>(0.1647 * strip);
    float u[4] = {0, 0, 1, 1};
    float v[4] = {top, bottom, bottom, top};
    sr_Polygon_Board board(16, 4);
    sr_Canvas3D* r = s_pRenderer;
    for (int i = 0; i < 10; ++i) {
        // A caption still standing from an earlier one is taken down first.
        if (captionPieces[i]) {
            captionPieces[i]->Delete();
            captionPieces[i] = nullptr;
        }
        sr_Object3D* piece = r ? r->CreateObject(&board) : nullptr;
        captionPieces[i] = piece;
        if (!piece) continue;
        piece->SetMaterial(&m);
        piece->SetUVs(u, v, 0, 4);
        piece->SetZMode(zmode);
        piece->Move(static_cast<float>(9 - i), 0, -9);
    }
    captionTicks = 1;
}

int CScene_Play::StageScene1()
{
    const int c = sceneTicks;
    sr_Canvas3D* r = s_pRenderer;
    sr_Vector& camPos = pieceVectors[2];
    sr_Vector& camDir = pieceVectors[3];
    sr_Vector& scroll = pieceVectors[1];

    // Tick 0 builds the rig with the background group inside it and fills the 6 by 6 grid. Index
    // 6o + i + 2 runs from 0 to 35 (o 5 and i 3 give 35), x from -40 to 60 and z from -60 to 40.
    // Column i = 0 is the road, with its light as a child. The cloud boards sit 25 above and stay
    // hidden until scene 3 fades the clouds in.
    if (c == 0) {
        sr_GroupDesc group;
        if (r) {
            backgroundRig = r->CreateObject(&group);
            backgroundGroup = r->CreateObject(&group);
        }
        if (backgroundRig && backgroundGroup) backgroundRig->AddChild(backgroundGroup);

        sr_Material& cloud = pieceMaterials[0];
        cloud.SetEmissive(1, 1, 1);
        cloud.SetAlpha(0);
        cloud.SetBlendMode(2);
        cloud.SetTextureEx("Data\\Texture\\Map\\stage1_cloud.bmp", 0);

        sr_Material roadLight;
        roadLight.SetBlendMode(2);
        roadLight.SetEmissive(1, 1, 1);
        roadLight.SetDiffuse(1, 1, 1);
        roadLight.SetAlpha(0.25f);
        roadLight.SetTexture("Data\\Texture\\Map\\stg1_load3.bmp");

        sr_Polygon_Board cloudBoard(20, 20);
        float u[4] = {0, 0, 1, 1};
        float v[4] = {0, 1, 1, 0};
        for (int o = 0; o < 6; ++o) {
            for (int i = -2; i <= 3; ++i) {
                const int index = 6 * o + i + 2;
                const float x = static_cast<float>(20 * i);
                const float z = static_cast<float>(20 * (o - 3));
                const char* file = i == 0 ? "Data\\Model\\Map\\stage1_road.sto"
                                 : i < 0  ? "Data\\Model\\Map\\stage1_01l.sto"
                                          : "Data\\Model\\Map\\stage1_01r.sto";
                sr_Object3D* tile = LoadModel(file);
                tileGrid[index] = tile;
                if (tile) {
                    tile->Move(x, 0, z);
                    if (backgroundGroup) backgroundGroup->AddChild(tile);
                    if (i == 0) {
                        sr_Object3D* light = LoadModel("Data\\Model\\Map\\stage1_road2.sto");
                        if (light) {
                            light->SetMaterial(&roadLight);
                            tile->AddChild(light);
                        }
                    }
                }
                sr_Object3D* board = r ? r->CreateObject(&cloudBoard) : nullptr;
                overlayGrid[index] = board;
                if (board) {
                    board->SetUVs(u, v, 0, 4);
                    board->SetMaterial(&cloud);
                    board->Move(x, 15, z);
                    board->Move(0, 10, 0);
                    board->SetZMode(2);
                    board->SetVisible(0);
                    if (backgroundGroup) backgroundGroup->AddChild(board);
                }
            }
        }
        if (backgroundGroup) backgroundGroup->Move(0, -1, 0);
    }

    // No button reaches the game objects during the opening flight.
    std::memset(s_Button, 0, sizeof s_Button);
    // ReplayStep has already taken this tick's byte, so a recording still keeps the real presses.
    std::memset(s_ButtonPrev, 0, sizeof s_ButtonPrev);

    // For the first 150 ticks, the camera glides from (14.9, 0, 0) to (0, 7.45, -14.9) at tick 149
    // while the fog range opens to 15 and 40.
    if (c < 150) {
        camPos.Set(static_cast<float>((149 - c) * 0.1), static_cast<float>(c * 0.05), static_cast<float>(-0.1 * c));
        camDir.Set(static_cast<float>(-0.1 * (149 - c)), -10, 10);
        if (r) {
            r->SetCamera(&camPos, &camDir, 0);
            r->SetFogRange(c * 15 / 149, c * 40 / 149);
        }
    } else if (c < 390) {
        const int t = c - 150;
        if (r) r->SetFogRange(t * 15 / 239 + 15, t * 40 / 239 + 40);
        scroll.x = 0;
        scroll.z = static_cast<float>(-t / 120.0);
        const double a = -kPi2 * t / 239.0;
        sr_Vector eye(static_cast<float>(camPos.x + 7 * std::sin(a)), camPos.y,
                      static_cast<float>(camPos.z + 7 * (1 - std::cos(a))));
        sr_Vector look(camPos.x + camDir.x - eye.x, camPos.y + camDir.y - eye.y, camPos.z + camDir.z - eye.z);
        if (r) r->SetCamera(&eye, &look, 0);
        if (t > 150 && backgroundGroup) backgroundGroup->Move(0, -0.1f, 0);
        // Even ticks shift the group by a random square that grows with t, and odd ticks take the
        // same shift back, so the shake does not drift.
        if (c % 2 == 0) {
            const double s = t / 240.0;
            const int r1 = sr_rand();
            const int r2 = sr_rand();
            const double a1 = (r1 % 1000) * s / 1000.0;
            const double b1 = (r2 % 1000) * s / 1000.0;
            shakeA = static_cast<float>(a1 * a1);
            shakeB = static_cast<float>(b1 * b1);
            if (backgroundGroup) backgroundGroup->Move(shakeA, 0, shakeB);
        } else if (backgroundGroup) {
            backgroundGroup->Move(-shakeA, 0, -shakeB);
        }
    } else if (c < 510) {
        const int u = c - 390;
        const double f = (u / 119.0) * (u / 119.0);
        camPos.Set(static_cast<float>(camPos.x + (0 - camPos.x) * f), static_cast<float>(camPos.y + (20 - camPos.y) * f),
                   static_cast<float>(camPos.z + (0 - camPos.z) * f));
        camDir.Set(static_cast<float>(camDir.x + (0 - camDir.x) * f), static_cast<float>(camDir.y + (-20 - camDir.y) * f),
                   static_cast<float>(camDir.z + (0.001 - camDir.z) * f));
        if (r) r->SetCamera(&camPos, &camDir, 0);
        if (backgroundGroup) backgroundGroup->Move(0, static_cast<float>(-u / 370.0), 0);
        scroll.Assign(scroll.Mul(0.988));
    } else {
        sr_Vector top(0, 20, 0);
        sr_Vector down(0, -20, 0.001f);
        if (r) r->SetCamera(&top, &down, 0);
        ++stageScene;
        sceneTicks = 0;
        return 0;
    }
    ++sceneTicks;
    return 0;
}
