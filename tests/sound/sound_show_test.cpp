// The whole sound path on the real timers and the real output, captured by SDL's disk driver: a MIDI
// song, a wave effect through the mixer one second later and a WMA file one second after that. The
// captured stream must hold the three, in that order, about a second apart, each with its own pitch.
#include <gtest/gtest.h>

#include <cmath>

#include "pf_audio.h"
#include "pf_time.h"
#include "pf_window.h"
#include "sound_test_util.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_MCI.h"

using namespace soundtest;

namespace {

::testing::Environment* const kFolder = ::testing::AddGlobalTestEnvironment(new PrivateFolder);

void Pump() {
  pf::MSG m;
  while (pf::PeekMessageA(&m, nullptr, 0, 0, pf::PM_REMOVE)) pf::DispatchMessageA(&m);
}

// Waits on real time while the message queue is pumped.
void Wait(pf::DWORD until) {
  while (static_cast<std::int32_t>(pf::timeGetTime() - until) < 0) {
    Pump();
    pf::Sleep(5);
  }
}

std::vector<std::int16_t> Tone(int rate, double hz, double seconds, double amplitude) {
  std::vector<std::int16_t> v(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return v;
}

struct Segment {
  double start, end;  // seconds into the capture
  double hz;
};

}  // namespace

TEST(SoundShow, MidiWaveAndWmaAreHeardInTurn) {
  if (pf::midiOutSoundFontPath().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "capture.raw", 1);

  // A flute's A5 (880 Hz) for half a second, from the start: the program's first tick starts the
  // clock, so the first song begins at its beginning.
  WriteFile("song.mid", Smf(0, 480, {Cat({Event(0, {0xC0, 73}), Event(0, {0xB0, 7, 127}), Event(0, {0x90, 81, 120}),
                                          Event(480, {0x80, 81, 0})})}));
  WriteFile("effect.wav", Wave(16, 1, 22050, Samples16(Tone(22050, 1500, 0.5, 12000))));
  const auto tone = Tone(22050, 440, 1.0, 12000);
  ASSERT_TRUE(pf::EncodeWmaFile("music.wma", tone.data(), tone.size(), 1, 22050, 48000));

  sr_SoundOut* midi = CreateSoundOut(0, "song.mid");
  sr_SoundOut* effect = CreateSoundOut(1, "effect.wav");
  sr_SoundOut* music = CreateSoundOut(3, "music.wma");
  ASSERT_NE(midi, nullptr);
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(music, nullptr);
  EXPECT_STREQ(pf::audio::OutputDriverName(), "disk");

  const pf::DWORD t0 = pf::timeGetTime() + 300;
  Wait(t0);
  midi->Play(1);
  Wait(t0 + 1000);
  effect->Play(1);
  Wait(t0 + 2000);
  music->Play(1);
  Wait(t0 + 3500);
  EXPECT_EQ(static_cast<sr_SoundOut_MCI*>(music)->GetCount(), 0);  // its completion came through the queue
  music->Release();
  effect->Release();
  midi->Release();

  // The capture: 16-bit stereo at 44,100 Hz. Loud 20 ms windows are joined into segments.
  std::ifstream in("capture.raw", std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> pcm(raw.size() / 2);
  std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  ASSERT_GT(pcm.size(), 2u * 44100 * 3);
  constexpr std::size_t kWin = 2 * 882;
  std::vector<Segment> segs;
  bool in_seg = false;
  for (std::size_t w = 0; w + kWin <= pcm.size(); w += kWin) {
    const double t = static_cast<double>(w / 2) / 44100;
    if (Rms(pcm.data() + w, kWin) > 800) {
      if (!in_seg && (segs.empty() || t - segs.back().end > 0.15)) segs.push_back({t, t, 0});
      in_seg = true;
      segs.back().end = t + 0.02;
    } else {
      in_seg = false;
    }
  }
  ASSERT_EQ(segs.size(), 3u) << "expected the song, the effect and the music as three sounds";
  for (Segment& s : segs) {
    // Pitch from the zero crossings of the middle of the segment.
    const std::size_t a = 2 * static_cast<std::size_t>((s.start + 0.1) * 44100);
    const std::size_t b = 2 * static_cast<std::size_t>((s.end - 0.05) * 44100);
    int crossings = 0;
    for (std::size_t i = a + 2; i < b; i += 2) crossings += (pcm[i - 2] < 0) != (pcm[i] < 0);
    s.hz = crossings / 2.0 / (static_cast<double>(b - a) / 2 / 44100);
  }
  EXPECT_NEAR(segs[0].hz, 880, 100);
  EXPECT_NEAR(segs[1].hz, 1500, 100);
  EXPECT_NEAR(segs[2].hz, 440, 40);
  // About a second apart: the mixer's voice starts with its next buffer, up to 240 ms later.
  // The song's note comes with its second call (the first only starts the clock); the flute's
  // attack takes a little while to grow loud.
  // Wide margins: the capture is paced by the driver's thread, the cues by the main thread, and a
  // busy machine delays either.
  EXPECT_NEAR(segs[1].start - segs[0].start, 1.05, 0.45);
  EXPECT_NEAR(segs[2].start - segs[0].start, 1.95, 0.45);
  EXPECT_NEAR(segs[1].end - segs[1].start, 0.5, 0.2);
  EXPECT_NEAR(segs[2].end - segs[2].start, 1.0, 0.2);
}
