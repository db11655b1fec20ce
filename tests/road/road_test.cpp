// The whole road of the game, in this process and through the real program: the root scene and
// the frame's own main loop in the deterministic clock mode, keys put into the window layer's queue
// as the keyboard would, the generated Data folder. Title -> difficulty -> play -> Esc -> title; a
// refused continue -> ranking -> title; a cleared stage -> ending -> ranking with name entry ->
// title; the title's demo replay through the whole stage; every recorded game leaves LastPlay.rep,
// and its playback gives the same state tick for tick.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CFrame.h"
#include "CObject_Boss.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CStatus.h"
#include "CScene_Begin.h"
#include "CScene_Ending.h"
#include "CScene_Play.h"
#include "CScene_Ranking.h"
#include "CScene_Title.h"
#include "CSettings.h"
#include "GameStatics.h"
#include "GameTestEnv.h"
#include "file_faults.h"
#include "pf_time.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_Random.h"

namespace fs = std::filesystem;

namespace {

struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T> void Add(const T& v) { Add(&v, sizeof v); }
};

// The game's state after a tick: the random generator, the stage's progress, every object of
// the world with its place and life, the score.
std::uint64_t StateDigest(CScene_Play* scene)
{
    Digest d;
    d.Add(sr_randState());
    d.Add(scene->stageScene);
    d.Add(scene->sceneTicks);
    d.Add(scene->continueState);
    d.Add(scene->pieceVectors[1].z);
    if (scene->world) {
        for (sr_List* n = scene->world; n; n = n->GetNext()) {
            CObject_Base* o = static_cast<CObject_Base*>(n);
            d.Add(o->GetKind());
            d.Add(o->position.x);
            d.Add(o->position.y);
            d.Add(o->position.z);
            d.Add(o->life);
        }
        d.Add(scene->world->GetScore());
    }
    return d.h;
}

// What was seen of one play scene while it ran.
struct Game {
    int id = 0;               // the scene's log number
    bool recording = false;
    std::uint32_t lastPos = 0;     // replay position after its last tick
    std::uint32_t replaySize = 0;
    int lastLife = 0;              // the player's life after its last tick (-99: no player)
    int score = 0;
    int maxStageScene = 0;
    bool sawContinue = false;
    std::map<std::uint32_t, std::uint64_t> digests;   // by replay position after the tick
    std::map<std::uint32_t, unsigned char> inputs;    // buttons 0..7 of the tick stored at that index
};

std::string RunDir()
{
    const char* run = std::getenv("TALVIK_RUN_DIR");
    return run ? run : "";
}

bool GeneratedDataThere()
{
    std::string run = RunDir();
    return !run.empty() && fs::exists(run + "/Data/Map/Stage_01.psq") && fs::exists(run + "/Data/System/LastPlay.rep") &&
           fs::exists(run + "/sr_Canvas3D_DX9.so");
}

// Makes `dir` a fresh copy of the run folder: the program, the plug-in, Data with its settings,
// demo and score folder copied and the large read-only folders linked, an empty ScreenShot folder.
void CopyRunFolder(const std::string& dir, bool withProgram)
{
    std::string run = RunDir();
    fs::create_directories(dir + "/Data");
    for (const auto& e : fs::directory_iterator(run + "/Data")) {
        std::string name = e.path().filename().string();
        if (name == "System") fs::copy(e.path(), dir + "/Data/System", fs::copy_options::recursive);
        else fs::create_symlink(e.path(), dir + "/Data/" + name);
    }
    fs::create_directories(dir + "/ScreenShot");
    fs::copy_file(run + "/sr_Canvas3D_DX9.so", dir + "/sr_Canvas3D_DX9.so");
    if (withProgram) fs::copy_file(run + "/Talvik", dir + "/Talvik");
}

// The program's root scene driven by the frame's main loop, one tick per pass.
class Road {
public:
    explicit Road(const char* commandLine) : commandLine_(commandLine)
    {
        pf::EnableDeterministicClock();
        root = new CScene_Begin(commandLine_.c_str());
    }
    ~Road()
    {
        ReleaseKeys();
        delete root;
    }

    // Runs passes of the main loop until done() holds before a pass (true), the program quits
    // (quit set; done() decides) or maxPasses have gone by (false).
    bool Until(const std::function<bool()>& done, int maxPasses)
    {
        done_ = done;
        budget_ = maxPasses;
        timedOut_ = false;
        if (!quit) CFrame::MainLoop(*root, &Road::Hook, this);
        return !timedOut_ && (done_() || quit);
    }
    bool Passes(int n)
    {
        int left = n;
        return Until([&] { return left-- <= 0; }, n + 1);
    }

    // A key held for two passes (so that at least one tick sees it down), then released for two.
    void Tap(int vk)
    {
        Key(vk, true);
        Passes(2);
        Key(vk, false);
        Passes(2);
    }
    void Key(int vk, bool down)
    {
        pf::InjectKey(vk, down);
        if (down) held_.push_back(vk);
    }
    void ReleaseKeys()
    {
        for (int vk : held_) pf::InjectKey(vk, false);
        held_.clear();
        pf::MSG msg;
        while (pf::PeekMessageA(&msg, nullptr, 0, 0, pf::PM_REMOVE)) {
        }
    }

