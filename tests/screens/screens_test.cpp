// The title, ranking and ending scenes driven tick by tick on the recording device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>

#include "CScene_Ending.h"
#include "CScene_Play.h"
#include "CScene_Ranking.h"
#include "CScene_Title.h"
#include "GameTestEnv.h"
#include "file_faults.h"
#include "pf_time.h"
#include "sr_Object3D.h"

namespace {

enum : unsigned { LEFT = 1, RIGHT = 2, UP = 4, DOWN = 8, SHOT1 = 16, SHOT2 = 32, ESC = 256 };

int Tick(sr_Scene* scene, unsigned buttons = 0)
{
    scene->BeginTick();
    for (int i = 0; i < 32; ++i) CScene::s_Button[i] = (buttons >> i) & 1;
    int r = scene->Update();
    scene->EndTick();
    return r;
}

// Presses a button for one tick and releases it on the next.
int Press(sr_Scene* scene, unsigned buttons)
{
    int r = Tick(scene, buttons);
    if (r) return r;
    return Tick(scene, 0);
}

class Screens : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.WriteStageFixture();
        pf::SetManualClock(0x100);
        CScene_Ranking::ResetTable();
        gametest::WriteFile("Data/System/.keep", "");
        std::memset(CScene::s_Button, 0, sizeof CScene::s_Button);
        std::memset(CScene::s_ButtonPrev, 0, sizeof CScene::s_ButtonPrev);
    }
    void TearDown() override { pf::SetRealClock(); }
    gametest::Env env;
};

// ---------------------------------------------------------------- ranking

