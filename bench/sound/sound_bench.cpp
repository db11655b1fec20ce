// Prints the share of one core that the sound work takes:
//   - the wave mixer with 32 voices (16-bit stereo at 44.1 kHz), with the output's conversion;
//   - the MIDI player and the synthesiser on a dense 8-channel song.
// Goal: under 10 % of one core together. Run from any folder; it writes its fixtures to /tmp.
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pf_audio.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_MIDI.h"
#include "sr_SoundOut_PCM.h"
#include "sr_SoundTimer.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

pf::UINT NoStart(pf::UINT, pf::LPTIMECALLBACK, std::uintptr_t) { return 1; }
void NoStop(pf::UINT) {}
const sr_SoundTimerHooks kNoTimers = {NoStart, NoStop};

void Put16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& b, unsigned v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void Tag(std::vector<unsigned char>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
}
bool Write(const std::string& path, const std::vector<unsigned char>& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return true;
}

// A stereo effect of `seconds`: a decaying tone.
std::string MakeEffect(const std::string& dir, int k, double seconds) {
  const int frames = static_cast<int>(44100 * seconds);
  std::vector<unsigned char> b;
  Tag(b, "RIFF");
  Put32(b, 36 + frames * 4);
  Tag(b, "WAVE");
  Tag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 2);
  Put32(b, 44100);
  Put32(b, 44100 * 4);
  Put16(b, 4);
  Put16(b, 16);
  Tag(b, "data");
  Put32(b, frames * 4);
  for (int i = 0; i < frames; ++i) {
    const double v = 3000 * std::exp(-3.0 * i / frames) * std::sin(2 * M_PI * (200 + 90 * k) * i / 44100.0);
    Put16(b, static_cast<unsigned>(static_cast<int>(v)) & 0xFFFF);
    Put16(b, static_cast<unsigned>(static_cast<int>(-v)) & 0xFFFF);
  }
  const std::string path = dir + "/effect" + std::to_string(k) + ".wav";
  return Write(path, b) ? path : std::string();
}

void VarLen(std::vector<unsigned char>& b, unsigned v) {
  unsigned char tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = 0x80 | (v & 0x7F);
  while (n) b.push_back(tmp[--n]);
}

