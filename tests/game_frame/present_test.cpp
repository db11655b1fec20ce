// CScene_Begin::Present against a stand-in renderer: drawing in every pass, the quit message, and
// screenshots on Print Screen (one per press, the first free number, nothing when all are taken).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CScene_Begin.h"
#include "GameStatics.h"
#include "pf_file.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_Canvas3D.h"

using namespace pf;
namespace fs = std::filesystem;

// The root scene's set-up is not part of this test: a bare root.
CScene_Begin::CScene_Begin(const char*) {}
CScene_Begin::~CScene_Begin() {}

namespace {

// Counts each Render, Present and BltFromBackBuffer call so a test can check how many of each a
// pass made. SaveBMP records the name it was given and writes a small file there, so a later press
// finds that number taken; the other overrides return fixed values.
class FakeRenderer : public sr_Canvas3D {
 public:
  int renders = 0, presents = 0, blits = 0;
  std::vector<std::string> saved;
  int Render() override { return ++renders; }
  pf::LONG Present() override { return ++presents; }
  pf::LONG BltFromBackBuffer() override { return ++blits; }
  // The name is recorded as passed, before ResolvePath turns it into a path. The return is 1 only
  // if the file now exists, otherwise -1.
  int SaveBMP(const char* name) override {
    saved.push_back(name);
    std::string path = ResolvePath(name);
    std::ofstream(path, std::ios::binary) << "BM";
    return fs::exists(path) ? 1 : -1;
  }
  int Create(int, int) override { return 1; }
  int LoadBMP(const char*) override { return -1; }
  int SetPixelRoutine(int, std::uint32_t) override { return 0; }
  int Reserved6(std::uint32_t) override { return 0; }
  int Reserved7(std::uint32_t) override { return 0; }
  int BeginAVI(const char*) override { return -1; }
  int AddAVIFrame() override { return -1; }
  int EndAVI() override { return -1; }
  pf::DWORD FillRect(int, int, int, int, pf::DWORD) override { return 0; }
  void BltBlend(int, int, int, int, sr_DIB*, int, int, pf::DWORD, int, int) override {}
  void Blt(int, int, int, int, sr_DIB*, int, int, pf::DWORD) override {}
  pf::DWORD Clear(pf::DWORD) override { return 0; }
  pf::DWORD GetPixel(int, int) override { return 0; }
  void SetPixel(int, int, pf::DWORD) override {}
  int GetType() override { return 0; }
  pf::HDC GetDC() override { return nullptr; }
  int GetWidth() override { return 640; }
  int GetHeight() override { return 480; }
};

class PresentTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named by process id and test name, with a ScreenShot subfolder,
  // and works inside it so relative screenshot names land there. The renderer pointer is static on
  // CScene, so it is set here. Drain empties the queue so a message left by an earlier test cannot
  // change what the first Present returns.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvik_present_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "ScreenShot");
    old_ = fs::current_path();
    fs::current_path(dir_);
    CScene::s_pRenderer = &renderer_;
    Drain();
  }
  // Print Screen is released and one more pass runs, so the key is not left held. The static
  // pointer is cleared before renderer_ goes, and the old working folder is restored before this
  // one is removed.
  void TearDown() override {
    InjectKey(VK_SNAPSHOT, false);
    root_.Present();
    CScene::s_pRenderer = nullptr;
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Every queued message is removed without being dispatched.
  static void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void Press(bool down) { InjectKey(VK_SNAPSHOT, down); }
  fs::path dir_, old_;
  FakeRenderer renderer_;
  CScene_Begin root_{""};
};

// Present returns 0 on an ordinary pass and 1 on the pass that takes a quit message. Each pass
// renders and presents once.
TEST_F(PresentTest, EveryPassDrawsAndPresentsAndReportsTheQuitMessage) {
  EXPECT_EQ(root_.Present(), 0);
  EXPECT_EQ(root_.Present(), 0);
  PostQuitMessage(0);
  EXPECT_EQ(root_.Present(), 1);  // the pass that takes the quit message still presents
  EXPECT_EQ(renderer_.renders, 3);
  EXPECT_EQ(renderer_.presents, 3);
  // Without a renderer only the messages are pumped.
  CScene::s_pRenderer = nullptr;
  PostQuitMessage(-1);
  // The quit message is still reported without a renderer; the next pass returns 0 because the
  // message was already taken. The present count stays at 3.
  EXPECT_EQ(root_.Present(), 1);
  EXPECT_EQ(root_.Present(), 0);
  EXPECT_EQ(renderer_.presents, 3);
}

// With 0000 and 0002 present, the first press saves 0001, the first free number. Five passes with
// the key held add nothing. Release and press again: 0001 is now taken by the first save, so 0003
// is used. Each press blits once.
TEST_F(PresentTest, OneScreenshotPerPressAtTheFirstFreeNumber) {
  std::ofstream("ScreenShot/0000.bmp") << "x";
  std::ofstream("ScreenShot/0002.bmp") << "x";
  Press(true);
  for (int i = 0; i < 5; ++i) root_.Present();  // held: one file
  Press(false);
  root_.Present();
  Press(true);
  root_.Present();
  // Names reach SaveBMP with backslash separators.
  EXPECT_EQ(renderer_.saved, (std::vector<std::string>{"ScreenShot\\0001.bmp", "ScreenShot\\0003.bmp"}));
  EXPECT_EQ(renderer_.blits, 2);
}

// With 0000 to 0009 taken, the next name is 0010, still printed with four digits.
TEST_F(PresentTest, NumbersKeepFourDigits) {
  for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    char name[32];
    std::snprintf(name, sizeof name, "ScreenShot/%04d.bmp", n);
    std::ofstream(name) << "x";
  }
  Press(true);
  root_.Present();
  EXPECT_EQ(renderer_.saved, (std::vector<std::string>{"ScreenShot\\0010.bmp"}));
}

// All 10000 names from 0000 to 9999 exist, so SaveBMP is never called. The press still blits once,
// and the second pass with the key still held does not blit again.
TEST_F(PresentTest, NothingIsSavedWhenAllNamesAreTaken) {
  for (int n = 0; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "ScreenShot/%04d.bmp", n);
    std::ofstream{name};
  }
  Press(true);
  root_.Present();
  root_.Present();
  EXPECT_TRUE(renderer_.saved.empty());
  EXPECT_EQ(renderer_.blits, 1);  // the press was served all the same
}

}  // namespace