    sr_Scene* Innermost() const
    {
        sr_Scene* s = root;
        while (s->GetNext()) s = s->GetNext();
        return s;
    }
    template <typename T> T* Find() const
    {
        for (sr_Scene* s = root->GetNext(); s; s = s->GetNext())
            if (T* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }
    CScene_Title* Title() const { return Find<CScene_Title>(); }
    // The title stands on its menu with nothing nested.
    bool OnTitleMenu() const
    {
        CScene_Title* t = Title();
        return t && !t->GetNext() && t->phase == 1 && t->rootGroup;
    }

    CScene_Begin* root = nullptr;
    bool quit = false;
    int passes = 0;
    std::vector<Game> games;
    // Called after each observed tick of a play scene (a test can act on the scene there).
    std::function<void(CScene_Play*)> onPlayTick;
    // The root draws and presents on every pass by default; a long game can have it draw on
    // every n-th pass only (the recording device keeps a line for every call it takes).
    int drawEvery = 1;

private:
    static int Hook(void* context)
    {
        Road* r = static_cast<Road*>(context);
        r->Observe();
        if (r->done_()) return 1;
        if (r->budget_-- <= 0) {
            r->timedOut_ = true;
            return 1;
        }
        ++r->passes;
        int q = r->passes % r->drawEvery == 0 ? r->root->Present() : g_MainWindow.PumpMessages();
        if (q) r->quit = true;
        return q;
    }

    void Observe()
    {
        CScene_Play* play = dynamic_cast<CScene_Play*>(Innermost());
        if (!play) return;
        if (games.empty() || games.back().id != play->logId) {
            games.emplace_back();
            games.back().id = play->logId;
            games.back().recording = play->recording != 0;
            games.back().replaySize = play->replaySize;
            games.back().lastPos = 2;   // no tick yet
        }
        Game& g = games.back();
        if (play->replayPos == g.lastPos) return;
        g.lastPos = play->replayPos;
        g.digests[play->replayPos] = StateDigest(play);
        unsigned char byte = 0;
        for (int i = 0; i < 8; ++i) byte |= static_cast<unsigned char>((CScene::s_Button[i] & 1) << i);
        g.inputs[play->replayPos - 1] = byte;
        g.lastLife = CObject_Base::s_pPlayer ? CObject_Base::s_pPlayer->life : -99;
        g.score = play->world ? play->world->GetScore() : 0;
        if (play->stageScene > g.maxStageScene) g.maxStageScene = play->stageScene;
        if (play->continueState == 1) g.sawContinue = true;
        if (onPlayTick) onPlayTick(play);
    }

    std::string commandLine_;
    std::function<bool()> done_;
    int budget_ = 0;
    bool timedOut_ = false;
    std::vector<int> held_;
};

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GeneratedDataThere()) GTEST_SKIP() << "the generated Data folder or the plug-in is not there";
        env = std::make_unique<gametest::Env>(false, false, false);
        fs::remove_all("Data");
        CopyRunFolder(env->Dir(), false);
        setenv("PF_D3D9_DEVICE", "record", 1);
        // The generated settings with the music off: the road does not depend on it, and reading
        // the long music files for every scene would take most of the run.
        CSettings settings;
        ASSERT_EQ(settings.Load(), 1);
        settings.SetByte(CSettings::kMusicOutput, 0);
        ASSERT_EQ(settings.Save(), 1);
        CScene_Ranking::ResetTable();
        ResetProgramWide();
    }
    void TearDown() override
    {
        ResetProgramWide();
        env.reset();
        pf::SetRealClock();
    }
    // What the program holds between games but a new process would not.
    static void ResetProgramWide()
    {
        CScene_Play::ResetShared();
        CObject_Base::ResetGameWide();
        std::memset(CScene::s_Button, 0, sizeof CScene::s_Button);
        std::memset(CScene::s_ButtonPrev, 0, sizeof CScene::s_ButtonPrev);
        sr_srand(1);
        CObject_Boss_01::s_SpiralAngle = 0;
        CObject_Boss_01::s_SpiralTurn = 1;
    }
    // The input bytes of a replay file (un-XORed), from index 2 on.
    static std::vector<unsigned char> Inputs(const std::string& rep)
    {
        std::vector<unsigned char> in;
        for (size_t i = 2; i < rep.size(); ++i)
            in.push_back(static_cast<unsigned char>(rep[i] ^ rep[0]));
        return in;
    }
    // A game from the title's menu: start, the difficulty (0 Normal, 1 Hard), until the play scene runs.
    void StartGame(Road& road, int difficulty)
    {
        ASSERT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 200));
        road.Tap('Z');
        ASSERT_EQ(road.Title()->phase, 2) << "the difficulty choice";
        if (difficulty) road.Tap(pf::VK_DOWN);
        EXPECT_EQ(CScene_Title::s_TitleDifficulty, difficulty);
        road.Tap('Z');
        ASSERT_NE(road.Find<CScene_Play>(), nullptr) << "the play scene runs";
        EXPECT_EQ(road.Find<CScene_Play>()->recording, 1);
    }
    // Checks LastPlay.rep of the working folder against what the game was seen doing.
    void ExpectReplayOf(const Game& g, int difficulty)
    {
        // The tick that ends the scene is recorded too; it is not seen here (the scene is gone after it).
        std::string rep = gametest::ReadFile("LastPlay.rep");
        ASSERT_EQ(rep.size(), g.lastPos + 1) << "one byte per tick after the seed and the difficulty";
        EXPECT_EQ(rep[1], difficulty);
        std::vector<unsigned char> in = Inputs(rep);
        int compared = 0;
        for (const auto& [index, byte] : g.inputs) {
            ASSERT_LT(index - 2, in.size());
            ASSERT_EQ(in[index - 2], byte) << "input of the tick stored at " << index;
            ++compared;
        }
        EXPECT_EQ(compared + 3u, rep.size()) << "every tick but the last was seen";
    }

    std::unique_ptr<gametest::Env> env;
};