TEST_F(Screens, NewScoresTakeTheirPlaceInTheTable)
{
    // Initial scores 65535, 50000, 25000, 10000, 4096, 256, 32, 16.
    struct Case {
        int score;
        int rank;  // -1: no place
    } cases[] = {{70000, 0}, {65535, 1}, {300, 5}, {20, 7}, {16, -1}, {0, -1}, {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        CScene_Ranking::ResetTable();
        gametest::WriteFile("Data/System/Score.dat", "");  // readable but empty: the table in memory stays
        {
            CScene_Ranking ranking(c.score, 1);
            EXPECT_EQ(CScene_Ranking::s_RankIndex, c.rank);
            EXPECT_EQ(CScene_Ranking::s_NamePos, c.rank < 0 ? -1 : 0);
            if (c.rank >= 0) {
                EXPECT_STREQ(CScene_Ranking::s_Table[c.rank].name, "------");
                EXPECT_EQ(CScene_Ranking::s_Table[c.rank].score, c.score);
                EXPECT_EQ(CScene_Ranking::s_Table[c.rank].difficulty, 1);
                EXPECT_EQ(CScene_Ranking::s_Table[7].score, c.rank == 7 ? c.score : 32);  // the last one dropped out
            }
        }
    }
}

TEST_F(Screens, TheNewScorePlacesBelowEveryEntryAtLeastAsHighInAnUnorderedTable)
{
    // Score.dat as some other program left it, not in rank order. The place is the number of
    // entries scoring at least as much, wherever they stand; entries from there on move down
    // one and the last drops out.
    const int unordered[8] = {100, 5000, 4000, 3000, 2000, 1000, 500, 50};
    const int lowHigh[8] = {500, 400, 300, 200, 100, 50, 20, 90000};
    const int even[8] = {700, 700, 700, 700, 700, 700, 700, 700};
    const int negative[8] = {-5, -5, -5, -5, -5, -5, -5, -5};
    struct Case {
        const char* what;
        const int* table;
        int score;
        int rank;  // -1: no place
        int after[8];
    } cases[] = {
        {"below six entries", unordered, 200, 6, {100, 5000, 4000, 3000, 2000, 1000, 200, 500}},
        {"equal to the first entry", unordered, 100, 7, {100, 5000, 4000, 3000, 2000, 1000, 500, 100}},
        {"equal to the lowest: every entry is at least as high", unordered, 50, -1,
         {100, 5000, 4000, 3000, 2000, 1000, 500, 50}},
        {"above all", unordered, 6000, 0, {6000, 100, 5000, 4000, 3000, 2000, 1000, 500}},
        {"equal to the highest", unordered, 5000, 1, {100, 5000, 5000, 4000, 3000, 2000, 1000, 500}},
        {"only the last entry is higher", lowHigh, 1000, 1, {500, 1000, 400, 300, 200, 100, 50, 20}},
        {"all equal to the score", even, 700, -1, {700, 700, 700, 700, 700, 700, 700, 700}},
        {"view only enters nowhere, even above every entry", negative, -1, -1, {-5, -5, -5, -5, -5, -5, -5, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScene_Ranking::ResetTable();
        for (int k = 0; k < 8; ++k) CScene_Ranking::s_Table[k].score = c.table[k];
        ASSERT_EQ(CScene_Ranking::SaveTable("Data\\System\\Score.dat"), 1);
        CScene_Ranking::ResetTable();  // the ranking reads the table from the file
        {
            CScene_Ranking ranking(c.score, 0);
            EXPECT_EQ(CScene_Ranking::s_RankIndex, c.rank);
            EXPECT_EQ(CScene_Ranking::s_NamePos, c.rank < 0 ? -1 : 0);
            for (int k = 0; k < 8; ++k) EXPECT_EQ(CScene_Ranking::s_Table[k].score, c.after[k]) << "entry " << k;
            if (c.rank >= 0) {
                EXPECT_STREQ(CScene_Ranking::s_Table[c.rank].name, "------");
            }
            // The name is entered in the new entry's row and nowhere else.
            for (int i = 0; i < 5 && c.rank >= 0; ++i) Press(&ranking, SHOT1);
            for (int k = 0; k < 8; ++k)
                EXPECT_STREQ(CScene_Ranking::s_Table[k].name, k == c.rank ? "AAAAA-" : "-----") << "entry " << k;
        }
    }
}

TEST_F(Screens, ScoreFileIsScrambledAndReadBackAndAShortFileKeepsTheRest)
{
    std::strcpy(CScene_Ranking::s_Table[0].name, "ABCDE");
    CScene_Ranking::s_Table[0].score = 123456;
    CScene_Ranking::s_Table[3].difficulty = 1;
    ASSERT_EQ(CScene_Ranking::SaveTable("Data\\System\\Score.dat"), 1);
    std::string bytes = gametest::ReadFile("Data/System/Score.dat");
    ASSERT_EQ(bytes.size(), 160u);
    EXPECT_EQ(bytes.find("ABCDE"), std::string::npos);  // not in the clear
    EXPECT_EQ(bytes.find("-----"), std::string::npos);

    CScene_Ranking::ResetTable();
    ASSERT_EQ(CScene_Ranking::LoadTable("Data\\System\\Score.dat"), 1);
    EXPECT_STREQ(CScene_Ranking::s_Table[0].name, "ABCDE");
    EXPECT_EQ(CScene_Ranking::s_Table[0].score, 123456);
    EXPECT_EQ(CScene_Ranking::s_Table[3].difficulty, 1);

    // 50 bytes: two whole entries are read, the others keep what the table held.
    gametest::WriteFile("Data/System/Score.dat", bytes.substr(0, 50));
    CScene_Ranking::ResetTable();
    CScene_Ranking::s_Table[2].score = 777;
    ASSERT_EQ(CScene_Ranking::LoadTable("Data\\System\\Score.dat"), 1);
    EXPECT_EQ(CScene_Ranking::s_Table[0].score, 123456);
    EXPECT_EQ(CScene_Ranking::s_Table[1].score, 50000);
    EXPECT_EQ(CScene_Ranking::s_Table[2].score, 777);

    // A name without its terminator is cut to eleven characters.
    std::string hostile(160, '\0');
    for (int i = 0; i < 160; ++i) hostile[i] = static_cast<char>('Z' ^ CScene_Ranking::ScrambleMask(i));
    gametest::WriteFile("Data/System/Score.dat", hostile);
    ASSERT_EQ(CScene_Ranking::LoadTable("Data\\System\\Score.dat"), 1);
    EXPECT_EQ(std::strlen(CScene_Ranking::s_Table[0].name), 11u);

    // No file: the table in memory stays.
    gametest::WriteFile("Data/System/Score.dat", "");
    std::remove("Data/System/Score.dat");
    CScene_Ranking::s_Table[5].score = 555;
    EXPECT_EQ(CScene_Ranking::LoadTable("Data\\System\\Score.dat"), -1);
    EXPECT_EQ(CScene_Ranking::s_Table[5].score, 555);
}

TEST_F(Screens, NameEntryChoosesCharactersWithRepeatAndStepsBack)
{
    auto* ranking = new CScene_Ranking(70000, 0);
    ASSERT_EQ(CScene_Ranking::s_RankIndex, 0);
    EXPECT_EQ(CScene_Ranking::s_EntryChar, 'A');
    Press(ranking, UP);  // A + 3
    EXPECT_EQ(CScene_Ranking::s_EntryChar, 'D');
    Press(ranking, LEFT);
    EXPECT_EQ(CScene_Ranking::s_EntryChar, 'C');
    // Held: at once, then every 10 ticks.
    for (int i = 0; i < 21; ++i) Tick(ranking, RIGHT);
    EXPECT_EQ(CScene_Ranking::s_EntryChar, 'C' + 3);
    Tick(ranking, 0);
    CScene_Ranking::s_EntryChar = 125;
    Press(ranking, UP);
    EXPECT_EQ(CScene_Ranking::s_EntryChar, 34);
    CScene_Ranking::s_EntryChar = 33;
    Press(ranking, DOWN);
    EXPECT_EQ(CScene_Ranking::s_EntryChar, 124);

    // Shot 2 at the first position keeps it there.
    Press(ranking, SHOT2);
    EXPECT_EQ(CScene_Ranking::s_NamePos, 0);

    // Enter "BB" then step back once, then "CCCC".
    CScene_Ranking::s_EntryChar = 'B';
    Press(ranking, SHOT1);
    Press(ranking, SHOT1);
    EXPECT_EQ(CScene_Ranking::s_NamePos, 2);
    Press(ranking, SHOT2);
    EXPECT_EQ(CScene_Ranking::s_NamePos, 1);
    CScene_Ranking::s_EntryChar = 'C';
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Press(ranking, SHOT1), 0);
    EXPECT_EQ(CScene_Ranking::s_NamePos, 4);
    ASSERT_EQ(ranking->rankPhase, 0) << "still fading in";
    // The press that confirms the fifth letter ends the entry and, in the same tick, the ranking.
    EXPECT_EQ(Tick(ranking, SHOT1), 1);
    EXPECT_EQ(CScene_Ranking::s_NamePos, -1);
    EXPECT_EQ(CScene_Ranking::s_pMarker, nullptr);
    EXPECT_EQ(std::string(CScene_Ranking::s_Table[0].name, 6), "BCCCC-");
    EXPECT_EQ(ranking->rankPhase, 1);
    delete ranking;

    // The table was written when the ranking ended.
    CScene_Ranking::ResetTable();
    ASSERT_EQ(CScene_Ranking::LoadTable("Data\\System\\Score.dat"), 1);
    EXPECT_EQ(std::string(CScene_Ranking::s_Table[0].name, 6), "BCCCC-");
    EXPECT_EQ(CScene_Ranking::s_Table[0].score, 70000);
}

TEST_F(Screens, ViewOnlyRankingLeavesOnAShotEvenWhileFadingIn)
{
    CScene_Ranking ranking(-1, 0);
    EXPECT_EQ(Tick(&ranking, 0), 0);
    EXPECT_EQ(ranking.rankPhase, 0);
    EXPECT_EQ(Tick(&ranking, SHOT2), 1);
}

TEST_F(Screens, GlyphsFadeInCellByCellUntilTheLastPrompt)
{
    CScene_Ranking ranking(-1, 0);
    int ticks = 0;
    while (ranking.rankPhase == 0 && ticks < 1000) {
        Tick(&ranking, 0);
        ++ticks;
    }
    // The last cell (row 10, column 17) starts on tick 10 x 19 + 17 and needs 19 more to reach 1.0.
    EXPECT_GE(ticks, 10 * 19 + 17 + 19);
    EXPECT_LE(ticks, 10 * 19 + 17 + 21);
    sr_Object3D* cell = CScene_Ranking::s_pBackground->Find("10,17");
    ASSERT_NE(cell, nullptr);
}

TEST_F(Screens, UnwritableScoreFileIsLogged)
{
    {
        CScene_Ranking ranking(-1, 0);
        gametest::WriteFile("Data/System/x", "");
        std::remove("Data/System/x");
        std::remove("Data/System/Score.dat");
        std::remove("Data/System/.keep");
        ASSERT_EQ(::rmdir("Data/System"), 0) << "Data/System must be empty here";
    }
    EXPECT_NE(gametest::ErrorLog().find("CScene_Ranking::スコアファイルが書き込めない。"), std::string::npos);
}

TEST_F(Screens, AScoreTableThatCannotBeWrittenKeepsTheOldFile)
{
    using namespace filefaults;
    ASSERT_EQ(CScene_Ranking::SaveTable("Data\\System\\Score.dat"), 1);
    const std::string old = gametest::ReadFile("Data/System/Score.dat");
    ASSERT_EQ(old.size(), 160u);
    // A failure at any step of the ranking's write: the old table stays, the failure is logged.
    for (pf::FileStep step : kAllSteps) {
        const std::size_t logged = gametest::ErrorLog().size();
        auto* ranking = new CScene_Ranking(70000, 1);  // a new first place
        ASSERT_EQ(CScene_Ranking::s_Table[0].score, 70000);
        {
            InjectedFault fault(step, ENOSPC, "Score.dat");  // the score table's write, not the log's
            delete ranking;
        }
        EXPECT_EQ(gametest::ReadFile("Data/System/Score.dat"), old) << StepName(step);
        EXPECT_FALSE(Exists("Data/System/Score.dat.new"));
        EXPECT_GT(gametest::ErrorLog().size(), logged) << StepName(step);
        EXPECT_NE(gametest::ErrorLog().find("CScene_Ranking::スコアファイルが書き込めない。"), std::string::npos);
        CScene_Ranking::ResetTable();
    }
}

TEST_F(Screens, ScoreTableUnderAFileSizeLimitOrKilledBeforeTheRename)
{
    using namespace filefaults;
    ASSERT_EQ(CScene_Ranking::SaveTable("Data\\System\\Score.dat"), 1);
    const std::string old = gametest::ReadFile("Data/System/Score.dat");
    CScene_Ranking::s_Table[0].score = 99999;
    // The limit lies below the table's 160 bytes: the write fails part-way with EFBIG.
    EXPECT_EQ(RunWithFileSizeLimit(150, [] { return CScene_Ranking::SaveTable("Data\\System\\Score.dat") == -1 ? 0 : 1; }), 0);
    EXPECT_EQ(gametest::ReadFile("Data/System/Score.dat"), old);
    for (pf::FileStep step : kStepsAfterOpen) {
        int r = RunChild([step] {
            KillAt(step);
            CScene_Ranking::SaveTable("Data\\System\\Score.dat");
            return 0;
        });
        EXPECT_EQ(r, 128 + SIGKILL);
        EXPECT_EQ(gametest::ReadFile("Data/System/Score.dat"), old) << StepName(step);
    }
}

TEST_F(Screens, APipeOrAFolderAsTheScoreFileReadsAsNoFile)
{
    using namespace filefaults;
    for (Odd kind : {Odd::Fifo, Odd::Folder}) {
        ASSERT_TRUE(MakeOdd(kind, "Data/System/Score.dat"));
        // At once, in a child with its own time-out.
        EXPECT_EQ(RunChild([] { return CScene_Ranking::LoadTable("Data\\System\\Score.dat") == -1 ? 0 : 1; }, 5), 0)
            << OddName(kind);
        CScene_Ranking::s_Table[0].score = 12345;  // the table in memory is kept
        {
            CScene_Ranking ranking(-1, 0);
            EXPECT_EQ(CScene_Ranking::s_Table[0].score, 12345) << OddName(kind);
        }
        EXPECT_TRUE(IsOdd(kind, "Data/System/Score.dat")) << OddName(kind);
        EXPECT_NE(gametest::ErrorLog().find("CScene_Ranking::スコアファイルが書き込めない。"), std::string::npos);
        CScene_Ranking::ResetTable();
    }
}

// ---------------------------------------------------------------- ending

TEST_F(Screens, EndingRunsItsCreditsThenHandsTheScoreToTheRanking)
{
    auto* ending = new CScene_Ending(4321, 1);
    int ticks = 0;
    int result = 0;
    int screenshotsSeen = 0;
    int lastIndex = -1;
    while (!result && ticks < 10000) {
        result = Tick(ending, 0);
        ++ticks;
        if (CScene_Ending::s_pScreenshot && CScene_Ending::s_CreditIndex != lastIndex) {
            ++screenshotsSeen;
            lastIndex = CScene_Ending::s_CreditIndex;
        }
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ticks, 4349);
    EXPECT_EQ(screenshotsSeen, 5);
    auto* next = dynamic_cast<CScene_Ranking*>(ending->GetNext());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->score, 4321);
    EXPECT_EQ(CScene_Ranking::s_Table[CScene_Ranking::s_RankIndex].difficulty, 1);
    delete ending;
}

// ---------------------------------------------------------------- title

TEST_F(Screens, TitleMenuWrapsAndEscEndsEvenInTheDifficultyChoice)
{
    CScene_Title title;
    EXPECT_EQ(Tick(&title, 0), 0);  // build
    EXPECT_EQ(title.phase, 1);
    Press(&title, UP);
    EXPECT_EQ(title.cursor, 2);
    Press(&title, DOWN);
    EXPECT_EQ(title.cursor, 0);
    Press(&title, SHOT1);
    EXPECT_EQ(title.phase, 2);
    EXPECT_EQ(CScene_Title::s_TitleDifficulty, 0);
    // No label until up or down is pressed.
    EXPECT_FALSE(CScene_Title::s_pDifficultyLabels[0]->IsVisible());
    EXPECT_FALSE(CScene_Title::s_pDifficultyLabels[1]->IsVisible());
    Press(&title, DOWN);
    EXPECT_EQ(CScene_Title::s_TitleDifficulty, 1);
    EXPECT_TRUE(CScene_Title::s_pDifficultyLabels[1]->IsVisible());
    EXPECT_FALSE(CScene_Title::s_pDifficultyLabels[0]->IsVisible());
    Press(&title, UP);
    EXPECT_EQ(CScene_Title::s_TitleDifficulty, 0);
    EXPECT_TRUE(CScene_Title::s_pDifficultyLabels[0]->IsVisible());
    EXPECT_FALSE(CScene_Title::s_pDifficultyLabels[1]->IsVisible());
    Press(&title, SHOT2);  // cancel: back to the menu, Normal again, both labels hidden
    EXPECT_EQ(title.phase, 1);
    EXPECT_EQ(CScene_Title::s_TitleDifficulty, 0);
    EXPECT_FALSE(CScene_Title::s_pDifficultyLabels[0]->IsVisible());
    Press(&title, SHOT1);
    EXPECT_EQ(title.phase, 2);
    EXPECT_FALSE(CScene_Title::s_pDifficultyLabels[0]->IsVisible());
    EXPECT_FALSE(CScene_Title::s_pDifficultyLabels[1]->IsVisible());
    EXPECT_EQ(Tick(&title, ESC), 1);
}

TEST_F(Screens, IdleMenuStartsTheDemoAndCursorMovesRestartTheCount)
{
    auto* title = new CScene_Title();
    Tick(title, 0);
    for (int i = 0; i < 4000; ++i) Tick(title, i % 50 == 0 ? unsigned(SHOT2) : 0u);  // shots do not count as moves
    EXPECT_EQ(title->phase, 1);
    Press(title, DOWN);
    Press(title, UP);
    int ticks = 0;
    while (title->phase == 1 && !title->GetNext() && ticks < 5000) {
        Tick(title, 0);
        ++ticks;
    }
    // The press and the release of the last move counted as the first two idle ticks.
    EXPECT_EQ(ticks, CScene_Title::DEMO_IDLE_TICKS - 2);
    ASSERT_NE(title->GetNext(), nullptr);
    EXPECT_EQ(title->phase, 0);
    EXPECT_EQ(title->rootGroup, nullptr);
    EXPECT_NE(dynamic_cast<CScene_Play*>(title->GetNext()), nullptr);
    delete title;
}

TEST_F(Screens, RankingFromTheMenuIsViewOnlyAndTheTitleRebuildsAfterIt)
{
    auto* title = new CScene_Title();
    Tick(title, 0);
    Press(title, DOWN);
    Tick(title, SHOT1);
    ASSERT_NE(dynamic_cast<CScene_Ranking*>(title->GetNext()), nullptr);
    EXPECT_EQ(CScene_Ranking::s_RankIndex, -1);
    EXPECT_EQ(title->phase, 0);
    // The ranking finishes: its parent destroys it and goes on.
    sr_Scene* ranking = title->GetNext();
    title->SetNext(nullptr);
    delete ranking;
    Tick(title, 0);
    EXPECT_EQ(title->phase, 1);
    EXPECT_NE(title->rootGroup, nullptr);
    delete title;
}

}  // namespace
