// The one audio output of the process: every wave-out stream, the MIDI synthesiser and every
// playing media device render into it, and it feeds the sound device (SDL2 audio).
//
// The output runs at 44,100 Hz, 16-bit stereo. Each source adds its frames into a 32-bit
// accumulator; the sum is clamped to 16 bits. Without a sound card the device falls back to
// SDL's dummy driver, so the program runs silent instead of failing.
//
// For tests the output can be switched to manual pulling (SetManualOutput): no device is opened
// and the test renders frames itself with RenderOutput, as fast as it likes.
#pragma once
#include <cstdint>
#include <mutex>

namespace pf::audio {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

// Something that sounds: called with the output lock held, on the audio thread (or the thread
// that calls RenderOutput). It adds `frames` stereo frames into acc (interleaved L, R).
class Source {
 public:
  virtual ~Source() = default;
  virtual void Render(std::int32_t* acc, int frames) = 0;
};

// Opens the output with its first user and closes it with its last. Returns false when not even
// the dummy driver could be opened (sound is then simply lost).
bool AcquireOutput();
void ReleaseOutput();

// Sources are kept in the order they were added. RemoveSource returns only once the source is
// no longer being rendered.
void AddSource(Source* s);
void RemoveSource(Source* s);

// The lock held while sources render; code that changes a source's state takes it too.
std::recursive_mutex& OutputLock();

// Test mode: true before the output is first acquired keeps the device closed; frames are then
// produced only by RenderOutput. Returns false when the output is already open.
bool SetManualOutput(bool manual);
bool IsManualOutput();

// Renders frames (interleaved stereo) from every source. Used by the device callback and by
// tests in manual mode.
void RenderOutput(std::int16_t* out, int frames);

// The SDL audio driver in use ("" while closed or manual).
const char* OutputDriverName();

}  // namespace pf::audio
