// The wave mixer against a sink that captures what the device is given. The tests run the mixer's
// timer work themselves.
#include <gtest/gtest.h>

#include "pf_time.h"
#include "pf_waveout.h"
#include "sound_test_util.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_PCM.h"

using namespace soundtest;

::testing::Environment* const kFolder = ::testing::AddGlobalTestEnvironment(new PrivateFolder);

class SoundMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    pf::waveOutSetSink(&sink_);
    sr_SetSoundTimerHooks(&kFakeTimers);
  }
  void TearDown() override {
    EXPECT_EQ(sr_SoundOut_PCM::InstanceCount(), 0);
    pf::waveOutSetSink(nullptr);
    sr_SetSoundTimerHooks(nullptr);
  }
  sr_SoundOut* Make(const std::string& name, int bits, int channels, int rate, const Bytes& samples) {
    WriteFile(name, Wave(bits, channels, rate, samples));
    return CreateSoundOut(1, name.c_str());
  }
  // The bytes of the last buffer the mixer gave the device.
  Bytes LastBlock() {
    auto blocks = sink_.Blocks();
    return blocks.empty() ? Bytes() : blocks.back().bytes;
  }
  pf::WaveCaptureSink sink_;
};

TEST_F(SoundMixer, OpensTheDeviceInTheFirstSoundsFormatWithTwoSilentBuffers) {
  sr_SoundOut* s = Make("a.wav", 16, 2, 22050, Bytes(400, 0x11));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetClassName(), "sr_SoundOut_PCM");
  const pf::WAVEFORMATEX f = sink_.Format();
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(sr_SoundOut_PCM::BufferSize(), 88200u * 120 / 1000);
  auto blocks = sink_.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  for (auto& b : blocks) EXPECT_EQ(b.bytes, Bytes(10584, 0));

  // A sound of another format cannot be mixed into this stream.
  EXPECT_EQ(Make("b.wav", 8, 1, 11025, Bytes(100, 0x90)), nullptr);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines()[0], "sr_SoundOut_PCM::WAVEファイルの形式が出力デバイスと違います");
  s->Release();
  EXPECT_EQ(sink_.CloseCount(), 1);

  // With no sound left the next one opens the device again, in its own format.
  sr_SoundOut* t = Make("b.wav", 8, 1, 11025, Bytes(100, 0x90));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(sink_.OpenCount(), 2);
  const pf::WORD bits = sink_.Format().wBitsPerSample;
  EXPECT_EQ(bits, 8);
  auto silent = sink_.Blocks().back().bytes;
  EXPECT_EQ(silent, Bytes(1323, 0x80));
  t->Release();
}

struct SumCase {
  int bits;
  int a, b;  // sample values (8-bit: unsigned bytes)
  int sum;
};

TEST_F(SoundMixer, TwoVoicesAddUpWithSaturation) {
  const SumCase cases[] = {
      {8, 0xC0, 0xC0, 0xFF},   {8, 0x40, 0x30, 0x00},    {8, 0xA0, 0x70, 0x90},
      {16, -20000, -20000, -32768}, {16, 100, -100, 0}, {16, 20000, 20000, 32767}, {16, 1234, -34, 1200},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit " << c.a << " + " << c.b);
    Bytes da, db;
    if (c.bits == 8) {
      da.assign(100, static_cast<std::uint8_t>(c.a));
      db.assign(100, static_cast<std::uint8_t>(c.b));
    } else {
      da = Samples16(std::vector<std::int16_t>(50, static_cast<std::int16_t>(c.a)));
      db = Samples16(std::vector<std::int16_t>(50, static_cast<std::int16_t>(c.b)));
    }
    sr_SoundOut* a = Make("a.wav", c.bits, 1, 11025, da);
    sr_SoundOut* b = Make("b.wav", c.bits, 1, 11025, db);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Play(1), 1);
    EXPECT_EQ(b->Play(1), 1);
    sr_SoundOut_PCM::Mix();
    const Bytes out = LastBlock();
    ASSERT_EQ(out.size(), sr_SoundOut_PCM::BufferSize());
    if (c.bits == 8) {
      EXPECT_EQ(out[0], c.sum);
      EXPECT_EQ(out[99], c.sum);
      EXPECT_EQ(out[100], 0x80);  // silence after the voices
    } else {
      EXPECT_EQ(static_cast<std::int16_t>(out[0] | out[1] << 8), c.sum);
      EXPECT_EQ(static_cast<std::int16_t>(out[98] | out[99] << 8), c.sum);
      EXPECT_EQ(out[100], 0);
    }
    EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 0);
    a->Release();
    b->Release();
  }
}

