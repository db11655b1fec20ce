// The settings editor driven headless: Qt's offscreen platform, message boxes answered by a hook,
// the pad capture fed by an SDL virtual joystick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "Customizer.h"
#include "file_faults.h"
#include "pf_dialog.h"
#include "pf_mutex.h"
#include "pf_window.h"
#include "sr_Input.h"

namespace fs = std::filesystem;
using namespace pf::dlg;
using namespace customizer;

namespace {

// The named mutex lives in the runtime folder: each test process gets its own, so that tests
// running side by side do not see each other's editor as already running.
const bool g_privateRuntimeFolder = [] {
  fs::path dir = fs::temp_directory_path() / ("customizer_test_rt_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  return true;
}();

struct Box {
  std::string text, caption;
  pf::UINT type;
};

std::vector<Box> g_boxes;
std::vector<int> g_answers;  // answers to give, in order; IDOK / IDYES when empty
std::function<void(pf::HWND)> g_onShown;

int BoxHook(const char* text, const char* caption, pf::UINT type, void*) {
  g_boxes.push_back({text, caption, type});
  if (!g_answers.empty()) {
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
  }
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

void ShownHook(pf::HWND dialog, void*) {
  if (g_onShown) g_onShown(dialog);
}

std::vector<unsigned char> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& p, const std::vector<unsigned char>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(pf::HWND d, int id) {
  char buf[128];
  pf::dlg::GetDlgItemText(d, id, buf, sizeof buf);
  return buf;
}

pf::LRESULT Sel(pf::HWND d, int id) { return pf::dlg::SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0); }
pf::LRESULT Check(pf::HWND d, int id) { return pf::dlg::SendDlgItemMessage(d, id, BM_GETCHECK, 0, 0); }
void Click(pf::HWND d, int id) { pf::dlg::SendDlgItemMessage(d, id, BM_CLICK, 0, 0); }

std::vector<unsigned char> DefaultRecord() {
  std::vector<unsigned char> r = {0x00, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00, 0x00, 0x02};
  r.resize(39, 0);
  for (unsigned char b : {0x05, 0xFF, 0x06, 0xFF, 0x07, 0xFF, 0x08, 0xFF, 0x00, 0x00}) r.push_back(b);
  return r;
}

class Customizer : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("customizer_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Data" / "System");
    fs::current_path(dir_);
    ResetState();
    g_boxes.clear();
    g_answers.clear();
    g_onShown = nullptr;
    pf::dlg::SetMessageBoxHook(BoxHook, nullptr);
    pf::dlg::SetDialogShownHook(ShownHook, nullptr);
  }
  void TearDown() override {
    pf::dlg::SetMessageBoxHook(nullptr, nullptr);
    pf::dlg::SetDialogShownHook(nullptr, nullptr);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path Config() const { return dir_ / "Data" / "System" / "config.dat"; }
  fs::path old_, dir_;
};

TEST_F(Customizer, DefaultsWithoutAFileAndOkWritesTheDefaultRecord) {
  g_onShown = [](pf::HWND d) {
    EXPECT_EQ(Sel(d, IDC_METHOD), 0);
    EXPECT_EQ(Sel(d, IDC_SCREEN), 0);
    EXPECT_EQ(Text(d, IDC_SKIP), "6");
    EXPECT_EQ(Check(d, IDC_VSYNC), 1);
    EXPECT_EQ(Check(d, IDC_DETAILS), 0);
    EXPECT_EQ(Sel(d, IDC_EFFECTS), 0);
    EXPECT_EQ(Sel(d, IDC_MUSIC), 0);
    EXPECT_EQ(Sel(d, IDC_TEXTURE), 2);
    EXPECT_EQ(pf::dlg::SendDlgItemMessage(d, IDC_SCREEN, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(pf::dlg::SendDlgItemMessage(d, IDC_MUSIC, CB_GETCOUNT, 0, 0), 4);
    for (int id : {IDC_SHOT1, IDC_SHOT2, IDC_SLOW1, IDC_SLOW2}) EXPECT_EQ(Check(d, id), 0);
    EXPECT_EQ(Text(d, IDC_NAME_SLOW2), "JOY1_BUTTON_4");
    // No system menu, so no close button.
    EXPECT_EQ(pf::dlg::GetWindowLong(d, GWL_STYLE) & static_cast<pf::LONG>(WS_SYSMENU), 0);
    Click(d, IDOK);
  };
  EXPECT_EQ(WinMain(), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "設定を書き出しました。");
  EXPECT_EQ(g_boxes[0].caption, "Result");
  EXPECT_EQ(ReadFile(Config()), DefaultRecord());
}

TEST_F(Customizer, LoadsTheControlsFromTheFileAndSavesThemBack) {
  std::vector<unsigned char> rec(49, 0);
  rec[1] = 0, rec[2] = 4, rec[3] = 3, rec[4] = 0, rec[5] = 2, rec[6] = 3, rec[7] = 1, rec[8] = 5;
  rec[39] = 0x0E, rec[40] = 0xFF;  // SHOT1: button 10
  rec[41] = 0x09, rec[42] = 0xFF;  // SHOT2: button 5
  rec[43] = 0x34, rec[44] = 0x12;  // SLOW1: no button of the table
  rec[45] = 0x05, rec[46] = 0xFF;  // SLOW2: button 1
  WriteFile(Config(), rec);
  g_onShown = [](pf::HWND d) {
    EXPECT_EQ(Sel(d, IDC_SCREEN), 4);
    EXPECT_EQ(Text(d, IDC_SKIP), "3");
    EXPECT_EQ(Check(d, IDC_VSYNC), 0);
    EXPECT_EQ(Sel(d, IDC_EFFECTS), 2);
    EXPECT_EQ(Sel(d, IDC_MUSIC), 3);
    EXPECT_EQ(Check(d, IDC_DETAILS), 1);
    EXPECT_EQ(Sel(d, IDC_TEXTURE), 5);
    EXPECT_EQ(Text(d, IDC_NAME_SHOT1), "JOY1_BUTTON_10");
    EXPECT_EQ(Text(d, IDC_NAME_SHOT2), "JOY1_BUTTON_5");
    EXPECT_EQ(Text(d, IDC_NAME_SLOW1), "");
    EXPECT_EQ(Text(d, IDC_NAME_SLOW2), "JOY1_BUTTON_1");
    Click(d, IDOK);
  };
  EXPECT_EQ(WinMain(), 0);
  EXPECT_EQ(ReadFile(Config()), rec);
}

TEST_F(Customizer, OutOfRangeIndexesShowNoSelectionAndAreStoredAsFF) {
  std::vector<unsigned char> rec(20, 0);  // short file: the rest counts as 0
  rec[2] = 9;
  rec[8] = 0xFF;  // -1
  WriteFile(Config(), rec);
  g_onShown = [](pf::HWND d) {
    EXPECT_EQ(Sel(d, IDC_SCREEN), CB_ERR);
    EXPECT_EQ(Sel(d, IDC_TEXTURE), CB_ERR);
    EXPECT_EQ(Text(d, IDC_SKIP), "0");
    for (int id : {IDC_NAME_SHOT1, IDC_NAME_SHOT2, IDC_NAME_SLOW1, IDC_NAME_SLOW2}) EXPECT_EQ(Text(d, id), "");
    Click(d, IDOK);
  };
  EXPECT_EQ(WinMain(), 0);
  auto out = ReadFile(Config());
  ASSERT_EQ(out.size(), 49u);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(out[8], 0xFF);
  EXPECT_EQ(out[39], 0);
  EXPECT_EQ(out[40], 0);
}

TEST_F(Customizer, SkippableFramesFieldIsReadAsANumberWithinTheGamesRange) {
  struct Case {
    const char* text;
    int stored;
  } cases[] = {{"12", 12}, {"  7x", 7}, {"", 0}, {"abc", 0}, {"300", 127}, {"99999999999999999999", 127}, {"-4", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetState();
    fs::remove(Config());
    g_onShown = [&](pf::HWND d) {
      pf::dlg::SetDlgItemText(d, IDC_SKIP, c.text);
      Click(d, IDOK);
    };
    EXPECT_EQ(WinMain(), 0);
    auto out = ReadFile(Config());
    ASSERT_EQ(out.size(), 49u);
    EXPECT_EQ(out[3], c.stored);
  }
}

TEST_F(Customizer, CancelAsksAndCloseDoesNot) {
  // Cancel, answered No: the dialog stays; then Cancel, Yes: it closes without writing.
  g_answers = {IDNO, IDYES};
  g_onShown = [](pf::HWND d) {
    Click(d, IDCANCEL);
    EXPECT_TRUE(pf::dlg::NativeDialogWidget(d) != nullptr);
    Click(d, IDCANCEL);
  };
  EXPECT_EQ(WinMain(), 0);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "設定を書き出さずに終了します。");
  EXPECT_EQ(g_boxes[0].caption, "確認");
  EXPECT_EQ(g_boxes[0].type & 0xF, MB_YESNO);
  EXPECT_FALSE(fs::exists(Config()));

  // A close request of the window manager closes at once without asking or saving.
  g_boxes.clear();
  ResetState();
  g_onShown = [](pf::HWND d) { static_cast<QWidget*>(pf::dlg::NativeDialogWidget(d))->close(); };
  EXPECT_EQ(WinMain(), 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(fs::exists(Config()));
}

TEST_F(Customizer, UnwritableFileKeepsTheDialogOpenAndTheOldFile) {
  fs::remove_all(dir_ / "Data" / "System");  // the folder is not created by the editor
  g_onShown = [](pf::HWND d) {
    Click(d, IDOK);  // fails: message, the dialog stays
    EXPECT_TRUE(pf::dlg::NativeDialogWidget(d) != nullptr);
    Click(d, IDCANCEL);  // answered Yes
  };
  EXPECT_EQ(WinMain(), 0);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "設定ファイルが開けませんでした。変更は保存されません。");
  EXPECT_EQ(g_boxes[0].caption, "Error");
}

TEST_F(Customizer, RefusesToStartWhileTheNamedMutexIsHeld) {
  const char* const refusal = "以下のことは出来ません。\n\t・Talvikと同時起動\n\t・カスタマイザを多重起動";
  bool existed = true;
  pf::HANDLE_MUTEX held = pf::CreateNamedMutex(kMutexName, &existed);
  ASSERT_NE(held, nullptr);
  bool shown = false;
  auto close = [](pf::HWND d) { static_cast<QWidget*>(pf::dlg::NativeDialogWidget(d))->close(); };
  g_onShown = [&](pf::HWND d) {
    shown = true;
    close(d);
  };
  EXPECT_EQ(WinMain(), -1);
  EXPECT_FALSE(shown);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, refusal);
  pf::CloseNamedMutex(held);
  EXPECT_FALSE(pf::NamedMutexExists(kMutexName)) << "the refused editor keeps no hold";

  // An editor that has run keeps its hold after its dialog, to the end of its process: a second
  // start is refused as long as that process lives.
  g_boxes.clear();
  g_onShown = close;
  EXPECT_EQ(WinMain(), 0);
  EXPECT_TRUE(pf::NamedMutexExists(kMutexName));
  shown = false;
  g_onShown = [&](pf::HWND d) {
    shown = true;
    close(d);
  };
  EXPECT_EQ(WinMain(), -1);
  EXPECT_FALSE(shown);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, refusal);
}

// A lock folder that cannot be used safely tells nothing of the game: one line on the terminal, -1,
// and neither the refusal box (which means the game runs) nor the dialog.
TEST_F(Customizer, ALockFolderThatCannotBeUsedEndsWithoutTheBoxOrTheDialog) {
  const std::string folder = pf::NamedMutexFolder();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string line;
  } cases[] = {
      {"open to others", [&] { fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec); },
       "customizer_tests: the lock folder " + folder + " (XDG_RUNTIME_DIR) is open to other users (mode 0750); the editor does not "
       "start, as it cannot tell whether the game runs\n"},
      {"of another user", [&] { ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0); },
       "customizer_tests: the lock folder " + folder + " (XDG_RUNTIME_DIR) is owned by uid 4242; the editor does not start, as it "
       "cannot tell whether the game runs\n"},
  };
  bool shown = false;
  g_onShown = [&](pf::HWND d) {
    shown = true;
    static_cast<QWidget*>(pf::dlg::NativeDialogWidget(d))->close();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const fs::path err = dir_ / "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int to = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(to, 2);
    ::close(to);
    const int result = WinMain();
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_EQ(::chown(folder.c_str(), ::getuid(), ::getgid()), 0);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(g_boxes.empty());
    // Its one line (Qt, made for the dialogs before the lock is taken, may say its own about the folder).
    const std::vector<unsigned char> bytes = ReadFile(err);
    const std::string said(bytes.begin(), bytes.end());
    const std::size_t at = said.find(c.line);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find("customizer_tests: "), at) << said;
    EXPECT_EQ(said.rfind("customizer_tests: "), at) << said;
  }
  // The folder the user's alone again: the dialog opens.
  EXPECT_EQ(WinMain(), 0);
  EXPECT_TRUE(shown);
}

