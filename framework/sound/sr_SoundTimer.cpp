/*
 * Routes the sound classes' timer starts and stops through a swappable hook table, held
 * atomically, which defaults to periodic platform multimedia timers whose delay and resolution
 * both equal the period.
 */
#include "sr_SoundTimer.h"

#include <atomic>

namespace {

pf::UINT PlatformStart(pf::UINT period, pf::LPTIMECALLBACK cb, std::uintptr_t user) {
  return pf::timeSetEvent(period, period, cb, user, pf::TIME_PERIODIC);
}
void PlatformStop(pf::UINT id) { pf::timeKillEvent(id); }

const sr_SoundTimerHooks kPlatform = {PlatformStart, PlatformStop};
std::atomic<const sr_SoundTimerHooks*> g_hooks{&kPlatform};

}  // namespace

void sr_SetSoundTimerHooks(const sr_SoundTimerHooks* hooks) { g_hooks = hooks ? hooks : &kPlatform; }

pf::UINT sr_StartSoundTimer(pf::UINT period, pf::LPTIMECALLBACK callback, std::uintptr_t user) {
  return g_hooks.load()->start(period, callback, user);
}

void sr_StopSoundTimer(pf::UINT id) {
  // Id 0, which a failed start returns, never reaches stop.
  if (id) g_hooks.load()->stop(id);
}