TEST_F(SoundMixer, RepeatCountsFillTheBufferAndEndTheVoice) {
  Bytes data(500);
  for (int i = 0; i < 500; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  sr_SoundOut* s = Make("a.wav", 8, 1, 11025, data);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(sr_SoundOut_PCM::BufferSize(), 1323u);

  // Count 2: the sound twice, then silence; the voice is free again.
  EXPECT_EQ(s->Play(2), 1);
  sr_SoundOut_PCM::Mix();
  Bytes out = LastBlock();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], data[i % 500]) << i;
  for (int i = 1000; i < 1323; ++i) ASSERT_EQ(out[i], 0x80) << i;
  EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 0);

  // Count 0: without end, continuing where the last buffer stopped.
  EXPECT_EQ(s->Play(0), 1);
  for (int k = 0; k < 5; ++k) {
    sr_SoundOut_PCM::Mix();
    out = LastBlock();
    for (int i = 0; i < 1323; ++i) ASSERT_EQ(out[i], data[(k * 1323 + i) % 500]) << k << ":" << i;
  }
  EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 1);
  s->Release();  // its voices stop with it, and the device closes with the last sound
  EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 0);
  EXPECT_FALSE(sr_SoundOut_PCM::DeviceOpen());
  EXPECT_EQ(sink_.CloseCount(), 1);
}

TEST_F(SoundMixer, AtMostOneHundredVoices) {
  sr_SoundOut* s = Make("a.wav", 8, 1, 11025, Bytes(10, 0x82));
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(s->Play(1), 1) << i;
  EXPECT_EQ(s->Play(1), -1);
  sr_SoundOut_PCM::Mix();
  EXPECT_EQ(LastBlock()[0], 0xFF);  // a hundred times +2, clamped
  EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 0);
  EXPECT_EQ(s->Play(1), 1);
  s->Release();
}

TEST_F(SoundMixer, RefillsABufferOnlyOnceTheDeviceHasPlayedIt) {
  sink_.SetAutoDone(false);
  sr_SoundOut* s = Make("a.wav", 8, 1, 11025, Bytes(10, 0x90));
  ASSERT_NE(s, nullptr);
  s->Play(1);
  sr_SoundOut_PCM::Mix();
  EXPECT_EQ(sink_.Blocks().size(), 2u);
  EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 1);
  ASSERT_TRUE(sink_.Complete());  // buffer 0 played
  sr_SoundOut_PCM::Mix();
  ASSERT_EQ(sink_.Blocks().size(), 3u);
  EXPECT_EQ(sink_.Blocks()[2].header, sink_.Blocks()[0].header);
  sr_SoundOut_PCM::Mix();  // buffer 1 still playing
  EXPECT_EQ(sink_.Blocks().size(), 3u);
  s->Release();
  EXPECT_GE(sink_.ResetCount(), 1);
}

TEST_F(SoundMixer, PlayAndReleaseFreesTheSoundAfterItsLastRepeat) {
  sr_SoundOut* keep = Make("a.wav", 8, 1, 11025, Bytes(2000, 0x90));
  sr_SoundOut* once = Make("b.wav", 8, 1, 11025, Bytes(200, 0xA0));
  ASSERT_NE(keep, nullptr);
  ASSERT_NE(once, nullptr);
  EXPECT_EQ(once->PlayAndRelease(1), 1);
  EXPECT_EQ(once->PlayAndRelease(2), 1);  // two voices of one sound: released once
  keep->Play(1);
  sr_SoundOut_PCM::Mix();
  EXPECT_EQ(sr_SoundOut_PCM::InstanceCount(), 1);
  EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 1);  // the other sound goes on
  sr_SoundOut_PCM::Mix();
  keep->Release();

  // The last sound released by the mixer itself closes the device from the mixer's tick.
  sr_SoundOut* last = Make("b.wav", 8, 1, 11025, Bytes(200, 0xA0));
  ASSERT_NE(last, nullptr);
  last->PlayAndRelease(1);
  sr_SoundOut_PCM::Mix();
  EXPECT_EQ(sr_SoundOut_PCM::InstanceCount(), 0);
  EXPECT_FALSE(sr_SoundOut_PCM::DeviceOpen());
  sr_SoundOut_PCM::Mix();  // nothing left to mix
}

