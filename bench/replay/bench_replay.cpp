// A whole replay played by the program itself on the GL device, headless at 640 x 480 with
// LP_NUM_THREADS=2 (unless set), in deterministic mode (the main loop never sleeps): the CPU the
// process uses per frame (the GL driver's threads included) and the wall time per frame, from the
// device's frame log. Each run is made twice, drawing straight into the window
// (PF_D3D9_DEVICE=window) and through the offscreen framebuffer (the default), alternately, so
// that both meet the same load of a shared machine; the second is the baseline. SDL's offscreen
// driver keeps the game's window surface at the size it was made with (before the game sizes it),
// so the window path needs a display: run it as `xvfb-run -a bench_replay`. On X the window run
// goes through EGL (GLX gives no 16-bit depth buffer), and a framebuffer run through EGL is added.
// Goals: mean CPU per frame at most 0.75 x the framebuffer path's; p99 frame time at most 16.7 ms.
//
//   bench_replay [replay] [rounds] [other run folder]
//     default ("" for the replay too): the title demo of the run folder, 2 rounds; run folder from TALVIK_RUN_DIR. With
//     another run folder (another build whose device writes the frame log), its program is run
//     too in each round, on its default path, as a second baseline.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../bench_stats.h"
#include "CSettings.h"

namespace fs = std::filesystem;

