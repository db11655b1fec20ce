/*
 * Runs the title scene as a three-phase machine. Phase 0 builds every title object under one root
 * group. Phase 1 animates the logo, the band and the trailing cursor and reads the three-item
 * menu. Phase 2 chooses the difficulty. The menu either moves to difficulty selection, opens the
 * ranking in view-only mode, or ends with 1. After a period of idling, it starts a replay of the
 * last play instead. Each move to another scene deletes the objects and returns to phase 0, so the
 * next Update runs Setup again. Button 8 ends the scene from any phase.
 */
#include "CScene_Title.h"

#include <cmath>
#include <new>

#include "CScene_Play.h"
#include "CScene_Ranking.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"
#include "sr_SoundOut.h"
#include "sr_Vector.h"

namespace {

// Converts degrees to radians. The band turns 3 degrees per tick for 90 ticks, 270 degrees in all.
constexpr float PI_180 = 3.14159265358979f / 180.0f;
const char* const kBackground = "Data\\Texture\\Title\\title_02.bmp";
const char* const kSheet = "Data\\Texture\\Title\\title_00.bmp";
const char* const kDifficulty = "Data\\Texture\\Title\\title_01.bmp";

// A board of the title sheet (or another image) made into a render object below a parent.
sr_Object3D* MakeBoard(sr_Object3D* parent, double width, double depth, int left, int top, int right, int bottom,
                       int sheetWidth, int sheetHeight, sr_Material* material)
{
    sr_Canvas3D* r = CScene::s_pRenderer;
    if (!r) return nullptr;
    sr_Polygon_Board board(width, depth);
    // A zero sheet size skips the UV setup, as for the plain dark loading board.
    if (sheetWidth > 0 && sheetHeight > 0) board.SetUVRect(left, top, right, bottom, sheetWidth, sheetHeight);
    sr_Object3D* obj = r->CreateObject(&board);
    if (!obj) return nullptr;
    if (material) obj->SetMaterial(material);
    obj->SetZMode(0);
    if (parent) parent->AddChild(obj);
    return obj;
}

sr_Object3D* MakeGroup(sr_Object3D* parent)
{
    sr_Canvas3D* r = CScene::s_pRenderer;
    if (!r) return nullptr;
    sr_GroupDesc group;
    sr_Object3D* obj = r->CreateObject(&group);
    if (!obj) return nullptr;
    obj->SetZMode(0);
    if (parent) parent->AddChild(obj);
    return obj;
}

}  // namespace

std::int32_t CScene_Title::s_TitleDifficulty = 0;
std::int32_t CScene_Title::s_IdleTicks = 0;
sr_SoundOut* CScene_Title::s_pBellSound = nullptr;
sr_Object3D* CScene_Title::s_pDifficultyLabels[2] = {nullptr, nullptr};

CScene_Title::CScene_Title() = default;

CScene_Title::~CScene_Title()
{
    DeleteObjects();
    if (s_pBellSound) {
        s_pBellSound->Release();
        s_pBellSound = nullptr;
    }
    PlayBgm(0);
}

// Deletes the root group with every title object below it.
void CScene_Title::DeleteObjects()
{
    // Each later use checks its pointer for null, so clearing every cached pointer makes the
    // animations skip the deleted boards.
    if (rootGroup) rootGroup->Delete();
    rootGroup = nullptr;
    spinGroup = nullptr;
    for (auto& p : stripBoards) p = nullptr;
    for (auto& p : logoSlices) p = nullptr;
    for (auto& p : menuItems) p = nullptr;
    for (auto& p : cursorPieces) p = nullptr;
    s_pDifficultyLabels[0] = s_pDifficultyLabels[1] = nullptr;
}

