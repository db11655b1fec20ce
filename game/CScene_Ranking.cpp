/*
 * Runs the score ranking scene: it loads the eight-entry score table from a scrambled file, places
 * a new score in it, draws the table as font glyphs on an 11 x 18 grid of boards, lets the player
 * type a name, and saves the table when the scene is destroyed. The table, the cursor and name
 * state, the per-cell fades and the render objects are static members. The constructor sets them,
 * Update and NameEntryTick change them once per tick, and the destructor writes the file and
 * deletes the objects. Grid cells are named "row,column", and every later change reaches a cell by
 * that name through Cell.
 */
#include "CScene_Ranking.h"

#include <cstdio>
#include <cstring>

#include "GameStatics.h"
#include "pf_file.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_File.h"
#include "sr_Material.h"
#include "sr_Object3D.h"
#include "sr_Polygon.h"
#include "sr_Random.h"

namespace {

const char* const kScoreFile = "Data\\System\\Score.dat";

// Looks up the glyph board at a grid position by the name the constructor gave it. Returns null
// before the background exists or when the name is not found, and SetGlyph and ApplyAlpha then do
// nothing.
sr_Object3D* Cell(int row, int column)
{
    if (!CScene_Ranking::s_pBackground) return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "%d,%d", row, column);
    return CScene_Ranking::s_pBackground->Find(name);
}

// The texture coordinates of a glyph of font.bmp: 9 x 16-pixel cells, 14 to a row,
// from the blank on. Characters outside the printable range show as blanks.
void SetGlyph(sr_Object3D* cell, int c)
{
    if (!cell) return;
    if (c < 32 || c > 126) c = 32;
    // Example: 'A' (65) gives g = 33, which is column 5 and row 2 of the sheet, so left = 45/256
    // and top = 32/256.
    int g = c - 32;
    float left = (g % 14) * 9.0f / 256.0f;
    float right = left + 0.03125f;
    float top = (g / 14) * 16.0f / 256.0f;
    float bottom = top + 0.0625f - 0.0001f;
    float u[4] = {left, left, right, right};
    float v[4] = {top, bottom, bottom, top};
    cell->SetUVs(u, v, 0, 4);
}

}  // namespace

CScoreEntry CScene_Ranking::s_Table[ENTRIES];
std::int32_t CScene_Ranking::s_RankIndex = 0;
std::int32_t CScene_Ranking::s_NamePos = 0;
std::int32_t CScene_Ranking::s_RepeatTimer = 0;
std::int32_t CScene_Ranking::s_EntryChar = 'A';
float CScene_Ranking::s_Fade[ROWS][COLUMNS];
sr_Object3D* CScene_Ranking::s_pBackground = nullptr;
sr_Object3D* CScene_Ranking::s_pOverlay = nullptr;
sr_Object3D* CScene_Ranking::s_pMarker = nullptr;

namespace {
// Fills the table with its defaults during static initialisation, before any scene runs. A missing
// or short score file then leaves these defaults in the entries it does not cover.
const bool g_TableReady = (CScene_Ranking::ResetTable(), true);
}

void CScene_Ranking::ResetTable()
{
    static const std::int32_t scores[ENTRIES] = {65535, 50000, 25000, 10000, 4096, 256, 32, 16};
    for (int k = 0; k < ENTRIES; ++k) {
        std::memset(&s_Table[k], 0, sizeof s_Table[k]);
        std::strcpy(s_Table[k].name, "-----");
        s_Table[k].score = scores[k];
        s_Table[k].difficulty = 0;
    }
}

// The mask depends only on the byte's position. XOR with the same mask undoes itself, so LoadTable
// and SaveTable share this one function.
unsigned char CScene_Ranking::ScrambleMask(int i)
{
    unsigned v = static_cast<unsigned>(i) * 0x9Du + 0x5Bu;
    v ^= (static_cast<unsigned>(i) * static_cast<unsigned>(i) * 0x1Fu) >> 3;
    return static_cast<unsigned char>(v ^ (v >> 8));
}

