// The game's frame: the command line, the main loop, the settings file and the main window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CFrame.h"
#include "CScene.h"
#include "CSettings.h"
#include "MainWindow.h"
#include "pf_time.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_ErrorLog.h"
#include "sr_Input.h"
#include "sr_Scene.h"

using namespace pf;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- command line

std::string Trim(const std::string& in, std::size_t size = CFrame::kCommandLineBuffer) {
  // The buffer gets 16 guard bytes past size, filled with '#', and each guard byte must still be
  // unchanged after the call. The returned string ends at the first NUL, so TrimCommandLine must
  // write its terminator within size.
  std::vector<char> out(size + 16, '#');
  CFrame::TrimCommandLine(in.c_str(), out.data(), size);
  for (std::size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << "written past the buffer";
  return std::string(out.data());
}

// Blanks, double quotes and single quotes are stripped from both ends, while tabs and everything
// inside are kept. A null input gives an empty string.
TEST(CommandLine, TrimTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\"replays\\my game.rep\"", "replays\\my game.rep"},
      {"\"a b\" c", "a b\" c"},  // the inner quote stays
      {"  \"' '\"  ", ""},       // blanks and quotes only: the title
      {"", ""},
      {"'x'", "x"},
      {"\tx ", "\tx"},           // tabs are not trimmed
      {" a  b ", "a  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.in), c.out) << "[" << c.in << "]";
  // The buffer starts out non-empty, so the null case shows that an empty string is actually
  // written.
  char out[4] = "zz";
  CFrame::TrimCommandLine(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST(CommandLine, LongLinesAreCutAtTheBuffer) {
  // With the default buffer, at most 999 characters come back. A 999-character line is kept whole,
  // and a 5000-character line is cut to 999.
  std::string fits(999, 'a');
  EXPECT_EQ(Trim(fits), fits);
  std::string longer(5000, 'b');
  EXPECT_EQ(Trim(longer), std::string(999, 'b'));
  // Leading blanks are skipped before the cut; trailing quotes after it are removed.
  EXPECT_EQ(Trim("   " + std::string(998, 'c') + "\"" + std::string(10, 'd')), std::string(998, 'c'));
  // The cut never splits a UTF-8 character: 998 'e' then a three-byte character.
  std::string utf = std::string(998, 'e') + "例";
  // The three-byte character would need 1001 bytes in all. A cut at 999 would leave one of its
  // bytes, so the whole character is dropped.
  EXPECT_EQ(Trim(utf), std::string(998, 'e'));
}

// Arguments from argv[1] on are joined with single blanks, and argc 1 gives an empty string. With
// size 10, joining two 200-character arguments keeps 9 characters plus the terminator, and byte 10
// stays '#'.
TEST(CommandLine, ArgumentsAreJoinedWithBlanksAndBounded) {
  const char* argv1[] = {"Talvik", "replays/my", "game.rep", nullptr};
  char out[64];
  CFrame::JoinArguments(3, const_cast<char**>(argv1), out, sizeof out);
  EXPECT_STREQ(out, "replays/my game.rep");
  CFrame::JoinArguments(1, const_cast<char**>(argv1), out, sizeof out);
  EXPECT_STREQ(out, "");
  std::string big(200, 'x');
  const char* argv2[] = {"Talvik", big.c_str(), big.c_str(), nullptr};
  char small[16];
  std::memset(small, '#', sizeof small);
  CFrame::JoinArguments(3, const_cast<char**>(argv2), small, 10);
  EXPECT_STREQ(small, "xxxxxxxxx");
  EXPECT_EQ(small[10], '#');
}

// ---------------------------------------------------------------- main loop

struct LoopState {
  // presents counts calls of the present callback. quitCode takes the WM_QUIT code and keeps 999
  // while no quit has been seen.
  int presents = 0;
  int quitCode = 999;
  int ticksAtQuitPost = -1;
};

// A scene whose update returns the scripted result on the given tick.
class ScriptedScene : public sr_Scene {
 public:
  // Update counts every call and returns the scripted result only on call number finishTick, and 0
  // on every other call. The remaining hooks do nothing.
  ScriptedScene(int finishTick, std::int32_t result) : finishTick_(finishTick), result_(result) {}
  std::int32_t Update() override { return ++ticks == finishTick_ ? result_ : 0; }
  void Draw() override {}
  void BeginTick() override {}
  void EndTick() override {}
  int ticks = 0;

 private:
  int finishTick_;
  std::int32_t result_;
};

// Present callback: counts the call, then drains the message queue. On WM_QUIT it stores the quit
// code and returns 1, which ends the main loop, as the quit-message test shows. Otherwise it
// returns 0.
int CountingPresent(void* p) {
  LoopState* s = static_cast<LoopState*>(p);
  ++s->presents;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The wParam goes through intptr_t, so a result of -1 comes back as the code -1.
      s->quitCode = static_cast<int>(static_cast<std::intptr_t>(m.wParam));
      return 1;
    }
  }
  return 0;
}

class MainLoopTest : public ::testing::Test {
 protected:
  // Each test runs on the deterministic clock with a skip limit of 6. TearDown restores the real
  // clock and the limit of 10, because both are shared by all tests.
  void SetUp() override {
    EnableDeterministicClock();
    sr_Scene::SkipLimit = 6;
  }
  void TearDown() override {
    SetRealClock();
    sr_Scene::SkipLimit = 10;
  }
};

// Result 1 ends the program with quit code 0, and result -1 ends it with -1.
TEST_F(MainLoopTest, ResultEndsTheLoopAfterOneMorePresent) {
  struct Case {
    std::int32_t result;
    int quitCode;
  } cases[] = {{1, 0}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    EnableDeterministicClock();
    ScriptedScene root(120, c.result);
    LoopState state;
    CFrame::MainLoop(root, &CountingPresent, &state);
    // In the deterministic mode each pass after the first runs exactly one tick: 120 ticks take
    // 121 passes, and the pass after the one that posted the quit presents once more.
    EXPECT_EQ(root.ticks, 120);
    EXPECT_EQ(state.presents, 122);
    EXPECT_EQ(state.quitCode, c.quitCode);
  }
}

TEST_F(MainLoopTest, NestedSceneResultsReachTheLoop) {
  // The root adopts nothing after its child finishes; the root's own update then ends the program.
  ScriptedScene root(1, 1);
  // Once the child's 30th tick returns 1 it is removed, as the null GetNext shows. root.ticks
  // staying at 1 shows the root was not updated while the child ran.
  root.SetNext(new ScriptedScene(30, 1));
  LoopState state;
  CFrame::MainLoop(root, &CountingPresent, &state);
  EXPECT_EQ(root.ticks, 1);
  EXPECT_EQ(state.quitCode, 0);
  EXPECT_EQ(root.GetNext(), nullptr);
  // 31 passes up to the child's 30th tick (its pass also adopts), the root's tick, one more present.
  EXPECT_EQ(state.presents, 31 + 1 + 1);
}

TEST_F(MainLoopTest, AQuitMessageFromTheWindowEndsTheLoopWithoutAResult) {
  // A finish tick of one million is never reached, so only the window's quit message can end this
  // loop.
  ScriptedScene root(1000000, 0);
  struct Ctx {
    LoopState s;
  } ctx;
  auto present = [](void* p) {
    LoopState* s = &static_cast<Ctx*>(p)->s;
    // The quit is posted during the 11th present, before that call counts, so the same call sees
    // WM_QUIT and ends the loop with presents at 11.
    if (s->presents == 10) PostQuitMessage(0);
    return CountingPresent(s);
  };
  CFrame::MainLoop(root, present, &ctx);
  EXPECT_EQ(ctx.s.presents, 11);
  EXPECT_EQ(root.ticks, 9);
}

// ---------------------------------------------------------------- sampled buttons

TEST(SampledButtons, PressesComeFromTheCurrentAndPreviousState) {
  // Button 4 is bound to the Z key and button 7 to shift. ResetShared clears the shared button
  // state before and after, so presses from other tests cannot leak in.
  SetManualClock(5000);
  sr_Input input;
  input.Bind(4, 'Z');
  input.Bind(7, VK_SHIFT);
  CScene::ResetShared();
  CScene::s_pInput = &input;
  // An otherwise empty CScene subclass is enough to call BeginTick.
  struct Scene : CScene {
  } scene;
  // The queue is drained before each tick, so the injected key event has been delivered by the
  // time BeginTick samples.
  auto pump = [] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  };
  struct Step {
    int key;        // 0: no change
    bool down;
    bool held4, press4, held7, press7;
  } steps[] = {
      {0, false, false, false, false, false},
      {'Z', true, true, true, false, false},      // pressed this tick
      {0, false, true, false, false, false},      // still held: no new press
      {VK_LSHIFT, true, true, false, true, true},
      {'Z', false, false, false, true, false},
      {'Z', true, true, true, true, false},       // pressed again after a release
  };
  // BeginTick samples the bound keys into s_Button and keeps the previous tick's state. IsPress is
  // therefore true only on the tick a button goes from up to down: step 2 presses Z, step 3 holds
  // it with no new press, and step 6 presses it again after the release in step 5. The left shift
  // key counts for the shift binding.
  for (const Step& s : steps) {
    if (s.key) InjectKey(s.key, s.down);
    pump();
    scene.BeginTick();
    EXPECT_EQ(CScene::s_Button[4] != 0, s.held4);
    EXPECT_EQ(CScene::IsPress(4), s.press4);
    EXPECT_EQ(CScene::s_Button[7] != 0, s.held7);
    EXPECT_EQ(CScene::IsPress(7), s.press7);
    EXPECT_EQ(CScene::s_Button[31], 0);  // sampled, never bound
  }
  CScene::ResetShared();
  SetRealClock();
  ShutdownWindowLayer();
}

