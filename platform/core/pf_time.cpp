// Clock, local time, sleeping and multimedia timers.
#include "pf_time.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "pf_exception.h"

namespace pf {
namespace {

// Unset is resolved on first use: Deterministic when TALVIK_DETERMINISTIC is set, not empty and
// not "0", otherwise Real.
enum class Mode : int { Unset, Real, Manual, Deterministic };

std::atomic<int> g_mode{static_cast<int>(Mode::Unset)};
std::atomic<DWORD> g_stored{0};     // the clock in Manual and Deterministic mode
std::atomic<int> g_stepFraction{0}; // millionths of a ms carried by DeterministicClockStep

Mode CurrentMode() {
  int m = g_mode.load(std::memory_order_acquire);
  if (m == static_cast<int>(Mode::Unset)) {
    const char* env = std::getenv("TALVIK_DETERMINISTIC");
    Mode chosen = (env != nullptr && env[0] != '\0' && std::strcmp(env, "0") != 0) ? Mode::Deterministic : Mode::Real;
    int expected = static_cast<int>(Mode::Unset);
    if (chosen == Mode::Deterministic) g_stored.store(0);
    // The compare-exchange leaves in place a mode that another thread set in the meantime, so the
    // load that follows returns whichever mode won.
    g_mode.compare_exchange_strong(expected, static_cast<int>(chosen));
    m = g_mode.load(std::memory_order_acquire);
  }
  return static_cast<Mode>(m);
}

// The value wraps to 32 bits, that is, every 2^32 ms, about 49.7 days.
DWORD RealMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

std::mutex g_localTimeMutex;
bool g_localTimeFixed = false;
SYSTEMTIME g_localTime{};

}  // namespace

DWORD timeGetTime() {
  return CurrentMode() == Mode::Real ? RealMilliseconds() : g_stored.load(std::memory_order_acquire);
}

DWORD GetTickCount() { return timeGetTime(); }

void GetLocalTime(SYSTEMTIME* out) {
  if (out == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_localTimeMutex);
    // Only the check for a fixed time is made under the lock; the real clock is read after the
    // lock is released.
    if (g_localTimeFixed) {
      *out = g_localTime;
      return;
    }
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &tm);
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  // Limits tm_sec to 59, because localtime can report 60 for a leap second.
  out->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void SetLocalTimeOverride(const SYSTEMTIME* fixed) {
  std::lock_guard<std::mutex> lock(g_localTimeMutex);
  g_localTimeFixed = fixed != nullptr;
  if (fixed != nullptr) g_localTime = *fixed;
}

// Returns at once in the Manual and Deterministic modes, where only the stored clock moves time
// on.
void Sleep(DWORD ms) {
  if (CurrentMode() != Mode::Real) return;
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep writes the time still left back into ts, so a sleep cut short by a signal resumes
  // with only the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void SetManualClock(DWORD now) {
  // The value is stored before the mode, so a reader that sees Manual through the acquire load
  // also sees the new value.
  g_stored.store(now, std::memory_order_release);
  g_mode.store(static_cast<int>(Mode::Manual), std::memory_order_release);
}

void AdvanceManualClock(DWORD ms) {
  Mode m = CurrentMode();
  if (m == Mode::Manual || m == Mode::Deterministic) g_stored.fetch_add(ms, std::memory_order_acq_rel);
}

void SetRealClock() { g_mode.store(static_cast<int>(Mode::Real), std::memory_order_release); }

void EnableDeterministicClock() {
  g_stored.store(0, std::memory_order_release);
  g_stepFraction.store(0);
  g_mode.store(static_cast<int>(Mode::Deterministic), std::memory_order_release);
}

bool IsDeterministicClock() { return CurrentMode() == Mode::Deterministic; }
bool IsRealClock() { return CurrentMode() == Mode::Real; }

// Trace: the first step adds 16 ms with 666,666 carried; the second reaches 1,333,332, adds 17 ms
// and keeps 333,332; the third reaches 999,998 and adds 16 ms.
void DeterministicClockStep() {
  if (CurrentMode() != Mode::Deterministic) return;
  // One scene tick: 16 ms plus 666,666 millionths, the whole milliseconds of the fraction carried.
  int fraction = g_stepFraction.load() + 666666;
  DWORD step = 16;
  if (fraction >= 1000000) {
    fraction -= 1000000;
    step += 1;
  }
  g_stepFraction.store(fraction);
  g_stored.fetch_add(step, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------
// Multimedia timers: one thread per timer, waiting on absolute deadlines of the steady clock.

namespace {

// The mutex guards stop, and wake is notified by timeKillEvent; thread and threadId are written by
// timeSetEvent while it holds g_timersMutex.
struct Timer {
  UINT id = 0;
  UINT delay = 0;
  bool periodic = false;
  LPTIMECALLBACK callback = nullptr;
  std::uintptr_t user = 0;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
  std::thread::id threadId;
};

// Never destroyed: timers still running at exit must not meet a destroyed table.
std::mutex& g_timersMutex = *new std::mutex;
std::map<UINT, std::shared_ptr<Timer>>& g_timers = *new std::map<UINT, std::shared_ptr<Timer>>;
UINT g_nextTimerId = 1;

void TimerThread(std::shared_ptr<Timer> timer) {
  InstallThreadSignalStack();
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(timer->delay);
  auto deadline = clock::now() + period;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(timer->mutex);
      // wait_until returns the predicate's value, so true means the timer was stopped before the
      // deadline came.
      if (timer->wake.wait_until(lock, deadline, [&] { return timer->stop; })) break;
    }
    // The callback runs without the timer's mutex held, so it can call timeKillEvent on its own
    // timer without deadlocking.
    timer->callback(timer->id, 0, timer->user, 0, 0);
    {
      std::lock_guard<std::mutex> lock(timer->mutex);
      if (timer->stop) break;
    }
    if (!timer->periodic) break;
    deadline += period;
    auto now = clock::now();
    // Example: with a 10 ms period and the deadline at 100, a callback that ends at 125 moves the
    // deadline to 110; 125 is past 120, so the next deadline becomes 135.
    if (now > deadline + period) deadline = now + period;  // after a stall, no burst of calls
  }
  // A one-shot timer, or one stopped from its own callback, removes itself; a thread that nobody
  // joins any more detaches itself.
  std::lock_guard<std::mutex> lock(g_timersMutex);
  auto it = g_timers.find(timer->id);
  // The entry is erased only if it is still this timer's; after timeKillEvent has erased it, the
  // killer joins or detaches the thread instead.
  if (it != g_timers.end() && it->second == timer) {
    g_timers.erase(it);
    if (timer->thread.joinable()) timer->thread.detach();
  }
}

}  // namespace

UINT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK callback, std::uintptr_t user, UINT flags) {
  if (delay == 0 || callback == nullptr) return 0;
  auto timer = std::make_shared<Timer>();
  timer->delay = delay;
  timer->periodic = (flags & TIME_PERIODIC) != 0;
  timer->callback = callback;
  timer->user = user;
  std::lock_guard<std::mutex> lock(g_timersMutex);
  UINT id = g_nextTimerId++;
  // Ids skip 0, because 0 is the failure return.
  if (g_nextTimerId == 0) g_nextTimerId = 1;
  timer->id = id;
  try {
    // The thread is started while g_timersMutex is held, so its own removal at the end waits until
    // the entry and the thread handle are in place.
    timer->thread = std::thread(TimerThread, timer);
  } catch (...) {
    return 0;
  }
  timer->threadId = timer->thread.get_id();
  g_timers[id] = timer;
  return id;
}

UINT timeKillEvent(UINT id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard<std::mutex> lock(g_timersMutex);
    auto it = g_timers.find(id);
    // This also happens for a one-shot timer that has already fired, since that timer removed
    // itself.
    if (it == g_timers.end()) return MMSYSERR_INVALPARAM;
    timer = it->second;
    // The entry is erased before stopping, so the thread's own removal finds nothing to erase and
    // nothing to detach.
    g_timers.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(timer->mutex);
    timer->stop = true;
  }
  timer->wake.notify_all();
  if (std::this_thread::get_id() == timer->threadId) {
    // Called from the timer's own callback: the thread ends when the callback returns.
    timer->thread.detach();
  } else if (timer->thread.joinable()) {
    timer->thread.join();
  }
  return TIMERR_NOERROR;
}

}  // namespace pf