int CScene_Ranking::LoadTable(const char* file)
{
    sr_FileReader in(file);
    // No table entry is touched when the file cannot be opened.
    if (!in.IsValid()) return -1;
    unsigned char bytes[FILE_SIZE];
    std::memset(bytes, 0, sizeof bytes);
    int got = in.Transfer(bytes, FILE_SIZE);
    // A failed read counts as zero bytes, so no entry is replaced but the call still returns 1.
    if (got < 0) got = 0;
    for (int i = 0; i < got; ++i) bytes[i] ^= ScrambleMask(i);
    // Only whole entries are taken; an entry the file does not hold keeps what the table had.
    for (int k = 0; k < ENTRIES && (k + 1) * 20 <= got; ++k) {
        const unsigned char* e = bytes + k * 20;
        std::memcpy(s_Table[k].name, e, 12);
        // Forces a terminator, since the file's 12 name bytes need not contain one.
        s_Table[k].name[11] = '\0';
        s_Table[k].score = static_cast<std::int32_t>(e[12] | e[13] << 8 | e[14] << 16 | static_cast<std::uint32_t>(e[15]) << 24);
        s_Table[k].difficulty =
            static_cast<std::int32_t>(e[16] | e[17] << 8 | e[18] << 16 | static_cast<std::uint32_t>(e[19]) << 24);
    }
    return 1;
}

int CScene_Ranking::SaveTable(const char* file)
{
    // Every byte is written, because the 8 entries of 20 bytes fill all 160 bytes of FILE_SIZE.
    unsigned char bytes[FILE_SIZE];
    for (int k = 0; k < ENTRIES; ++k) {
        unsigned char* e = bytes + k * 20;
        std::memcpy(e, s_Table[k].name, 12);
        for (int b = 0; b < 4; ++b) {
            e[12 + b] = static_cast<unsigned char>(static_cast<std::uint32_t>(s_Table[k].score) >> (8 * b));
            e[16 + b] = static_cast<unsigned char>(static_cast<std::uint32_t>(s_Table[k].difficulty) >> (8 * b));
        }
    }
    for (int i = 0; i < FILE_SIZE; ++i) bytes[i] ^= ScrambleMask(i);
    // A new file moved over the old one once it is whole on the disk: a write that fails keeps the
    // old table.
    return pf::ReplaceFileContent(file, bytes, FILE_SIZE) ? 1 : -1;
}

void CScene_Ranking::PutText(int row, int column, const char* text)
{
    // Stops at the end of the text or at the grid's last column, whichever comes first.
    for (int k = 0; text[k] && column + k < COLUMNS; ++k)
        SetGlyph(Cell(row, column + k), static_cast<unsigned char>(text[k]));
}

