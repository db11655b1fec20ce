// The window layer and sr_Window on SDL's offscreen driver (a 1024 x 768 desktop).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pf_exception.h"
#include "pf_time.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_Window.h"

using namespace pf;

namespace {

// Records the messages its handlers see.
class RecordingWindow : public sr_Window {
 public:
  // Message ids in the order the handlers and DefaultProc saw them; tests clear it and then
  // compare it against an exact expected sequence.
  std::vector<UINT> seen;
  // The wParam of every key-down and key-up, so one press and release of a key records its code
  // twice.
  std::vector<WPARAM> keys;
  // The lParam of key-down messages only; bit 30 is what tells a fresh press from an auto-repeat.
  std::vector<LPARAM> keyParams;
  // The value OnClose returns: true means the handler takes WM_CLOSE and the default close path
  // does not run, so the window survives.
  bool handleClose = false;
  int paints = 0;

  // WM_CLOSE is recorded before the decision, so it appears in seen even when the default path
  // then destroys the window.
  bool OnClose() override {
    seen.push_back(WM_CLOSE);
    return handleClose;
  }
  bool OnPaint(HDC, RECT*) override {
    // Counted so the style test can tell whether a style change led to a redraw.
    ++paints;
    return true;
  }
  bool OnKeyDown(WPARAM w, LPARAM l) override {
    seen.push_back(WM_KEYDOWN);
    keys.push_back(w);
    keyParams.push_back(l);
    return true;
  }
  bool OnKeyUp(WPARAM w, LPARAM) override {
    seen.push_back(WM_KEYUP);
    keys.push_back(w);
    return true;
  }
  LRESULT DefaultProc(HWND h, UINT m, WPARAM w, LPARAM l) override {
    // Only user messages, hot keys and WM_DESTROY are recorded. The message is then passed on to
    // the base default, so destruction and the quit message still happen.
    if (m >= WM_USER || m == WM_HOTKEY || m == WM_DESTROY) seen.push_back(m);
    return sr_Window::DefaultProc(h, m, w, l);
  }
};

class WindowTest : public ::testing::Test {
 protected:
  // Every test relies on the offscreen driver and its 1024 x 768 desktop, so the variable must
  // already be set when the run starts.
  void SetUp() override { ASSERT_STREQ(std::getenv("SDL_VIDEODRIVER"), "offscreen"); }
  // The real clock and a fresh window layer are restored after each test, so windows, hot keys and
  // display modes from one test cannot reach the next.
  void TearDown() override {
    SetRealClock();
    ShutdownWindowLayer();
  }
  // Takes every message without dispatching the quit message; returns its code, or 999 for none.
  static int DrainForQuit() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // The quit code travels in wParam; the cast through intptr_t keeps negative codes such as -1
      // intact. Returning here leaves any messages behind the quit still queued.
      if (m.message == WM_QUIT) return static_cast<int>(static_cast<std::intptr_t>(m.wParam));
      DispatchMessageA(&m);
    }
    return 999;
  }
};

TEST_F(WindowTest, CreateGivesExactClientSizeCentredAndShown) {
  RecordingWindow w;
  // The 640 x 480 passed here is the client size. The test expects the window rect to start at
  // (192, 144) on the 1024 x 768 desktop.
  HWND h = w.Create("TestClass", "=Talvok=", 640, 480, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(w.IsValid());
  RECT c{}, r{};
  ASSERT_TRUE(GetClientRect(h, &c));
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 480);
  ASSERT_TRUE(GetWindowRect(h, &r));
  EXPECT_EQ(r.left, (1024 - 640) / 2);
  EXPECT_EQ(r.top, (768 - 480) / 2);
  EXPECT_TRUE(IsWindowVisible(h));
  // An overlapped window always has a caption.
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & static_cast<LONG>(WS_CAPTION));
  // The HWND and the SDL window map to each other both ways: through the layer's lookups and
  // through window data stored under "pf.HWND".
  EXPECT_STREQ(SDL_GetWindowTitle(GetSDLWindow(h)), "=Talvok=");
  EXPECT_EQ(GetWindowFromSDL(GetSDLWindow(h)), h);
  EXPECT_EQ(SDL_GetWindowData(GetSDLWindow(h), "pf.HWND"), static_cast<void*>(h));
  EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindow(h)) & SDL_WINDOW_OPENGL);

  // A second object with the same class name reuses the class.
  RecordingWindow w2;
  EXPECT_NE(w2.Create("TestClass", "two", 320, 240, WS_SYSMENU), nullptr);
  ASSERT_TRUE(GetClientRect(w2.GetHandle(), &c));
  EXPECT_EQ(c.right, 320);

  // Resizing without moving keeps the place.
  w.SetClientSize(320, 240, false);
  RECT r2{};
  GetWindowRect(h, &r2);
  // Only the origin is compared, because a resize without moving must not shift it.
  EXPECT_EQ(r2.left, r.left);
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 320);
  EXPECT_EQ(c.bottom, 240);
}