// ---------------------------------------------------------------- title, play, Esc

TEST_F(RoadTest, NewGameFromTheTitleEndsWithEscBackOnTheTitleAndItsReplayPlaysBackTickForTick)
{
    std::vector<Game> recorded;
    {
        Road road("");
        ASSERT_NE(road.Title(), nullptr) << "no command line: the title comes first";
        StartGame(road, 0);
        EXPECT_EQ(CObject_Base::s_Difficulty, 0);
        // Through the opening flight, then weave with the main gun, a step up, the second gun.
        ASSERT_TRUE(road.Passes(560));
        road.Key('Z', true);
        road.Key(pf::VK_RIGHT, true);
        ASSERT_TRUE(road.Passes(50));
        road.Key(pf::VK_RIGHT, false);
        road.Key(pf::VK_LEFT, true);
        road.Key(pf::VK_UP, true);
        ASSERT_TRUE(road.Passes(60));
        road.Key(pf::VK_UP, false);
        road.Key('Z', false);
        road.Key('X', true);
        ASSERT_TRUE(road.Passes(40));
        road.Key(pf::VK_LEFT, false);
        road.Key('X', false);
        ASSERT_TRUE(road.Passes(20));
        ASSERT_NE(road.Find<CScene_Play>(), nullptr) << "still playing";
        road.Tap(pf::VK_ESCAPE);
        EXPECT_EQ(road.Find<CScene_Play>(), nullptr) << "Esc ends the game";
        ASSERT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 10)) << "back on the title";
        EXPECT_FALSE(road.quit) << "the Esc of the game does not also end the title";
        EXPECT_EQ(CObject_Base::s_pPlayer, nullptr);

        ASSERT_EQ(road.games.size(), 1u);
        const Game& g = road.games[0];
        EXPECT_TRUE(g.recording);
        EXPECT_GE(g.lastPos, 2u + 560 + 170);
        EXPECT_GE(g.maxStageScene, 2) << "the opening flight was over";
        EXPECT_GT(g.lastLife, 0);
        ExpectReplayOf(g, 0);
        recorded = road.games;

        // Esc on the title ends the program.
        road.Tap(pf::VK_ESCAPE);
        ASSERT_TRUE(road.Until([&] { return road.quit; }, 10));
        EXPECT_EQ(road.root->GetNext(), nullptr);
    }

    // The replay named on the command line: the same state after every tick, then the program ends.
    ResetProgramWide();
    std::string before = gametest::ReadFile("LastPlay.rep");
    {
        Road road("LastPlay.rep");
        ASSERT_NE(road.Find<CScene_Play>(), nullptr);
        EXPECT_EQ(road.Title(), nullptr);
        ASSERT_TRUE(road.Until([&] { return road.quit; }, 2000)) << "the replay plays and the program ends";
        ASSERT_EQ(road.games.size(), 1u);
        const Game& p = road.games[0];
        EXPECT_FALSE(p.recording);
        const Game& g = recorded[0];
        // The recorded game's last tick was the Esc, which ends it before the game moves; the
        // playback plays that tick as any other (Esc is not in the record), then finds the end.
        EXPECT_EQ(p.lastPos, g.lastPos + 1);
        for (const auto& [pos, digest] : g.digests) {
            auto it = p.digests.find(pos);
            ASSERT_NE(it, p.digests.end()) << "tick " << pos - 2 << " not played";
            ASSERT_EQ(it->second, digest) << "the playback leaves the recorded game at tick " << pos - 2;
        }
    }
    EXPECT_EQ(gametest::ReadFile("LastPlay.rep"), before) << "a playback writes no replay";
}

// ---------------------------------------------------------------- continue refused, ranking