TEST_F(Customizer, PadCaptureCyclesThroughTheFourFunctions) {
  int joy = pf::AttachVirtualJoystick(2, 10);
  ASSERT_GE(joy, 0);
  // The test is the only caller of the capture: with the editor's own timer calling it as well, the
  // timer could take a press meant for the call that follows it.
  RunPadCaptureTimer(false);
  g_onShown = [joy](pf::HWND d) {
    EditorInput().Calibrate();  // see the joystick attached for this test at once
    auto press = [&](int button, bool down) {
      pf::SetVirtualJoystickButton(joy, button, down);
      PadCaptureTimer(0, 0, 0, 0, 0);
    };
    // Nothing checked: a press assigns nothing.
    press(0, true);
    press(0, false);
    EXPECT_EQ(Text(d, IDC_NAME_SHOT1), "JOY1_BUTTON_1");
    Click(d, IDC_SHOT1);
    EXPECT_EQ(Check(d, IDC_SHOT1), 1);
    press(2, true);  // button 3 → SHOT1, the check moves to SHOT2
    EXPECT_EQ(Text(d, IDC_NAME_SHOT1), "JOY1_BUTTON_3");
    EXPECT_EQ(Check(d, IDC_SHOT1), 0);
    EXPECT_EQ(Check(d, IDC_SHOT2), 1);
    press(4, true);  // still latched: nothing until every button is up
    EXPECT_EQ(Text(d, IDC_NAME_SHOT2), "JOY1_BUTTON_2");
    press(2, false);
    press(4, false);
    PadCaptureTimer(0, 0, 0, 0, 0);
    // Two buttons at once: the lower-numbered one.
    pf::SetVirtualJoystickButton(joy, 7, true);
    press(5, true);
    EXPECT_EQ(Text(d, IDC_NAME_SHOT2), "JOY1_BUTTON_6");
    EXPECT_EQ(Check(d, IDC_SLOW1), 1);
    press(5, false);
    press(7, false);
    press(9, true);
    EXPECT_EQ(Text(d, IDC_NAME_SLOW1), "JOY1_BUTTON_10");
    press(9, false);
    press(1, true);  // SLOW2, then the check wraps to SHOT1
    EXPECT_EQ(Text(d, IDC_NAME_SLOW2), "JOY1_BUTTON_2");
    EXPECT_EQ(Check(d, IDC_SHOT1), 1);
    EXPECT_EQ(Check(d, IDC_SLOW2), 0);
    press(1, false);
    Click(d, IDOK);
  };
  EXPECT_EQ(WinMain(), 0);
  auto out = ReadFile(Config());
  ASSERT_EQ(out.size(), 49u);
  EXPECT_EQ(out[39] | out[40] << 8, 0xFF07);
  EXPECT_EQ(out[41] | out[42] << 8, 0xFF0A);
  EXPECT_EQ(out[43] | out[44] << 8, 0xFF0E);
  EXPECT_EQ(out[45] | out[46] << 8, 0xFF06);
  pf::DetachVirtualJoystick(joy);
}

