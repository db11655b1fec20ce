// The MIDI player against a recording MIDI-out and a clock the test moves; the tests run the 10 ms
// timer's work themselves.
#include <gtest/gtest.h>

#include "pf_midiout.h"
#include "pf_time.h"
#include "sound_test_util.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_MIDI.h"

using namespace soundtest;

::testing::Environment* const kFolder = ::testing::AddGlobalTestEnvironment(new PrivateFolder);

namespace {

constexpr pf::DWORD kStart = 100000;

struct Msg {
  pf::DWORD at;  // ms since the start
  pf::DWORD msg;
  bool operator==(const Msg& o) const { return at == o.at && msg == o.msg; }
};
std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{" << m.at << " ms, 0x" << std::hex << m.msg << std::dec << "}";
}

}  // namespace

class SoundMidi : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    pf::midiOutSetSink(&sink_);
    sr_SetSoundTimerHooks(&kFakeTimers);
    pf::SetManualClock(kStart);
    sr_SoundOut_MIDI::SetLastTickTime(kStart);
  }
  void TearDown() override {
    EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
    pf::midiOutSetSink(nullptr);
    sr_SetSoundTimerHooks(nullptr);
    pf::SetRealClock();
  }
  sr_SoundOut_MIDI* Load(const Bytes& smf, const char* name = "song.mid") {
    WriteFile(name, smf);
    return static_cast<sr_SoundOut_MIDI*>(CreateSoundOut(0, name));
  }
  // n timer calls, 10 ms apart.
  void Step(int n) {
    for (int i = 0; i < n; ++i) {
      pf::AdvanceManualClock(10);
      sink_.SetStamp(pf::timeGetTime() - kStart);
      sr_SoundOut_MIDI::TimerTick();
    }
  }
  std::vector<Msg> Shorts() const {
    std::vector<Msg> v;
    for (const auto& e : sink_.Events()) {
      if (e.kind == pf::MidiRecordSink::Event::kShort) v.push_back({e.stamp, e.msg});
    }
    return v;
  }
  pf::MidiRecordSink sink_;
};

TEST_F(SoundMidi, MillisecondsBecomeTicksWithACarriedRemainder) {
  sr_SoundOut_MIDI* s = Load(Smf(0, 480, {Event(100000, {0x90, 60, 100})}));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetClassName(), "sr_SoundOut_MIDI");
  EXPECT_EQ(s->Play(1), 1);
  Step(1);
  EXPECT_EQ(s->GetSongTicks(), 9);  // 10 x 480 = 4800 = 9 x 500 + 300
  EXPECT_EQ(s->GetRemainder(), 300);
  Step(1);
  EXPECT_EQ(s->GetSongTicks(), 19);  // 300 + 4800 = 10 x 500 + 100
  EXPECT_EQ(s->GetRemainder(), 100);
  // A timer call 2 s late advances one beat only.
  pf::AdvanceManualClock(2000);
  sr_SoundOut_MIDI::TimerTick();
  EXPECT_EQ(s->GetSongTicks(), 19 + 480);
  EXPECT_EQ(s->GetRemainder(), 100);
  s->Release();
}

TEST_F(SoundMidi, TempoEventsGiveWholeBeatsPerMinute) {
  const struct {
    std::uint32_t us;
    int tempo;
  } cases[] = {{500000, 120}, {600000, 100}, {700000, 85}, {1000000, 60}, {0xFFFFFF, 3},
               // no whole millisecond a beat: the fastest tempo there is (a zero would divide by zero)
               {999, 60000}, {1, 60000}, {0, 60000}};
  for (auto c : cases) {
    SCOPED_TRACE(c.us);
    sr_SoundOut_MIDI* s = Load(Smf(0, 480, {Cat({Tempo(0, c.us), Event(24, {0x90, 60, 100})})}));
    ASSERT_NE(s, nullptr);
    s->Play(1);
    Step(1);
    EXPECT_EQ(s->GetTempo(), c.tempo);
    Step(200);  // a twentieth of a beat: plays on to its end at any tempo
    EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
    s->Release();
    sink_.Clear();
  }
}

