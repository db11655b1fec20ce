// The platform's audio interfaces on their real backends: the output's fallback, wave streams
// converted into it, the FluidSynth synthesiser, offline MIDI rendering and the WMA encoder.
#include <gtest/gtest.h>

#include <cmath>

#include "pf_audio.h"
#include "pf_time.h"
#include "sound_test_util.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_MIDI.h"

using namespace soundtest;

namespace {

::testing::Environment* const kFolder = ::testing::AddGlobalTestEnvironment(new PrivateFolder);

// Renders the given time of manual output as interleaved stereo. At 44,100 Hz, 0.05 s is 2205
// frames, or 4410 samples.
std::vector<std::int16_t> Pull(double seconds) {
  const int frames = static_cast<int>(seconds * pf::audio::kOutputRate);
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
  pf::audio::RenderOutput(out.data(), frames);
  return out;
}

// RMS over [from, to), with to clamped to the vector's size. An empty or reversed range gives 0
// without calling Rms.
double RmsOf(const std::vector<std::int16_t>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, v.size());
  return from < to ? Rms(v.data() + from, to - from) : 0;
}

// Zero crossings of the left channel, as a frequency.
double Frequency(const std::vector<std::int16_t>& st, int rate) {
  int crossings = 0;
  // Counts sign changes between successive left samples, stepping by 2 over the interleave. Each
  // cycle crosses zero twice, so crossings / 2 over the duration (frames / rate) is the frequency:
  // 880 crossings in one second give 440 Hz.
  for (std::size_t i = 2; i < st.size(); i += 2) crossings += (st[i - 2] < 0) != (st[i] < 0);
  return crossings / 2.0 / (static_cast<double>(st.size() / 2) / rate);
}

// Each 480-tick step is one beat at a division of 480. At the default tempo, the song has one
// second of notes, which the rendering test below relies on.
Bytes ShortSong() {
  // Piano chords on two channels, half a second each, then the end.
  return Smf(0, 480, {Cat({Event(0, {0xC0, 0}), Event(0, {0xC1, 48}), Event(0, {0x90, 60, 110}), Event(0, {0x90, 64, 110}),
                           Event(0, {0x91, 55, 110}), Event(480, {0x80, 60, 0}), Event(0, {0x80, 64, 0}),
                           Event(0, {0x90, 62, 110}), Event(480, {0x80, 62, 0}), Event(0, {0x81, 55, 0})})});
}

}  // namespace

class SoundAudio : public ::testing::Test {
 protected:
  // Each test here first switches to manual output, so the mix is produced only by Pull calls. The
  // assert fails if the switch is refused, as it is while an output is open.
  void SetUp() override { ASSERT_TRUE(pf::audio::SetManualOutput(true)); }
};

