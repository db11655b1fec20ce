// Writes the title's demo, Data/System/LastPlay.rep: a game of the program recorded by the game's
// own replay recorder. The program's root scene runs in the frame's main loop, as the program runs
// it, on the renderer's recording device and the deterministic clock, in a working folder that
// holds the Data folder just generated (with the sound off) and the renderer plug-in. The pilot
// presses keys as a player would: start and Normal on the title, then it flies the stage (see
// demo_pilot.h). When the stage is over, the play scene has written LastPlay.rep.
//
// Every step is a fresh process (the program's statics are those of a program just started): the
// first one prepares the working folder and hands over to the recording; a recording that does not
// clear the stage with a life left hands over to the next one, which waits longer on the title (so
// the game gets another seed); the last step plays the file back through the program's command
// line and takes the file only when the playback shows the same game.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CFrame.h"
#include "CObject_Boss.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Begin.h"
#include "CScene_Play.h"
#include "CScene_Title.h"
#include "CSettings.h"
#include "GameStatics.h"
#include "demo_pilot.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_ErrorLog.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAttempts = 12;
constexpr int kMaxPasses = 40000;
constexpr int kDrawEvery = 60;

// What was seen of the recorded game, or of its playback.
struct Figures {
    unsigned seed = 0;
    int ticks = 0;            // ticks of the play scene
    int bossDestroyed = 0;    // the tick on which the boss's life was gone (0: never)
    int stageOver = 0;        // the tick on which the stage scene passed 10 (0: never)
    int lives = -1;           // the ship's lives after the last tick seen
    int livesLost = 0;
    bool continueScreen = false;

    bool Cleared() const { return bossDestroyed > 0 && stageOver > 0 && lives > 0 && !continueScreen; }
    bool operator==(const Figures& o) const
    {
        return seed == o.seed && ticks == o.ticks && bossDestroyed == o.bossDestroyed && stageOver == o.stageOver &&
               lives == o.lives && livesLost == o.livesLost && continueScreen == o.continueScreen;
    }
    std::string Text() const
    {
        char b[256];
        std::snprintf(b, sizeof b, "%u %d %d %d %d %d %d", seed, ticks, bossDestroyed, stageOver, lives, livesLost,
                      continueScreen ? 1 : 0);
        return b;
    }
    static Figures Parse(const std::string& s)
    {
        Figures f;
        int c = 0;
        if (std::sscanf(s.c_str(), "%u %d %d %d %d %d %d", &f.seed, &f.ticks, &f.bossDestroyed, &f.stageOver,
                        &f.lives, &f.livesLost, &c) != 7)
            f.ticks = -1;
        f.continueScreen = c != 0;
        return f;
    }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs the next step of the generator as a fresh process; returns only when that fails.
int HandOver(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "dg_demo: cannot run the next step: %s\n", std::strerror(errno));
    return 1;
}

// The working folder: Data with every generated folder linked but System, whose settings turn
// the sound off (the game's course does not depend on it), and the renderer plug-in.
bool PrepareWorkFolder(const std::string& work, const std::string& data)
{
    std::error_code ec;
    fs::create_directories(work + "/Data/System", ec);
    for (const auto& e : fs::directory_iterator(data, ec)) {
        const std::string name = e.path().filename().string();
        if (name == "System") continue;
        fs::create_symlink(e.path(), work + "/Data/" + name, ec);
        if (ec) return false;
    }
    fs::copy_file(data + "/System/config.dat", work + "/Data/System/config.dat", ec);
    if (ec) return false;
    fs::create_directories(work + "/ScreenShot", ec);
    fs::create_symlink(DG_RENDERER_PLUGIN, work + "/sr_Canvas3D_DX9.so", ec);
    if (ec) return false;
    if (chdir(work.c_str()) != 0) return false;
    CSettings settings;
    if (settings.Load() != 1) return false;
    settings.SetByte(CSettings::kEffectOutput, 0);
    settings.SetByte(CSettings::kMusicOutput, 0);
    return settings.Save() == 1;
}

// The program's root scene and main loop, watched (and played, when recording) pass by pass.
class Run {
public:
    Run(const char* commandLine, int titleWait) : root_(commandLine), titleWait_(titleWait) {}
    ~Run()
    {
        for (int vk : held_) pf::InjectKey(vk, false);
    }