TEST_F(SoundMidi, EventsAreSentAtTheirTicks) {
  // Format 0, 480 ticks a beat, 120 beats a minute: 0.96 ticks a millisecond, 9.6 a timer call.
  const Bytes track = Cat({
      Event(0, {0xC0, 5}),             // program change: one data byte
      Event(0, {0x90, 60, 100}),       // note on
      Event(96, {62, 90}),             // running status: note on 62, due at 96 ticks = call 10
      Event(384, {0x80, 60, 0}),       // 480 ticks: call 50
      Event(0, {62, 0}),               // running status of the note-off
      Event(960, {0xE0, 0x00, 0x40}),  // a delta that spans many calls: 1440 ticks = call 150
      Event(0, {0xD0, 0x30}),          // channel pressure: one data byte
  });
  sr_SoundOut_MIDI* s = Load(Smf(0, 480, {track}));
  ASSERT_NE(s, nullptr);
  s->Play(1);
  Step(160);
  const std::vector<Msg> expected = {
      {10, 0x05C0},    {10, 0x643C90},  {100, 0x5A3E90}, {500, 0x003C80},
      {500, 0x003E80}, {1500, 0x4000E0}, {1500, 0x0030D0},
  };
  EXPECT_EQ(Shorts(), expected);
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);  // over after its end-of-track
  s->Release();
}

TEST_F(SoundMidi, FormatOneFollowsTheTempoTrackAndPlaysToTheLastTrack) {
  const Bytes tempoTrack = Cat({Tempo(0, 500000), Tempo(480, 250000)});
  const Bytes music = Cat({Event(480, {0x91, 64, 127}), Event(480, {0x81, 64, 0}), Event(960, {0x91, 67, 127})});
  sr_SoundOut_MIDI* s = Load(Smf(1, 480, {tempoTrack, music}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetTrackCount(), 2);
  s->Play(1);
  Step(130);
  // 480 ticks at 120 (500 ms), then 19.2 ticks a call at 240: 480 more by 750 ms, 960 more by 1250.
  const std::vector<Msg> expected = {{500, 0x7F4091}, {750, 0x004081}, {1250, 0x7F4391}};
  EXPECT_EQ(Shorts(), expected);
  EXPECT_EQ(s->GetTempo(), 240);
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
  s->Release();
}

TEST_F(SoundMidi, RepeatsStartTenMillisecondsBeforeTheEndOfTheFirstBar) {
  // A note at the start, one at the start of bar 2 (1920 ticks = 2000 ms), the end 480 ticks later.
  const Bytes track = Cat({Event(0, {0x90, 60, 100}), Event(1920, {0x90, 72, 100}), Event(480, {0x80, 72, 0})});
  sr_SoundOut_MIDI* s = Load(Smf(0, 480, {track}));
  ASSERT_NE(s, nullptr);
  s->Play(2);
  Step(250);  // the first playing ends on call 250 (2400 ticks)
  EXPECT_EQ(s->GetPlayCount(), 1);
  // The repeat skips 1990 ms silently: 1910 ticks with 200 carried, so bar 2 comes on the next call.
  EXPECT_EQ(s->GetSongTicks(), 1910);
  Step(60);
  const std::vector<Msg> expected = {{10, 0x643C90}, {2000, 0x644890}, {2500, 0x004880},
                                     {2510, 0x644890}, {3010, 0x004880}};
  EXPECT_EQ(Shorts(), expected);
  EXPECT_EQ(s->GetPlayCount(), 0);
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);

  // Count 0 plays nothing; the song stays where it was.
  sink_.Clear();
  s->Play(0);
  Step(10);
  EXPECT_TRUE(Shorts().empty());
  s->Play(-3);
  Step(10);
  EXPECT_TRUE(Shorts().empty());
  s->Release();
}

TEST_F(SoundMidi, SystemExclusiveUpTo512BytesIsSent) {
  Bytes sysex10 = {0xF0};
  PutVar(sysex10, 10);
  for (int i = 0; i < 9; ++i) sysex10.push_back(static_cast<std::uint8_t>(i + 1));
  sysex10.push_back(0xF7);
  Bytes sysex600 = {0xF0};
  PutVar(sysex600, 600);
  for (int i = 0; i < 599; ++i) sysex600.push_back(0x11);
  sysex600.push_back(0xF7);
  const Bytes track = Cat({Bytes{0x00}, sysex10, Bytes{0x00}, sysex600, Event(0, {0x90, 60, 127})});
  sr_SoundOut_MIDI* s = Load(Smf(0, 480, {track}));
  ASSERT_NE(s, nullptr);
  s->Play(1);
  Step(2);
  int longs = 0;
  for (const auto& e : sink_.Events()) {
    if (e.kind != pf::MidiRecordSink::Event::kLong) continue;
    ++longs;
    ASSERT_EQ(e.bytes.size(), 11u);  // F0 and the 10 bytes
    EXPECT_EQ(e.bytes.front(), 0xF0);
    EXPECT_EQ(e.bytes.back(), 0xF7);
  }
  EXPECT_EQ(longs, 1);
  const std::vector<Msg> expected = {{10, 0x7F3C90}};  // velocity 127 at volume 100 stays 127
  EXPECT_EQ(Shorts(), expected);
  s->Release();
}