TEST_F(SoundMixer, PositionIsStoredWithoutMovingVoices) {
  Bytes data(300);
  for (int i = 0; i < 300; ++i) data[i] = static_cast<std::uint8_t>(i);
  sr_SoundOut* s = Make("a.wav", 8, 1, 11025, data);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetPosition(), 0);
  EXPECT_EQ(s->SetPosition(100), 1);
  EXPECT_EQ(s->GetPosition(), 100);
  EXPECT_EQ(s->Reserved10(0), -1);
  s->Play(1);
  sr_SoundOut_PCM::Mix();
  EXPECT_EQ(LastBlock()[0], 0);
  EXPECT_EQ(LastBlock()[100], 100);
  s->Release();
}

TEST_F(SoundMixer, ASoundThatFailsLeavesTheOthersPlaying) {
  sr_SoundOut* s = Make("a.wav", 8, 1, 11025, Bytes(3000, 0xB0));
  ASSERT_NE(s, nullptr);
  s->Play(1);
  WriteFile("bad.wav", Bytes{'R', 'I', 'F', 'F'});
  EXPECT_EQ(CreateSoundOut(1, "bad.wav"), nullptr);
  EXPECT_TRUE(sr_SoundOut_PCM::DeviceOpen());
  EXPECT_EQ(sink_.CloseCount(), 0);
  sr_SoundOut_PCM::Mix();
  EXPECT_EQ(LastBlock()[0], 0xB0);
  s->Release();
}

TEST_F(SoundMixer, NoDeviceMeansNoSound) {
  sink_.SetFailOpen(true);
  EXPECT_EQ(Make("a.wav", 8, 1, 11025, Bytes(100, 0x90)), nullptr);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines()[0], "sr_SoundOut_PCM::waveOutOpenに失敗");
  // The next sound tries the device again.
  sink_.SetFailOpen(false);
  sr_SoundOut* s = Make("a.wav", 8, 1, 11025, Bytes(100, 0x90));
  ASSERT_NE(s, nullptr);
  s->Release();
}

TEST_F(SoundMixer, FactChunkAndEighteenByteFormatAreRead) {
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, 0);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 18);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, 8000);
  Put32(b, 8000);
  Put16(b, 1);
  Put16(b, 8);
  Put16(b, 0);
  PutTag(b, "fact");
  Put32(b, 4);
  Put32(b, 5);
  PutTag(b, "data");
  Put32(b, 5);
  Append(b, Bytes{1, 2, 3, 4, 5});
  WriteFile("fact.wav", b);
  sr_SoundOut* s = CreateSoundOut(1, "fact.wav");
  ASSERT_NE(s, nullptr);
  auto* p = static_cast<sr_SoundOut_PCM*>(s);
  EXPECT_EQ(p->GetDataSize(), 5u);
  const pf::WORD extra = p->GetFormat().cbSize;  // a packed field: copied, not bound by reference
  EXPECT_EQ(extra, 18);
  s->Release();
}

// Hostile and broken files: one line in the log, no sound, the device never touched.
struct BadWave {
  const char* what;
  Bytes bytes;
  const char* message;
};

Bytes Header(const char* fmtTag, std::uint32_t fmtSize, const Bytes& fmtBody, const Bytes& rest) {
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, 100);
  PutTag(b, "WAVE");
  PutTag(b, fmtTag);
  Put32(b, fmtSize);
  Append(b, fmtBody);
  Append(b, rest);
  return b;
}

Bytes Fmt(int tag, int channels, int rate, int bits) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  return b;
}

Bytes Chunk(const char* tag, std::uint32_t size, const Bytes& body) {
  Bytes b;
  PutTag(b, tag);
  Put32(b, size);
  Append(b, body);
  return b;
}

