// Sound output: one abstract class for every sound of the program. A sound is opened from a file
// when it is made, played a number of times and ended by its own Release. Objects are made only by
// the factory below, which hands out only sounds that are ready to play.
//
//   type 0  sr_SoundOut_MIDI  Standard MIDI Files on the MIDI synthesiser
//   type 1  sr_SoundOut_PCM   RIFF wave files mixed in software into one wave stream
//   type 3  sr_SoundOut_MCI   media files through the media control interface
//   types 2, 4 and -1 (none) make nothing.
#pragma once
#include <cstdint>

#include "sr_Object.h"

class sr_SoundOut : public sr_Object {
 public:
  // Slots of the root: IsValid is false and the class name "sr_SoundOut" in the base.
  bool IsValid() override { return false; }
  const char* GetClassName() override { return "sr_SoundOut"; }

  virtual ~sr_SoundOut() {}
  // Loads the sound; 1 on success.
  virtual std::int32_t Open(const char* fileName) = 0;
  // Stops, closes and destroys the object; 1. The only way to end a sound.
  virtual std::int32_t Release() = 0;
  // Starts playing count times; 1 when started, -1 when not possible.
  virtual std::int32_t Play(std::int32_t count) = 0;
  // As Play; the object releases itself after the last repeat where the class supports it.
  virtual std::int32_t PlayAndRelease(std::int32_t count) = 0;
  virtual std::int32_t Reserved10(std::int32_t) { return -1; }
  // Playback offset in bytes; -1 where not supported.
  virtual std::int32_t GetPosition() { return -1; }
  virtual std::int32_t SetPosition(std::int32_t) { return -1; }
};

// The factory. A type without an implementation, no memory or a sound that cannot play: null
// (the implementation has logged its reason).
sr_SoundOut* NewSoundOut(int type, const char* fileName);
sr_SoundOut* CreateSoundOut(int type, const char* fileName);
// NewSoundOut with the default type (3 at program start).
sr_SoundOut* CreateDefaultSoundOut(const char* fileName);
// -1 to 4: stores the default and returns 1; anything else changes nothing and returns -1.
int SetDefaultSoundOutType(int type);
int GetDefaultSoundOutType();