TEST_F(SoundMidi, PlayingAnotherSongSwitchesTheMusic) {
  sr_SoundOut_MIDI* a = Load(Smf(0, 480, {Cat({Event(0, {0x90, 60, 100}), Event(480, {0x90, 61, 100})})}), "a.mid");
  sr_SoundOut_MIDI* b = Load(Smf(0, 480, {Cat({Event(0, {0x90, 70, 100}), Event(480, {0x90, 71, 100})})}), "b.mid");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->Play(1);
  Step(10);
  b->Play(1);
  Step(60);
  const std::vector<Msg> expected = {{10, 0x643C90}, {110, 0x644690}, {600, 0x644790}};
  EXPECT_EQ(Shorts(), expected);
  EXPECT_EQ(a->GetSongTicks(), 96);  // left where it was
  a->Release();
  b->Release();
}

TEST_F(SoundMidi, StopAndReleaseResetTheDeviceAndTheLastClosesIt) {
  sr_SoundOut_MIDI* s = Load(Smf(0, 480, {Event(0, {0x90, 60, 100})}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(sink_.OpenCount(), 1);
  s->Play(1);
  Step(1);
  sink_.Clear();
  s->Stop();
  EXPECT_EQ(s->GetTrackCount(), 0);
  ASSERT_FALSE(sink_.Events().empty());
  EXPECT_EQ(sink_.Events()[0].kind, pf::MidiRecordSink::Event::kReset);
  sr_SoundOut_MIDI* t = Load(Smf(0, 480, {Event(0, {0x90, 61, 100})}), "t.mid");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(sink_.OpenCount(), 1);  // shared
  s->Release();
  EXPECT_EQ(sink_.CloseCount(), 0);
  sink_.Clear();
  t->Release();
  EXPECT_EQ(sink_.CloseCount(), 1);
  ASSERT_FALSE(sink_.Events().empty());
  EXPECT_EQ(sink_.Events().back().kind, pf::MidiRecordSink::Event::kReset);
}

TEST_F(SoundMidi, NoDeviceNoSound) {
  sink_.SetFailOpen(true);
  WriteFile("song.mid", Smf(0, 480, {Event(0, {0x90, 60, 100})}));
  EXPECT_EQ(CreateSoundOut(0, "song.mid"), nullptr);
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0], "sr_SoundOut_MIDI::MIDIデバイスのオープンに失敗");
}

// Files that cannot be read: one line in the log; the object is kept (the device runs) but plays
// nothing, and its song is over on the first tick.
TEST_F(SoundMidi, BrokenFilesLoadNothingAndPlayNothing) {
  const Bytes note = Event(0, {0x90, 60, 100});
  std::vector<Bytes> seventeen(17, note);
  Bytes notMTrk = Smf(0, 480, {note});
  std::memcpy(notMTrk.data() + 14, "MTrx", 4);
  Bytes beyond = Smf(0, 480, {note});
  beyond[21] = 0xF0;  // chunk length 0xF0 bytes past a file of a few bytes
  Bytes huge = Smf(0, 480, {note});
  huge[18] = 0x7F;    // a 2 GiB track: refused before anything is allocated
  Bytes header = Smf(0, 480, {note});
  header.resize(10);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"truncated header", header},
      {"not MThd", Cat({Bytes{'R', 'I', 'F', 'F'}, Smf(0, 480, {note})})},
      {"seventeen tracks", Smf(1, 480, seventeen)},
      {"chunk other than MTrk", notMTrk},
      {"track beyond the file", beyond},
      {"track of 2 GiB", huge},
      {"fewer tracks than the header says",
       [&] {
         Bytes b = Smf(1, 480, {note});
         b[11] = 3;
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    sink_.Clear();
    sr_SoundOut_MIDI* s = Load(c.bytes);
    ASSERT_NE(s, nullptr);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "sr_SoundOut_MIDI::MIDIファイルの読み込みに失敗");
    EXPECT_EQ(s->GetTrackCount(), 0);
    s->Play(3);
    Step(5);
    EXPECT_TRUE(Shorts().empty());
    EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
    s->Release();
  }
  ClearLog();
  sr_SoundOut_MIDI* s = Load(Bytes{}, "missing.mid");
  std::remove("missing.mid");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Open("missing.mid"), 0);
  s->Release();
}