TEST_F(SoundMixer, BrokenFilesAreRefusedWithTheirMessage) {
  const Bytes pcm = Fmt(1, 1, 11025, 8);
  Bytes fmt40 = pcm;
  fmt40.resize(40, 0);
  Bytes notWave = Header("fmt ", 16, pcm, Chunk("data", 1, {0}));
  notWave[8] = 'A';
  const std::vector<BadWave> cases = {
      {"empty file", {}, "読み込んだファイルが不正か、RIFF形式ではありません"},
      {"truncated RIFF header", {'R', 'I', 'F', 'F', 0}, "読み込んだファイルが不正か、RIFF形式ではありません"},
      {"not RIFF", Chunk("RIFX", 4, {'W', 'A', 'V', 'E'}), "読み込んだファイルが不正か、RIFF形式ではありません"},
      {"not WAVE", notWave, "読み込んだファイルがWAVE形式でないか、フレームが壊れています"},
      {"ends after WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
       "読み込んだファイルがWAVE形式でないか、フレームが壊れています"},
      {"first chunk not fmt", Header("LIST", 16, pcm, Chunk("data", 1, {0})),
       "読み込んだファイルがWAVE形式でないか、フレームが壊れています"},
      {"fmt chunk cut short", Header("fmt ", 16, Bytes(pcm.begin(), pcm.begin() + 10), {}),
       "読み込んだファイルのフレームが壊れています"},
      {"fmt size negative", Header("fmt ", 0xFFFFFFFFu, pcm, Chunk("data", 1, {0})),
       "読み込んだファイルのフレームが壊れています"},
      {"fmt chunk of 40 bytes", Header("fmt ", 40, fmt40, Chunk("data", 1, {0})),
       "読み込んだファイルのフレームが壊れています"},
      {"LIST before data", Header("fmt ", 16, pcm, Cat({Chunk("LIST", 4, {'I', 'N', 'F', 'O'}), Chunk("data", 1, {0})})),
       "読み込んだファイルのフレームが壊れています"},
      {"no data chunk", Header("fmt ", 16, pcm, {}), "読み込んだファイルのフレームが壊れています"},
      {"fact beyond the file", Header("fmt ", 16, pcm, Chunk("fact", 0x7FFFFFF0u, {1, 2, 3, 4})),
       "読み込んだファイルのフレームが壊れています (fact)"},
      {"fact then nothing", Header("fmt ", 16, pcm, Chunk("fact", 4, {1, 2, 3, 4})),
       "読み込んだファイルのフレームが壊れています (fact)"},
      {"data beyond the file", Header("fmt ", 16, pcm, Chunk("data", 1000, Bytes(10, 0x80))),
       "読み込んだWAVEファイルが壊れています"},
      {"data size 4 GiB", Header("fmt ", 16, pcm, Chunk("data", 0xFFFFFFFFu, Bytes(10, 0x80))),
       "読み込んだWAVEファイルが壊れています"},
      {"24-bit samples", Header("fmt ", 16, Fmt(1, 1, 11025, 24), Chunk("data", 3, {0, 0, 0})),
       "対応していない形式のWAVEファイルです"},
      {"ADPCM", Header("fmt ", 16, Fmt(2, 1, 11025, 8), Chunk("data", 1, {0})), "対応していない形式のWAVEファイルです"},
      {"no channels", Header("fmt ", 16, Fmt(1, 0, 11025, 8), Chunk("data", 1, {0})), "対応していない形式のWAVEファイルです"},
      {"short fmt without sample size", Header("fmt ", 14, Bytes(pcm.begin(), pcm.begin() + 14), Chunk("data", 1, {0})),
       "対応していない形式のWAVEファイルです"},
  };
  for (const BadWave& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    WriteFile("bad.wav", c.bytes);
    EXPECT_EQ(CreateSoundOut(1, "bad.wav"), nullptr);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("sr_SoundOut_PCM::") + c.message);
  }
  ClearLog();
  EXPECT_EQ(CreateSoundOut(1, "no such file.wav"), nullptr);
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0], "sr_SoundOut_PCM::ファイルが開けません");
  EXPECT_EQ(sink_.OpenCount(), 0);
}

