/*
 * Plays the ending as a per-tick state machine over the credit table: state 0 makes ten stacked
 * copies of the current credit, state 1 fades them in while they close together, state 2 holds,
 * and state 3 fades them out while they spread apart, then deletes them and moves to the next
 * credit. The closing table entry switches to state 4, which hands the score and difficulty to the
 * ranking scene and finishes. The objects sit in static pointers, so DeleteCredit and the
 * destructor can free them from any state. Screenshots follow the credit fade, and the bands drift
 * and fade on every tick.
 */
#include "CScene_Ending.h"

#include <new>

#include "CScene_Ranking.h"
#include "GameStatics.h"
#include "sr_Canvas3D.h"
#include "sr_Material.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

namespace {

struct Credit {
    const char* image;
    // Converted to board depth in state 0, with 256 pixels giving a depth of 12.
    int height;  // pixels
};

// Indexed by s_CreditIndex; the closing entry ends the sequence.
const Credit kCredits[] = {
    {"Data\\Texture\\Ending\\string1.bmp", 64},    {"Data\\Texture\\Ending\\string2.bmp", 64},
    {"Data\\Texture\\Ending\\string3.bmp", 64},    {"Data\\Texture\\Ending\\string4.bmp", 192},
    {"Data\\Texture\\Ending\\string5.bmp", 64},    {"Data\\Texture\\Ending\\string_sp.bmp", 256},
    {"Data\\Texture\\Ending\\string_copy.bmp", 64}, {"", 0},
};

struct Screenshot {
    const char* image;
    // Board size, then the board's position on the floor plane.
    double width, depth;
    float x, z;
};

// Shown while the credit of index 2 + n is up.
const Screenshot kScreenshots[] = {
    {"Data\\Texture\\Ending\\ss_01.bmp", 16, 4.6, 0, -3},
    {"Data\\Texture\\Ending\\ss_02.bmp", 4.6, 12, -5, 0},
    {"Data\\Texture\\Ending\\ss_03.bmp", 16, 4.6, 0, 3},
    {"Data\\Texture\\Ending\\ss_04.bmp", 4.6, 12, 5, 0},
    {"Data\\Texture\\Ending\\ss_05.bmp", 16, 4.6, 0, -3},
};

}  // namespace

std::int32_t CScene_Ending::s_CreditIndex = 0;
sr_Object3D* CScene_Ending::s_pCopies[COPIES] = {};
sr_Object3D* CScene_Ending::s_pScreenshot = nullptr;
sr_Object3D* CScene_Ending::s_pBandGroup = nullptr;
sr_Object3D* CScene_Ending::s_pBands[BAND_BOARDS] = {};

CScene_Ending::CScene_Ending(std::int32_t score_, std::int32_t difficulty_) : score(score_), difficulty(difficulty_)
{
    PlayBgm(5);
    creditState = 0;
    creditTicks = 0;
    s_CreditIndex = 0;
    s_pScreenshot = nullptr;
    for (auto& c : s_pCopies) c = nullptr;

    // These materials are program-wide, so each run of the ending resets them before setting its
    // own values.
    g_BandMaterial = sr_Material();
    g_BandMaterial.SetBlendMode(1);
    g_BandMaterial.SetEmissive(1, 1, 1);
    g_BandMaterial.SetTexture("Data\\Texture\\Ending\\bar.bmp");
    // The bands start fully transparent and only fade in from the second credit onward.
    g_BandMaterial.SetAlpha(0);

    sr_Canvas3D* r = s_pRenderer;
    s_pBandGroup = nullptr;
    for (auto& b : s_pBands) b = nullptr;
    if (r) {
        sr_GroupDesc group;
        s_pBandGroup = r->CreateObject(&group);
        for (int n = 0; n < BAND_BOARDS; ++n) {
            sr_Polygon_Board board(12, 1.7);
            s_pBands[n] = r->CreateObject(&board);
            if (!s_pBands[n]) continue;
            s_pBands[n]->SetMaterial(&g_BandMaterial);
            // Boards 0 to 4 sit at x = -24, -12, 0, 12 and 24 on z = 9; boards 5 to 9 sit at the
            // same x values on z = -9.
            if (n < 5) s_pBands[n]->Move(static_cast<float>((n - 2) * 12), 0, 9);
            else s_pBands[n]->Move(static_cast<float>((n - 7) * 12), 0, -9);
            if (s_pBandGroup) s_pBandGroup->AddChild(s_pBands[n]);
        }
    }

    g_CreditMaterial = sr_Material();
    g_CreditMaterial.SetBlendMode(1);
    g_CreditMaterial.SetEmissive(1, 1, 1);
    g_ScreenshotMaterial = sr_Material();
    g_ScreenshotMaterial.SetBlendMode(1);
    g_ScreenshotMaterial.SetEmissive(1, 1, 1);

    // White background for the ending.
    if (r) r->SetClearColor(0xFFFFFF);
}

CScene_Ending::~CScene_Ending()
{
    PlayBgm(0);
    DeleteCredit();
    if (s_pBandGroup) s_pBandGroup->Delete();
    else
        for (auto* b : s_pBands)
            if (b) b->Delete();
    // Cleared so a later ending starts from null pointers.
    s_pBandGroup = nullptr;
    for (auto& b : s_pBands) b = nullptr;
}

void CScene_Ending::DeleteCredit()
{
    for (auto& c : s_pCopies) {
        if (c) c->Delete();
        c = nullptr;
    }
    if (s_pScreenshot) s_pScreenshot->Delete();
    s_pScreenshot = nullptr;
}