CScene_Ranking::CScene_Ranking(std::int32_t score_, std::int32_t difficulty) : score(score_)
{
    // The statics outlive each scene, so every construction resets the name entry state and clears
    // all fades to zero (not yet lit).
    s_EntryChar = 'A';
    s_RankIndex = 0;
    s_NamePos = 0;
    s_RepeatTimer = 0;
    rankPhase = 0;
    rankTicks = 0;
    std::memset(s_Fade, 0, sizeof s_Fade);

    // The return value is ignored: with no file, the defaults or the table left by an earlier
    // scene stay in use.
    LoadTable(kScoreFile);

    // The place is the number of entries scoring at least as much, wherever they stand in the
    // table (a file need not hold it in order); equal scores stay above the new one. A negative
    // score (view only) never enters.
    int r = 0;
    for (int k = 0; k < ENTRIES; ++k)
        if (s_Table[k].score >= score) ++r;
    // With the default table, a score of 300 is beaten or matched by 5 entries, so r = 5. Entries
    // 5 and 6 move down to 6 and 7, the old last entry (16) is dropped, and the new score takes
    // place 5. A score of 10 gives r = 8 and is not entered.
    if (score >= 0 && r < ENTRIES) {
        for (int k = ENTRIES - 1; k > r; --k) s_Table[k] = s_Table[k - 1];
        std::memset(&s_Table[r], 0, sizeof s_Table[r]);
        std::strcpy(s_Table[r].name, "------");
        s_Table[r].score = score;
        s_Table[r].difficulty = difficulty;
        s_RankIndex = r;
    } else {
        // With no new entry, name entry is skipped and Update goes straight to waiting for the
        // return button.
        s_RankIndex = -1;
        s_NamePos = -1;
    }

    sr_Canvas3D* renderer = s_pRenderer;
    // Without a renderer, the table is still loaded and ranked but nothing is drawn.
    if (!renderer) return;
    renderer->SetClearColor(0);

    sr_Polygon_Board back(32, 24);
    back.SetUVRect(0, 0, 320, 240, 320, 240);
    s_pBackground = renderer->CreateObject(&back);
    if (!s_pBackground) return;
    sr_Material backMaterial;
    backMaterial.SetEmissive(1, 1, 1);
    backMaterial.SetAmbient(1, 1, 1);
    backMaterial.SetTexture("Data\\Texture\\Title\\rank_bg.bmp");
    s_pBackground->SetMaterial(&backMaterial);
    s_pBackground->SetZMode(0);

    g_GlyphMaterial = sr_Material();
    g_GlyphMaterial.SetEmissive(1, 1, 1);
    g_GlyphMaterial.SetTexture("Data\\Texture\\font.bmp");
    g_GlyphMaterial.SetBlendMode(2);
    g_GlyphMaterial.SetAlpha(0);
    float zero[4] = {0, 0, 0, 0};
    for (int j = 0; j < ROWS; ++j) {
        for (int i = 0; i < COLUMNS; ++i) {
            sr_Polygon_Board glyph(1.0, 1.5);
            sr_Object3D* cell = renderer->CreateObject(&glyph);
            if (!cell) continue;
            // The shared glyph material is reused for every cell. Only the row of the new entry
            // (table row plus one, below the heading) starts visible. In view-only mode, every
            // cell keeps the alpha 0 set above.
            if (s_RankIndex >= 0) g_GlyphMaterial.SetAlpha(j == s_RankIndex + 1 ? 1.0f : 0.0f);
            cell->Move((i - 9) * 1.5f, 0, (j - 5) * -1.9f);
            cell->SetMaterial(&g_GlyphMaterial);
            // Zero UVs leave a cell blank until PutText or SetGlyph sets its glyph.
            cell->SetUVs(zero, zero, 0, 4);
            char name[32];
            std::snprintf(name, sizeof name, "%d,%d", j, i);
            cell->SetName(name);
            s_pBackground->AddChild(cell);
        }
    }

    if (s_RankIndex >= 0) {
        sr_Polygon_Board line(100.0, 0.1);
        s_pMarker = renderer->CreateObject(&line);
        if (s_pMarker) {
            // Row s_RankIndex + 1 sits at z = (s_RankIndex - 4) * -1.9, and the extra -0.9 puts
            // the line just under that row. The upright at x 6.75 is half a cell right of column
            // 13, the first name character.
            s_pMarker->Move(0, 0, (s_RankIndex - 4) * -1.9f - 0.9f);
            sr_Polygon_Board upright(0.1, 100.1);
            if (sr_Object3D* child = renderer->CreateObject(&upright)) {
                child->Move(6.75f, 0, 0);
                s_pMarker->AddChild(child);
            }
        }
    }

    PutText(0, 3, "SCORE RANKING");
    for (int k = 0; k < ENTRIES; ++k) {
        char line[64];
        // Column layout: "No1" and a space take 4 columns, the 6-wide score ends at column 10, the
        // H or N mark is at column 11, and the name starts at column 13, matching NameEntryTick's
        // s_NamePos + 13.
        std::snprintf(line, sizeof line, "No%d %6d %s %.11s", k + 1, static_cast<int>(s_Table[k].score),
                      s_Table[k].difficulty ? "H" : "N", s_Table[k].name);
        line[COLUMNS] = '\0';
        PutText(k + 1, 0, line);
    }

    sr_Polygon_Board overlay(32, 24);
    overlay.SetUVRect(0, 0, 128, 64, 128, 320);
    s_pOverlay = renderer->CreateObject(&overlay);
    if (s_pOverlay) {
        g_OverlayMaterial = sr_Material();
        g_OverlayMaterial.SetEmissive(1, 1, 1);
        g_OverlayMaterial.SetAmbient(1, 1, 1);
        g_OverlayMaterial.SetTexture("Data\\Texture\\Title\\rank_bg2.bmp");
        g_OverlayMaterial.SetBlendMode(2);
        g_OverlayMaterial.SetAlpha(1.0f);
        s_pOverlay->SetMaterial(&g_OverlayMaterial);
        s_pOverlay->SetZMode(0);
        s_pBackground->AddChild(s_pOverlay);
    }
}