namespace {

using bench::Mean;
using bench::P99;

struct Figures {
    std::vector<double> cpu, wall;
    std::size_t intoWindow = 0;   // frames drawn straight into the window
};

// Runs the program on the replay with the given device choice; appends the frames of its log.
bool Run(const std::string& dir, const std::string& replay, const char* device, Figures* out,
         const std::string& program = "./Talvik", bool egl = false)
{
    const std::string log = dir + "/frames.log";
    fs::remove(log);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("PF_D3D9_DEVICE", device, 1);
        if (egl) setenv("SDL_VIDEO_X11_FORCE_EGL", "1", 1);
        setenv("PF_D3D9_FRAME_LOG", log.c_str(), 1);
        unsetenv("PF_D3D9_FRAME_HASH");
        setenv("TALVIK_DETERMINISTIC", "1", 1);
        setenv("TALVIK_NO_MSGBOX", "1", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("program.err", "w", stderr)) _exit(127);
        execl(program.c_str(), program.c_str(), replay.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_replay: the program failed (%s); see %s/program.err\n", device, dir.c_str());
        return false;
    }
    std::ifstream in(log);
    std::string line;
    int frames = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '-') continue;
        std::istringstream f(line);
        double c = 0, w = 0;
        std::string path;
        if (f >> c >> w) {
            f >> path;   // older builds do not say
            out->cpu.push_back(c);
            out->wall.push_back(w);
            out->intoWindow += path == "window";
            ++frames;
        }
    }
    if (frames == 0) std::fprintf(stderr, "bench_replay: no frames in the log of %s\n", device);
    return frames > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("TALVIK_RUN_DIR");
    const std::string run = env ? env : TALVIK_RUN_DIR_DEFAULT;
    const std::string replay =
        argc > 1 && *argv[1] ? fs::absolute(argv[1]).string() : run + "/Data/System/LastPlay.rep";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const std::string other = argc > 3 ? fs::absolute(argv[3]).string() : "";
    if (!fs::exists(run + "/Talvik") || !fs::exists(replay)) {
        std::fprintf(stderr, "bench_replay: no program in %s or no replay %s\n", run.c_str(), replay.c_str());
        return 1;
    }
    setenv("LP_NUM_THREADS", "2", 0);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    // A folder of its own: the program, the plug-in and the data linked, the settings copied with
    // the music off (its synthesis is not drawing).
    char tmpl[] = "/tmp/talvik_bench_replay_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    fs::create_directories(dir + "/Data");
    for (const auto& e : fs::directory_iterator(run + "/Data")) {
        const std::string name = e.path().filename().string();
        if (name == "System") fs::copy(e.path(), dir + "/Data/System", fs::copy_options::recursive);
        else fs::create_symlink(e.path(), dir + "/Data/" + name);
    }
    fs::create_directories(dir + "/ScreenShot");
    fs::create_symlink(run + "/Talvik", dir + "/Talvik");
    fs::create_symlink(run + "/sr_Canvas3D_DX9.so", dir + "/sr_Canvas3D_DX9.so");
    {
        const fs::path back = fs::current_path();
        fs::current_path(dir);
        CSettings settings;
        if (settings.Load() == 1) {
            settings.SetByte(CSettings::kMusicOutput, 0);
            settings.Save();
        }
        fs::current_path(back);
    }

    // The other build in a folder of its own beside this one, sharing the settings.
    const std::string otherDir = dir + "/other";
    if (!other.empty()) {
        fs::create_directories(otherDir + "/Data");
        for (const auto& e : fs::directory_iterator(run + "/Data")) {
            const std::string name = e.path().filename().string();
            if (name == "System") fs::copy(dir + "/Data/System", otherDir + "/Data/System", fs::copy_options::recursive);
            else fs::create_symlink(other + "/Data/" + name, otherDir + "/Data/" + name);
        }
        fs::create_directories(otherDir + "/ScreenShot");
        fs::create_symlink(other + "/sr_Canvas3D_DX9.so", otherDir + "/sr_Canvas3D_DX9.so");
    }
    // On X, SDL's GLX windows come with a deeper depth buffer than the device's 16 bits, so the
    // window path is taken only through EGL: there the window run, and a framebuffer run through
    // EGL beside it, separate what the path saves from what EGL costs.
    const bool x11 = std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    Figures direct, framebuffer, framebufferEgl, older;
    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r) {
        ok = Run(dir, replay, "window", &direct, "./Talvik", x11) && Run(dir, replay, "gl", &framebuffer) &&
             (!x11 || Run(dir, replay, "gl", &framebufferEgl, "./Talvik", true)) &&
             (other.empty() || Run(otherDir, replay, "gl", &older, other + "/Talvik"));
    }
    if (ok) {
        const double dc = Mean(direct.cpu), fc = Mean(framebuffer.cpu);
        const char* video = std::getenv("SDL_VIDEODRIVER");
        std::printf("bench_replay: %s, %zu frames a run, %d rounds, LP_NUM_THREADS=%s, 640x480, video %s\n",
                    fs::path(replay).filename().c_str(), direct.cpu.size() / static_cast<std::size_t>(rounds), rounds,
                    std::getenv("LP_NUM_THREADS"), video ? video : "x11/wayland");
        std::printf("bench_replay: PF_D3D9_DEVICE=window drew %zu of %zu frames into the window%s\n",
                    direct.intoWindow, direct.cpu.size(),
                    direct.intoWindow ? "" : " (the window's surface does not fit: both runs use the framebuffer)");
        std::printf("bench_replay: into the window%s:      CPU mean %.2f p99 %.2f ms, frame time mean %.2f p99 %.2f ms\n",
                    x11 ? " (EGL)" : "", dc, P99(direct.cpu), Mean(direct.wall), P99(direct.wall));
        if (x11)
            std::printf("bench_replay: framebuffer (EGL):         CPU mean %.2f p99 %.2f ms, frame time mean %.2f p99 %.2f "
                        "ms; the window path %.2f x its CPU\n",
                        Mean(framebufferEgl.cpu), P99(framebufferEgl.cpu), Mean(framebufferEgl.wall),
                        P99(framebufferEgl.wall), Mean(framebufferEgl.cpu) > 0 ? dc / Mean(framebufferEgl.cpu) : 0.0);
        std::printf("bench_replay: framebuffer (baseline): CPU mean %.2f p99 %.2f ms, frame time mean %.2f p99 %.2f ms\n",
                    fc, P99(framebuffer.cpu), Mean(framebuffer.wall), P99(framebuffer.wall));
        if (!other.empty())
            std::printf("bench_replay: %s (its default path): CPU mean %.2f p99 %.2f ms, frame time mean %.2f p99 %.2f "
                        "ms; this build's framebuffer path %.2f x its CPU, window path %.2f x\n",
                        other.c_str(), Mean(older.cpu), P99(older.cpu), Mean(older.wall), P99(older.wall),
                        Mean(older.cpu) > 0 ? fc / Mean(older.cpu) : 0.0, Mean(older.cpu) > 0 ? dc / Mean(older.cpu) : 0.0);
        std::printf("bench_replay: CPU per frame %.2f x the framebuffer path's (goal: at most 0.75); p99 frame time "
                    "%.2f ms (goal: at most 16.7 on a quiet machine)\n",
                    fc > 0 ? dc / fc : 0.0, P99(direct.wall));
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