std::int32_t CScene_Ending::Update()
{
    sr_Canvas3D* r = s_pRenderer;
    const int t = creditTicks;
    switch (creditState) {
    case 0: {
        const Credit& credit = kCredits[s_CreditIndex];
        if (credit.image[0] == '\0') {
            creditState = 4;
            creditTicks = 0;
            break;
        }
        g_CreditMaterial.SetTextureEx(credit.image, 0xFFFFFF);
        g_CreditMaterial.SetAlpha(0);
        for (int i = 0; i < COPIES && r; ++i) {
            // Depth is height * 12 / 256: a 64-pixel credit gives 3, a 192-pixel credit gives 9.
            sr_Polygon_Board board(12, credit.height * 0.046875);
            s_pCopies[i] = r->CreateObject(&board);
            if (!s_pCopies[i]) continue;
            s_pCopies[i]->SetMaterial(&g_CreditMaterial);
            s_pCopies[i]->SetZMode(0);
            s_pCopies[i]->SetWorldPosition(0, static_cast<float>(2 * i), 0);
        }
        creditState = 1;
        creditTicks = 0;
        break;
    }
    case 1:
        // The factor is 0.125 / 119, so each copy's alpha rises from 0 at t = 0 to 0.125 at t =
        // 119.
        g_CreditMaterial.SetAlpha(t * 0.0010504202f);
        for (int i = 0; i < COPIES; ++i) {
            if (!s_pCopies[i]) continue;
            s_pCopies[i]->SetMaterial(&g_CreditMaterial);
            // The spacing factor is 0.6 / 119, so copy i starts 0.6 * i above the floor and
            // reaches 0 at t = 119, when all ten copies coincide. This overrides the 2 * i height
            // set in state 0.
            s_pCopies[i]->SetWorldPosition(0, (119 - t) * 0.005042017f * i, 0);
        }
        // Fade-in takes 120 ticks, hold 380 and fade-out 120, so each credit lasts 620 ticks plus
        // its creation tick.
        if (++creditTicks == 120) {
            creditState = 2;
            creditTicks = 0;
        }
        break;
    case 2:
        if (++creditTicks == 380) {
            creditState = 3;
            creditTicks = 0;
        }
        break;
    case 3:
        // This mirrors state 1: alpha falls from 0.125 to 0 while copy i rises back to 0.6 * i.
        g_CreditMaterial.SetAlpha((119 - t) * 0.0010504202f);
        for (int i = 0; i < COPIES; ++i) {
            if (!s_pCopies[i]) continue;
            s_pCopies[i]->SetMaterial(&g_CreditMaterial);
            s_pCopies[i]->SetWorldPosition(0, t * 0.005042017f * i, 0);
        }
        if (++creditTicks == 120) {
            ++s_CreditIndex;
            creditTicks = 0;
            creditState = 0;
            // This also deletes the screenshot, so the next index creates its own screenshot on
            // the following tick.
            DeleteCredit();
        }
        break;
    default:
        // Reached only in state 4. A failed allocation passes a null scene to SetNext; the return
        // of 1 ends the ending either way.
        SetNext(new (std::nothrow) CScene_Ranking(score, difficulty));
        return 1;
    }

    // The screenshot behind the credit fades with it.
    if (s_CreditIndex >= 2 && s_CreditIndex <= 6) {
        if (!s_pScreenshot) {
            if (r) {
                const Screenshot& shot = kScreenshots[s_CreditIndex - 2];
                g_ScreenshotMaterial.SetTexture(shot.image);
                g_ScreenshotMaterial.SetAlpha(0);
                sr_Polygon_Board board(shot.width, shot.depth);
                s_pScreenshot = r->CreateObject(&board);
                if (s_pScreenshot) {
                    s_pScreenshot->SetMaterial(&g_ScreenshotMaterial);
                    s_pScreenshot->SetZMode(0);
                    s_pScreenshot->SetWorldPosition(shot.x, 0, shot.z);
                }
            }
        } else {
            // With the credit peak of 0.125, the screenshot reaches 0.3125.
            g_ScreenshotMaterial.SetAlpha(g_CreditMaterial.GetAlpha() * 2.5f);
            s_pScreenshot->SetMaterial(&g_ScreenshotMaterial);
        }
    }

    // The bands fade in from the second credit and out with the last (the fade-out
    // takes over there: rising and falling together would hold them at full).
    bool changed = false;
    float alpha = g_BandMaterial.GetAlpha();
    // At 0.002 per tick, a rise from 0 to 0.8 takes 400 ticks.
    if (s_CreditIndex >= 1 && s_CreditIndex < 6 && alpha < 0.8f) {
        g_BandMaterial.SetAlpha(alpha + 0.002f);
        changed = true;
    }
    if (s_CreditIndex >= 6 && alpha > 0) {
        g_BandMaterial.SetAlpha(alpha - 0.002f);
        changed = true;
    }
    for (auto* b : s_pBands) {
        if (!b) continue;
        if (changed) b->SetMaterial(&g_BandMaterial);
        // Each row of five boards spans 60 units, so a board that drifts past -36 jumps ahead by
        // 60 (from -36 to 24) and the row keeps scrolling.
        b->Move(-0.03f, 0, 0);
        if (b->Position.x < -36) b->Move(60, 0, 0);
    }
    return 0;
}