CScene_Ranking::~CScene_Ranking()
{
    // The table is saved even in view-only mode, since LoadTable may have replaced the defaults.
    if (SaveTable(kScoreFile) != 1) {
        WriteErrorLog("CScene_Ranking", "スコアファイルが書き込めない。", "ErrorLog.txt");
    }
    PlayBgm(0);
    // The grid cells and the overlay are children of the background, so only their pointers are
    // cleared. The marker was never added to the background, so it is deleted on its own.
    if (s_pBackground) s_pBackground->Delete();
    if (s_pMarker) s_pMarker->Delete();
    s_pBackground = nullptr;
    s_pOverlay = nullptr;
    s_pMarker = nullptr;
}

void CScene_Ranking::ApplyAlpha(int row, int column, float alpha)
{
    sr_Object3D* cell = Cell(row, column);
    if (!cell) return;
    // Alpha goes through the one shared glyph material, so each call sets it just before assigning
    // it to the cell.
    g_GlyphMaterial.SetAlpha(alpha);
    cell->SetMaterial(&g_GlyphMaterial);
}

std::int32_t CScene_Ranking::Update()
{
    if (rankPhase == 0) {
        if (rankTicks == 0) PlayBgm(6);
        PutText(9, 3, "Please Input");
        PutText(10, 8, "Your Name.");
        for (int j = 0; j < ROWS; ++j) {
            for (int i = 0; i < COLUMNS; ++i) {
                float& fade = s_Fade[j][i];
                // A fade of 0 means the cell has not been reached by the sweep yet.
                if (fade == 0) continue;
                // A lit cell rises 0.05 per tick, reaching full after about 20 ticks.
                if (fade < 1.0f) fade += 0.05f;
                float alpha;
                // The new entry's row stays fully visible. The heading, the two prompt rows, and
                // every row in view-only mode follow the fade, while the other rows are held to a
                // quarter so the new entry stands out.
                if (s_RankIndex >= 0 && j == s_RankIndex + 1) alpha = 1.0f;
                else if (j == 0 || j == 9 || j == 10 || s_RankIndex < 0) alpha = fade;
                else alpha = fade * 0.25f;
                ApplyAlpha(j, i, alpha);
            }
        }
        // One cell is lit per tick, row by row. A column value of 18 has no cell, so each row ends
        // with a tick that lights nothing.
        int row = rankTicks / 19;
        int column = rankTicks % 19;
        if (row < ROWS && column < COLUMNS) s_Fade[row][column] = 0.05f;
        ++rankTicks;
        // Cell (10,17), the last one, is lit at tick 207. The fade phase ends once that cell
        // reaches full.
        if (s_Fade[10][17] >= 1.0f) {
            rankPhase = 1;
            rankTicks = 0;
        }
    } else {
        ++rankTicks;
    }

    if (rankTicks % 5 == 0 && s_pOverlay) {
        // The window is 0.8 by 0.25 with a below 0.2 and b below 0.75, so both coordinates stay
        // under 1.
        float a = (sr_rand() % 200) * 0.001f;
        float b = (sr_rand() % 750) * 0.001f;
        float u[4] = {a, a, a + 0.8f, a + 0.8f};
        float v[4] = {b, b + 0.25f, b + 0.25f, b};
        s_pOverlay->SetUVs(u, v, 0, 4);
    } else if (rankTicks % 5 == 0) {
        // Draws the same two random numbers when there is no overlay, so the random sequence
        // advances the same way in both cases.
        sr_rand();
        sr_rand();
    }

    if (s_NamePos >= 0) NameEntryTick();

    if (s_NamePos == -1) {
        PutText(9, 3, "Push Triger    ");
        PutText(10, 8, "to Return.");
        bool now = s_Button[4] || s_Button[5];
        bool before = s_ButtonPrev[4] || s_ButtonPrev[5];
        // Ends the scene only on the tick a button goes down, not while it is held.
        if (now && !before) return 1;
    }
    return 0;
}