// A header without tracks or without ticks per beat is read as it stands: the song without tracks
// is over at once, the one without ticks never moves; neither sounds.
TEST_F(SoundMidi, HeadersWithoutTracksOrTicksLoadAndStaySilent) {
  sr_SoundOut_MIDI* none = Load(Smf(0, 480, {}));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetTrackCount(), 0);
  none->Play(3);
  Step(3);
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
  none->Release();
  sr_SoundOut_MIDI* still = Load(Smf(0, 0, {Event(0, {0x90, 60, 100})}));
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->GetTrackCount(), 1);
  still->Play(1);
  Step(100);
  EXPECT_EQ(still->GetSongTicks(), 0);
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), still);
  still->Release();
  EXPECT_TRUE(LogLines().empty());
  EXPECT_TRUE(Shorts().empty());
}

// A malformed track ends where it goes wrong, having played what came before; the other tracks
// play on and the song still ends. Nothing is read outside a track's bytes.
TEST_F(SoundMidi, AMalformedTrackEndsThatTrackOnly) {
  const Bytes before = Event(0, {0x91, 50, 100});  // played before the fault, on the first call
  const struct {
    const char* what;
    Bytes track;
    bool playsBefore;
  } cases[] = {
      {"running status at the start", Cat({Event(0, {60, 100}), before}), false},
      {"note cut short", Cat({before, Bytes{0x00, 0x90, 60}}), true},
      {"delta without event", Cat({before, Bytes{0x81}}), true},
      {"delta of five bytes", Cat({before, Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}}), true},
      {"meta longer than the track", Cat({before, Bytes{0x00, 0xFF, 0x01, 0x40, 'a'}}), true},
      {"tempo longer than the track", Cat({before, Bytes{0x00, 0xFF, 0x51, 0x03, 0x07}}), true},
      {"sysex longer than the track", Cat({before, Bytes{0x00, 0xF0, 0x7F, 1, 2}}), true},
      {"meta type cut off", Cat({before, Bytes{0x00, 0xFF}}), true},
      {"program change without its byte", Cat({before, Bytes{0x00, 0xC1}}), true},
  };
  const Bytes good = Cat({Event(0, {0x90, 60, 100}), Event(480, {0x80, 60, 0}), Bytes{0x00, 0xFF, 0x2F, 0x00}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    sink_.Clear();
    sr_SoundOut_MIDI* s = Load(Smf(1, 480, {good, c.track}, false));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(s->GetTrackCount(), 2);
    const pf::DWORD t0 = pf::timeGetTime() - kStart;
    sr_SoundOut_MIDI::SetLastTickTime(pf::timeGetTime());
    s->Play(1);
    Step(1);
    EXPECT_EQ(s->GetActiveTracks(), 1) << "the bad track has ended";
    Step(59);
    std::vector<Msg> expected = {{t0 + 10, 0x643C90}};
    if (c.playsBefore) expected.push_back({t0 + 10, 0x643291});
    expected.push_back({t0 + 500, 0x003C80});
    EXPECT_EQ(Shorts(), expected);
    EXPECT_EQ(s->GetTempo(), 120);
    EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr) << "the song ends with its good track";
    s->Release();
  }
}

// A track chunk without a byte counts as ended: the song ends with its other tracks and repeats.
TEST_F(SoundMidi, AnEmptyTrackChunkLetsTheSongEndAndLoop) {
  const Bytes music = Cat({Event(0, {0x90, 60, 100}), Event(1920, {0x90, 72, 100}), Event(480, {0x80, 72, 0}),
                           Bytes{0x00, 0xFF, 0x2F, 0x00}});
  sr_SoundOut_MIDI* s = Load(Smf(1, 480, {Bytes{}, music}, false));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(LogLines().empty());
  s->Play(2);
  Step(1);
  EXPECT_EQ(s->GetActiveTracks(), 1);
  Step(249);
  EXPECT_EQ(s->GetPlayCount(), 1) << "the first playing is over";
  Step(60);
  const std::vector<Msg> expected = {{10, 0x643C90}, {2000, 0x644890}, {2500, 0x004880},
                                     {2510, 0x644890}, {3010, 0x004880}};
  EXPECT_EQ(Shorts(), expected);
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
  s->Release();
}