int CScene_Title::Setup()
{
    menuTicks = 0;
    cursor = 0;
    phase = 0;
    s_TitleDifficulty = 0;
    // Setup runs again each time phase 0 returns, so the objects from the previous run are removed
    // first.
    DeleteObjects();

    sr_Canvas3D* r = s_pRenderer;
    if (r) {
        r->SetFogRange(200.0, 300.0);
        sr_Vector black(0, 0, 0);
        r->SetFogColorVector(&black);
        r->SetClearColor(0);
        sr_Vector eye(0, 20, 0);
        sr_Vector dir(0, -20, 0.0001f);
        r->SetCamera(&eye, &dir, 0);
    }

    rootGroup = MakeGroup(nullptr);
    spinGroup = MakeGroup(rootGroup);

    PlayBgm(1);
    // Only one bell sound is held at a time, so the previous one is released before a new one is
    // created.
    if (s_pBellSound) s_pBellSound->Release();
    s_pBellSound = CreateDefaultSoundOut("Data\\Se\\Bell.wav");

    // Background.
    sr_Material back;
    back.SetEmissive(1, 1, 1);
    back.SetAmbient(1, 1, 1);
    back.SetTexture(kBackground);
    MakeBoard(rootGroup, 32, 24, 0, 0, 320, 240, 320, 240, &back);

    // Twenty copies of the logo, stacked upwards; they settle onto the field.
    sr_Material logo;
    logo.SetTextureEx(kSheet, 0);
    logo.SetBlendMode(2);
    logo.SetEmissive(1, 1, 1);
    logo.SetAmbient(1, 1, 1);
    logo.SetAlpha(0.1f);
    for (int i = 0; i < LOGO_SLICES; ++i) {
        logoSlices[i] = MakeBoard(rootGroup, 15, 4, 0, 0, 146, 38, 320, 240, &logo);
        // These starting heights are overridden on the first menu tick, which places copy i at
        // height i.
        if (logoSlices[i]) logoSlices[i]->Move(-5, static_cast<float>(2 * i), 4);
    }

    // The band, turning in.
    stripMaterial = logo;
    stripMaterial.SetAlpha(0);
    for (int n = 0; n < STRIP_BOARDS; ++n) {
        // 32 wide: the boards stand 32 apart and jump 32 as they scroll, so they tile only at that
        // width (the 320 x 23-pixel band read as 3 x 2 showed as a small patch).
        stripBoards[n] = MakeBoard(spinGroup, 32, 2, 0, 47, 320, 70, 320, 240, &stripMaterial);
        // The boards start at (n - 1) * 32, side by side, with the first one a full width to the
        // left.
        if (stripBoards[n]) stripBoards[n]->Move(static_cast<float>((n - 1) * 32), 0, 0);
    }

    // Menu items.
    sr_Material menu = logo;
    menu.SetBlendMode(1);
    menu.SetAlpha(1.0f);
    for (int n = 0; n < MENU_ITEMS; ++n) {
        menuItems[n] = MakeBoard(rootGroup, 8, 1.8, 0, 72 + 24 * n, 198, 95 + 24 * n, 320, 240, &menu);
        // The items sit at (3, -2), (1, -4.2) and (-1, -6.4). The cursor targets in MenuTick are
        // 0.8 further down each item's z.
        if (menuItems[n]) menuItems[n]->Move(static_cast<float>(3 - 2 * n), 0, -2.2f * n - 2);
    }

    // The trailing cursor.
    sr_Material cursorMaterial = menu;
    cursorMaterial.SetBlendMode(2);
    cursorMaterial.SetAlpha(0.1f);
    for (int n = 0; n < CURSOR_PIECES; ++n) {
        cursorPieces[n] = MakeBoard(rootGroup, 8, 0.4, 0, 220, 198, 227, 320, 240, &cursorMaterial);
        if (cursorPieces[n]) cursorPieces[n]->Move(static_cast<float>(3 - 2 * n), 0, -2.2f * n - 2);
    }

    // Normal and Hard, hidden until the difficulty is chosen.
    sr_Material labels;
    labels.SetTexture(kDifficulty);
    labels.SetEmissive(1, 1, 1);
    labels.SetBlendMode(1);
    labels.SetAlpha(0.9f);
    for (int k = 0; k < 2; ++k) {
        // Each label is one 120 x 120 half of the label image: Normal above, Hard below.
        s_pDifficultyLabels[k] = MakeBoard(rootGroup, 10.5, 10.5, 0, 120 * k, 120, 120 * (k + 1), 120, 240, &labels);
        if (s_pDifficultyLabels[k]) s_pDifficultyLabels[k]->SetVisible(0);
    }
    return 1;
}

