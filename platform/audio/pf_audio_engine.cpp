#include "pf_audio_engine.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pf::audio {
namespace {

// Kept for the whole run (never destroyed): the device callback may still run while the program's
// static objects are being destroyed.
std::recursive_mutex& g_lock = *new std::recursive_mutex;  // sources and their rendering
std::mutex& g_deviceLock = *new std::mutex;                 // opening and closing the device, the user count
std::vector<Source*>& g_sources = *new std::vector<Source*>;
int g_users = 0;
bool g_manual = false;
bool g_sdlAudioInit = false;
SDL_AudioDeviceID g_device = 0;
char g_driver[64] = "";

constexpr int kChunk = 1024;

void Callback(void*, Uint8* stream, int len) {
  RenderOutput(reinterpret_cast<std::int16_t*>(stream), len / (2 * kOutputChannels));
}

SDL_AudioDeviceID OpenDevice() {
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = kOutputRate;
  want.format = AUDIO_S16SYS;
  want.channels = kOutputChannels;
  want.samples = kChunk;
  want.callback = Callback;
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// At exit the device stops before the static objects that sources use are destroyed (they were
// all made before this handler was registered, so their destructors run after it).
void CloseAtExit() {
  std::lock_guard<std::mutex> guard(g_deviceLock);
  if (g_device) SDL_CloseAudioDevice(g_device);
  g_device = 0;
}

bool OpenOutput() {
  static bool atExit = std::atexit(CloseAtExit) == 0;
  (void)atExit;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "audio: %s; trying the dummy driver\n", SDL_GetError());
    if (SDL_AudioInit("dummy") != 0) return false;
  }
  g_sdlAudioInit = true;
  g_device = OpenDevice();
  if (!g_device) {
    // No sound card (or no server): run silent on the dummy driver rather than fail.
    std::fprintf(stderr, "audio: cannot open a sound device (%s); running silent\n", SDL_GetError());
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") == 0) g_device = OpenDevice();
  }
  if (!g_device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdlAudioInit = false;
    return false;
  }
  const char* name = SDL_GetCurrentAudioDriver();
  std::snprintf(g_driver, sizeof g_driver, "%s", name ? name : "");
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void CloseOutput() {
  if (g_device) SDL_CloseAudioDevice(g_device);  // waits for a running callback to finish
  g_device = 0;
  if (g_sdlAudioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_sdlAudioInit = false;
  g_driver[0] = 0;
}

}  // namespace

std::recursive_mutex& OutputLock() { return g_lock; }

bool AcquireOutput() {
  std::lock_guard<std::mutex> guard(g_deviceLock);
  if (g_users > 0) {
    ++g_users;
    return true;
  }
  if (!g_manual && !OpenOutput()) return false;
  g_users = 1;
  return true;
}

void ReleaseOutput() {
  // Must not be called with OutputLock held: closing waits for the callback, which takes it.
  std::lock_guard<std::mutex> guard(g_deviceLock);
  if (g_users <= 0) return;
  if (--g_users > 0) return;
  if (!g_manual) CloseOutput();
}

void AddSource(Source* s) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (s && std::find(g_sources.begin(), g_sources.end(), s) == g_sources.end()) g_sources.push_back(s);
}

void RemoveSource(Source* s) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), s), g_sources.end());
}

bool SetManualOutput(bool manual) {
  std::lock_guard<std::mutex> guard(g_deviceLock);
  if (g_users > 0 && manual != g_manual) return false;
  g_manual = manual;
  return true;
}

bool IsManualOutput() {
  std::lock_guard<std::mutex> guard(g_deviceLock);
  return g_manual;
}

void RenderOutput(std::int16_t* out, int frames) {
  std::int32_t acc[kChunk * kOutputChannels];
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  while (frames > 0) {
    const int n = std::min(frames, kChunk);
    std::memset(acc, 0, sizeof(std::int32_t) * n * kOutputChannels);
    for (std::size_t i = 0; i < g_sources.size(); ++i) g_sources[i]->Render(acc, n);
    for (int i = 0; i < n * kOutputChannels; ++i) {
      out[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
    }
    out += n * kOutputChannels;
    frames -= n;
  }
}

const char* OutputDriverName() {
  std::lock_guard<std::mutex> guard(g_deviceLock);
  return g_manual ? "" : g_driver;
}

}  // namespace pf::audio