TEST_F(RoadTest, LostGameRefusesTheContinueSeesTheRankingAndReturnsToTheTitle)
{
    Road road("");
    StartGame(road, 1);
    EXPECT_EQ(CObject_Base::s_Difficulty, 1);
    // The pilot sits still without shooting until the enemies have taken every life.
    ASSERT_TRUE(road.Until([&] {
        CScene_Play* p = road.Find<CScene_Play>();
        return p && p->continueState == 1;
    }, 25000)) << "the continue screen after the last life";
    CScene_Play* play = road.Find<CScene_Play>();
    EXPECT_EQ(play->continueChoice, 0) << "continue is offered first";
    road.Tap(pf::VK_DOWN);
    EXPECT_EQ(play->continueChoice, 1);
    road.Tap('Z');   // inside the first 60 ticks: not taken
    EXPECT_EQ(play->continueState, 1);
    ASSERT_TRUE(road.Passes(60));
    road.Tap('Z');
    CScene_Ranking* ranking = road.Find<CScene_Ranking>();
    ASSERT_NE(ranking, nullptr) << "a refused continue shows the ranking";
    EXPECT_EQ(road.Find<CScene_Play>(), nullptr);
    EXPECT_EQ(ranking->score, -1);
    EXPECT_EQ(CScene_Ranking::s_RankIndex, -1) << "view only";
    ExpectReplayOf(road.games.at(0), 1);
    EXPECT_TRUE(road.games[0].sawContinue);

    ASSERT_TRUE(road.Passes(120));
    road.Tap('X');
    EXPECT_EQ(road.Find<CScene_Ranking>(), nullptr) << "a shot leaves the ranking";
    ASSERT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 10));
    EXPECT_TRUE(fs::exists("Data/System/Score.dat")) << "the ranking writes the table";

    // The menu's ranking entry shows the same view and comes back.
    road.Tap(pf::VK_DOWN);
    road.Tap('Z');
    ASSERT_NE(road.Find<CScene_Ranking>(), nullptr);
    road.Tap('Z');
    ASSERT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 10));
    EXPECT_FALSE(road.quit);
}

// ---------------------------------------------------------------- cleared stage

TEST_F(RoadTest, ClearedStageRunsTheEndingThenTheNameEntryThenTheTitle)
{
    Road road("");
    StartGame(road, 0);
    // The stage's last scene is over once the play scene's stage scene passes 10; the points of
    // the stage are given with it.
    int score = -1;
    road.onPlayTick = [&](CScene_Play* p) {
        if (p->stageScene == 2 && p->sceneTicks > 30 && score < 0) {
            CObject_Base::s_pStatus->AddScore(30000);
            score = p->world->GetScore();
            p->stageScene = 11;
        }
    };
    ASSERT_TRUE(road.Until([&] { return road.Find<CScene_Ending>() != nullptr; }, 1000));
    EXPECT_EQ(road.Find<CScene_Play>(), nullptr) << "the play scene made way for the ending";
    ExpectReplayOf(road.games.at(0), 0);
    ASSERT_GT(score, 30000 - 1);

    int endingPasses = road.passes;
    ASSERT_TRUE(road.Until([&] { return road.Find<CScene_Ranking>() != nullptr; }, 5000));
    EXPECT_GE(road.passes - endingPasses, 4349) << "the whole credits";
    CScene_Ranking* ranking = road.Find<CScene_Ranking>();
    EXPECT_EQ(ranking->score, score);
    ASSERT_GE(CScene_Ranking::s_RankIndex, 0) << "score " << score << " enters the table";
    const int rank = CScene_Ranking::s_RankIndex;

    // Name entry: A + up = D, then four more letters with shot 1; left once for C on the second.
    road.Tap(pf::VK_UP);
    road.Tap('Z');
    road.Tap(pf::VK_LEFT);
    road.Tap(pf::VK_LEFT);
    road.Tap('Z');
    road.Tap('Z');
    road.Tap('Z');
    EXPECT_EQ(CScene_Ranking::s_NamePos, 4);
    road.Tap('Z');
    // The press that confirms the fifth letter also leaves the ranking.
    EXPECT_EQ(road.Find<CScene_Ranking>(), nullptr);
    ASSERT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 10));
    EXPECT_EQ(std::string(CScene_Ranking::s_Table[rank].name, 5), "DBBBB");

    CScene_Ranking::ResetTable();
    ASSERT_EQ(CScene_Ranking::LoadTable("Data\\System\\Score.dat"), 1);
    EXPECT_EQ(std::string(CScene_Ranking::s_Table[rank].name, 5), "DBBBB");
    EXPECT_EQ(CScene_Ranking::s_Table[rank].score, score);
}