// A wave file whose format fields are written as given, consistent or not.
Bytes WaveFields(int channels, std::uint32_t rate, std::uint32_t bytesPerSec, int blockAlign, int bits,
                 const Bytes& data) {
  Bytes fmt;
  Put16(fmt, 1);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, bytesPerSec);
  Put16(fmt, blockAlign);
  Put16(fmt, bits);
  return Header("fmt ", 16, fmt, Chunk("data", static_cast<std::uint32_t>(data.size()), data));
}

// Samples of one value per channel, cut at any byte.
Bytes FramePattern(int channels, int bits, std::size_t bytes) {
  Bytes frame;
  for (int c = 0; c < channels; ++c) {
    if (bits == 8) {
      frame.push_back(static_cast<std::uint8_t>(0x90 + 0x20 * c));
    } else {
      Put16(frame, static_cast<std::uint16_t>(1000 - 3000 * c));
    }
  }
  Bytes b;
  for (std::size_t i = 0; i < bytes; ++i) b.push_back(frame[i % frame.size()]);
  return b;
}

struct FormatCase {
  const char* what;
  int channels;
  std::uint32_t rate, bytesPerSec;
  int blockAlign, bits;
  std::size_t dataBytes;
  pf::DWORD buffer;   // bytes of each output buffer when it plays
  std::size_t plays;  // bytes of the data that play
  const char* refused;  // the log line's message when it does not play
};

// The mixer takes the frame from the channels and the sample size and its buffers from the byte
// rate; the rate is the device's. Fields that disagree with each other play as long as nothing is
// read out of bounds and the buffers hold whole frames.
TEST_F(SoundMixer, FormatFieldsThatPlayAndThatAreRefused) {
  const char* kUnsupported = "対応していない形式のWAVEファイルです";
  const char* kNoDevice = "waveOutOpenに失敗";
  const FormatCase cases[] = {
      {"consistent 8-bit mono", 1, 11025, 11025, 1, 8, 2000, 1323, 2000, nullptr},
      {"byte rate 22,000 for 22,050", 1, 11025, 22000, 2, 16, 3001, 2640, 3000, nullptr},
      {"byte rate off by ten: buffer cut to whole frames", 2, 22050, 88190, 4, 16, 12003, 10580, 12000, nullptr},
      {"block align 0", 1, 11025, 22050, 0, 16, 3000, 2646, 3000, nullptr},
      {"block align 3 for 16-bit mono", 1, 11025, 22050, 3, 16, 3001, 2646, 3000, nullptr},
      {"block align 1 for 16-bit stereo", 2, 22050, 88200, 1, 16, 11002, 10584, 11000, nullptr},
      {"the fastest stream", 2, 192000, 768000, 4, 16, 200000, 92160, 200000, nullptr},
      {"byte rate 0", 1, 11025, 0, 1, 8, 100, 0, 0, kUnsupported},
      {"byte rate below one frame per buffer", 2, 22050, 33, 4, 16, 100, 0, 0, kUnsupported},
      {"byte rate beyond the fastest stream", 2, 192000, 768001, 4, 16, 100, 0, 0, kUnsupported},
      {"byte rate that overflows 32 bits times 120", 1, 11025, 0xFFFFFFFFu, 1, 8, 100, 0, 0, kUnsupported},
      {"three channels", 3, 11025, 33075, 3, 8, 99, 0, 0, kUnsupported},
      {"rate 0", 1, 0, 11025, 1, 8, 100, 0, 0, kNoDevice},
      {"rate 192,001", 1, 192001, 192001, 1, 8, 100, 0, 0, kNoDevice},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    sink_.Clear();
    const Bytes data = FramePattern(c.channels, c.bits, c.dataBytes);
    WriteFile("f.wav", WaveFields(c.channels, c.rate, c.bytesPerSec, c.blockAlign, c.bits, data));
    const int opens = sink_.OpenCount();
    sr_SoundOut* s = CreateSoundOut(1, "f.wav");
    if (c.refused) {
      EXPECT_EQ(s, nullptr);
      const auto lines = LogLines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], std::string("sr_SoundOut_PCM::") + c.refused);
      EXPECT_EQ(sink_.OpenCount(), opens);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(static_cast<sr_SoundOut_PCM*>(s)->GetDataSize(), c.plays);
    EXPECT_EQ(sr_SoundOut_PCM::BufferSize(), c.buffer);
    // The device is told the stream that is written to it.
    const pf::WAVEFORMATEX f = sink_.Format();
    const int frame = c.channels * c.bits / 8;
    EXPECT_EQ(f.nBlockAlign, frame);
    EXPECT_EQ(f.nAvgBytesPerSec, c.rate * frame);
    // Two buffers of the sound: the second starts on the first channel again.
    s->Play(1);
    sr_SoundOut_PCM::Mix();
    sr_SoundOut_PCM::Mix();
    const auto blocks = sink_.Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    Bytes mixed = blocks[2].bytes;
    Append(mixed, blocks[3].bytes);
    const std::uint8_t silence = c.bits == 8 ? 0x80 : 0;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
      ASSERT_EQ(mixed[i], i < c.plays ? data[i] : silence) << i;
    }
    s->Release();
  }

  // A later sound is mixed into the device whatever its block align and byte rate say.
  WriteFile("a.wav", WaveFields(1, 11025, 22050, 2, 16, Samples16({500, 500})));
  WriteFile("b.wav", WaveFields(1, 11025, 1000, 0, 16, Samples16({-200, -200})));
  sr_SoundOut* a = CreateSoundOut(1, "a.wav");
  sr_SoundOut* b = CreateSoundOut(1, "b.wav");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sr_SoundOut_PCM::BufferSize(), 2646u);
  a->Play(1);
  b->Play(1);
  sr_SoundOut_PCM::Mix();
  EXPECT_EQ(static_cast<std::int16_t>(LastBlock()[0] | LastBlock()[1] << 8), 300);
  a->Release();
  b->Release();
}

