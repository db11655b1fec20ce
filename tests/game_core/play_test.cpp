// The play scene driven tick by tick with a fixture stage script.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "GameTestEnv.h"
#include "file_faults.h"
#include "pf_time.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_Object3D.h"
#include "sr_Random.h"

namespace fs = std::filesystem;

namespace {

// Bit i of a mask is logical button i when Tick copies it into CScene::s_Button, so LEFT to SHOT2
// are buttons 0 to 5 and ESC is button 8.
enum : unsigned { LEFT = 1, RIGHT = 2, UP = 4, DOWN = 8, SHOT1 = 16, SHOT2 = 32, ESC = 256 };

// One tick as the scene loop runs it, with the given logical buttons down.
int Tick(CScene_Play* scene, unsigned buttons = 0)
{
    scene->BeginTick();
    // BeginTick has already sampled the real input and moved the last state into s_ButtonPrev.
    // Overwriting s_Button afterwards lets the test's mask win over whatever the keyboard showed,
    // while press edges still compare against the previous tick.
    for (int i = 0; i < 32; ++i) CScene::s_Button[i] = (buttons >> i) & 1;
    // The tests below read the result as 0 to keep running, 1 when the scene is finished and -1 on
    // a script error.
    int r = scene->Update();
    scene->EndTick();
    return r;
}

// An object of the enemy kind that lives a given number of updates.
struct FakeEnemy : CObject_Base {
    explicit FakeEnemy(int lifetime) : left(lifetime) {}
    // The count drops before the test, so a lifetime of 3 returns 0, 0 and then 1 on the third
    // update. A lifetime of 0 or less returns 1 on the first update.
    int Update() override { return --left <= 0 ? 1 : 0; }
    // Reporting the enemy kind is what lets stg_waitenemyzero see this object as an enemy.
    int GetKind() override { return OBJKIND_ENEMY; }
    int left;
};

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.WriteStageFixture();
        // With the clock fixed, the seed taken from its low byte is 0x34 in every test unless a
        // test sets another clock.
        pf::SetManualClock(0x1234);
    }
    void TearDown() override
    {
        // A scene still alive here is deleted, which writes LastPlay.rep when it was recording.
        // Tests that delete it earlier set the pointer to null first so it is not deleted twice.
        delete scene;
        scene = nullptr;
        pf::SetRealClock();
    }
    // Tests call this before Start, so the scene they build reads this text as stage 1's script.
    void Script(const std::string& text) { gametest::WriteFile("Data/Map/Stage_01.psq", text); }
    CScene_Play* Start(const char* replay = nullptr, int difficulty = 0)
    {
        // A null replay records a new game; a path plays that file back and takes its seed and
        // difficulty from it.
        scene = new CScene_Play(replay, difficulty);
        return scene;
    }
    gametest::Env env;
    CScene_Play* scene = nullptr;
};

TEST_F(PlayTest, ConstructionSeedsTheGeneratorAndMakesWorldDisplayAndPlayer)
{
    Script(":hold\r\nwait 600\r\ngoto hold\r\n");
    Start(nullptr, 1);
    ASSERT_NE(scene->world, nullptr);
    EXPECT_NE(CObject_Base::s_pStatus, nullptr);
    ASSERT_NE(CObject_Base::s_pPlayer, nullptr);
    // In the replay buffer, byte 0 holds the seed and byte 1 holds the difficulty passed to the
    // constructor.
    EXPECT_EQ(scene->replay[0], 0x34) << "seed: the low byte of the clock";
    EXPECT_EQ(scene->replay[1], 1);
    EXPECT_EQ(CObject_Base::s_Difficulty, 1);
    // Seeded with 0x34, then three shields drew three numbers each.
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(0x34, 9));
    EXPECT_FLOAT_EQ(scene->wrapX, -60.0f);
    EXPECT_FLOAT_EQ(scene->wrapZ, -40.0f);
    EXPECT_NE(gametest::ErrorLog().find("CScenePlay::実行開始("), std::string::npos);
}