TEST_F(SoundAudio, WaveStreamsAreConvertedIntoTheOutput) {
  // Expected samples follow the conversion. 8-bit input is unsigned, so 0xC0 = 192 becomes (192 -
  // 128) * 256 = 16384, and 0xFF becomes 32512. 16-bit input is little-endian signed, so 0x10,
  // 0x27 is 10000. Mono input feeds both channels.
  const struct {
    int bits, channels, rate;
    Bytes frame;   // one input frame, repeated
    int left, right;
  } cases[] = {
      {8, 1, 11025, {0xC0}, 16384, 16384},
      {8, 2, 22050, {0x00, 0xFF}, -32768, 32512},
      {16, 1, 44100, {0x10, 0x27}, 10000, 10000},
      {16, 2, 22050, {0xE8, 0x03, 0x18, 0xFC}, 1000, -1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.channels << " ch " << c.rate << " Hz");
    pf::WAVEFORMATEX f{};
    f.wFormatTag = pf::WAVE_FORMAT_PCM;
    f.nChannels = static_cast<pf::WORD>(c.channels);
    f.nSamplesPerSec = static_cast<pf::DWORD>(c.rate);
    f.wBitsPerSample = static_cast<pf::WORD>(c.bits);
    f.nBlockAlign = static_cast<pf::WORD>(c.channels * c.bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    pf::HWAVEOUT h = nullptr;
    ASSERT_EQ(pf::waveOutOpen(&h, pf::WAVE_MAPPER, &f, 0, 0, pf::WAVE_ALLOWSYNC), pf::MMSYSERR_NOERROR);
    // Integer division gives 100 ms at any rate, for example 1102 frames at 11025 Hz.
    const int inFrames = c.rate / 10;  // 100 ms
    Bytes data;
    for (int i = 0; i < inFrames; ++i) Append(data, c.frame);
    pf::WAVEHDR hdr{};
    hdr.lpData = reinterpret_cast<char*>(data.data());
    hdr.dwBufferLength = static_cast<pf::DWORD>(data.size());
    // A header must be prepared before it can be written. While it is queued, neither unprepare
    // nor close is allowed.
    EXPECT_EQ(pf::waveOutWrite(h, &hdr, sizeof hdr), pf::WAVERR_UNPREPARED);
    ASSERT_EQ(pf::waveOutPrepareHeader(h, &hdr, sizeof hdr), pf::MMSYSERR_NOERROR);
    ASSERT_EQ(pf::waveOutWrite(h, &hdr, sizeof hdr), pf::MMSYSERR_NOERROR);
    EXPECT_FALSE(pf::waveOutIsDone(&hdr));
    EXPECT_EQ(pf::waveOutUnprepareHeader(h, &hdr, sizeof hdr), pf::WAVERR_STILLPLAYING);
    EXPECT_EQ(pf::waveOutClose(h), pf::WAVERR_STILLPLAYING);
    auto out = Pull(0.05);
    // Sample 2000 is frame 1000, well inside the first 50 ms, so it holds converted input rather
    // than silence.
    EXPECT_EQ(out[2000], c.left);
    EXPECT_EQ(out[2001], c.right);
    EXPECT_FALSE(pf::waveOutIsDone(&hdr));
    auto rest = Pull(0.06);  // 100 ms of input is 4410 output frames
    // After 110 ms in all, the 4410-frame buffer has been played and marked done, and the output's
    // last sample is silence.
    EXPECT_TRUE(pf::waveOutIsDone(&hdr));
    EXPECT_EQ(rest.back(), 0);
    EXPECT_EQ(pf::waveOutUnprepareHeader(h, &hdr, sizeof hdr), pf::MMSYSERR_NOERROR);
    EXPECT_EQ(pf::waveOutClose(h), pf::MMSYSERR_NOERROR);
  }
}

TEST_F(SoundAudio, WaveOutRefusesWhatItCannotPlayAndResetMarksBuffersDone) {
  pf::WAVEFORMATEX f{pf::WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
  pf::HWAVEOUT h = nullptr;
  // The refused formats are 24-bit samples, three channels, a tag other than PCM, a rate of 0, and
  // two channels with a block alignment of 1. Each leaves the handle null.
  for (auto bad : {pf::WAVEFORMATEX{pf::WAVE_FORMAT_PCM, 1, 11025, 33075, 3, 24, 0},
                   pf::WAVEFORMATEX{pf::WAVE_FORMAT_PCM, 3, 11025, 33075, 3, 8, 0},
                   pf::WAVEFORMATEX{2, 1, 11025, 11025, 1, 8, 0}, pf::WAVEFORMATEX{pf::WAVE_FORMAT_PCM, 1, 0, 0, 1, 8, 0},
                   pf::WAVEFORMATEX{pf::WAVE_FORMAT_PCM, 2, 11025, 11025, 1, 8, 0}}) {
    EXPECT_EQ(pf::waveOutOpen(&h, pf::WAVE_MAPPER, &bad, 0, 0, 0), pf::WAVERR_BADFORMAT);
    EXPECT_EQ(h, nullptr);
  }
  // A device number other than the mapper, here 5, is refused.
  EXPECT_EQ(pf::waveOutOpen(&h, 5, &f, 0, 0, 0), pf::kMmBadDeviceId);
  ASSERT_EQ(pf::waveOutOpen(&h, pf::WAVE_MAPPER, &f, 0, 0, 0), pf::MMSYSERR_NOERROR);
  // 0xF0 as unsigned 8-bit is (240 - 128) * 256 = 28672, so the pulled 0.1 s has an RMS above
  // 20000. Each buffer holds a whole second.
  Bytes a(11025, 0xF0), b(11025, 0xF0);
  pf::WAVEHDR ha{}, hb{};
  ha.lpData = reinterpret_cast<char*>(a.data());
  ha.dwBufferLength = 11025;
  hb.lpData = reinterpret_cast<char*>(b.data());
  hb.dwBufferLength = 11025;
  pf::waveOutPrepareHeader(h, &ha, sizeof ha);
  pf::waveOutPrepareHeader(h, &hb, sizeof hb);
  pf::waveOutWrite(h, &ha, sizeof ha);
  pf::waveOutWrite(h, &hb, sizeof hb);
  EXPECT_GT(RmsOf(Pull(0.1)), 20000);
  // Reset marks both queued buffers done although most of their audio was never played, and the
  // next Pull is silent.
  EXPECT_EQ(pf::waveOutReset(h), pf::MMSYSERR_NOERROR);
  EXPECT_TRUE(pf::waveOutIsDone(&ha));
  EXPECT_TRUE(pf::waveOutIsDone(&hb));
  EXPECT_EQ(RmsOf(Pull(0.1)), 0);
  EXPECT_EQ(pf::waveOutClose(h), pf::MMSYSERR_NOERROR);
}

TEST_F(SoundAudio, TheSynthesiserSoundsAndResetSilencesIt) {
  if (pf::midiOutSoundFontPath().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  pf::HMIDIOUT h = nullptr;
  ASSERT_EQ(pf::midiOutOpen(&h, pf::MIDI_MAPPER, 0, 0, pf::CALLBACK_NULL), pf::MMSYSERR_NOERROR);
  // A freshly opened synthesiser is near silent, with an RMS under 20.
  EXPECT_LT(RmsOf(Pull(0.2)), 20);
  // GM reset as a long message.
  char gmOn[] = {static_cast<char>(0xF0), 0x7E, 0x7F, 0x09, 0x01, static_cast<char>(0xF7)};
  pf::MIDIHDR hdr{};
  hdr.lpData = gmOn;
  hdr.dwBufferLength = sizeof gmOn;
  EXPECT_EQ(pf::midiOutLongMsg(h, &hdr, sizeof hdr), pf::MIDIERR_UNPREPARED);
  ASSERT_EQ(pf::midiOutPrepareHeader(h, &hdr, sizeof hdr), pf::MMSYSERR_NOERROR);
  EXPECT_EQ(pf::midiOutLongMsg(h, &hdr, sizeof hdr), pf::MMSYSERR_NOERROR);
  // The long message is handled within the call, so the header is already marked done and can be
  // unprepared at once.
  EXPECT_TRUE(hdr.dwFlags & pf::MHDR_DONE);
  EXPECT_EQ(pf::midiOutUnprepareHeader(h, &hdr, sizeof hdr), pf::MMSYSERR_NOERROR);
  // A short message packs the status in its low byte and the data bytes above it. For example,
  // 0x7F3C90 is a note on for channel 0, key 60, velocity 127. All of these are accepted.
  for (pf::DWORD m : {0x0030C1u, 0x7F3C90u, 0x7F4091u, 0x7F2499u, 0x6040E1u, 0x00F8u}) {
    EXPECT_EQ(pf::midiOutShortMsg(h, m), pf::MMSYSERR_NOERROR);
  }
  const double loud = RmsOf(Pull(0.5));
  EXPECT_GT(loud, 1000);
  EXPECT_EQ(pf::midiOutReset(h), pf::MMSYSERR_NOERROR);
  // The 1.5 s pull lets the released voices die away. After it, the level must fall below a
  // twentieth of the loud level.
  Pull(1.5);
  EXPECT_LT(RmsOf(Pull(0.3)), loud / 20);
  EXPECT_EQ(pf::midiOutClose(h), pf::MMSYSERR_NOERROR);
  // A null handle is refused with MMSYSERR_INVALHANDLE.
  EXPECT_EQ(pf::midiOutShortMsg(nullptr, 0x90), pf::MMSYSERR_INVALHANDLE);
}

TEST_F(SoundAudio, TheMidiPlayerSoundsThroughTheSynthesiser) {
  if (pf::midiOutSoundFontPath().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  struct NoTimer {
    static pf::UINT Start(pf::UINT, pf::LPTIMECALLBACK, std::uintptr_t) { return 1; }
    static void Stop(pf::UINT) {}
  };
  // With timer hooks that start nothing, the song advances only through the test's Tick calls: 10
  // ms per step, each matched by 10 ms pulled from the output.
  static const sr_SoundTimerHooks hooks = {NoTimer::Start, NoTimer::Stop};
  sr_SetSoundTimerHooks(&hooks);
  WriteFile("song.mid", ShortSong());
  auto* s = static_cast<sr_SoundOut_MIDI*>(CreateSoundOut(0, "song.mid"));
  ASSERT_NE(s, nullptr);
  s->Play(1);
  std::vector<std::int16_t> all;
  // At most 150 steps, or 1.5 s, are run; the loop stops early once CurrentSong becomes null.
  for (int i = 0; i < 150 && sr_SoundOut_MIDI::CurrentSong(); ++i) {
    s->Tick(10);
    auto chunk = Pull(0.01);
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  // The one-second song must have finished within those 1.5 s of ticks.
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
  EXPECT_GT(RmsOf(all), 1000);
  s->Release();
  // Clearing the hooks after Release keeps later tests from using NoTimer.
  sr_SetSoundTimerHooks(nullptr);
}

TEST(SoundRender, AStandardMidiFileRendersToPcm) {
  if (pf::midiOutSoundFontPath().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  const Bytes smf = ShortSong();
  std::vector<std::int16_t> pcm;
  // The arguments after the rate are a 0.5 s tail and a 30 s limit. The output is stereo, so
  // seconds = samples / 2 / 22050.
  ASSERT_TRUE(pf::RenderSmfToPcm(smf.data(), smf.size(), 22050, 0.5, 30, &pcm));
  const double seconds = pcm.size() / 2 / 22050.0;
  EXPECT_GT(seconds, 1.4);  // one second of song and half a second of tail
  EXPECT_LT(seconds, 1.7);
  EXPECT_GT(RmsOf(pcm, 0, 2 * 22050), 1000);
  // Bounded by its limit, and garbage is refused.
  ASSERT_TRUE(pf::RenderSmfToPcm(smf.data(), smf.size(), 22050, 0.5, 0.25, &pcm));
  EXPECT_LE(pcm.size() / 2, 22050u / 4 + 512);
  const Bytes junk(100, 0x42);
  EXPECT_FALSE(pf::RenderSmfToPcm(junk.data(), junk.size(), 22050, 0.5, 5, &pcm));
}

TEST(SoundRender, WmaEncodesAndDecodesBack) {
  std::vector<std::int16_t> tone(2 * 44100);
  for (int i = 0; i < 44100; ++i) {
    tone[2 * i] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    tone[2 * i + 1] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 880 * i / 44100.0));
  }
  // One second of stereo, 440 Hz on the left and 880 Hz on the right at amplitude 6000, is encoded
  // at 128 kbit/s and then decoded back at 44,100 Hz.
  ASSERT_TRUE(pf::EncodeWmaFile("st.wma", tone.data(), 44100, 2, 44100, 128000));
  std::vector<std::int16_t> back;
  ASSERT_TRUE(pf::DecodeMediaFile("st.wma", 44100, &back));
  const double seconds = back.size() / 2 / 44100.0;
  EXPECT_NEAR(seconds, 1.0, 0.1);
  // Frames 8000 to 36000 leave out the start and end of the decoded stream. Frequency reads only
  // the left channel, expecting 440 Hz, and a sine of amplitude 6000 has an RMS of about 4243.
  std::vector<std::int16_t> middle(back.begin() + 2 * 8000, back.begin() + 2 * 36000);
  EXPECT_NEAR(Frequency(middle, 44100), 440, 10);
  EXPECT_NEAR(RmsOf(middle), 6000 / std::sqrt(2.0), 600);
  // Encoding three channels with 10 frames fails, as does decoding a file that does not exist.
  EXPECT_FALSE(pf::EncodeWmaFile("x.wma", tone.data(), 10, 3, 44100, 128000));
  EXPECT_FALSE(pf::DecodeMediaFile("no such file.wma", 44100, &back));
}

// With a driver that cannot open a device, the output falls back to the dummy driver.
TEST(SoundOutput, FallsBackToTheDummyDriver) {
  ASSERT_TRUE(pf::audio::SetManualOutput(false));
  // SDL's disk driver writes to SDL_DISKAUDIOFILE, and a file in a folder that does not exist
  // makes the device fail to open.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/out.raw", 1);
  ASSERT_FALSE(pf::audio::IsManualOutput());
  ASSERT_TRUE(pf::audio::AcquireOutput());
  EXPECT_STREQ(pf::audio::OutputDriverName(), "dummy");
  EXPECT_FALSE(pf::audio::SetManualOutput(true));  // not while open
  pf::audio::ReleaseOutput();
  // After release, no driver name is reported.
  EXPECT_STREQ(pf::audio::OutputDriverName(), "");
}