TEST_F(WindowTest, CreateRefusesBadArguments) {
  struct Case {
    const char* cls;
    const char* title;
  } cases[] = {{nullptr, "t"}, {"", "t"}, {"C", nullptr}};
  for (const Case& c : cases) {
    RecordingWindow w;
    EXPECT_EQ(w.Create(c.cls, c.title, 100, 100, WS_SYSMENU), nullptr);
    EXPECT_FALSE(w.IsValid());
    EXPECT_STREQ(w.GetLastError(), "Createの引数が異常");
  }
}

TEST_F(WindowTest, SetTitleFormatsUtf8AndCutsLongText) {
  RecordingWindow w;
  HWND h = w.Create("TitleClass", "x", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  // The title takes printf-style formatting with its arguments.
  w.SetTitle("=Talvik=   FPS:%d  Model:%d", 60, 123);
  char buf[4096];
  GetWindowTextA(h, buf, sizeof buf);
  EXPECT_STREQ(buf, "=Talvik=   FPS:60  Model:123");
  w.SetTitle("%s", "ハンドルされていない例外");
  EXPECT_STREQ(SDL_GetWindowTitle(GetSDLWindow(h)), "ハンドルされていない例外");
  std::string longText(5000, 'a');
  w.SetTitle("%s", longText.c_str());
  // A 5000-character title is cut, and reading it back gives 1999 characters.
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 1999);
  // The copy-out is bounded by the caller's buffer.
  char small[8];
  // With an 8-byte buffer the copy holds 7 characters plus the terminator.
  EXPECT_EQ(GetWindowTextA(h, small, sizeof small), 7);
  EXPECT_STREQ(small, "aaaaaaa");
}

TEST_F(WindowTest, QuitMessageCarriesItsCodeAndComesAfterQueuedMessages) {
  RecordingWindow w;
  HWND h = w.Create("QuitClass", "q", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  // This takes whatever Create queued, so the later sequence check sees only the messages this
  // test posts.
  DrainForQuit();
  w.seen.clear();
  // The quit is requested before the two user messages, yet both are dispatched first.
  PostQuitMessage(-1);
  PostMessageA(h, WM_USER + 1, 0, 0);
  PostMessageA(h, WM_USER + 2, 0, 0);
  // PumpMessages returns 1 when it reached a quit and 0 when the queue simply ran empty.
  EXPECT_EQ(w.PumpMessages(), 1);
  EXPECT_EQ(w.seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(w.PumpMessages(), 0);  // taken once

  PostQuitMessage(7);
  EXPECT_EQ(DrainForQuit(), 7);

  // A quit message posted into the queue stops the pump there; later messages stay queued.
  w.seen.clear();
  // A WM_QUIT posted explicitly sits in the queue in order, so the pump stops before WM_USER + 3
  // and leaves it for the next call.
  PostMessageA(nullptr, WM_QUIT, 0, 0);
  PostMessageA(h, WM_USER + 3, 0, 0);
  EXPECT_EQ(w.PumpMessages(), 1);
  EXPECT_TRUE(w.seen.empty());
  EXPECT_EQ(w.PumpMessages(), 0);
  EXPECT_EQ(w.seen, (std::vector<UINT>{WM_USER + 3}));
  // Posting to a window that does not exist fails.
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(&w), WM_USER, 0, 0));
}