// The first tick only enters stage scene 1 with sceneTicks still 0. The background rig appears on
// the second tick, the first one counted in the scene.
TEST_F(PlayTest, FirstTickOnlyEntersStageSceneOne)
{
    Script(":hold\r\nwait 600\r\ngoto hold\r\n");
    Start();
    EXPECT_EQ(Tick(scene), 0);
    EXPECT_EQ(scene->stageScene, 1);
    EXPECT_EQ(scene->sceneTicks, 0);
    EXPECT_EQ(scene->backgroundRig, nullptr);
    EXPECT_EQ(Tick(scene), 0);
    EXPECT_NE(scene->backgroundRig, nullptr);
    EXPECT_EQ(scene->sceneTicks, 1);
}

TEST_F(PlayTest, WaitLeavesExactlyItsTicksWithoutCommands)
{
    // stg_nextscene makes each command's tick visible.
    Script("wait 3\r\nstg_nextscene\r\nwait 0\r\nstg_nextscene\r\nse \"x\"\r\nstg_nextscene\r\n:h\r\nwait 9\r\ngoto h\r\n");
    Start();
    // stg_nextscene takes effect on ticks 5, 7 and 9. So wait 0 and se each still use a tick of
    // their own, and ticks 1 to 4 are the scene entry together with wait 3.
    const int expected[] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4};   // stage scene after each tick
    for (int t = 0; t < 10; ++t) {
        ASSERT_EQ(Tick(scene), 0);
        EXPECT_EQ(scene->stageScene, expected[t]) << "after tick " << t + 1;
    }
}

TEST_F(PlayTest, WaitForEnemiesEndsOnTheTickThatFindsNoneAndTakesNoCommandThen)
{
    Script("stg_waitenemyzero\r\nstg_nextscene\r\n:h\r\nwait 9\r\ngoto h\r\n");
    Start();
    // The world update of tick 3 removes it. Whichever tick then finds no enemy ends the wait
    // without running a command, so the scene stays 1 through tick 4.
    scene->world->Append(new FakeEnemy(3));   // removed in its third update, tick 3
    for (int t = 1; t <= 4; ++t) {
        Tick(scene);
        EXPECT_EQ(scene->stageScene, 1) << "tick " << t;
    }
    EXPECT_EQ(scene->waitForEnemies, 0);
    Tick(scene);
    EXPECT_EQ(scene->stageScene, 2) << "the next command comes a tick after the wait ended";
}

TEST_F(PlayTest, RandomEnemyDrawsTwoNumbersAndAnUnknownTypeMakesNothing)
{
    Script("stg_addenemyrand 77, 0\r\nstg_addenemy 77, 1.5, 2.5, 0\r\n:h\r\nwait 9\r\ngoto h\r\n");
    Start();
    int count = scene->world->GetCount();
    unsigned before = sr_randState();
    Tick(scene);
    // stg_addenemyrand draws its two numbers even for type 77, which matches no enemy.
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(before, 2));
    before = sr_randState();
    Tick(scene);
    // stg_addenemy with the same unknown type draws nothing, and neither command adds an object to
    // the world.
    EXPECT_EQ(sr_randState(), before);
    EXPECT_EQ(scene->world->GetCount(), count);
}

TEST_F(PlayTest, EndOfScriptFinishesTheScene)
{
    Script("wait 1\r\n");
    Start();
    EXPECT_EQ(Tick(scene), 0);
    EXPECT_EQ(Tick(scene), 0);
    // Once the script runs past its last command, the tick returns 1.
    EXPECT_EQ(Tick(scene), 1);
}

TEST_F(PlayTest, ScriptErrorQuitsAndTheReplaySoFarIsStillWritten)
{
    Script("wait 2\r\nbogus 1\r\n");
    Start();
    for (int t = 0; t < 3; ++t) EXPECT_EQ(Tick(scene), 0);
    // Ticks 1 to 3 cover the scene entry and wait 2; tick 4 meets the unknown command and returns
    // -1.
    EXPECT_EQ(Tick(scene), -1);
    EXPECT_NE(gametest::ErrorLog().find("CScene_Play::PSQのエラー"), std::string::npos);
    delete scene;
    scene = nullptr;
    // The file is 6 bytes: seed and difficulty plus one byte per tick for 4 ticks, so the failing
    // fourth tick is recorded too.
    EXPECT_EQ(gametest::ReadFile("LastPlay.rep").size(), 6u);
    EXPECT_NE(gametest::ErrorLog().find("CScenePlay::終了確認(ID="), std::string::npos);
}