// ---------------------------------------------------------------- settings file

class SettingsTest : public ::testing::Test {
 protected:
  // Each test works in its own temporary folder, named after the process id and the test. That
  // folder becomes the current directory because Save and Load use the relative path
  // Data/System/config.dat.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("talvik_settings_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "Data" / "System");
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored before the folder is removed, so the folder is no longer the
    // current directory when it goes.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void WriteBytes(const std::vector<unsigned char>& b) {
    std::ofstream f("Data/System/config.dat", std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  fs::path dir_, old_;
};

// The saved record is 49 bytes. Bytes 0, 1 and 7 are 0, and the six byte fields sit at 2 to 6 and
// at 8. Zeros run up to byte 38, then come the four pad words, low byte first, at 39, 41, 43 and
// 45 (0xFF05 is stored as 05 FF), and two zero bytes at 47 and 48.
TEST_F(SettingsTest, RoundTripOfTheRecord) {
  CSettings s;
  s.SetByte(CSettings::kScreenMode, 4);
  s.SetByte(CSettings::kSkipFrames, 6);
  s.SetByte(CSettings::kVSync, 1);
  s.SetByte(CSettings::kEffectOutput, 1);
  s.SetByte(CSettings::kMusicOutput, 3);
  s.SetByte(CSettings::kTexturePrecision, 2);
  s.SetWord(CSettings::kPadShot1, 0xFF05);
  s.SetWord(CSettings::kPadShot2, 0xFF06);
  s.SetWord(CSettings::kPadSlow1, 0xFF07);
  s.SetWord(CSettings::kPadSlow2, 0xFF08);
  ASSERT_EQ(s.Save(), 1);
  EXPECT_EQ(fs::file_size("Data/System/config.dat"), 49u);
  std::ifstream f("Data/System/config.dat", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> expected = {0, 0, 4, 6, 1, 1, 3, 0, 2};
  expected.resize(39, 0);
  for (unsigned char b : {0x05, 0xFF, 0x06, 0xFF, 0x07, 0xFF, 0x08, 0xFF, 0x00, 0x00}) expected.push_back(b);
  EXPECT_EQ(bytes, expected);

  // Loading puts the 49 bytes back, so the buffer matches the saved one over all kBufferSize
  // bytes. Words past the written fields read 0.
  CSettings r;
  ASSERT_EQ(r.Load(), 1);
  EXPECT_EQ(r.GetLoadedSize(), 49);
  EXPECT_EQ(std::memcmp(r.Data(), s.Data(), CSettings::kBufferSize), 0);
  EXPECT_EQ(r.ScreenMode(), 4);
  EXPECT_EQ(r.Word(CSettings::kPadSlow2), 0xFF08);
  EXPECT_EQ(r.Word(CSettings::kReserved47), 0);
  EXPECT_EQ(r.Word(CSettings::kBeyond49), 0);
}

TEST_F(SettingsTest, MissingShortAndUnreadableFilesReadAsZeros) {
  CSettings s;
  s.SetByte(CSettings::kScreenMode, 5);
  // A failed load still clears the buffer: the 5 set before reads as 0, and so does every other
  // byte.
  EXPECT_EQ(s.Load(), -1);  // no file
  for (int i = 0; i < CSettings::kBufferSize; ++i) ASSERT_EQ(s.Data()[i], 0);

  // A five-byte file fills only bytes 0 to 4, so EffectOutput at byte 5 and the pad words stay 0.
  WriteBytes({0, 0, 5, 6, 1});
  ASSERT_EQ(s.Load(), 1);
  EXPECT_EQ(s.GetLoadedSize(), 5);
  EXPECT_EQ(s.ScreenMode(), 5);
  EXPECT_EQ(s.VSync(), 1);
  EXPECT_EQ(s.EffectOutput(), 0);
  EXPECT_EQ(s.Word(CSettings::kPadShot1), 0);

  // A folder in the file's place: it cannot be read, every field is 0.
  fs::remove("Data/System/config.dat");
  fs::create_directory("Data/System/config.dat");
  s.SetByte(CSettings::kScreenMode, 5);
  // The load result is not checked here, only that the buffer and the loaded size are zeroed.
  s.Load();
  EXPECT_EQ(s.ScreenMode(), 0);
  EXPECT_EQ(s.GetLoadedSize(), 0);
}

// Only the first 256 bytes are loaded, and each byte field is read as signed: 0xFF is -1, 200 is
// 200 - 256 = -56, and 0x80 is -128. Word 47 joins bytes 47 and 48, low byte first, giving 0x1B.
TEST_F(SettingsTest, LongFileIsReadInItsFirst256BytesAndBytesAreSigned) {
  std::vector<unsigned char> b(300, 0);
  b[2] = 0xFF;   // -1: windowed
  b[3] = 200;    // -56 skippable frames
  b[8] = 0x80;   // -128
  b[47] = 0x1B;  // VK_ESCAPE at 47 and a code at 49
  b[49] = 0x43;
  b[255] = 0x12;
  b[256] = 0x34;  // beyond the buffer
  WriteBytes(b);
  CSettings s;
  ASSERT_EQ(s.Load(), 1);
  EXPECT_EQ(s.GetLoadedSize(), 256);
  EXPECT_EQ(s.ScreenMode(), -1);
  EXPECT_EQ(s.SkipFrames(), -56);
  EXPECT_EQ(s.TexturePrecision(), -128);
  EXPECT_EQ(s.Word(CSettings::kReserved47), 0x1B);
  EXPECT_EQ(s.Word(CSettings::kBeyond49), 0x43);
  EXPECT_EQ(s.Byte(255), 0x12);
  EXPECT_EQ(s.Word(255), 0);  // would reach past the buffer
  EXPECT_EQ(s.Byte(256), 0);
  // Byte indexes outside 0 to 255 read 0.
  EXPECT_EQ(s.Byte(-1), 0);
}

// With the Data folder gone, Save returns -1 and does not create the folders.
TEST_F(SettingsTest, SaveIntoAMissingFolderFails) {
  fs::remove_all("Data");
  CSettings s;
  EXPECT_EQ(s.Save(), -1);
  EXPECT_FALSE(fs::exists("Data"));
}

// ---------------------------------------------------------------- main window

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { SetManualClock(1000); }  // the 300 ms settle of full screen passes at once
  void TearDown() override {
    SetRealClock();
    ShutdownWindowLayer();
  }
};

TEST_F(MainWindowTest, CreatedWithCaptionSizeAndHotKeys) {
  MainWindow w;
  HWND h = w.GetHandle();
  ASSERT_NE(h, nullptr);
  char title[64];
  GetWindowTextA(h, title, sizeof title);
  EXPECT_STREQ(title, "=Talvok=");
  RECT c{};
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 480);
  EXPECT_STREQ(w.GetClassName(), "sr_Window");
  // The five hot keys are held: registering any of their ids again is refused.
  for (int id = 0; id <= 4; ++id) EXPECT_FALSE(RegisterHotKey(h, id, 0, 0x88 + id)) << id;
}

