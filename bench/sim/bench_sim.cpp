// Ticks per second of the play scene's simulation: the autopilot flies the stage from its
// start through the first waves (the same run as the enemies' show), on the recording
// device and without drawing.  Goal: at least 12,000 ticks per second (200 x real time).
//
//   bench_sim [ticks] [repeats]       (defaults 3200 and 5; run folder from TALVIK_RUN_DIR)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Autopilot.h"
#include "CScene.h"
#include "CScene_Play.h"
#include "pf_time.h"
#include "pf_window.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_RendererBinding.h"
#include "sr_ScriptState.h"
#include "sr_SoundOut.h"

namespace fs = std::filesystem;

namespace {
// Headless, on the recording device: set before the game's static objects (its main window) are built.
[[gnu::constructor(101)]] void HeadlessEnvironmentFirst()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("PF_D3D9_DEVICE", "record", 1);
}

pf::LRESULT WindowProc(pf::HWND h, pf::UINT m, pf::WPARAM w, pf::LPARAM l)
{
    return pf::DefWindowProcA(h, m, w, l);
}
}  // namespace

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 3200;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* env = std::getenv("TALVIK_RUN_DIR");
    const std::string run = env ? env : TALVIK_RUN_DIR_DEFAULT;
    if (!fs::exists(run + "/Data/Map/Stage_01.psq")) {
        std::fprintf(stderr, "no generated Data in %s\n", run.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/talvik_bench_sim_XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return 1;
    if (symlink((run + "/Data").c_str(), "Data") != 0) return 1;
    if (symlink((run + "/sr_Canvas3D_DX9.so").c_str(), "sr_Canvas3D_DX9.so") != 0) return 1;
    SetDefaultSoundOutType(-1);

    pf::WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = WindowProc;
    cls.lpszClassName = "BenchSim";
    pf::RegisterClassExA(&cls);
    pf::HWND window = pf::CreateWindowExA(0, "BenchSim", "bench", pf::WS_OVERLAPPED, 0, 0, 640, 480, nullptr,
                                          nullptr, nullptr, nullptr);
    sr_Canvas3D* renderer = window ? CreateCanvas3D_DX9(window, 640, 480, 0) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "no renderer\n");
        return 1;
    }
    CScene::s_pRenderer = renderer;

    double bestRate = 0;
    for (int r = 0; r < repeats; ++r) {
        pf::SetManualClock(0x2A);
        sr_srand(1);
        sr_ScriptResetProgramState();
        CScene_Play* scene = new CScene_Play(nullptr, 0);
        std::uint64_t digest = 0;
        auto start = std::chrono::steady_clock::now();
        for (int t = 1; t <= ticks; ++t) {
            scene->BeginTick();
            autopilot::Steer(scene, t);
            scene->Update();
            scene->EndTick();
        }
        auto end = std::chrono::steady_clock::now();
        digest = autopilot::StateDigest(scene);
        const int score = scene->world ? scene->world->GetScore() : -1;
        delete scene;
        CScene_Play::ResetShared();
        CObject_Base::ResetGameWide();
        const double s = std::chrono::duration<double>(end - start).count();
        const double rate = ticks / s;
        if (rate > bestRate) bestRate = rate;
        std::printf("run %d: %d ticks in %.3f s = %.0f ticks/s (%.0f x real time), score %d, digest %016llx\n", r + 1,
                    ticks, s, rate, rate / 60, score, static_cast<unsigned long long>(digest));
    }
    std::printf("best: %.0f ticks/s (goal 12000): %s\n", bestRate, bestRate >= 12000 ? "met" : "NOT met");
    delete renderer;
    pf::DestroyWindow(window);
    pf::SetRealClock();
    if (chdir("/") == 0) fs::remove_all(tmpl);
    return 0;
}