    // Runs the main loop until the play scene is over (or the passes run out).
    Figures Go()
    {
        CFrame::MainLoop(root_, &Run::Hook, this);
        return figures_;
    }

private:
    static int Hook(void* context)
    {
        Run* r = static_cast<Run*>(context);
        if (r->Pass()) return 1;
        // The root's part of the pass: the message pump, and the drawing once a second (drawing
        // changes nothing in the game; every frame would only fill the recording device's log).
        if (r->passes_ % kDrawEvery == 0) return r->root_.Present();
        return g_MainWindow.PumpMessages();
    }

    sr_Scene* Innermost()
    {
        sr_Scene* s = &root_;
        while (s->GetNext()) s = s->GetNext();
        return s;
    }

    void Key(int vk, bool down)
    {
        bool held = false;
        for (size_t i = 0; i < held_.size(); ++i) {
            if (held_[i] != vk) continue;
            held = true;
            if (!down) held_.erase(held_.begin() + static_cast<long>(i));
            break;
        }
        if (held == down) return;
        if (down) held_.push_back(vk);
        pf::InjectKey(vk, down);
    }

    // One pass: true ends the loop.
    bool Pass()
    {
        if (++passes_ > kMaxPasses) return true;
        sr_Scene* s = Innermost();
        auto* play = dynamic_cast<CScene_Play*>(s);
        if (!play) {
            if (play_) return true;   // the play scene is over
            if (auto* title = dynamic_cast<CScene_Title*>(s)) Title(title);
            return false;
        }
        if (!play_) {
            play_ = play;
            figures_.seed = play->replay ? play->replay[0] : 0;
        }
        Watch(play);
        // A lost ship ends the recording: this attempt has failed.
        if (play->recording && play->continueState != 0) return true;
        if (play->recording) Fly(play);
        return false;
    }

    // Start, then Normal: each press held for two passes and let go for two.
    void Title(CScene_Title* title)
    {
        if (title->phase == 1 && !title->GetNext()) ++menuPasses_;
        if (tapPasses_ > 0) {
            if (--tapPasses_ == 2) Key('Z', false);
            return;
        }
        const bool onMenu = title->phase == 1 && menuPasses_ >= titleWait_;
        const bool onChoice = title->phase == 2 && CScene_Title::s_TitleDifficulty == 0;
        if (onMenu || onChoice) {
            Key('Z', true);
            tapPasses_ = 4;
        } else if (title->phase == 2) {
            Key(pf::VK_UP, !heldUp_);   // over to Normal
            heldUp_ = !heldUp_;
        }
    }

    void Watch(CScene_Play* play)
    {
        const int tick = static_cast<int>(play->replayPos) - 2;
        if (tick == lastTick_) return;
        lastTick_ = tick;
        figures_.ticks = tick;
        if (play->continueState != 0) figures_.continueScreen = true;
        if (play->stageScene > 10 && !figures_.stageOver) figures_.stageOver = tick;
        const CObject_Player* p = CObject_Base::s_pPlayer;
        const int lives = p ? p->life : 0;
        if (figures_.lives >= 0 && lives < figures_.lives) figures_.livesLost += figures_.lives - lives;
        figures_.lives = lives;
        if (play->world && !figures_.bossDestroyed) {
            for (sr_List* n = play->world->GetNext(); n; n = n->GetNext()) {
                auto* boss = dynamic_cast<CObject_Boss_01*>(n);
                if (boss && boss->life <= 0) figures_.bossDestroyed = tick;
            }
        }
    }

    void Fly(CScene_Play* play)
    {
        unsigned char b[demo::BUTTONS];
        pilot_.Choose(play, figures_.ticks + 1, b);
        Key(pf::VK_LEFT, b[demo::LEFT]);
        Key(pf::VK_RIGHT, b[demo::RIGHT]);
        Key(pf::VK_UP, b[demo::UP]);
        Key(pf::VK_DOWN, b[demo::DOWN]);
        Key('Z', b[demo::SHOT1]);
        Key('X', b[demo::SHOT2]);
        Key(pf::VK_SHIFT, b[demo::SLOW]);
    }