// Timers that count their starts and stops.
int g_timersRunning = 0;
pf::UINT CountedStart(pf::UINT, pf::LPTIMECALLBACK, std::uintptr_t) {
  ++g_timersRunning;
  return 7;
}
void CountedStop(pf::UINT) { --g_timersRunning; }
const sr_SoundTimerHooks kCountedTimers = {CountedStart, CountedStop};

struct TinyCase {
  const char* what;
  int channels, bits;
  std::size_t bytes;
  int count;
};

// A sound shorter than one frame has nothing to play: its voice ends at the first buffer, and a
// sound handed over with PlayAndRelease goes with it, as after a last repeat.
TEST_F(SoundMixer, AVoiceShorterThanOneFrameEndsAndReleasesItsSound) {
  sr_SetSoundTimerHooks(&kCountedTimers);
  g_timersRunning = 0;
  const TinyCase cases[] = {
      {"one byte of 16-bit mono", 1, 16, 1, 1},
      {"three bytes of 16-bit stereo", 2, 16, 3, 1},
      {"no samples at all, played without end", 1, 8, 0, 0},
  };
  for (const TinyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int closes = sink_.CloseCount();
    const int rate = 11025;
    const int frame = c.channels * c.bits / 8;
    WriteFile("tiny.wav", WaveFields(c.channels, rate, rate * frame, frame, c.bits, Bytes(c.bytes, 0x7F)));
    sr_SoundOut* tiny = CreateSoundOut(1, "tiny.wav");
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(static_cast<sr_SoundOut_PCM*>(tiny)->GetDataSize(), 0u);
    EXPECT_EQ(g_timersRunning, 1);

    // Played and kept: the voice is free again, the sound stays.
    EXPECT_EQ(tiny->Play(c.count), 1);
    sr_SoundOut_PCM::Mix();
    EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 0);
    EXPECT_EQ(sr_SoundOut_PCM::InstanceCount(), 1);

    // Handed over while another sound plays: released, the other goes on.
    const Bytes longerThanABuffer(30000, 0x10);
    WriteFile("keep.wav", WaveFields(c.channels, rate, rate * frame, frame, c.bits, longerThanABuffer));
    sr_SoundOut* keep = CreateSoundOut(1, "keep.wav");
    ASSERT_NE(keep, nullptr);
    keep->Play(1);
    EXPECT_EQ(tiny->PlayAndRelease(c.count), 1);
    sr_SoundOut_PCM::Mix();
    EXPECT_EQ(sr_SoundOut_PCM::InstanceCount(), 1);
    EXPECT_EQ(sr_SoundOut_PCM::ActiveVoices(), 1);
    EXPECT_TRUE(sr_SoundOut_PCM::DeviceOpen());
    keep->Release();
    ASSERT_EQ(sr_SoundOut_PCM::InstanceCount(), 0);

    // Handed over as the last sound: the device and the timer close with it.
    tiny = CreateSoundOut(1, "tiny.wav");
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->PlayAndRelease(c.count), 1);
    sr_SoundOut_PCM::Mix();
    EXPECT_EQ(sr_SoundOut_PCM::InstanceCount(), 0);
    EXPECT_FALSE(sr_SoundOut_PCM::DeviceOpen());
    EXPECT_EQ(sink_.CloseCount(), closes + 2);
    EXPECT_EQ(g_timersRunning, 0);
    if (sr_SoundOut_PCM::InstanceCount() != 0) tiny->Release();  // not released: end it here
  }
}

