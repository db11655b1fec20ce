// Media-control sound on the real media path: fixtures encoded by the test, decoded by the media
// libraries, rendered by pulling the audio output by hand, notifications through the message queue.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "pf_audio.h"
#include "pf_window.h"
#include "sound_test_util.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_MCI.h"

using namespace soundtest;

namespace {

class MediaEnvironment : public PrivateFolder {
 public:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    PrivateFolder::SetUp();
    ASSERT_TRUE(pf::audio::SetManualOutput(true));
    // One second of a 440 Hz tone at a quarter of full scale, mono 22,050 Hz.
    std::vector<std::int16_t> tone(22050);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(8192 * std::sin(2 * M_PI * 440 * i / 22050.0));
    ASSERT_TRUE(pf::EncodeWmaFile("tone.wma", tone.data(), tone.size(), 1, 22050, 32000));
    // The wave file holds a fifth above, so that the two never cancel out.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(8192 * std::sin(2 * M_PI * 660 * i / 22050.0));
    WriteFile("tone.wav", Wave(16, 1, 22050, Samples16(tone)));
  }
};
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new MediaEnvironment);

void Pump() {
  pf::MSG m;
  while (pf::PeekMessageA(&m, nullptr, 0, 0, pf::PM_REMOVE)) pf::DispatchMessageA(&m);
}

// Renders the output for the given time and returns the RMS of its last `tail` seconds.
double Render(double seconds, double tail) {
  const int frames = static_cast<int>(seconds * pf::audio::kOutputRate);
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
  for (int done = 0; done < frames; done += 1024) {
    pf::audio::RenderOutput(out.data() + 2 * done, std::min(1024, frames - done));
  }
  const std::size_t n = 2 * static_cast<std::size_t>(tail * pf::audio::kOutputRate);
  return Rms(out.data() + out.size() - n, n);
}

}  // namespace

class SoundMci : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override {
    Pump();
    EXPECT_EQ(pf::mciOpenDeviceCount(), 0);
    EXPECT_EQ(sr_SoundOut_MCI::NotifyWindow(), nullptr);
    sr_SetMciSendCommand(nullptr);
  }
  static sr_SoundOut_MCI* Make(const char* name) { return static_cast<sr_SoundOut_MCI*>(CreateSoundOut(3, name)); }
};

TEST_F(SoundMci, AWmaFilePlaysToItsEndAndPostsTheCompletion) {
  sr_SoundOut_MCI* s = Make("tone.wma");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetClassName(), "sr_SoundOut_MCI");
  EXPECT_EQ(s->GetTrack(), -1);
  EXPECT_EQ(s->GetPlayFlags(), pf::MCI_NOTIFY);
  EXPECT_EQ(s->GetPosition(), -1);
  EXPECT_EQ(s->SetPosition(0), -1);
  EXPECT_LT(Render(0.2, 0.2), 50);  // opened, not playing
  EXPECT_EQ(s->Play(1), 1);
  EXPECT_GT(Render(0.5, 0.4), 5000);  // the tone: RMS of 8192 x sin is 5793
  Pump();
  EXPECT_EQ(s->GetCount(), 1);
  Render(0.7, 0.1);
  Pump();  // the completion
  EXPECT_EQ(s->GetCount(), 0);
  EXPECT_LT(Render(0.3, 0.3), 50);
  // Idle again: a new play starts from the beginning.
  EXPECT_EQ(s->Play(1), 1);
  EXPECT_GT(Render(0.3, 0.25), 5000);
  s->Release();
}

TEST_F(SoundMci, ACountedPlayRefusesAnotherUntilItsRepeatsAreOver) {
  sr_SoundOut_MCI* s = Make("tone.wma");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Play(2), 1);
  EXPECT_EQ(s->Play(1), -1);
  EXPECT_EQ(s->PlayAndRelease(1), -1);
  Render(1.1, 0.1);
  Pump();
  EXPECT_EQ(s->GetCount(), 1);  // and it plays again
  EXPECT_GT(Render(0.3, 0.25), 5000);
  EXPECT_EQ(s->Play(1), -1);
  Render(1.0, 0.1);
  Pump();
  EXPECT_EQ(s->GetCount(), 0);
  EXPECT_EQ(s->Play(1), 1);
  s->Release();
}

TEST_F(SoundMci, CountZeroRepeatsWithoutEnd) {
  sr_SoundOut_MCI* s = Make("tone.wma");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Play(0), 1);
  for (int i = 0; i < 3; ++i) {
    Render(1.1, 0.1);
    Pump();
    EXPECT_EQ(s->GetCount(), -1);
    EXPECT_GT(Render(0.2, 0.15), 5000);
  }
  EXPECT_EQ(s->Play(1), -1);
  s->Release();
  EXPECT_LT(Render(0.1, 0.1), 50);
}

TEST_F(SoundMci, OtherNotificationsAreIgnored) {
  sr_SoundOut_MCI* s = Make("tone.wma");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Play(3), 1);
  for (pf::WPARAM code : {pf::MCI_NOTIFY_ABORTED, pf::MCI_NOTIFY_SUPERSEDED, pf::MCI_NOTIFY_FAILURE}) {
    pf::PostMessageA(sr_SoundOut_MCI::NotifyWindow(), pf::MM_MCINOTIFY, code, static_cast<pf::LPARAM>(s->GetDevice()));
  }
  // A success for a device no object holds.
  pf::PostMessageA(sr_SoundOut_MCI::NotifyWindow(), pf::MM_MCINOTIFY, pf::MCI_NOTIFY_SUCCESSFUL, 9999);
  Pump();
  EXPECT_EQ(s->GetCount(), 3);
  s->Release();
}