// The same road on the GL device with screenshots through Print Screen, into the folder "show"
// beside the test (run by tests/road/show_xvfb.sh; the ending cannot be reached there by hand).
TEST_F(RoadTest, DISABLED_ShowEndingAndNameEntryOnTheGLDevice)
{
    setenv("PF_D3D9_DEVICE", "gl", 1);
    const std::string out = env->StartDir() + "/show";
    fs::create_directories(out);
    Road road("");
    auto shot = [&](const char* name) {
        road.Key(pf::VK_SNAPSHOT, true);
        road.Passes(2);
        road.Key(pf::VK_SNAPSHOT, false);
        road.Passes(1);
        for (const auto& e : fs::directory_iterator("ScreenShot")) {
            fs::copy_file(e.path(), out + "/" + name + ".bmp", fs::copy_options::overwrite_existing);
            fs::remove(e.path());
            return;
        }
        ADD_FAILURE() << "no screenshot " << name;
    };
    StartGame(road, 0);
    road.onPlayTick = [&](CScene_Play* p) {
        if (p->stageScene == 2 && p->sceneTicks > 30 && p->stageScene != 11) {
            CObject_Base::s_pStatus->AddScore(30000);
            p->stageScene = 11;
        }
    };
    ASSERT_TRUE(road.Until([&] { return road.Find<CScene_Ending>() != nullptr; }, 1000));
    road.onPlayTick = nullptr;
    for (int credit = 0; credit < 7; ++credit) {
        road.Key(pf::VK_TAB, true);
        ASSERT_TRUE(road.Until([&] {
            CScene_Ending* e = road.Find<CScene_Ending>();
            return !e || (CScene_Ending::s_CreditIndex == credit && e->creditState == 2);
        }, 3000));
        road.Key(pf::VK_TAB, false);
        if (!road.Find<CScene_Ending>()) break;
        road.Passes(3);
        shot(("ending_" + std::to_string(credit)).c_str());
    }
    road.Key(pf::VK_TAB, true);
    ASSERT_TRUE(road.Until([&] { return road.Find<CScene_Ranking>() != nullptr; }, 3000));
    road.Key(pf::VK_TAB, false);
    road.Passes(250);
    road.Tap(pf::VK_UP);
    road.Tap('Z');
    road.Tap('Z');
    shot("ranking_name_entry");
    // Two more letters; the press of the fifth would leave the ranking.
    for (int i = 0; i < 2; ++i) road.Tap('Z');
    shot("ranking_four_letters");
}

// The frames a GL device logged (PF_D3D9_FRAME_LOG with PF_D3D9_FRAME_HASH=1) in the order
// presented: where each was drawn ("window" or "framebuffer") and the hash of its pixels.
std::vector<std::pair<std::string, std::string>> LoggedFrames(const std::string& log)
{
    std::vector<std::pair<std::string, std::string>> frames;
    std::istringstream in(gametest::ReadFile(log));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string cpu, wall, where, hash;
        f >> cpu >> wall >> where >> hash;
        frames.emplace_back(where, hash);
    }
    return frames;
}

// A screenshot's pixels 0x00RRGGBB, rows top first (32-bit rows, bottom first, in the file).
std::vector<std::uint32_t> ScreenshotPixels(const std::string& bmp)
{
    std::string f = gametest::ReadFile(bmp);
    if (f.size() < 70 + 640 * 480 * 4) return {};
    std::vector<std::uint32_t> px(640 * 480);
    for (int y = 0; y < 480; ++y)
        std::memcpy(&px[static_cast<size_t>(y) * 640], f.data() + 70 + (479 - y) * 640 * 4, 640 * 4);
    for (std::uint32_t& p : px) p &= 0x00FFFFFFu;
    return px;
}