// Without Script this test has no stage script of its own, and the scene fails on its first tick.
TEST_F(PlayTest, MissingScriptIsAnErrorOnTheFirstTick)
{
    Start();
    EXPECT_EQ(Tick(scene), -1);
}

TEST_F(PlayTest, EscFinishesTheSceneAndTheRecordedReplayIsWritten)
{
    Script(":h\r\nwait 9\r\ngoto h\r\n");
    Start();
    EXPECT_EQ(Tick(scene), 0);
    EXPECT_EQ(Tick(scene, SHOT1 | LEFT), 0);
    EXPECT_EQ(Tick(scene, ESC | RIGHT), 1);
    delete scene;
    scene = nullptr;
    std::string rep = gametest::ReadFile("LastPlay.rep");
    // The file is 5 bytes: the 2 header bytes plus ticks 1 to 3, including the tick on which Esc
    // ended the game.
    ASSERT_EQ(rep.size(), 5u);
    unsigned char seed = static_cast<unsigned char>(rep[0]);
    EXPECT_EQ(seed, 0x34);
    // Each tick byte is the button mask XORed with the seed. Tick 2's SHOT1|LEFT gives 16|1 =
    // 0x11, and tick 3 keeps only RIGHT's 0x02.
    EXPECT_EQ(static_cast<unsigned char>(rep[2]) ^ seed, 0);
    EXPECT_EQ(static_cast<unsigned char>(rep[3]) ^ seed, 0x11);
    EXPECT_EQ(static_cast<unsigned char>(rep[4]) ^ seed, 0x02) << "Esc is not recorded";
}

// ---------------------------------------------------------------- continue screen

class ContinueTest : public PlayTest {
protected:
    // Loses the player and runs until the continue screen stands; returns nothing.
    void LoseThePlayer()
    {
        // An ASSERT that fails here returns from this helper only, so callers check the continue
        // state themselves before relying on it.
        Script(":h\r\nwait 9\r\ngoto h\r\n");
        Start();
        scene->stageScene = 8;   // no set piece blanks the buttons
        // A player with no life left is removed by the world on the next tick, as PlayerTest shows
        // with Update returning 1.
        CObject_Base::s_pPlayer->life = 0;
        ASSERT_EQ(Tick(scene), 0);     // the world removes the player
        ASSERT_EQ(CObject_Base::s_pPlayer, nullptr);
        ASSERT_EQ(Tick(scene), 0);     // no player: the continue screen
        ASSERT_EQ(scene->continueState, 1);
        ASSERT_NE(scene->continueBackdrop, nullptr);
        ASSERT_NE(scene->continueYes, nullptr);
    }
};

TEST_F(ContinueTest, ShotIsIgnoredForSixtyTicksAndUpDownToggleFromTheFirst)
{
    struct Case { int pressAt; bool taken; };
    // Menu ticks are counted from the first tick of the continue screen. With pressAt 60, the loop
    // runs menu ticks 4 to 59 and SHOT1 lands on tick 60, the first one the menu takes.
    const Case cases[] = {{59, false}, {60, true}};
    for (const Case& c : cases) {
        LoseThePlayer();
        // A fresh UP press toggles the choice from 0 to 1. DOWN later toggles it back, so either
        // key flips the choice; 0 continues and 1 refuses.
        EXPECT_EQ(Tick(scene, UP), 0);
        EXPECT_EQ(scene->continueChoice, 1);
        EXPECT_EQ(Tick(scene, UP), 0) << "held, not pressed";
        EXPECT_EQ(scene->continueChoice, 1);
        EXPECT_EQ(Tick(scene, DOWN | ESC), 0) << "Esc does nothing here";
        EXPECT_EQ(scene->continueChoice, 0);
        for (int t = 4; t < c.pressAt; ++t) ASSERT_EQ(Tick(scene), 0);
        EXPECT_EQ(Tick(scene, SHOT1), 0);
        EXPECT_EQ(scene->continueState, c.taken ? 0 : 1) << "press at menu tick " << c.pressAt;
        // Each case needs its own lost game, so the scene is deleted and nulled before
        // LoseThePlayer builds the next one.
        delete scene;
        scene = nullptr;
    }
}

