// The ranking: the eight best scores drawn with font glyphs on a grid of boards,
// name entry for a new score, and the score table file Data\System\Score.dat.
#pragma once
#include <cstdint>

#include "CScene.h"

class sr_Material;
class sr_Object3D;

struct CScoreEntry {
    char name[12];
    std::int32_t score;
    std::int32_t difficulty;
};

class CScene_Ranking : public CScene {
public:
    enum { ENTRIES = 8, ROWS = 11, COLUMNS = 18, FILE_SIZE = 160, NAME_LENGTH = 5 };

    // score -1 shows the table only.
    CScene_Ranking(std::int32_t score, std::int32_t difficulty);
    ~CScene_Ranking() override;

    std::int32_t Update() override;

    std::int32_t rankPhase = 0;   // 0 while the glyphs fade in
    std::int32_t rankTicks = 0;
    std::int32_t score;

    // ---- program-wide state ----
    static CScoreEntry s_Table[ENTRIES];
    static std::int32_t s_RankIndex;   // the new entry, or -1
    static std::int32_t s_NamePos;     // character being edited, or -1
    static std::int32_t s_RepeatTimer;
    static std::int32_t s_EntryChar;
    static float s_Fade[ROWS][COLUMNS];
    static sr_Object3D* s_pBackground;
    static sr_Object3D* s_pOverlay;
    static sr_Object3D* s_pMarker;

    // The table as it stands at program start.
    static void ResetTable();
    // The position-dependent mask of byte i of the score file.
    static unsigned char ScrambleMask(int i);
    // Reads the score file over the table: whole entries only; 1 when the file was read.
    static int LoadTable(const char* file);
    // Writes the table (through a new file moved over the old one): 1, or -1.
    static int SaveTable(const char* file);
    // Shows text from a grid cell on, cut at the grid's right edge.
    static void PutText(int row, int column, const char* text);

private:
    void ApplyAlpha(int row, int column, float alpha);
    void NameEntryTick();
};