TEST_F(Customizer, TheEditorsTimerCapturesAPressOnItsOwnThread) {
  int joy = pf::AttachVirtualJoystick(2, 10);
  ASSERT_GE(joy, 0);
  EditorInput().Calibrate();  // before the timer starts: from then on only its thread queries the mapper
  g_onShown = [joy](pf::HWND d) {
    // Up to 10 seconds for the timer (every 50 ms) to take the press.
    auto waitFor = [](const std::function<bool()>& done) {
      for (int k = 0; k < 400 && !done(); ++k) ::usleep(25000);
      return done();
    };
    Click(d, IDC_SLOW2);
    pf::SetVirtualJoystickButton(joy, 6, true);
    EXPECT_TRUE(waitFor([d] { return Check(d, IDC_SHOT1) == 1; })) << "the press was not taken";
    EXPECT_EQ(Text(d, IDC_NAME_SLOW2), "JOY1_BUTTON_7");
    EXPECT_EQ(Check(d, IDC_SLOW2), 0);
    pf::SetVirtualJoystickButton(joy, 6, false);
    Click(d, IDOK);
  };
  EXPECT_EQ(WinMain(), 0);
  auto out = ReadFile(Config());
  ASSERT_EQ(out.size(), 49u);
  EXPECT_EQ(out[39] | out[40] << 8, 0xFF05);
  EXPECT_EQ(out[45] | out[46] << 8, 0xFF0B);
  pf::DetachVirtualJoystick(joy);
}