// Modes 0 to 3 are full screen: 0 and 1 at 640 by 480, 2 and 3 at 320 by 240, with 32 bits for the
// even modes and 16 for the odd ones. Modes 4, 5, 9 and -1 stay windowed at 640 by 480. Every mode
// in the table returns 1.
TEST_F(MainWindowTest, ScreenModes) {
  struct Case {
    int mode;
    bool full;
    int width, height, bits;
  } cases[] = {
      {4, false, 640, 480, 0}, {5, false, 640, 480, 0}, {9, false, 640, 480, 0}, {-1, false, 640, 480, 0},
      {0, true, 640, 480, 32}, {1, true, 640, 480, 16}, {2, true, 320, 240, 32}, {3, true, 320, 240, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MainWindow w;
    HWND h = w.GetHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(w.SetDisplayMode(c.mode), 1);
    w.PumpMessages();
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE));
    RECT r{};
    GetClientRect(h, &r);
    int mw = 0, mh = 0, mb = 0;
    // GetFullScreenMode reports whether full screen is on and fills in the mode's width, height
    // and bits.
    bool full = GetFullScreenMode(&mw, &mh, &mb);
    EXPECT_EQ(full, c.full);
    EXPECT_EQ((style & WS_POPUP) != 0, c.full);
    EXPECT_EQ((style & WS_CAPTION) != 0, !c.full);
    EXPECT_EQ((ex & WS_EX_TOPMOST) != 0, c.full);
    EXPECT_EQ(r.right, c.width);
    EXPECT_EQ(r.bottom, c.height);
    // In full screen the window is a topmost popup without a caption, the screen takes the mode's
    // width, the cursor is hidden and the window is in front.
    if (c.full) {
      EXPECT_EQ(mb, c.bits);
      EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
      EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
      EXPECT_EQ(GetForegroundWindow(), h);
    }
    // Back to the desktop for the next mode: the desktop mode and the cursor.
    ChangeDisplaySettingsA(nullptr, 0);
    // ShowCursor(TRUE_) raises the display counter, and it is called until the counter is at least
    // 0, so the cursor shows again however many times the mode hid it.
    while (ShowCursor(TRUE_) < 0) {
    }
  }
}

