// Fuzz target: the wave mixer's loader on any bytes; a sound that loads is mixed for a few buffers,
// with a voice that releases it when it ends.
#include "sound_fuzz.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_PCM.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static soundfuzz::NullWave sink;
  static bool ready = [] {
    pf::waveOutSetSink(&sink);
    sr_SetSoundTimerHooks(&soundfuzz::kNoTimers);
    return true;
  }();
  (void)ready;
  const std::string& path = soundfuzz::InputPath(".wav");
  if (!soundfuzz::WriteInput(path, data, size)) return 0;
  if (sr_SoundOut* s = CreateSoundOut(1, path.c_str())) {
    s->Play(2);
    s->Play(0);
    s->PlayAndRelease(1);
    for (int i = 0; i < 4; ++i) sr_SoundOut_PCM::Mix();
    if (sr_SoundOut_PCM::InstanceCount() != 0) s->Release();  // still playing: not yet released
  }
  if (sr_SoundOut_PCM::InstanceCount() != 0) __builtin_trap();
  return 0;
}