// The hash the frame log gives a frame of these pixels.
std::string FrameHash(const std::vector<std::uint32_t>& px)
{
    std::uint64_t hash = 1469598103934665603ull;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(px.data());
    for (size_t i = 0; i < px.size() * 4; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A replay on the GL device through its framebuffer, and with PF_D3D9_DEVICE=window, with a
// Print Screen every 20 frames: each screenshot is the frame just shown. Frames that both runs
// drew through the framebuffer are the same (on SDL's offscreen driver all of them: the game's
// window surface keeps the size it was made with); frames drawn into the window (under a display
// with a 16-bit depth buffer: X through EGL) are the framebuffer's but for a few pixels.
TEST_F(RoadTest, OnTheGLDeviceScreenshotsAreTheFramesShownOnBothPaths)
{
    const std::string demo = gametest::ReadFile("Data/System/LastPlay.rep");
    ASSERT_GT(demo.size(), 402u);
    gametest::WriteFile("short.rep", demo.substr(0, 402));
    struct Path {
        const char* device;
        std::vector<std::pair<std::string, std::string>> frames;
        std::vector<std::vector<std::uint32_t>> shots;
        std::vector<size_t> shotFrames;
    } paths[] = {{"gl", {}, {}, {}}, {"window", {}, {}, {}}};
    for (Path& path : paths) {
        SCOPED_TRACE(path.device);
        const std::string log = env->Dir() + "/frames_" + path.device + ".log";
        setenv("PF_D3D9_DEVICE", path.device, 1);
        setenv("PF_D3D9_FRAME_LOG", log.c_str(), 1);
        setenv("PF_D3D9_FRAME_HASH", "1", 1);
        ResetProgramWide();
        {
            Road road("short.rep");
            while (!road.quit && path.shots.size() < 19) {
                road.Passes(19);
                if (road.quit) break;
                road.Key(pf::VK_SNAPSHOT, true);
                road.Passes(1);   // drawn, presented and written
                road.Key(pf::VK_SNAPSHOT, false);
                const auto shown = LoggedFrames(log);
                ASSERT_FALSE(shown.empty());
                int files = 0;
                for (const auto& e : fs::directory_iterator("ScreenShot")) {
                    path.shots.push_back(ScreenshotPixels(e.path().string()));
                    path.shotFrames.push_back(shown.size());
                    EXPECT_EQ(FrameHash(path.shots.back()), shown.back().second)
                        << "screenshot of frame " << shown.size();
                    fs::remove(e.path());
                    ++files;
                }
                ASSERT_EQ(files, 1) << "a screenshot at frame " << shown.size();
            }
            road.Until([] { return false; }, 1000);
            EXPECT_TRUE(road.quit) << "the replay ends the program";
        }
        path.frames = LoggedFrames(log);
        EXPECT_GE(path.frames.size(), 400u);
        EXPECT_GE(path.shots.size(), 19u);
    }
    unsetenv("PF_D3D9_FRAME_LOG");
    unsetenv("PF_D3D9_FRAME_HASH");
    const Path& fb = paths[0];
    const Path& win = paths[1];
    ASSERT_EQ(win.frames.size(), fb.frames.size());
    ASSERT_EQ(win.shotFrames, fb.shotFrames);
    std::set<std::string> distinct;
    size_t intoWindow = 0;
    for (size_t i = 0; i < fb.frames.size(); ++i) {
        EXPECT_EQ(fb.frames[i].first, "framebuffer");
        distinct.insert(fb.frames[i].second);
        if (win.frames[i].first == "window") ++intoWindow;
        else EXPECT_EQ(win.frames[i].second, fb.frames[i].second) << "frame " << i + 1;
    }
    EXPECT_GT(distinct.size(), 300u) << "the frames move";
    size_t differing = 0, worstShot = 0;
    int worst = 0;
    for (size_t k = 0; k < fb.shots.size(); ++k) {
        ASSERT_EQ(win.shots[k].size(), fb.shots[k].size());
        size_t here = 0;
        for (size_t i = 0; i < fb.shots[k].size(); ++i) {
            const std::uint32_t a = fb.shots[k][i], b = win.shots[k][i];
            if (a == b) continue;
            ++here;
            for (int c = 0; c < 24; c += 8) {
                const int d = std::abs(static_cast<int>((a >> c) & 0xFF) - static_cast<int>((b >> c) & 0xFF));
                worst = std::max(worst, d);
            }
        }
        differing += here;
        worstShot = std::max(worstShot, here);
    }
    std::printf("%zu of %zu frames drawn into the window; %zu pixels of %zu screenshots differ, at most %zu in one, by "
                "up to %d steps\n", intoWindow, win.frames.size(), differing, fb.shots.size(), worstShot, worst);
    // Run under a display whose window can be drawn into (the ctest case under Xvfb), every frame is.
    if (const char* want = std::getenv("TALVIK_EXPECT_WINDOW_PATH"); want && *want == '1') {
        EXPECT_EQ(intoWindow, win.frames.size());
    }
    // The window's rows run the other way: colours round differently and pixels whose centres lie on
    // a triangle's edge fall to the other side, a few pixels along some edges, never a frame moved or
    // recoloured.
    EXPECT_LE(worstShot, 640u * 480u / 1000u) << "pixels differing in one screenshot";
}

// ---------------------------------------------------------------- the demo

// Print Screen where the screenshot cannot be written: the renderer's save says so on the terminal
// with the file and the reason, once per press; the numbering is the same as ever (the folder is
// not made, and the first free number is taken once it is there).
TEST_F(RoadTest, AScreenshotThatCannotBeWrittenIsSaidOnTheTerminal)
{
    const std::string demo = gametest::ReadFile("Data/System/LastPlay.rep");
    ASSERT_GT(demo.size(), 402u);
    gametest::WriteFile("short.rep", demo.substr(0, 402));
    fs::remove_all("ScreenShot");
    const std::string said = std::string(program_invocation_short_name) + ": cannot write the bitmap " +
                             fs::current_path().string() + "/ScreenShot/0000.bmp: ";
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    Road road("short.rep");
    road.Passes(10);
    // Held for a while: one attempt, one line.
    testing::internal::CaptureStderr();
    road.Key(pf::VK_SNAPSHOT, true);
    road.Passes(5);
    road.Key(pf::VK_SNAPSHOT, false);
    road.Passes(2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, said + "No such file or directory\n"), 1) << err;
    EXPECT_EQ(count(err, "cannot write the bitmap"), 1) << err;
    EXPECT_FALSE(fs::exists("ScreenShot")) << "the game does not make the folder";
    // A file where the folder should be.
    gametest::WriteFile("ScreenShot", "x");
    testing::internal::CaptureStderr();
    road.Tap(pf::VK_SNAPSHOT);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, said + "Not a directory\n"), 1) << err;
    // The folder there: the next press writes the first number, and nothing is said.
    fs::remove("ScreenShot");
    fs::create_directory("ScreenShot");
    testing::internal::CaptureStderr();
    road.Tap(pf::VK_SNAPSHOT);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "cannot write the bitmap"), 0) << err;
    EXPECT_EQ(gametest::ReadFile("ScreenShot/0000.bmp").size(), 70u + 640u * 480u * 4u);
    EXPECT_FALSE(road.quit) << "the replay was still playing";
}