TEST_F(ContinueTest, ContinuingMakesANewPlayerThatFliesIn)
{
    LoseThePlayer();
    // The score added here must not survive the continue: the new player starts from 0.
    CObject_Base::s_pStatus->AddScore(500);
    // These ticks are menu ticks 1 to 59, so the SHOT1 below is on menu tick 60.
    for (int t = 1; t < 60; ++t) Tick(scene);
    EXPECT_EQ(Tick(scene, SHOT1), 0);
    EXPECT_EQ(scene->continueState, 0);
    EXPECT_EQ(scene->continueBackdrop, nullptr);
    EXPECT_EQ(scene->continueNo, nullptr);
    ASSERT_NE(CObject_Base::s_pPlayer, nullptr);
    EXPECT_EQ(CObject_Base::s_pPlayer->life, 3);
    EXPECT_TRUE(CObject_Base::s_pPlayer->InEntryFlight());
    EXPECT_EQ(CObject_Base::s_pPlayer->invulnerable, 300);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 0) << "a new player starts from 0";
    EXPECT_EQ(Tick(scene), 0);
}

TEST_F(ContinueTest, RefusingFinishesWithTheRankingAsNextScene)
{
    LoseThePlayer();
    // DOWN on menu tick 1 moves the choice to 1, which refuses once SHOT1 is taken.
    Tick(scene, DOWN);
    for (int t = 2; t < 60; ++t) Tick(scene);
    EXPECT_EQ(Tick(scene, SHOT1), 1);
    EXPECT_EQ(scene->continueState, -1);
    EXPECT_EQ(Tick(scene), 1) << "answered at once from then on";
}

TEST_F(ContinueTest, PlaybackEndsWhereARecordingWouldOfferAContinue)
{
    Script(":h\r\nwait 9\r\ngoto h\r\n");
    // The buffer has seed 5, difficulty 0 and 38 tick bytes of 5. Each tick byte XORed with the
    // seed gives 0, so no buttons are pressed.
    std::string rep(40, '\0');
    rep[0] = 5;
    rep[1] = 0;
    for (int i = 2; i < 40; ++i) rep[i] = 5;   // no buttons
    gametest::WriteFile("game.rep", rep);
    Start("game.rep");
    CObject_Base::s_pPlayer->life = 0;
    EXPECT_EQ(Tick(scene), 0);
    // Tick 1 removes the player. On tick 2, where recording would open the continue screen,
    // playback returns 1 instead.
    EXPECT_EQ(Tick(scene), 1);
}

TEST_F(PlayTest, F1HeldWhileRecordingOpensTheContinueScreenAndContinuingKeepsThePlayer)
{
    Script(":h\r\nwait 9\r\ngoto h\r\n");
    Start();
    CObject_Player* player = CObject_Base::s_pPlayer;
    pf::InjectKey(pf::VK_F1, true);
    pf::MSG msg;
    // Draining the queue lets the injected F1 reach the asynchronous key state before the tick
    // samples it. The check below skips the test where injection has no effect.
    while (pf::PeekMessageA(&msg, nullptr, 0, 0, pf::PM_REMOVE)) {}
    if (!(pf::GetAsyncKeyState(pf::VK_F1) & 0x8000)) GTEST_SKIP() << "no injected keyboard";
    EXPECT_EQ(Tick(scene), 0);
    // The player still has lives here, yet holding F1 opens the continue screen.
    EXPECT_EQ(scene->continueState, 1);
    pf::InjectKey(pf::VK_F1, false);
    while (pf::PeekMessageA(&msg, nullptr, 0, 0, pf::PM_REMOVE)) {}
    for (int t = 1; t < 60; ++t) Tick(scene);
    Tick(scene, SHOT1);
    EXPECT_EQ(scene->continueState, 0);
    // Continuing from F1 keeps the same player object rather than making a new one, and sends it
    // on the entry flight with 3 lives.
    EXPECT_EQ(CObject_Base::s_pPlayer, player);
    EXPECT_TRUE(player->InEntryFlight());
    EXPECT_EQ(player->life, 3);
}

