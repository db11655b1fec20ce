// The periodic timers of the sound classes (10 ms MIDI, 60 ms mixer). They run on the platform's
// multimedia timers; a test can put its own in their place and call the classes' timer work itself.
#pragma once
#include "pf_time.h"

struct sr_SoundTimerHooks {
  // Starts a periodic timer; returns its id, 0 on failure.
  pf::UINT (*start)(pf::UINT period, pf::LPTIMECALLBACK callback, std::uintptr_t user);
  // Stops it (safe from the timer's own callback).
  void (*stop)(pf::UINT id);
};

// Null restores the platform timers.
void sr_SetSoundTimerHooks(const sr_SoundTimerHooks* hooks);
pf::UINT sr_StartSoundTimer(pf::UINT period, pf::LPTIMECALLBACK callback, std::uintptr_t user);
void sr_StopSoundTimer(pf::UINT id);