TEST_F(RoadTest, TitleDemoPlaysTheWholeStageTheSameOnEveryRunAndLikeALiveGameOfItsInputs)
{
    const std::string demo = gametest::ReadFile("Data/System/LastPlay.rep");
    ASSERT_GT(demo.size(), 2u);
    int bossDestroyed = 0;
    auto runDemo = [&] {
        Road road("");
        road.drawEvery = 30;
        road.onPlayTick = [&](CScene_Play* p) {
            for (sr_List* n = p->world ? p->world->GetNext() : nullptr; n && !bossDestroyed; n = n->GetNext())
                if (auto* boss = dynamic_cast<CObject_Boss_01*>(n); boss && boss->life <= 0) bossDestroyed = 1;
        };
        EXPECT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 200));
        // The idle menu, fast forwarded with Tab (several ticks a pass) until the demo is near.
        road.Key(pf::VK_TAB, true);
        EXPECT_TRUE(road.Until([&] { return CScene_Title::s_IdleTicks >= CScene_Title::DEMO_IDLE_TICKS - 100; }, 2000));
        road.Key(pf::VK_TAB, false);
        EXPECT_TRUE(road.Until([&] { return road.Find<CScene_Play>() != nullptr; }, 200));
        EXPECT_TRUE(road.Until([&] { return road.Find<CScene_Play>() == nullptr; }, 30000)) << "the demo ends";
        EXPECT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 10)) << "the title is back";
        EXPECT_FALSE(road.quit);
        return road.games;
    };
    std::vector<Game> first = runDemo();
    ASSERT_EQ(first.size(), 1u);
    const Game& g = first[0];
    EXPECT_FALSE(g.recording);
    EXPECT_EQ(g.replaySize, demo.size());
    // The demo ends where the stage ends: the tick that finds the stage over is its last (and is
    // not seen here, the scene being gone after it). The boss was destroyed; a life is left.
    EXPECT_EQ(g.maxStageScene, 11) << "the stage is over";
    EXPECT_EQ(g.lastPos + 1, demo.size()) << "on the demo's last tick";
    EXPECT_EQ(bossDestroyed, 1) << "the boss is destroyed";
    EXPECT_GT(g.lastLife, 0) << "the last life is never lost";
    EXPECT_EQ(g.digests.size() + 2, g.lastPos) << "a digest after every tick";

    ResetProgramWide();
    std::vector<Game> second = runDemo();
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(second[0].digests.size(), g.digests.size());
    for (const auto& [pos, digest] : g.digests)
        ASSERT_EQ(second[0].digests.at(pos), digest) << "the second run differs at tick " << pos - 2;

    // A live game fed the demo's inputs, with the demo's seed and difficulty: the same states, the
    // stage over on the same tick (the live game goes on to its ending), and the same bytes recorded.
    ResetProgramWide();
    std::vector<unsigned char> in = Inputs(demo);
    {
        Road road("");
        ASSERT_TRUE(road.Until([&] { return road.OnTitleMenu(); }, 200));
        // The root's renderer draws nothing of it; the live game runs on the manual clock.
        pf::SetManualClock(static_cast<unsigned char>(demo[0]));
        auto* live = new CScene_Play(nullptr, demo[1]);
        ASSERT_EQ(live->replay[0], static_cast<unsigned char>(demo[0]));
        std::memset(CScene::s_Button, 0, sizeof CScene::s_Button);
        const size_t played = g.lastPos - 2;
        ASSERT_EQ(played + 1, in.size());
        for (size_t t = 0; t <= played; ++t) {
            live->BeginTick();
            for (int i = 0; i < 8; ++i) CScene::s_Button[i] = (in[t] >> i) & 1;
            for (int i = 8; i < 32; ++i) CScene::s_Button[i] = 0;
            if (t == played) {
                EXPECT_EQ(live->Update(), 1) << "the live game's stage is over on the demo's last tick";
                EXPECT_EQ(live->endingMade, 1) << "and its ending follows";
                break;
            }
            ASSERT_EQ(live->Update(), 0) << "tick " << t + 1;
            live->EndTick();
            ASSERT_EQ(StateDigest(live), g.digests.at(static_cast<std::uint32_t>(t + 3)))
                << "the demo's playback leaves the live game at tick " << t + 1;
        }
        delete live;
        EXPECT_EQ(gametest::ReadFile("LastPlay.rep"), demo) << "the live game records the demo's own bytes";
    }
}

