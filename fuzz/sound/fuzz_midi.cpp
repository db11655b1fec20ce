// Fuzz target: the MIDI player's loader on any bytes, then two playings of whatever loaded, in
// steps of 10 ms and of whole beats, with the repeat's silent seek.
#include "sound_fuzz.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_MIDI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static soundfuzz::NullMidi sink;
  static bool ready = [] {
    pf::midiOutSetSink(&sink);
    sr_SetSoundTimerHooks(&soundfuzz::kNoTimers);
    return true;
  }();
  (void)ready;
  const std::string& path = soundfuzz::InputPath(".mid");
  if (!soundfuzz::WriteInput(path, data, size)) return 0;
  auto* s = static_cast<sr_SoundOut_MIDI*>(CreateSoundOut(0, path.c_str()));
  if (!s) __builtin_trap();  // the recording device always opens
  s->Play(2);
  for (int i = 0; i < 200 && sr_SoundOut_MIDI::CurrentSong(); ++i) {
    s->Tick(i % 2 ? 10 : 60000);
    if (s->GetActiveTracks() < 0 || s->GetActiveTracks() > s->GetTrackCount()) __builtin_trap();
  }
  s->Release();
  return 0;
}