TEST_F(Customizer, DialogLaysOutEveryControlInsideTheDialog) {
  g_onShown = [this](pf::HWND d) {
    auto* w = static_cast<QWidget*>(pf::dlg::NativeDialogWidget(d));
    ASSERT_NE(w, nullptr);
    int bx = 0, by = 0;
    pf::dlg::DialogBaseUnits(d, &bx, &by);
    EXPECT_GT(bx, 3);
    EXPECT_GT(by, 8);
    EXPECT_EQ(w->width(), (243 * bx + 2) / 4);
    for (int id : {int(IDC_METHOD), int(IDC_SKIP), int(IDC_SPIN), int(IDC_SLOW2), IDOK, IDCANCEL, int(IDC_DETAILS)}) {
      auto* c = static_cast<QWidget*>(pf::dlg::NativeControlWidget(d, id));
      ASSERT_NE(c, nullptr) << id;
      EXPECT_TRUE(w->rect().contains(c->geometry())) << id;
    }
    if (const char* shot = std::getenv("CUSTOMIZER_SCREENSHOT")) w->grab().save(shot);
    (void)this;
    Click(d, IDCANCEL);
  };
  EXPECT_EQ(WinMain(), 0);
}

// ---- stored file and termination ----

const char* const kNotWritten = "設定ファイルが開けませんでした。変更は保存されません。";

