/*
 * Creates the game's window and moves it between full screen and a captioned window. The
 * constructor registers Alt+Tab, Alt+Esc, Ctrl+Alt+Del and both Windows keys as hot keys 0 to 4,
 * and the destructor unregisters them after restoring the desktop's mode. SetDisplayMode takes the
 * full-screen sizes from a table indexed by mode, then pulls the window to the foreground.
 */
#include "MainWindow.h"

#include "pf_time.h"
#include "pf_vk.h"
#include "sr_ErrorLog.h"

using namespace pf;

namespace {

struct ScreenMode {
  int width;
  int height;
  int bits;
  const char* failure;
};
// Indexed by mode 0 to 3. Each row carries the message logged when that mode cannot be set.
const ScreenMode kFullScreenModes[4] = {
    {640, 480, 32, "解像度の切り替えに失敗(640x480[32])"},
    {640, 480, 16, "解像度の切り替えに失敗(640x480[16])"},
    {320, 240, 32, "解像度の切り替えに失敗(320x240[32])"},
    {320, 240, 16, "解像度の切り替えに失敗(320x240[16])"},
};

struct HotKeyDef {
  int id;
  UINT modifiers;
  UINT key;
};
const HotKeyDef kHotKeys[5] = {
    {0, MOD_ALT, VK_TAB},
    {1, MOD_ALT, VK_ESCAPE},
    {2, MOD_ALT | MOD_CONTROL, VK_DELETE},
    {3, 0, VK_LWIN},
    {4, 0, VK_RWIN},
};

}  // namespace

MainWindow::MainWindow() {
  Create("Pellin2", "=Talvok=", 640, 480, WS_SYSMENU);
  for (const HotKeyDef& k : kHotKeys) RegisterHotKey(m_hwnd, k.id, k.modifiers, k.key);
}

MainWindow::~MainWindow() {
  RestoreDisplayMode();
  for (int id = 0; id <= 4; ++id) UnregisterHotKey(m_hwnd, id);
}

std::int32_t MainWindow::SetDisplayMode(std::int32_t mode) {
  if (mode >= 0 && mode <= 3) {
    const ScreenMode& m = kFullScreenModes[mode];
    RemoveStyle(WS_CAPTION | WS_SYSMENU);
    AddStyle(WS_POPUP);
    // On failure the pop-up style is undone, so the window keeps its caption and system menu.
    if (ChangeDisplayMode(m.width, m.height, m.bits) != 1) {
      RemoveStyle(WS_POPUP);
      AddStyle(WS_CAPTION | WS_SYSMENU);
      WriteErrorLog("MainWindow", m.failure, "ErrorLog.txt");
      return -1;
    }
    SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, m.width, m.height, 0);
    // ShowCursor keeps a display counter, so it is called until the counter drops below 0 and the
    // cursor is hidden.
    while (ShowCursor(FALSE_) >= 0) {
    }
    PumpMessages();
    // A click at the cursor gave the new pop-up the input focus on the original desktop; input
    // cannot be synthesised for the desktop here, so the call does nothing and the foreground
    // request below does the work.
    POINT p{};
    GetCursorPos(&p);
    mouse_event(MOUSEEVENTF_LEFTDOWN, static_cast<DWORD>(p.x), static_cast<DWORD>(p.y), 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, static_cast<DWORD>(p.x), static_cast<DWORD>(p.y), 0, 0);
    Sleep(300);
  } else {
    RemoveStyle(WS_POPUP);
    AddStyle(WS_CAPTION | WS_SYSMENU);
    SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  DWORD self = GetCurrentThreadId();
  // The calling thread joins the foreground window's input queue so that the foreground request is
  // allowed, then detaches again.
  AttachThreadInput(self, foreground, TRUE_);
  SetForegroundWindow(m_hwnd);
  AttachThreadInput(self, foreground, FALSE_);
  BringWindowToTop(m_hwnd);
  SetActiveWindow(m_hwnd);
  SetForegroundWindow(m_hwnd);
  return 1;
}