std::int32_t CScene_Title::Update()
{
    // Button 8 is checked before the phase, so it ends the scene even during setup or difficulty
    // choice.
    if (IsPress(8)) return 1;
    switch (phase) {
    case 0:
        Setup();
        phase = 1;
        menuTicks = 0;
        s_IdleTicks = 0;
        return 0;
    case 1:
        return MenuTick();
    case 2:
        return DifficultyTick();
    default:
        return 0;
    }
}

std::int32_t CScene_Title::MenuTick()
{
    const int t = menuTicks;

    // The logo stack settles, then all but the lowest copy grow and vanish.
    if (t < 120) {
        for (int i = 0; i < LOGO_SLICES; ++i)
            if (logoSlices[i]) logoSlices[i]->SetWorldPosition(-5, (1 - t * 0.0083333f) * i, 4);
    } else {
        // From tick 120, the lowest copy gets an opaque material; a new one is built on every tick
        // from then on.
        if (logoSlices[0]) {
            sr_Material solid;
            solid.SetTextureEx(kSheet, 0);
            solid.SetBlendMode(1);
            solid.SetEmissive(1, 1, 1);
            solid.SetAmbient(1, 1, 1);
            solid.SetAlpha(1.0f);
            logoSlices[0]->SetMaterial(&solid);
        }
        for (int i = 1; i < LOGO_SLICES; ++i) {
            if (!logoSlices[i]) continue;
            // Copy i grows 4/i per tick after tick 119 and is deleted once its scale passes 8.
            // Copy 1 goes at tick 122 and copy 19 at tick 158.
            float scale = static_cast<float>(t - 119) * 4.0f / static_cast<float>(i);
            logoSlices[i]->SetScale(scale);
            if (scale > 8.0f) {
                logoSlices[i]->Delete();
                logoSlices[i] = nullptr;
            }
        }
    }

    // The band turns in and fades up, then scrolls.
    if (t < 90) {
        if (spinGroup) {
            spinGroup->RotateY(3.0f * PI_180);
            spinGroup->Move(0.13f, 0, 0);
        }
        // The band's alpha rises with t/120 and reaches about 0.74 when turning ends at tick 89.
        stripMaterial.SetAlpha(t * 0.0083333f);
        for (auto* b : stripBoards)
            if (b) b->SetMaterial(&stripMaterial);
    } else {
        for (auto* b : stripBoards) {
            if (!b) continue;
            b->Move(-0.1f, 0, 0);
            // After 320 ticks at 0.1, a board has moved 32 left, and the jump of 32 puts it back,
            // so the scroll loops without a seam.
            if (t % 320 == 0) b->Move(32, 0, 0);
        }
    }

    // Cursor movement.
    if (IsPress(2)) {
        // The cursor wraps over the three items. Only cursor movement resets the idle count.
        if (--cursor < 0) cursor = 2;
        s_IdleTicks = 0;
        if (s_pBellSound) s_pBellSound->Play(1);
    }
    if (IsPress(3)) {
        if (++cursor > 2) cursor = 0;
        s_IdleTicks = 0;
        if (s_pBellSound) s_pBellSound->Play(1);
    }

    // The pieces of the cursor trail after their target, each a little slower.
    static const float targets[3][3] = {{3.0f, 0, -2.8f}, {1.0f, 0, -5.0f}, {-1.0f, 0, -7.2f}};
    for (int n = 1; n <= CURSOR_PIECES; ++n) {
        sr_Object3D* piece = cursorPieces[n - 1];
        if (!piece) continue;
        sr_Vector at;
        piece->GetWorldPosition(&at);
        // Each tick, a piece covers a fraction k of its remaining distance: 0.45 for the first
        // piece, 0.40 for the second, and so on, so later pieces lag behind.
        float k = (1.0f - 0.1f * n) * 0.5f;
        piece->Move((targets[cursor][0] - at.x) * k, (targets[cursor][1] - at.y) * k, (targets[cursor][2] - at.z) * k);
    }

    if (IsPress(4) || IsPress(5)) {
        switch (cursor) {
        case 0:
            phase = 2;
            return 0;
        case 1:
            // A score of -1 opens the ranking for viewing only. Phase 0 makes this scene rebuild
            // its objects when it runs again.
            SetNext(new (std::nothrow) CScene_Ranking(-1, 0));
            DeleteObjects();
            phase = 0;
            return 0;
        default:
            return 1;
        }
    }

    // Counts menu ticks since the last cursor move. At DEMO_IDLE_TICKS, it starts a replay of the
    // last play.
    if (++s_IdleTicks >= DEMO_IDLE_TICKS) {
        phase = 0;
        DeleteObjects();
        SetNext(new (std::nothrow) CScene_Play("Data\\System\\LastPlay.rep", 1));
    }
    ++menuTicks;
    return 0;
}