std::vector<unsigned char> OldRecord() {
  std::vector<unsigned char> r = DefaultRecord();
  r[2] = 5;  // a window 320 x 240: differs from what the defaults would write
  r[3] = 9;
  return r;
}

TEST_F(Customizer, ASaveThatFailsAtAnyStepKeepsTheOldFileAndSaysSo) {
  using namespace filefaults;
  for (pf::FileStep step : kAllSteps) {
    WriteFile(Config(), OldRecord());
    g_boxes.clear();
    ResetState();
    g_onShown = [step](pf::HWND d) {
      pf::dlg::SendDlgItemMessage(d, IDC_SCREEN, CB_SETCURSEL, 0, 0);
      {
        InjectedFault fault(step, ENOSPC, "config.dat");
        Click(d, IDOK);  // fails: the message, the dialog stays
      }
      EXPECT_TRUE(pf::dlg::NativeDialogWidget(d) != nullptr);
      Click(d, IDCANCEL);  // answered Yes
    };
    EXPECT_EQ(WinMain(), 0);
    ASSERT_GE(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, kNotWritten) << StepName(step);
    EXPECT_EQ(ReadFile(Config()), OldRecord()) << StepName(step);
    EXPECT_FALSE(fs::exists(Config().string() + ".new"));
  }
}