// ---------------------------------------------------------------- replay

struct TickState {
    unsigned rand;
    float x, z;
    int stage;
    // Floats are compared with ==, so playback must reproduce the positions exactly, not
    // approximately.
    bool operator==(const TickState& o) const { return rand == o.rand && x == o.x && z == o.z && stage == o.stage; }
};

TickState StateOf(CScene_Play* s)
{
    CObject_Player* p = CObject_Base::s_pPlayer;
    // With no player, both coordinates read 0, so a lost player still compares equal across runs.
    return {sr_randState(), p ? p->position.x : 0, p ? p->position.z : 0, s->stageScene};
}

TEST_F(PlayTest, PlaybackReproducesTheRecordedGameTickForTick)
{
    Script(":h\r\nwait 9\r\ngoto h\r\n");
    const unsigned inputs[] = {RIGHT, RIGHT | UP, UP, LEFT | DOWN, 0, SHOT1 | RIGHT, RIGHT, 0, LEFT, LEFT | UP};
    std::vector<TickState> recorded;
    Start(nullptr, 1);
    scene->stageScene = 8;
    for (unsigned in : inputs) {
        ASSERT_EQ(Tick(scene, in), 0);
        recorded.push_back(StateOf(scene));
    }
    delete scene;
    scene = nullptr;
    // 12 bytes: the 2 header bytes plus one byte for each of the 10 input ticks.
    ASSERT_EQ(gametest::ReadFile("LastPlay.rep").size(), 2u + 10u);

    // The recording run's game-wide state is cleared so the playback scene starts from the same
    // point the recording did.
    CObject_Base::ResetGameWide();
    CObject_Base::s_pRenderer = nullptr;
    pf::SetManualClock(0x99);   // a different clock: the seed comes from the file
    // Difficulty 0 is passed here, but the file's byte of 1 replaces it.
    Start("LastPlay.rep", 0);
    EXPECT_EQ(CObject_Base::s_Difficulty, 1) << "the difficulty comes from the file";
    scene->stageScene = 8;
    for (size_t t = 0; t < recorded.size(); ++t) {
        ASSERT_EQ(Tick(scene), 0) << "tick " << t + 1;
        if (t == 0) {
            // Playback fills the previous state of tick 1 from the header's difficulty byte, which
            // is 1 here.
            EXPECT_EQ(CScene::s_ButtonPrev[0], 1) << "previous state of tick 1: the difficulty byte";
        }
        EXPECT_TRUE(StateOf(scene) == recorded[t]) << "tick " << t + 1;
    }
    // The 11th tick has no recorded byte left, so it returns 1.
    EXPECT_EQ(Tick(scene), 1) << "the end of the data ends the replay";
}

TEST_F(PlayTest, ShortReplayPlaysNoTickAndTouchingTheControlsEndsPlayback)
{
    Script(":h\r\nwait 9\r\ngoto h\r\n");
    // Only the 2 header bytes: there is no tick data, so the first tick returns 1.
    gametest::WriteFile("short.rep", std::string("\x05\x00", 2));
    Start("short.rep");
    EXPECT_EQ(Tick(scene), 1);
    delete scene;
    scene = nullptr;
    EXPECT_FALSE(gametest::ReadFile("LastPlay.rep").size()) << "playback writes no replay";

    // This file has seed 5, difficulty 0 and 18 tick bytes that decode to no buttons. A live SHOT2
    // on the first tick ends playback at once.
    std::string rep(20, '\x05');
    rep[1] = 0;
    gametest::WriteFile("long.rep", rep);
    Start("long.rep");
    EXPECT_EQ(Tick(scene, SHOT2), 1);
}