TEST_F(SoundMci, PlayAndReleaseEndsTheObjectAfterItsLastRepeat) {
  sr_SoundOut_MCI* s = Make("tone.wma");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->PlayAndRelease(1), 1);
  EXPECT_EQ(pf::mciOpenDeviceCount(), 1);
  Render(1.1, 0.1);
  Pump();
  EXPECT_EQ(pf::mciOpenDeviceCount(), 0);  // released, and the window went with the last object
}

TEST_F(SoundMci, TheLastObjectClosesEveryDeviceAndTheWindow) {
  sr_SoundOut_MCI* a = Make("tone.wma");
  sr_SoundOut_MCI* b = Make("tone.wav");  // wave files play through the interface too
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const pf::HWND w = sr_SoundOut_MCI::NotifyWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(pf::mciOpenDeviceCount(), 2);
  b->Play(1);
  a->Play(1);
  EXPECT_GT(Render(0.3, 0.2), 7500);  // both tones at once: RMS 8192
  a->Release();
  EXPECT_TRUE(pf::IsWindow(w));
  b->Release();
  EXPECT_FALSE(pf::IsWindow(w));
}

TEST_F(SoundMci, TheDefaultTypeIsMediaControl) {
  sr_SoundOut* s = CreateDefaultSoundOut("tone.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetClassName(), "sr_SoundOut_MCI");
  s->Release();
}

TEST_F(SoundMci, CdTracksAndFilesThatAreNotMediaFailWithTheirName) {
  Bytes truncated;
  {
    std::FILE* f = std::fopen("tone.wma", "rb");
    ASSERT_NE(f, nullptr);
    truncated.resize(300);
    ASSERT_EQ(std::fread(truncated.data(), 1, truncated.size(), f), truncated.size());
    std::fclose(f);
  }
  WriteFile("cut.wma", truncated);
  WriteFile("text.wma", Bytes{'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c', '\n'});
  WriteFile("empty.wma", {});
  Bytes noise(4096);
  std::uint32_t r = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((r = r * 1103515245u + 12345u) >> 24);
  WriteFile("noise.wma", noise);
  // A named pipe and a folder fail as a missing file does, without waiting for a writer.
  ASSERT_EQ(::mkfifo("pipe.wma", 0644), 0);
  ASSERT_EQ(::mkdir("folder.wma", 0755), 0);
  ::alarm(60);  // a blocked open ends the test instead of hanging it
  sr_SoundOut* keeper = Make("tone.wav");  // holds the window: failures leave it to the others
  ASSERT_NE(keeper, nullptr);
  for (const char* name : {"CDTRACK::3", "cdaudio::1", "CdTrack::", "text.wma", "empty.wma", "noise.wma", "cut.wma",
                           "missing.wma", "pipe.wma", "folder.wma", ""}) {
    SCOPED_TRACE(name);
    ClearLog();
    EXPECT_EQ(Make(name), nullptr);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("sr_SoundOut_MCI::MCIデバイスのオープンに失敗 -> ") + name);
    EXPECT_TRUE(keeper->IsValid());
  }
  ::alarm(0);
  keeper->Release();
}

// CD tracks reach the interface as a "cdaudio" device playing from one track to the next.
namespace {
struct Sent {
  pf::UINT command;
  pf::DWORD_PTR flags;
  pf::DWORD a, b;
};
std::vector<Sent> g_sent;
pf::MCIERROR FakeCd(pf::MCIDEVICEID, pf::UINT cmd, pf::DWORD_PTR flags, pf::DWORD_PTR params) {
  Sent s{cmd, flags, 0, 0};
  if (cmd == pf::MCI_OPEN) {
    auto* p = reinterpret_cast<pf::MCI_OPEN_PARMS*>(params);
    if (!(flags & pf::MCI_OPEN_TYPE) || std::string(p->lpstrDeviceType) != "cdaudio") return pf::MCIERR_INVALID_FILE;
    p->wDeviceID = 7;
  } else if (cmd == pf::MCI_SET) {
    s.a = reinterpret_cast<pf::MCI_SET_PARMS*>(params)->dwTimeFormat;
  } else if (cmd == pf::MCI_PLAY) {
    s.a = reinterpret_cast<pf::MCI_PLAY_PARMS*>(params)->dwFrom;
    s.b = reinterpret_cast<pf::MCI_PLAY_PARMS*>(params)->dwTo;
  }
  g_sent.push_back(s);
  return 0;
}
}  // namespace

TEST_F(SoundMci, ACdTrackPlaysFromItsStartToTheNextTrack) {
  sr_SetMciSendCommand(FakeCd);
  const struct {
    const char* name;
    int track, to;
  } cases[] = {{"CDTRACK::3", 3, 4}, {"cdaudio::12xyz", 12, 13}, {"CdTrack::255", 255, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    g_sent.clear();
    sr_SoundOut_MCI* s = Make(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetTrack(), c.track);
    EXPECT_EQ(s->GetPlayFlags(), 13u);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].command, pf::MCI_SET);
    EXPECT_EQ(g_sent[1].a, pf::MCI_FORMAT_TMSF);
    ASSERT_EQ(s->Play(1), 1);
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[2].command, pf::MCI_SEEK);
    EXPECT_EQ(g_sent[2].flags, pf::MCI_SEEK_TO_START);
    EXPECT_EQ(g_sent[3].command, pf::MCI_PLAY);
    EXPECT_EQ(g_sent[3].flags, 13u);
    EXPECT_EQ(g_sent[3].a, static_cast<pf::DWORD>(c.track));
    EXPECT_EQ(g_sent[3].b, static_cast<pf::DWORD>(c.to));
    s->Release();
  }
}