TEST_F(Customizer, SaveKeepsASymbolicLinkAndWritesInPlaceWhereTheFolderTakesNoNewFile) {
  using namespace filefaults;
  WriteFile(dir_ / "kept.dat", OldRecord());
  fs::create_symlink("../../kept.dat", Config());
  g_onShown = [](pf::HWND d) {
    pf::dlg::SendDlgItemMessage(d, IDC_SCREEN, CB_SETCURSEL, 0, 0);
    Click(d, IDOK);
  };
  EXPECT_EQ(WinMain(), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "設定を書き出しました。");
  EXPECT_TRUE(fs::is_symlink(Config()));
  std::vector<unsigned char> expected = OldRecord();
  expected[2] = 0;
  EXPECT_EQ(ReadFile(dir_ / "kept.dat"), expected);

  // A folder that takes no new file (as without write permission on it) but a writable file.
  fs::remove(Config());
  WriteFile(Config(), OldRecord());
  g_boxes.clear();
  ResetState();
  g_onShown = [](pf::HWND d) {
    pf::dlg::SendDlgItemMessage(d, IDC_SCREEN, CB_SETCURSEL, 0, 0);
    InjectedFault fault(pf::FileStep::CreateNew, EACCES, "config.dat");
    Click(d, IDOK);
  };
  EXPECT_EQ(WinMain(), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "設定を書き出しました。");
  EXPECT_EQ(ReadFile(Config()), expected);
  if (geteuid() != 0) {  // the real thing, where the permission bits hold
    WriteFile(Config(), OldRecord());
    fs::permissions(dir_ / "Data" / "System", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    g_boxes.clear();
    ResetState();
    g_onShown = [](pf::HWND d) {
      pf::dlg::SendDlgItemMessage(d, IDC_SCREEN, CB_SETCURSEL, 0, 0);
      Click(d, IDOK);
    };
    EXPECT_EQ(WinMain(), 0);
    fs::permissions(dir_ / "Data" / "System", fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "設定を書き出しました。");
    EXPECT_EQ(ReadFile(Config()), expected);
  }
}

// The editor (or the test's child program around it) in a process of its own, its stdout read line
// by line; its stderr goes to the file `errFile` when one is named.
class Editor {
 public:
  explicit Editor(const std::vector<std::string>& args, const std::string& errFile = "") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // In the sanitizer build the leak scan at exit alone can take a second; the time measured
      // here is the program's.
      std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
      ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      if (!errFile.empty()) {
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0) _exit(126);
        ::dup2(err, 2);
      }
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Editor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  // The next line of its output, or "" when none came within the time.
  std::string Line(int ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Its exit status, 128 + the signal that ended it, or -1 when it had not ended within the time.
  int Wait(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int st = 0;
    while (::waitpid(pid_, &st, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      ::usleep(2000);
    }
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

TEST_F(Customizer, SigtermOrSigintClosesTheDialogAsCancelledWithinASecondWithoutWriting) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* ready;  // the line to wait for; null: the named mutex held
    int sig;
    bool folder;        // Data/System exists (OK would write)
  };
  const Case cases[] = {
      {"the program on its dialog", {CUSTOMIZER_PROGRAM}, nullptr, SIGTERM, true},
      {"the dialog, SIGINT", {CUSTOMIZER_CHILD, "shown"}, "shown", SIGINT, true},
      {"Cancel's question open", {CUSTOMIZER_CHILD, "cancel-box"}, "box", SIGTERM, true},
      {"the message of a failed save open", {CUSTOMIZER_CHILD, "ok-box"}, "box", SIGTERM, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "Data");
    if (c.folder) fs::create_directories(dir_ / "Data" / "System");
    Editor editor(c.args);
    if (c.ready) {
      ASSERT_EQ(editor.Line(), c.ready) << c.what;
    } else {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!pf::NamedMutexExists(kMutexName) && std::chrono::steady_clock::now() < deadline) ::usleep(5000);
      ASSERT_TRUE(pf::NamedMutexExists(kMutexName)) << c.what;
      ::usleep(200000);
    }
    auto sent = std::chrono::steady_clock::now();
    editor.Signal(c.sig);
    int status = editor.Wait(5000);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    std::printf("%s: ended %lld ms after the signal\n", c.what, static_cast<long long>(took));
    EXPECT_EQ(status, 0) << c.what;  // WinMain's 0: the dialog closed, the program ended normally
    EXPECT_LT(took, 1000) << c.what;
    EXPECT_FALSE(fs::exists(Config())) << c.what;
    EXPECT_FALSE(pf::NamedMutexExists(kMutexName)) << c.what << ": the lock is released";
  }
}

// Every box the editor shows also goes to stderr, "[caption] text" in one piece, as soon as it is
// open: a terminal shows it, and so does a run on Qt's offscreen platform, where the box waits unseen.
TEST_F(Customizer, EveryBoxIsOnStderrWhileItIsOpen) {
  const std::string errFile = (dir_ / "stderr.txt").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool holdMutex;     // the named mutex held, as by the game
    bool folder;        // Data/System exists (OK writes)
    std::string box;    // what stderr gets
    int status;         // after the termination request that answers the box
  };
  const Case cases[] = {
      {"the refusal beside the game", {CUSTOMIZER_PROGRAM}, true, true,
       "[Error] 以下のことは出来ません。\n\t・Talvikと同時起動\n\t・カスタマイザを多重起動\n", 255},
      {"a settings file that cannot be written", {CUSTOMIZER_CHILD, "ok-box"}, false, false,
       std::string("[Error] ") + kNotWritten + "\n", 0},
      {"the settings written", {CUSTOMIZER_CHILD, "ok-box"}, false, true, "[Result] 設定を書き出しました。\n", 0},
      {"the cancel question", {CUSTOMIZER_CHILD, "cancel-box"}, false, true, "[確認] 設定を書き出さずに終了します。\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "Data");
    if (c.folder) fs::create_directories(dir_ / "Data" / "System");
    pf::HANDLE_MUTEX held = nullptr;
    if (c.holdMutex) {
      bool existed = false;
      held = pf::CreateNamedMutex(kMutexName, &existed);
      ASSERT_NE(held, nullptr);
    }
    std::string err;
    {
      Editor editor(c.args, errFile);
      // The box is open: the child says so; the program itself is seen by what it wrote.
      if (c.args.size() > 1) {
        ASSERT_EQ(editor.Line(), "box");
      }
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(errFile, std::ios::binary);
        err.assign(std::istreambuf_iterator<char>(in), {});
        if (err.find(c.box) != std::string::npos) break;
        ::usleep(20000);
      }
      EXPECT_NE(err.find(c.box), std::string::npos) << err;
      EXPECT_EQ(err.find(c.box, err.find(c.box) + 1), std::string::npos) << "once\n" << err;
      EXPECT_TRUE(editor.Running()) << "the box waits for its answer";
      editor.Signal(SIGTERM);
      EXPECT_EQ(editor.Wait(5000), c.status);
    }
    if (held) pf::CloseNamedMutex(held);
  }
}

TEST_F(Customizer, AFileSizeLimitBelowTheRecordKeepsTheOldFileAndSaysSo) {
  WriteFile(Config(), OldRecord());
  Editor editor({CUSTOMIZER_CHILD, "save", "40"});
  EXPECT_EQ(editor.Line(), std::string("box: ") + kNotWritten);
  EXPECT_EQ(editor.Wait(20000), 0) << "128 + SIGXFSZ: ended by the limit";
  EXPECT_EQ(ReadFile(Config()), OldRecord());
  EXPECT_FALSE(fs::exists(Config().string() + ".new"));
}

TEST_F(Customizer, APipeOrAFolderAsTheSettingsFileLoadsTheDefaults) {
  using namespace filefaults;
  for (Odd kind : {Odd::Fifo, Odd::Folder}) {
    ASSERT_TRUE(MakeOdd(kind, Config().string()));
    Editor editor({CUSTOMIZER_CHILD, "load"});
    EXPECT_EQ(editor.Line(), "texture 2 skip 6 vsync 1") << OddName(kind);
    EXPECT_EQ(editor.Wait(20000), 0) << OddName(kind);
    EXPECT_TRUE(IsOdd(kind, Config().string()));
  }
}

}  // namespace