TEST(SoundFactory, DefaultTypeAndTypesWithoutImplementation) {
  EXPECT_EQ(GetDefaultSoundOutType(), 3);  // at program start
  const struct {
    int type;
    int result;
  } cases[] = {{5, -1}, {-2, -1}, {100, -1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
  int expected = 3;
  for (auto c : cases) {
    EXPECT_EQ(SetDefaultSoundOutType(c.type), c.result) << c.type;
    if (c.result == 1) expected = c.type;
    EXPECT_EQ(GetDefaultSoundOutType(), expected) << c.type;
  }
  WriteFile("x.wav", Wave(8, 1, 11025, Bytes(10, 0x80)));
  for (int type : {-1, 2, 4, 7}) {
    EXPECT_EQ(CreateSoundOut(type, "x.wav"), nullptr) << type;
    ASSERT_EQ(SetDefaultSoundOutType(type), type == 7 ? -1 : 1);
    if (type != 7) {
      EXPECT_EQ(CreateDefaultSoundOut("x.wav"), nullptr) << type;
    }
  }
  SetDefaultSoundOutType(3);
}

TEST_F(SoundMixer, DefaultTypeOneMakesMixerSounds) {
  ASSERT_EQ(SetDefaultSoundOutType(1), 1);
  WriteFile("x.wav", Wave(8, 1, 11025, Bytes(10, 0x80)));
  sr_SoundOut* s = CreateDefaultSoundOut("x.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetClassName(), "sr_SoundOut_PCM");
  s->Release();
  ClearLog();
  WriteFile("text.wav", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  EXPECT_EQ(CreateSoundOut(1, "text.wav"), nullptr);
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0].rfind("sr_SoundOut_PCM::", 0), 0u);
  SetDefaultSoundOutType(3);
}

// The real 60 ms timer mixes while the main thread makes, plays and ends sounds; sounds handed to
// the mixer with PlayAndRelease are ended on the timer's thread, the last of them closing the
// device from inside the mixer's own tick.
TEST(SoundMixerThreads, TheTimerMixesWhileTheMainThreadChangesTheVoices) {
  pf::WaveCaptureSink sink;
  pf::waveOutSetSink(&sink);
  ClearLog();
  WriteFile("short.wav", Wave(8, 1, 11025, Bytes(200, 0xA0)));
  WriteFile("long.wav", Wave(8, 1, 11025, Bytes(5000, 0x90)));
  const pf::DWORD end = pf::timeGetTime() + 700;
  int handedOver = 0;
  while (static_cast<std::int32_t>(pf::timeGetTime() - end) < 0) {
    sr_SoundOut* keep = CreateSoundOut(1, "long.wav");
    ASSERT_NE(keep, nullptr);
    keep->Play(0);
    for (int i = 0; i < 3; ++i) {
      if (sr_SoundOut* s = CreateSoundOut(1, "short.wav")) {
        s->PlayAndRelease(1);  // the mixer owns it now
        ++handedOver;
      }
    }
    pf::Sleep(7);
    keep->Release();
  }
  // The mixer ends the handed-over sounds within a few ticks.
  for (int i = 0; i < 200 && sr_SoundOut_PCM::InstanceCount() > 0; ++i) pf::Sleep(10);
  EXPECT_EQ(sr_SoundOut_PCM::InstanceCount(), 0);
  EXPECT_FALSE(sr_SoundOut_PCM::DeviceOpen());
  EXPECT_GT(handedOver, 0);
  EXPECT_TRUE(LogLines().empty());
  pf::waveOutSetSink(nullptr);
}
