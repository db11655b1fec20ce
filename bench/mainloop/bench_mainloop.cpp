// The main loop with nothing to draw: a window, its message pump, and a scene chain whose ticks do
// nothing. Prints the CPU the loop uses per second of wall time and how late each tick starts after
// it fell due (median, p99, max).
//   bench_mainloop [seconds]   (default 5)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "CFrame.h"
#include "pf_time.h"
#include "pf_window.h"
#include "sr_Scene.h"
#include "sr_Window.h"

namespace {

double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

class IdleScene : public sr_Scene {
 public:
  explicit IdleScene(int ticks) : left_(ticks) { lateness_.reserve(static_cast<size_t>(ticks)); }
  std::int32_t Update() override { return --left_ <= 0 ? 1 : 0; }
  void Draw() override {}
  void BeginTick() override {
    // This tick fell due when the millisecond clock reached base + simulated time + one tick.
    pf::DWORD due = GetBaseTime() + static_cast<pf::DWORD>(GetSimulatedTime() + TickLength);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    pf::DWORD nowMs = static_cast<pf::DWORD>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
    double late = static_cast<double>(static_cast<std::int32_t>(nowMs - due)) +
                  static_cast<double>(ts.tv_nsec % 1000000) * 1e-6;
    lateness_.push_back(late);
  }
  void EndTick() override {}
  std::vector<double>& Lateness() { return lateness_; }

 private:
  int left_;
  std::vector<double> lateness_;
};

struct Frame {
  sr_Window* window;
  long passes = 0;
};

int Present(void* p) {
  Frame* f = static_cast<Frame*>(p);
  ++f->passes;
  return f->window->PumpMessages();
}

class BenchWindow : public sr_Window {};

// The machine's own wake-up lateness: how far plain 16 ms sleeps overshoot, for comparison.
void Baseline(int count, double* median, double* p99) {
  std::vector<double> over;
  for (int i = 0; i < count; ++i) {
    double t0 = MonotonicSeconds();
    timespec t{0, 16000000};
    nanosleep(&t, nullptr);
    over.push_back((MonotonicSeconds() - t0) * 1000.0 - 16.0);
  }
  std::sort(over.begin(), over.end());
  *median = over[over.size() / 2];
  *p99 = over[static_cast<size_t>(0.99 * (over.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (seconds < 1) seconds = 1;
  // Headless where there is no display.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  pf::SetRealClock();
  BenchWindow window;
  if (!window.Create("BenchMainLoop", "bench", 640, 480, pf::WS_SYSMENU)) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  sr_Scene::SkipLimit = 6;
  IdleScene root(seconds * 60);
  Frame frame{&window};
  double wall0 = MonotonicSeconds(), cpu0 = CpuSeconds();
  root.Reset();
  CFrame::MainLoop(root, &Present, &frame);
  double wall = MonotonicSeconds() - wall0, cpu = CpuSeconds() - cpu0;

  std::vector<double> late = root.Lateness();
  size_t over = 0;
  for (double l : late) over += l >= 1.0 ? 1 : 0;
  std::sort(late.begin(), late.end());
  auto pick = [&](double q) { return late.empty() ? 0.0 : late[static_cast<size_t>(q * (late.size() - 1))]; };
  std::printf("main loop, nothing to draw: %.2f s wall, %zu ticks (%.2f per second), %ld passes\n", wall,
              late.size(), static_cast<double>(late.size()) / wall, frame.passes);
  std::printf("CPU: %.2f %% of one core (goal under 5 %%)\n", 100.0 * cpu / wall);
  std::printf("tick-start lateness: median %.3f ms, p99 %.3f ms, max %.3f ms (goal p99 under 1 ms)\n",
              pick(0.5), pick(0.99), late.empty() ? 0.0 : late.back());
  std::printf("ticks starting 1 ms or more late: %zu\n", over);
  double bMedian = 0, bP99 = 0;
  Baseline(120, &bMedian, &bP99);
  std::printf("for comparison, this machine's plain 16 ms sleeps overshoot by: median %.3f ms, p99 %.3f ms\n",
              bMedian, bP99);
  if (std::getenv("BENCH_VERBOSE")) {
    for (size_t i = 0; i < root.Lateness().size(); ++i)
      if (root.Lateness()[i] >= 1.0) std::printf("  tick %zu: %.3f ms\n", i, root.Lateness()[i]);
  }
  return 0;
}