// Only 640 by 480 is offered, so mode 3 at 320 by 240 is refused with -1. The window keeps its
// captioned, non-topmost style with the system menu and a visible cursor, and mode 1 at 640 by 480
// still succeeds. The error log goes to ErrorLog.txt in a temporary current directory.
TEST_F(MainWindowTest, RefusedFullScreenStaysCaptionedAndLogsTwoLines) {
  fs::path dir = fs::temp_directory_path() / ("talvik_mw_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);
  EnableErrorLog();
  const int only640[] = {640, 480};
  SetOfferedDisplayModesForTest(only640, 1);
  {
    MainWindow w;
    HWND h = w.GetHandle();
    EXPECT_EQ(w.SetDisplayMode(3), -1);
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    EXPECT_FALSE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(GetWindowLongA(h, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST));
    EXPECT_FALSE(GetFullScreenMode(nullptr, nullptr, nullptr));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(w.SetDisplayMode(1), 1);  // 640 x 480 is offered
  }
  // The offered modes are cleared again so that later tests see the normal list.
  SetOfferedDisplayModesForTest(nullptr, 0);
  std::ifstream f("ErrorLog.txt", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The mode's line above the window's own line.
  std::size_t mine = log.find("\tMainWindow::解像度の切り替えに失敗(320x240[16])\r\n");
  std::size_t window = log.find("\tsr_Window::画面解像度の切り替えに失敗\r\n");
  EXPECT_NE(mine, std::string::npos);
  EXPECT_NE(window, std::string::npos);
  EXPECT_LT(mine, window);
  fs::current_path(old);
  fs::remove_all(dir);
}

// Leaving the scope destroys the window while it is in full screen at 320 by 240. Afterwards full
// screen is off and the screen is back at the desktop width of 1024.
TEST_F(MainWindowTest, DestructionRestoresTheDesktopMode) {
  {
    MainWindow w;
    ASSERT_EQ(w.SetDisplayMode(2), 1);
    EXPECT_TRUE(GetFullScreenMode(nullptr, nullptr, nullptr));
  }
  EXPECT_FALSE(GetFullScreenMode(nullptr, nullptr, nullptr));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

}  // namespace