// The replay lines the terminal got in `err`.
std::vector<std::string> ReplayLines(const std::string& err)
{
    std::vector<std::string> lines;
    for (std::size_t at = err.find("cannot write the replay"); at != std::string::npos;
         at = err.find("cannot write the replay", at + 1)) {
        // When no newline comes before the match, begin is npos and begin + 1 wraps to 0, so the
        // length below still starts counting from the start of the text.
        const std::size_t begin = err.rfind('\n', at);
        // The match's whole line is kept. For "a\nx: cannot write the replay p: E\n" the entry is
        // "x: cannot write the replay p: E"; a match on the last line without a newline runs to
        // the end.
        lines.push_back(err.substr(begin == std::string::npos ? 0 : begin + 1, err.find('\n', at) - (begin + 1)));
    }
    return lines;
}

TEST_F(PlayTest, ALastReplayThatCannotBeWrittenKeepsTheOldOneAndTheTerminalSaysWhy)
{
    using namespace filefaults;
    Script(":h\r\nwait 9\r\ngoto h\r\n");
    // The old file is 12 bytes, two header bytes and a text body, so it cannot be mistaken for a
    // newly written replay.
    const std::string old("\x34\x00old replay", 12);
    // What the terminal line says before the reason.
    const std::string said = std::string(program_invocation_short_name) + ": cannot write the replay " +
                             fs::current_path().string() + "/LastPlay.rep: ";
    // Ends a recorded game of `ticks` ticks by destroying its scene (in `end`, which returns what
    // the terminal got that stderr's capture did not), and checks that the old replay stayed, that
    // the terminal got the one line `reason` names, and that the error log got the game's start and
    // end only. An empty reason: killed on the way, nothing said.
    auto check = [&](const char* what, const std::string& reason, int ticks, const std::function<std::string()>& end) {
        SCOPED_TRACE(what);
        gametest::WriteFile("LastPlay.rep", old);
        // Emptying the error log first makes the count of two lines below cover this game alone.
        gametest::WriteFile("ErrorLog.txt", "");
        Start();
        // The inputs alternate between LEFT and UP, so the new replay would differ from the old
        // file.
        for (int t = 0; t < ticks; ++t) ASSERT_EQ(Tick(scene, t % 2 ? UP : LEFT), 0);
        testing::internal::CaptureStderr();
        std::string err = end();
        // The text from a child comes back from `end` and is appended after this process's
        // captured stderr.
        err = testing::internal::GetCapturedStderr() + err;
        if (scene) {
            // A child ended this game: this process's copy goes without writing.
            scene->recording = 0;
            delete scene;
            scene = nullptr;
        }
        EXPECT_EQ(gametest::ReadFile("LastPlay.rep"), old);
        if (reason.empty()) {
            EXPECT_EQ(ReplayLines(err), std::vector<std::string>{}) << err;
            fs::remove("LastPlay.rep.new");  // a killed program's, replaced by the next write
            return;
        }
        // A failed write leaves no temporary file behind.
        EXPECT_FALSE(Exists("LastPlay.rep.new"));
        EXPECT_EQ(ReplayLines(err), std::vector<std::string>{said + reason}) << err;
        const std::string log = gametest::ErrorLog();
        EXPECT_NE(log.find("\tCScenePlay::実行開始("), std::string::npos) << log;
        EXPECT_NE(log.find("\tCScenePlay::終了確認(ID="), std::string::npos) << log;
        // The two lines are the game's start and its end; a failed write adds no log line.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "no log line for the replay\n" << log;
    };
    auto destroy = [this] {
        delete scene;
        scene = nullptr;
    };
    // A failure at any step of the write.
    for (pf::FileStep step : kAllSteps)
        check(StepName(step), "No space left on device", 20, [&] {
            // While the fault object lives, step `step` of writing LastPlay.rep fails with ENOSPC,
            // so the scene is destroyed inside its scope.
            InjectedFault fault(step, ENOSPC, "LastPlay.rep");
            destroy();
            return std::string();
        });
    // Under a file-size limit below the new replay's 102 bytes (the child's stderr is a pipe, which
    // the limit does not cut).
    check("a file-size limit", "File too large", 100, [&] {
        std::string err;
        EXPECT_EQ(RunChildCapturingStderr([&] {
            pf::FailWritesPastFileSizeLimit();
            struct rlimit rl{60, 60};
            // 99 marks a failed setrlimit, which the EXPECT_EQ against 0 reports.
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
            // Only the child's scene is destroyed, under the limit; the parent's copy is cleared
            // by check without writing.
            destroy();
            return 0;
        }, &err), 0);
        return err;
    });
    // A working folder that takes no file (a read-only install).
    bool readOnly = true;
    check("a read-only working folder", "Read-only file system", 20, [&] {
        int r = RunChild([&] {
            if (!MakeWorkingFolderReadOnly()) return kNoReadOnlyFolder;
            destroy();
            return 0;
        });
        // A child that cannot make the folder read-only counts as this case not having been tried.
        // Any other result than 0 is a failure.
        readOnly = r != kNoReadOnlyFolder;
        EXPECT_TRUE(r == 0 || r == kNoReadOnlyFolder) << r;
        return std::string();
    });
    if (!readOnly) std::printf("(no mount namespace here: the read-only folder was not tried)\n");
    // Killed before the new file is moved over the old one: nothing to say.
    for (pf::FileStep step : kStepsAfterOpen)
        check(StepName(step), "", 20, [&] {
            int r = RunChild([&] {
                // The child is killed at this step of writing LastPlay.rep, before the new file
                // replaces the old one. The parent sees 128 + SIGKILL as the exit code.
                KillAt(step, "LastPlay.rep");
                destroy();
                return 0;
            });
            EXPECT_EQ(r, 128 + SIGKILL) << StepName(step);
            return std::string();
        });
    // A folder in place of the file: nothing can replace it.
    fs::remove("LastPlay.rep");
    // A directory at the replay's path cannot be replaced by the new file, so the terminal reports
    // "Is a directory" and the directory stays.
    fs::create_directory("LastPlay.rep");
    Start();
    for (int t = 0; t < 20; ++t) ASSERT_EQ(Tick(scene, RIGHT), 0);
    testing::internal::CaptureStderr();
    destroy();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReplayLines(err), std::vector<std::string>{said + "Is a directory"}) << err;
    EXPECT_TRUE(fs::is_directory("LastPlay.rep"));
    fs::remove("LastPlay.rep");
    // Written: nothing said.
    Start();
    // A successful write of 100 ticks gives 2 + 100 = 102 bytes and no terminal line.
    for (int t = 0; t < 100; ++t) ASSERT_EQ(Tick(scene, t % 2 ? UP : LEFT), 0);
    testing::internal::CaptureStderr();
    destroy();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReplayLines(err), std::vector<std::string>{}) << err;
    EXPECT_EQ(gametest::ReadFile("LastPlay.rep").size(), 102u);
}

TEST_F(PlayTest, APipeOrAFolderGivenAsTheReplayPlaysNoTick)
{
    using namespace filefaults;
    Script(":h\r\nwait 9\r\ngoto h\r\n");
    for (Odd kind : {Odd::Fifo, Odd::Folder}) {
        ASSERT_TRUE(MakeOdd(kind, "odd.rep"));
        // In a child with its own time-out first: the open must not wait for a writer.
        EXPECT_EQ(RunChild([this] {
            Start("odd.rep");
            return Tick(scene) == 1 ? 0 : 1;
        }, 10), 0) << OddName(kind);
        Start("odd.rep");
        // Here the test runs in this process after the child showed the open does not block.
        EXPECT_EQ(Tick(scene), 1) << OddName(kind);  // as a replay that cannot be opened
        delete scene;
        scene = nullptr;
        // Playback leaves the FIFO or folder as it was. Because it writes no replay, LastPlay.rep
        // is never created.
        EXPECT_TRUE(IsOdd(kind, "odd.rep"));
        EXPECT_FALSE(Exists("LastPlay.rep"));
    }
}

}  // namespace