std::int32_t CScene_Title::DifficultyTick()
{
    if (IsPress(2) || IsPress(3)) {
        // No label is visible on entry. The first up or down press selects 1 and shows its label.
        // After that, each press toggles which of the two labels is shown.
        s_TitleDifficulty = s_TitleDifficulty ? 0 : 1;
        if (s_pDifficultyLabels[s_TitleDifficulty]) s_pDifficultyLabels[s_TitleDifficulty]->SetVisible(1);
        if (s_pDifficultyLabels[1 - s_TitleDifficulty]) s_pDifficultyLabels[1 - s_TitleDifficulty]->SetVisible(0);
    }
    // Button 5 cancels back to the menu with the difficulty cleared and the idle count restarted.
    if (IsPress(5)) {
        for (auto* label : s_pDifficultyLabels)
            if (label) label->SetVisible(0);
        phase = 1;
        s_IdleTicks = 0;
        s_TitleDifficulty = 0;
        ++menuTicks;
        return 0;
    }
    if (IsPress(4)) {
        // A loading frame, drawn at once: building the play scene takes a while.
        sr_Canvas3D* r = s_pRenderer;
        sr_Material dark;
        dark.SetAlpha(0.5f);
        dark.SetBlendMode(1);
        dark.SetSpecular(0, 0, 0);
        dark.SetDiffuse(0, 0, 0);
        dark.SetAmbient(0, 0, 0);
        dark.SetEmissive(0, 0, 0);
        MakeBoard(rootGroup, 64, 48, 0, 0, 0, 0, 0, 0, &dark);
        sr_Material caption;
        caption.SetTextureEx(kSheet, 0);
        caption.SetBlendMode(1);
        caption.SetAlpha(1.0f);
        caption.SetEmissive(1, 1, 1);
        if (sr_Object3D* loading = MakeBoard(rootGroup, 8, 3, 165, 0, 320, 47, 320, 240, &caption))
            loading->Move(-9.7f, 1.0f, -9.0f);
        if (r) {
            // Draws and presents the frame right away, so the loading image is on screen while the
            // play scene is being constructed.
            r->Render();
            r->Present();
        }
        phase = 0;
        DeleteObjects();
        // A null replay file starts a new game at the chosen difficulty.
        SetNext(new (std::nothrow) CScene_Play(nullptr, s_TitleDifficulty));
        return 0;
    }
    return 0;
}