// The title's demo replay, named on the command line as `./Talvik demo.rep` would, on the GL
// device, with Print Screen held for the frame shown after each of the ticks listed in
// TALVIK_SHOT_TICKS (ticks of the replay, counted from 1), so that the same pictures can be taken
// again: the game's own screenshots are moved to TALVIK_SHOT_DIR as tick_NNNNN.bmp (run by
// scripts/readme-shots.sh).
TEST_F(RoadTest, DISABLED_ScreenshotsOfTheDemoAtTicks)
{
    const char* ticksText = std::getenv("TALVIK_SHOT_TICKS");
    const char* outText = std::getenv("TALVIK_SHOT_DIR");
    ASSERT_TRUE(ticksText && outText) << "TALVIK_SHOT_TICKS and TALVIK_SHOT_DIR name the ticks and the folder";
    std::set<std::uint32_t> ticks;
    std::istringstream list(ticksText);
    for (std::uint32_t t; list >> t;) ticks.insert(t);
    ASSERT_FALSE(ticks.empty());
    const std::string out = outText;
    fs::create_directories(out);
    setenv("PF_D3D9_DEVICE", "gl", 1);
    fs::copy_file("Data/System/LastPlay.rep", "demo.rep");
    Road road("demo.rep");
    std::uint32_t pending = 0;   // the tick whose screenshot is being written
    size_t taken = 0;
    auto collect = [&] {
        if (!pending) return;
        road.Key(pf::VK_SNAPSHOT, false);
        for (const auto& e : fs::directory_iterator("ScreenShot")) {
            char name[32];
            std::snprintf(name, sizeof name, "/tick_%05u.bmp", static_cast<unsigned>(pending));
            fs::rename(e.path(), out + name);
            ++taken;
        }
        pending = 0;
    };
    road.onPlayTick = [&](CScene_Play* p) {
        collect();
        const std::uint32_t tick = p->replayPos - 2;
        if (ticks.count(tick)) {
            road.Key(pf::VK_SNAPSHOT, true);   // seen by the present that shows this tick
            pending = tick;
            std::printf("tick %u: stage scene %d, its tick %d\n", static_cast<unsigned>(tick), p->stageScene,
                        static_cast<int>(p->sceneTicks));
        }
    };
    road.Until([&] { return taken == ticks.size(); }, 40000);
    collect();
    EXPECT_EQ(taken, ticks.size()) << "the demo has " << (road.games.empty() ? 0 : road.games[0].lastPos - 2) << " ticks";
}

// ---------------------------------------------------------------- the real program

// Runs the program in `dir` with the arguments; its exit status, or -1.
int RunProgram(const std::string& dir, const std::vector<std::string>& args, int timeoutSeconds)
{
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        setenv("TALVIK_DETERMINISTIC", "1", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("PF_D3D9_DEVICE");
        alarm(static_cast<unsigned>(timeoutSeconds));   // a program that never ends is killed
        std::vector<char*> argv;
        std::string program = "./Talvik";
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RoadTest, TheProgramPlaysAReplayNamedOnTheCommandLineAndEnds)
{
    const std::string dir = env->Dir() + "/program";
    CopyRunFolder(dir, true);
    // A short replay: the demo's first 700 ticks; files that hold no tick; one that is not there.
    std::string demo = gametest::ReadFile("Data/System/LastPlay.rep");
    gametest::WriteFile(dir + "/replays/short game.rep", demo.substr(0, 702));
    gametest::WriteFile(dir + "/replays/empty.rep", "");
    gametest::WriteFile(dir + "/replays/one.rep", demo.substr(0, 1));
    struct Case {
        std::vector<std::string> args;
        const char* what;
    } cases[] = {
        {{"replays/short", "game.rep"}, "a short replay (a path with a blank, given as two words)"},
        {{"\"replays/empty.rep\""}, "an empty file, quoted"},
        {{"replays/one.rep"}, "one byte"},
        {{"replays/none.rep"}, "a missing file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir + "/ErrorLog.txt");
        EXPECT_EQ(RunProgram(dir, c.args, 60), 0);
        std::string log = gametest::ReadFile(dir + "/ErrorLog.txt");
        EXPECT_NE(log.find("CScenePlay::実行開始(1)"), std::string::npos) << log;
        EXPECT_NE(log.find("CScenePlay::終了確認(ID=1)"), std::string::npos) << log;
        EXPECT_EQ(log.find("実行開始(2)"), std::string::npos) << "one game only: no title after the replay";
        EXPECT_FALSE(fs::exists(dir + "/LastPlay.rep")) << "a playback writes no replay";
    }
}

TEST_F(RoadTest, TheProgramEndsWithPipesOrFoldersWhereItsFilesShouldBe)
{
    using namespace filefaults;
    const std::string dir = env->Dir() + "/program";
    CopyRunFolder(dir, true);
    // The error log, the settings and the replay on the command line: none can be opened, so the
    // program runs on the default settings, plays no tick and ends; nothing waits for a writer.
    const std::string files[] = {dir + "/ErrorLog.txt", dir + "/Data/System/config.dat", dir + "/odd.rep"};
    for (Odd kind : {Odd::Fifo, Odd::Folder}) {
        SCOPED_TRACE(OddName(kind));
        for (const std::string& f : files) ASSERT_TRUE(MakeOdd(kind, f)) << f;
        EXPECT_EQ(RunProgram(dir, {"odd.rep"}, 60), 0);
        for (const std::string& f : files) EXPECT_TRUE(IsOdd(kind, f)) << f;
        EXPECT_FALSE(fs::exists(dir + "/LastPlay.rep"));
    }
}

}  // namespace