TEST_F(WindowTest, PostMessageFromOtherThreadsReachesTheMainThread) {
  RecordingWindow w;
  HWND h = w.Create("ThreadClass", "t", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  DrainForQuit();
  w.seen.clear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([h] {
      for (int i = 0; i < 250; ++i) PostMessageA(h, WM_USER + 10, 0, 0);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(w.PumpMessages(), 0);
  EXPECT_EQ(w.seen.size(), 1000u);
  // The queue holds at most 10,000 posted messages.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageA(h, WM_USER + 11, 0, 0)) << i;
  // The 10,001st post is refused while the queue is full.
  EXPECT_FALSE(PostMessageA(h, WM_USER + 11, 0, 0));
  w.seen.clear();
  EXPECT_EQ(w.PumpMessages(), 0);
  EXPECT_EQ(w.seen.size(), 10000u);
  // Once the queue has been drained, posting succeeds again.
  EXPECT_TRUE(PostMessageA(h, WM_USER + 11, 0, 0));
}

TEST_F(WindowTest, CloseFromTheWindowManagerDestroysAndPostsQuitZero) {
  RecordingWindow w;
  HWND h = w.Create("CloseClass", "c", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  // A handler that takes WM_CLOSE keeps the window.
  w.handleClose = true;
  // InjectClose plays the part of the window manager's close button.
  InjectClose(h);
  EXPECT_EQ(DrainForQuit(), 999);
  EXPECT_TRUE(w.IsValid());
  // Otherwise the default closes it: destroyed, quit message with code 0.
  w.handleClose = false;
  InjectClose(h);
  EXPECT_EQ(DrainForQuit(), 0);
  EXPECT_FALSE(w.IsValid());
  // WM_DESTROY is the last message the object records.
  EXPECT_EQ(w.seen.back(), WM_DESTROY);
  // After destruction GetDC yields null.
  EXPECT_EQ(w.GetDC(), nullptr);
  w.ReleaseDC();

  // A termination request (SIGTERM reaches SDL as its quit event) closes the shown windows the
  // same way; a hidden helper window stays.
  RecordingWindow shown, hidden;
  ASSERT_NE(shown.Create("CloseClass", "s", 64, 64, WS_SYSMENU), nullptr);
  // A zero style with SW_HIDE creates a window that is never shown. The SDL quit event must leave
  // it alone.
  ASSERT_NE(hidden.CreateEx(nullptr, "CloseClass", "h", 8, 8, 0, nullptr, nullptr, nullptr, SW_HIDE, nullptr, 0),
            nullptr);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // An SDL_QUIT is pushed directly, standing for the event a SIGTERM produces.
  SDL_PushEvent(&quit);
  EXPECT_EQ(DrainForQuit(), 0);
  EXPECT_FALSE(shown.IsValid());
  EXPECT_TRUE(hidden.IsValid());
}

TEST_F(WindowTest, MessagesOfAWindowWhoseObjectIsGoneDoNotLoop) {
  HWND h = nullptr;
  {
    RecordingWindow w;
    // The object dies at the end of this block while the window itself remains, as IsWindow then
    // shows.
    h = w.Create("OrphanClass", "o", 64, 64, WS_SYSMENU);
    ASSERT_NE(h, nullptr);
  }
  ASSERT_TRUE(IsWindow(h));
  PostMessageA(h, WM_USER, 0, 0);
  RecordingWindow other;  // pumps for the program
  // The pump drains the whole queue, including the message for the orphaned window. With no object
  // to route it and no quit, the result is 0.
  EXPECT_EQ(other.PumpMessages(), 0);
  // Closing it destroys it without a quit message (no object routes WM_DESTROY).
  PostMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_EQ(DrainForQuit(), 999);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, DeviceContextIsCounted) {
  RecordingWindow w;
  ASSERT_NE(w.Create("DcClass", "d", 64, 64, WS_SYSMENU), nullptr);
  // Both calls return the same handle, and each raises the count, so the count reaches 2.
  HDC a = w.GetDC();
  HDC b = w.GetDC();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(w.GetDCCount(), 2);
  w.ReleaseDC();
  EXPECT_EQ(w.GetDCCount(), 1);
  w.ReleaseDC();
  EXPECT_EQ(w.GetDCCount(), 0);
  // A release at zero leaves the count at 0 rather than taking it negative.
  w.ReleaseDC();
  EXPECT_EQ(w.GetDCCount(), 0);
  // The desktop reports 32 bits per pixel. This GetDC raises the count, and the FreeDC that
  // follows brings it back to 0.
  EXPECT_EQ(GetDeviceCaps(w.GetDC(), BITSPIXEL), 32);
  w.FreeDC();
  EXPECT_EQ(w.GetDCCount(), 0);
}

TEST_F(WindowTest, StyleChangesRedrawOnlyWhenSomethingChanges) {
  RecordingWindow w;
  HWND h = w.Create("StyleClass", "s", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  // The pump takes the window's first paint before the counter is reset.
  w.PumpMessages();
  w.paints = 0;
  w.AddStyle(WS_SYSMENU | WS_CAPTION);  // already set
  w.PumpMessages();
  EXPECT_EQ(w.paints, 0);
  w.RemoveStyle(WS_POPUP);  // not set
  w.PumpMessages();
  EXPECT_EQ(w.paints, 0);
  // Two real changes made before a single pump produce exactly one paint.
  w.RemoveStyle(WS_CAPTION | WS_SYSMENU);
  w.AddStyle(WS_POPUP);
  w.PumpMessages();
  EXPECT_EQ(w.paints, 1);
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
}

TEST_F(WindowTest, KeysReachTheStateAndTheHandlers) {
  RecordingWindow w;
  HWND h = w.Create("KeyClass", "k", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  w.PumpMessages();
  // The keys cover arrows, letters, control keys, digits, a numpad key and an OEM key.
  const int keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'Z', 'X', 'C', VK_ESCAPE, VK_TAB,
                      VK_SNAPSHOT, VK_F1, VK_RETURN, VK_SPACE, '0', '9', VK_NUMPAD0 + 5, VK_OEM_MINUS};
  for (int vk : keys) {
    SCOPED_TRACE(vk);
    w.keys.clear();
    InjectKey(vk, true);
    w.PumpMessages();
    // The high bit 0x8000 marks a key that is held; after release the whole value reads 0.
    EXPECT_TRUE(GetAsyncKeyState(vk) & 0x8000);
    InjectKey(vk, false);
    w.PumpMessages();
    EXPECT_EQ(GetAsyncKeyState(vk), 0);
    // Each key reaches the handlers once as a key-down and once as a key-up, both carrying the
    // same virtual-key code.
    EXPECT_EQ(w.keys, (std::vector<WPARAM>{static_cast<WPARAM>(vk), static_cast<WPARAM>(vk)}));
  }
  // Either Shift is VK_SHIFT.
  InjectKey(VK_RSHIFT, true);
  w.PumpMessages();
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_RSHIFT) & 0x8000);
  // The other side's Shift still reads as up.
  EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT), 0);
  InjectKey(VK_RSHIFT, false);
  w.PumpMessages();
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  // Out-of-range codes read up.
  EXPECT_EQ(GetAsyncKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(0x100), 0);
  EXPECT_EQ(GetAsyncKeyState(0xFF05), 0);
}

TEST_F(WindowTest, AutoRepeatIsNoNewPressAndFocusLossReleasesEverything) {
  RecordingWindow w;
  HWND h = w.Create("RepeatClass", "r", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  w.PumpMessages();
  InjectKey('Z', true);
  // The third argument marks the injected press as an auto-repeat.
  InjectKey('Z', true, true);
  InjectKey('Z', true, true);
  w.PumpMessages();
  ASSERT_EQ(w.keyParams.size(), 3u);
  EXPECT_EQ(w.keyParams[0] & (1 << 30), 0);  // a fresh press
  EXPECT_NE(w.keyParams[1] & (1 << 30), 0);  // repeats: the key was down already
  EXPECT_TRUE(GetAsyncKeyState('Z') & 0x8000);
  InjectKey(VK_LEFT, true);
  w.PumpMessages();
  // Losing focus clears every held key, here 'Z' and VK_LEFT, even though no key-up was injected
  // for either.
  InjectFocus(h, false);
  w.PumpMessages();
  EXPECT_EQ(GetAsyncKeyState('Z'), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LEFT), 0);
}

TEST_F(WindowTest, HotKeysAreAcceptedAndReplaceTheirKeyDown) {
  RecordingWindow w;
  HWND h = w.Create("HotClass", "h", 64, 64, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  // Alt+Tab is registered as id 0 and the left Windows key as id 3.
  EXPECT_TRUE(RegisterHotKey(h, 0, MOD_ALT, VK_TAB));
  EXPECT_TRUE(RegisterHotKey(h, 3, 0, VK_LWIN));
  EXPECT_FALSE(RegisterHotKey(h, 3, 0, VK_RWIN));   // id taken
  EXPECT_FALSE(RegisterHotKey(h, 5, 0, VK_LWIN));   // key taken
  w.PumpMessages();
  w.seen.clear();
  InjectKey(VK_LWIN, true);
  InjectKey(VK_LWIN, false);
  w.PumpMessages();
  // The registered key's press arrives as WM_HOTKEY in place of WM_KEYDOWN, while its release
  // still arrives as WM_KEYUP.
  EXPECT_EQ(w.seen, (std::vector<UINT>{WM_HOTKEY, WM_KEYUP}));
  // Tab without Alt is an ordinary key.
  w.seen.clear();
  InjectKey(VK_TAB, true);
  InjectKey(VK_TAB, false);
  w.PumpMessages();
  EXPECT_EQ(w.seen, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  EXPECT_TRUE(UnregisterHotKey(h, 3));
  // A second unregister of the same id fails, because the id is already gone.
  EXPECT_FALSE(UnregisterHotKey(h, 3));
}

TEST_F(WindowTest, FullScreenModeGivesTheModeSizeAndRestores) {
  RecordingWindow w;
  HWND h = w.Create("ModeClass", "m", 640, 480, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  // The window is switched to a popup style before the display mode changes.
  w.RemoveStyle(WS_CAPTION | WS_SYSMENU);
  w.AddStyle(WS_POPUP);
  // A return of 1 means the mode was entered.
  ASSERT_EQ(w.ChangeDisplayMode(320, 240, 16), 1);
  w.PumpMessages();
  int mw = 0, mh = 0, mb = 0;
  EXPECT_TRUE(GetFullScreenMode(&mw, &mh, &mb));
  EXPECT_EQ(mb, 16);
  // While full screen, the screen metrics report the mode's size rather than the desktop's.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  RECT c{};
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 320);
  EXPECT_EQ(c.bottom, 240);
  EXPECT_EQ(GetDeviceCaps(w.GetDC(), BITSPIXEL), 16);
  w.ReleaseDC();
  // Restoring brings back the 1024-wide desktop and the window's original 640 x 480 client size.
  w.RestoreDisplayMode();
  w.PumpMessages();
  EXPECT_FALSE(GetFullScreenMode(nullptr, nullptr, nullptr));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 480);
}

TEST_F(WindowTest, ExceptionPathRestoresTheDesktopMode) {
  // The exception filter and fatal-error reports restore the display through the core layer's hook.
  RecordingWindow w;
  HWND h = w.Create("FilterClass", "f", 640, 480, WS_SYSMENU);
  ASSERT_NE(h, nullptr);
  w.RemoveStyle(WS_CAPTION);
  w.AddStyle(WS_POPUP);
  ASSERT_EQ(w.ChangeDisplayMode(320, 240, 32), 1);
  ASSERT_TRUE(SDL_GetWindowFlags(GetSDLWindow(h)) & SDL_WINDOW_FULLSCREEN);
  // This is the free function in pf, not the member, and it still leaves full screen.
  pf::RestoreDisplayMode();
  EXPECT_FALSE(SDL_GetWindowFlags(GetSDLWindow(h)) & SDL_WINDOW_FULLSCREEN);
  EXPECT_FALSE(GetFullScreenMode(nullptr, nullptr, nullptr));
}

TEST_F(WindowTest, RefusedModeIsLoggedAndChangesNothing) {
  RecordingWindow w;
  ASSERT_NE(w.Create("BadModeClass", "b", 64, 64, WS_SYSMENU), nullptr);
  // A mode of 8 bits is refused with -1 and an error text, and a zero width is refused too.
  EXPECT_EQ(w.ChangeDisplayMode(640, 480, 8), -1);
  EXPECT_STREQ(w.GetLastError(), "画面解像度の切り替えに失敗");
  EXPECT_EQ(w.ChangeDisplayMode(0, 480, 32), -1);
  // Neither refused call entered full screen.
  EXPECT_FALSE(GetFullScreenMode(nullptr, nullptr, nullptr));
}

TEST_F(WindowTest, CursorCounterHidesBelowZero) {
  RecordingWindow w;
  ASSERT_NE(w.Create("CursorClass", "c", 64, 64, WS_SYSMENU), nullptr);
  // ShowCursor keeps a counter: the cursor is hidden once it drops to -1 and shown again when it
  // returns to 0.
  EXPECT_EQ(ShowCursor(FALSE_), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowCursor(TRUE_), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