    CScene_Begin root_;
    int titleWait_;
    int passes_ = 0;
    int menuPasses_ = 0;
    int tapPasses_ = 0;
    bool heldUp_ = false;
    int lastTick_ = -1;
    CScene_Play* play_ = nullptr;
    std::vector<int> held_;
    demo::Pilot pilot_;
    Figures figures_;
};

void Report(const char* what, const Figures& f, size_t bytes)
{
    // The file holds one tick more than were seen: the one that finds the stage over (or the
    // ship lost) ends the play scene.
    std::printf("dg_demo: %s: seed %u, %zu ticks (%zu bytes), boss destroyed on tick %d, stage over after tick %d, "
                "%d lives left (%d lost)%s\n",
                what, f.seed, bytes > 2 ? bytes - 2 : 0, bytes, f.bossDestroyed, f.stageOver, f.lives, f.livesLost,
                f.continueScreen ? ", continue screen" : "");
}

int Record(const std::string& self, const std::string& data, const std::string& work, int attempt)
{
    if (chdir(work.c_str()) != 0) return 1;
    EnableErrorLog();
    fs::remove("LastPlay.rep");
    Figures f;
    {
        Run run("", 30 + 11 * attempt);
        f = run.Go();
    }
    const std::string rep = ReadAll("LastPlay.rep");
    Report(("recording " + std::to_string(attempt + 1)).c_str(), f, rep.size());
    if (f.Cleared() && rep.size() == static_cast<size_t>(f.ticks) + 3 && rep.size() <= CScene_Play::REPLAY_SIZE &&
        rep[1] == 0) {
        if (!WriteAll("recorded.txt", f.Text())) return 1;
        return HandOver({self, data, "--verify", work});
    }
    if (attempt + 1 < kAttempts) return HandOver({self, data, "--record", work, std::to_string(attempt + 1)});
    std::fprintf(stderr, "dg_demo: no recording cleared the stage with a life left\n");
    std::error_code ec;
    fs::remove_all(work, ec);
    return 1;
}

int Verify(const std::string& data, const std::string& work)
{
    if (chdir(work.c_str()) != 0) return 1;
    EnableErrorLog();
    const Figures recorded = Figures::Parse(ReadAll("recorded.txt"));
    const std::string rep = ReadAll("LastPlay.rep");
    Figures played;
    {
        static char commandLine[] = "LastPlay.rep";
        Run run(commandLine, 0);
        played = run.Go();
    }
    // The playback ends on the same tick as the recorded game: the one that finds the stage over.
    Report("playback", played, rep.size());
    if (!(played == recorded)) {
        std::fprintf(stderr, "dg_demo: the playback differs from the recorded game (%s against %s)\n",
                     played.Text().c_str(), recorded.Text().c_str());
        std::error_code ec;
        fs::remove_all(work, ec);
        return 1;
    }
    if (!WriteAll(data + "/System/LastPlay.rep", rep)) {
        std::fprintf(stderr, "dg_demo: cannot write %s/System/LastPlay.rep\n", data.c_str());
        return 1;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}

// The environment of a headless, deterministic run, set before the program's static objects are
// built (its main window among them) in every step alike, display or not.
[[gnu::constructor(101)]] void HeadlessEnvironmentFirst()
{
    setenv("TALVIK_DETERMINISTIC", "1", 1);
    setenv("PF_D3D9_DEVICE", "record", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <Data folder>\n", argv[0]);
        return 2;
    }
    const std::string self = argv[0];
    if (argc >= 5 && std::strcmp(argv[2], "--record") == 0) return Record(self, argv[1], argv[3], std::atoi(argv[4]));
    if (argc >= 4 && std::strcmp(argv[2], "--verify") == 0) return Verify(argv[1], argv[3]);

    // First step: the folders of the run.
    std::error_code ec;
    const std::string data = fs::absolute(argv[1], ec).lexically_normal().string();
    fs::create_directories(data + "/System", ec);
    char tmpl[] = "/tmp/talvik-demo-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::fprintf(stderr, "dg_demo: no temporary folder\n");
        return 1;
    }
    const std::string work = tmpl;
    if (!PrepareWorkFolder(work, data)) {
        std::fprintf(stderr, "dg_demo: cannot prepare %s from %s\n", work.c_str(), data.c_str());
        return 1;
    }
    return HandOver({self, data, "--record", work, "0"});
}
