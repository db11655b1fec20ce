/*
 * Builds sound objects by type number and keeps the program-wide default type. NewSoundOut
 * constructs the implementation for types 0, 1 and 3 without throwing and releases any that is not
 * valid, so its callers get either a ready sound or null; both other factories forward to it.
 */
#include "sr_SoundOut.h"

#include <new>

#include "sr_SoundOut_MCI.h"
#include "sr_SoundOut_MIDI.h"
#include "sr_SoundOut_PCM.h"

namespace {
int g_defaultType = 3;
}

sr_SoundOut* NewSoundOut(int type, const char* fileName) {
  sr_SoundOut* s = nullptr;
  switch (type) {
    case 0: s = new (std::nothrow) sr_SoundOut_MIDI(fileName); break;
    case 1: s = new (std::nothrow) sr_SoundOut_PCM(fileName); break;
    case 3: s = new (std::nothrow) sr_SoundOut_MCI(fileName); break;
    default: return nullptr;
  }
  if (!s) return nullptr;
  if (!s->IsValid()) {
    // Release, not delete, ends a sound object.
    s->Release();
    return nullptr;
  }
  return s;
}

sr_SoundOut* CreateSoundOut(int type, const char* fileName) { return NewSoundOut(type, fileName); }

sr_SoundOut* CreateDefaultSoundOut(const char* fileName) { return NewSoundOut(g_defaultType, fileName); }

int SetDefaultSoundOutType(int type) {
  if (type < -1 || type > 4) return -1;
  g_defaultType = type;
  return 1;
}

int GetDefaultSoundOutType() { return g_defaultType; }
