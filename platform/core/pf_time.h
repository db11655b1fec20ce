// Time: the millisecond clock, the tick count, local date and time, sleeping, and periodic
// multimedia timers that call back on a thread of their own.
//
// Clock modes
//   Real           the default: a monotonic millisecond clock (32-bit, wraps after 49.7 days).
//   Manual         for tests: the clock stands still until the test moves it
//                  (SetManualClock / AdvanceManualClock); SetRealClock returns to real time.
//   Deterministic  for whole-game runs that must give the same result on every run: the clock starts
//                  at 0 and moves only when the main loop calls DeterministicClockStep once per pass,
//                  by exactly one scene tick (16 ms plus 666,666 millionths of a millisecond, carried).
//                  Switched on by the environment variable TALVIK_DETERMINISTIC=1 (read at the first
//                  clock query) or by EnableDeterministicClock().
// timeGetTime and GetTickCount read the same clock in every mode. In Manual and Deterministic mode
// Sleep returns at once. Multimedia timers always run on real time.
#pragma once
#include "pf_types.h"

namespace pf {

// Milliseconds of the current clock; 32-bit, wrapping. Compare two readings by unsigned subtraction.
DWORD timeGetTime();
// Milliseconds of the same clock (the coarse tick count of the original system; here 1 ms resolution).
DWORD GetTickCount();

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1..12
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;        // 1..31
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
// Local date and time of the wall clock (or the override below).
void GetLocalTime(SYSTEMTIME* out);
// Tests: make GetLocalTime report a fixed time (null: back to the wall clock).
void SetLocalTimeOverride(const SYSTEMTIME* fixed);

// Waits the given milliseconds on real time; returns at once in Manual and Deterministic mode.
void Sleep(DWORD ms);

// --- clock modes ---
void SetManualClock(DWORD now);      // Manual mode, the clock reads `now`
void AdvanceManualClock(DWORD ms);   // Manual or Deterministic mode: move the clock forward
void SetRealClock();                 // back to Real mode
void EnableDeterministicClock();     // Deterministic mode, clock at 0
bool IsDeterministicClock();
bool IsRealClock();
// Deterministic mode: advance the clock by one tick (16 ms + 666,666 millionths carried).
// The frame's main loop calls this once per pass; in other modes it does nothing.
void DeterministicClockStep();

// --- multimedia timers ---
// The callback runs on the timer's own thread. id is the timer's id, user the value given at start.
using LPTIMECALLBACK = void (*)(UINT id, UINT msg, std::uintptr_t user, std::uintptr_t dw1, std::uintptr_t dw2);
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT MMSYSERR_INVALPARAM = 11;

// Starts a timer: the first call comes `delay` ms after the start, then (periodic) every `delay` ms
// against absolute deadlines (a late call does not shift the ones after it; after a stall of more than
// one period the schedule restarts from the present instead of calling in a burst).
// `resolution` is accepted and ignored. Returns the timer's id (nonzero), or 0 on failure (delay 0,
// no callback, thread not started).
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, std::uintptr_t user, UINT flags);
// Stops a timer. From another thread it waits for a running callback to finish, so that after it
// returns no callback of this timer runs; do not hold a lock the callback takes while calling it.
// From the timer's own callback it marks the timer stopped and returns at once: no further call comes.
// TIMERR_NOERROR, or MMSYSERR_INVALPARAM for an unknown id.
UINT timeKillEvent(UINT id);
// Accepted for completeness; they do nothing here.
inline UINT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
inline UINT timeEndPeriod(UINT) { return TIMERR_NOERROR; }

}  // namespace pf