void CScene_Ranking::NameEntryTick()
{
    const int row = s_RankIndex + 1;
    SetGlyph(Cell(row, s_NamePos + 13), s_EntryChar);
    // Writes the shown character into the table name at once, so the entry is saved even if
    // editing is not finished.
    s_Table[s_RankIndex].name[s_NamePos] = static_cast<char>(s_EntryChar);

    bool anyDirection = s_Button[0] || s_Button[1] || s_Button[2] || s_Button[3];
    if (s_RepeatTimer == 0) {
        if (anyDirection) {
            // Buttons 2 and 3 step the character by +3 and -3, and 0 and 1 by -1 and +1. Example:
            // from 'A' (65), button 2 gives 'D' (68), and from 125, +3 gives 128, which wraps to
            // 34.
            s_EntryChar += 3 * ((s_Button[2] ? 1 : 0) - (s_Button[3] ? 1 : 0)) - (s_Button[0] ? 1 : 0) +
                           (s_Button[1] ? 1 : 0);
            if (s_EntryChar > 126) s_EntryChar -= 94;
            if (s_EntryChar < 32) s_EntryChar += 94;
            // A new press changes the character at once. While any direction is held, the timer
            // counts to 9 and wraps to 0, so the character then steps every 10 ticks. Releasing
            // resets the timer, so the next press acts immediately.
            s_RepeatTimer = 1;
        }
    } else {
        s_RepeatTimer = anyDirection ? (s_RepeatTimer + 1) % 10 : 0;
    }

    if (IsPress(4)) {
        ++s_NamePos;
        if (s_pMarker) s_pMarker->Move(1.5f, 0, 0);
        // After NAME_LENGTH characters, editing ends and the whole grid is shown fully.
        if (s_NamePos >= NAME_LENGTH) {
            s_NamePos = -1;
            if (s_pMarker) s_pMarker->Delete();
            s_pMarker = nullptr;
            for (int j = 0; j < ROWS; ++j)
                for (int i = 0; i < COLUMNS; ++i) ApplyAlpha(j, i, 1.0f);
            // Leaves the fade phase so its loop no longer overwrites the full alpha with fade
            // values.
            if (rankPhase == 0) {
                rankPhase = 1;
                rankTicks = 0;
            }
            return;
        }
    }
    if (IsPress(5)) {
        // The cell shows '-' while the table stores a space. The cursor stays put at position 0.
        SetGlyph(Cell(row, s_NamePos + 13), '-');
        s_Table[s_RankIndex].name[s_NamePos] = ' ';
        if (s_NamePos > 0) {
            --s_NamePos;
            if (s_pMarker) s_pMarker->Move(-1.5f, 0, 0);
        }
    }
}
