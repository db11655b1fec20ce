// The main loop, the wait between its passes and the command line.
#include "CFrame.h"

#include "pf_time.h"
#include "sr_Scene.h"

#include <cstring>
#include <ctime>

#include "pf_window.h"

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '"' || c == '\''; }

void SleepMicroseconds(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0) {
  }
}

}  // namespace

void CFrame::WaitForDueTick(sr_Scene& root) {
  if (!pf::IsRealClock()) return;
  sr_Scene* s = &root;
  while (s->GetNext()) s = s->GetNext();
  // The pass carries whole milliseconds of the fraction first; a tick is due once the backlog
  // reaches one tick length.
  std::int32_t simulated = s->GetSimulatedTime() + s->GetFraction() / 1000000;
  pf::DWORD due = s->GetBaseTime() + static_cast<pf::DWORD>(simulated) + static_cast<pf::DWORD>(sr_Scene::TickLength);
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::int32_t left = static_cast<std::int32_t>(due - pf::timeGetTime());
  if (left <= 0) return;
  if (left > 100) left = 100;  // never sleep long: messages keep being pumped
  // The millisecond clock counts whole milliseconds of the monotonic clock, so the tick falls due
  // at the start of the millisecond `left` after the current one: sleep to that instant.
  std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  std::int64_t wakeNs = (nowNs / 1000000LL + left) * 1000000LL + 20000;  // 20 us into that millisecond
  timespec wake{static_cast<time_t>(wakeNs / 1000000000LL), static_cast<long>(wakeNs % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
  }
  // Should the clock run on another base, finish in short steps.
  for (int i = 0; i < 20 && static_cast<std::int32_t>(due - pf::timeGetTime()) > 0; ++i) SleepMicroseconds(100);
}

void CFrame::TrimCommandLine(const char* commandLine, char* out, std::size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!commandLine) return;
  while (IsTrimmed(*commandLine)) ++commandLine;
  std::size_t n = std::strlen(commandLine);
  if (n > size - 1) {
    n = size - 1;
    // Never end inside a UTF-8 character.
    while (n > 0 && (static_cast<unsigned char>(commandLine[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, commandLine, n);
  out[n] = 0;
  while (n > 0 && IsTrimmed(out[n - 1])) out[--n] = 0;
}

void CFrame::JoinArguments(int argc, char** argv, char* out, std::size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  std::size_t used = 0;
  for (int i = 1; i < argc && argv && argv[i]; ++i) {
    const char* a = argv[i];
    if (i > 1 && used + 1 < size) out[used++] = ' ';
    std::size_t n = std::strlen(a);
    if (used + n > size - 1) n = size - 1 - used;
    std::memcpy(out + used, a, n);
    used += n;
    out[used] = 0;
    if (used == size - 1) break;
  }
}

void CFrame::MainLoop(sr_Scene& root, int (*present)(void*), void* context) {
  while (present(context) == 0) {
    std::int32_t result = root.Run();
    if (result == 1) pf::PostQuitMessage(0);
    else if (result == -1) pf::PostQuitMessage(-1);
    pf::DeterministicClockStep();
    WaitForDueTick(root);
  }
}