// The program's first tick sets the time of the last tick: the first song starts at its beginning
// instead of a beat in, however long the program ran before it.
TEST_F(SoundMidi, TheFirstTickOfTheProgramStartsTheClock) {
  sr_SoundOut_MIDI::ForgetLastTickTime();
  pf::AdvanceManualClock(5000);
  const pf::DWORD t0 = pf::timeGetTime() - kStart;
  sr_SoundOut_MIDI* s = Load(Smf(0, 480, {Cat({Event(0, {0x90, 60, 100}), Event(240, {0x90, 62, 100})})}));
  ASSERT_NE(s, nullptr);
  s->Play(1);
  Step(1);
  EXPECT_EQ(s->GetSongTicks(), 0) << "the first tick measures from itself";
  Step(30);
  // 9.6 ticks a call from the second call on: tick 0 on call 2, tick 240 on call 26.
  const std::vector<Msg> expected = {{t0 + 20, 0x643C90}, {t0 + 260, 0x643E90}};
  EXPECT_EQ(Shorts(), expected);
  // Later songs measure from the last tick as before: one coming 3 s on advances one beat.
  sr_SoundOut_MIDI* next = Load(Smf(0, 480, {Event(100000, {0x90, 60, 100})}), "next.mid");
  ASSERT_NE(next, nullptr);
  pf::AdvanceManualClock(3000);
  next->Play(1);
  sr_SoundOut_MIDI::TimerTick();
  EXPECT_EQ(next->GetSongTicks(), 480);
  s->Release();
  next->Release();
}

TEST_F(SoundMidi, TrackEndingExactlyAtItsChunkEndEndsOnceAndLoops) {
  // Both the end-of-track event and the end of the data are reached together.
  sr_SoundOut_MIDI* s = Load(Smf(0, 480, {Cat({Event(0, {0x90, 60, 100}), Event(0, {0x90, 62, 100})})}));
  ASSERT_NE(s, nullptr);
  s->Play(3);
  Step(1);
  // Over on the first call; the repeat's silent seek runs past this short song's end again, so each
  // later call ends one more playing.
  EXPECT_EQ(s->GetPlayCount(), 2);
  EXPECT_EQ(s->GetActiveTracks(), 0);  // ended once, not below 0
  Step(1);
  EXPECT_EQ(s->GetPlayCount(), 1);
  EXPECT_EQ(s->GetActiveTracks(), 0);
  Step(1);
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
  // The repeats start inside the first bar, after these notes: they sound once.
  EXPECT_EQ(Shorts().size(), 2u);
  s->Release();
}

// The real 10 ms timer plays while the main thread switches, reloads and ends songs.
TEST(SoundMidiThreads, TheTimerPlaysWhileTheMainThreadChangesSongs) {
  pf::MidiRecordSink sink;
  pf::midiOutSetSink(&sink);
  Bytes track;
  for (int i = 0; i < 200; ++i) Append(track, Event(i ? 24 : 0, {static_cast<std::uint8_t>(0x90 | (i % 16)), 60, 100}));
  WriteFile("a.mid", Smf(0, 96, {track}));
  WriteFile("b.mid", Smf(1, 96, {Tempo(0, 100000), track}));
  const pf::DWORD end = pf::timeGetTime() + 700;
  sr_SoundOut_MIDI* a = static_cast<sr_SoundOut_MIDI*>(CreateSoundOut(0, "a.mid"));
  ASSERT_NE(a, nullptr);
  a->Play(0x0FFFFFFF);
  while (static_cast<std::int32_t>(pf::timeGetTime() - end) < 0) {
    sr_SoundOut_MIDI* b = static_cast<sr_SoundOut_MIDI*>(CreateSoundOut(0, "b.mid"));
    ASSERT_NE(b, nullptr);
    b->Play(2);
    pf::Sleep(15);
    a->Open("b.mid");
    a->Play(0x0FFFFFFF);
    pf::Sleep(15);
    b->Release();
    a->Open("a.mid");
  }
  a->Release();
  EXPECT_EQ(sr_SoundOut_MIDI::CurrentSong(), nullptr);
  EXPECT_GT(sink.ShortMessages().size(), 10u);
  EXPECT_EQ(sink.CloseCount(), 1);
  pf::midiOutSetSink(nullptr);
}