// 8 channels for `seconds` at 140 beats a minute: sixteenth notes on every channel, chords of three
// on four of them, drums on channel 10; about 90 notes a second, 20 to 40 sounding at once.
std::string MakeSong(const std::string& dir, double seconds) {
  const int division = 480, sixteenth = division / 4;
  const int steps = static_cast<int>(seconds * 140 / 60 * 4);
  const int channels[8] = {0, 1, 2, 3, 4, 5, 6, 9};
  const int programs[8] = {0, 33, 48, 81, 25, 52, 11, 0};
  std::vector<unsigned char> t;
  auto ev = [&](unsigned delta, std::initializer_list<unsigned char> bytes) {
    VarLen(t, delta);
    for (unsigned char c : bytes) t.push_back(c);
  };
  ev(0, {0xFF, 0x51, 0x03, 0x06, 0x8A, 0x1B});  // 428,571 us a beat: 140 a minute
  for (int c = 0; c < 8; ++c) ev(0, {static_cast<unsigned char>(0xC0 | channels[c]), static_cast<unsigned char>(programs[c])});
  std::vector<int> sounding[8];
  for (int s = 0; s < steps; ++s) {
    unsigned delta = s == 0 ? 0 : sixteenth;
    for (int c = 0; c < 8; ++c) {
      const unsigned char ch = static_cast<unsigned char>(channels[c]);
      for (int key : sounding[c]) {
        ev(delta, {static_cast<unsigned char>(0x80 | ch), static_cast<unsigned char>(key), 0});
        delta = 0;
      }
      sounding[c].clear();
      const int root = ch == 9 ? (s % 4 == 0 ? 36 : (s % 2 ? 42 : 38)) : 48 + (5 * c) % 24 + (s * 7 + c * 3) % 12;
      const int notes = (c < 4 && ch != 9) ? 3 : 1;
      for (int n = 0; n < notes; ++n) {
        ev(delta, {static_cast<unsigned char>(0x90 | ch), static_cast<unsigned char>(root + 4 * n), 100});
        delta = 0;
        sounding[c].push_back(root + 4 * n);
      }
    }
  }
  std::vector<unsigned char> b;
  Tag(b, "MThd");
  for (unsigned char c : {0, 0, 0, 6, 0, 0, 0, 1, static_cast<int>(division >> 8), division & 0xFF}) b.push_back(c);
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  Tag(b, "MTrk");
  for (int i = 3; i >= 0; --i) b.push_back((t.size() >> (8 * i)) & 0xFF);
  b.insert(b.end(), t.begin(), t.end());
  const std::string path = dir + "/dense.mid";
  return Write(path, b) ? path : std::string();
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/sound-bench-XXXXXX";
  const char* dirp = mkdtemp(tmpl);
  if (!dirp) return 1;
  const std::string dir = dirp;
  pf::audio::SetManualOutput(true);
  sr_SetSoundTimerHooks(&kNoTimers);
  const double seconds = 20.0;
  std::vector<std::int16_t> out(2 * 44100);

  // --- the mixer: 32 voices of 8 effects, restarted as they end ---
  std::vector<sr_SoundOut*> effects;
  for (int k = 0; k < 8; ++k) {
    const std::string p = MakeEffect(dir, k, 0.4 + 0.2 * k);
    sr_SoundOut* s = CreateSoundOut(1, p.c_str());
    if (!s) {
      std::fprintf(stderr, "cannot load %s\n", p.c_str());
      return 1;
    }
    effects.push_back(s);
  }
  for (int v = 0; v < 32; ++v) effects[v % 8]->Play(0);  // without end: 32 voices all the time
  const int buffers = static_cast<int>(seconds / 0.120);
  double t0 = CpuSeconds();
  for (int i = 0; i < buffers; ++i) {
    sr_SoundOut_PCM::Mix();                          // fills the next 120 ms buffer
    pf::audio::RenderOutput(out.data(), 5292);       // the output plays it (and marks it done)
  }
  const double mixer = (CpuSeconds() - t0) / (buffers * 0.120);
  const int voices = sr_SoundOut_PCM::ActiveVoices();
  for (sr_SoundOut* s : effects) s->Release();

  // --- MIDI: the player's 10 ms ticks and the synthesiser's rendering ---
  double midi = -1;
  int notes = 0;
  if (!pf::midiOutSoundFontPath().empty()) {
    const std::string song = MakeSong(dir, seconds + 2);
    auto* m = static_cast<sr_SoundOut_MIDI*>(CreateSoundOut(0, song.c_str()));
    if (!m) {
      std::fprintf(stderr, "cannot load the song\n");
      return 1;
    }
    m->Play(1);
    for (int i = 0; i < 50; ++i) {  // let the voices build up first
      m->Tick(10);
      pf::audio::RenderOutput(out.data(), 441);
    }
    const int ticks = static_cast<int>(seconds / 0.010);
    t0 = CpuSeconds();
    for (int i = 0; i < ticks; ++i) {
      m->Tick(10);
      pf::audio::RenderOutput(out.data(), 441);
    }
    midi = (CpuSeconds() - t0) / seconds;
    notes = static_cast<int>(seconds * 140 / 60 * 4 * 19);
    m->Release();
  }
  std::printf("sound_bench: %.0f s of audio each\n", seconds);
  std::printf("  wave mixer, %d voices (16-bit stereo 44.1 kHz) + output: %6.2f %% of one core\n", voices, 100 * mixer);
  if (midi >= 0) {
    std::printf("  MIDI player + FluidSynth, dense 8-channel song (%d notes): %6.2f %% of one core\n", notes, 100 * midi);
    std::printf("  together: %6.2f %% of one core (goal: under 10 %%)\n", 100 * (mixer + midi));
  } else {
    std::printf("  MIDI: no General MIDI soundfont installed, not measured\n");
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
