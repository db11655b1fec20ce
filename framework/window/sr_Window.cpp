/*
 * Keeps a process-wide list of live sr_Window objects so that one static window procedure can find
 * the object behind an HWND. That procedure forwards each message to the object's virtual handlers
 * and falls back to DefaultProc when a handler returns false. Creation registers the class, makes
 * the window at zero size and then sizes it by its client area. While CreateWindowExA runs,
 * g_creating stands in for the lookup, because m_hwnd is not yet set. The device context is shared
 * by a count: GetDC and ReleaseDC must pair up, and FreeDC drops it at once on WM_DESTROY.
 */
#include "sr_Window.h"

#include <cstdarg>
#include <cstdio>
#include <new>

using namespace pf;

namespace {

// The window list: one node per live sr_Window after a head whose object is null.
struct WindowNode {
  // Null only in g_head.
  sr_Window* object;
  WindowNode* next;
  WindowNode* prev;
};
// Sentinel head: every real node has a non-null prev, so unlinking the first real node needs no
// special case.
WindowNode g_head{nullptr, nullptr, nullptr};

// The object whose window CreateWindowExA is making right now.
sr_Window* g_creating = nullptr;

constexpr int kTitleBuffer = 2000;

}  // namespace

sr_Window::sr_Window() : m_hwnd(nullptr), m_dc(nullptr), m_dcCount(0) {
  // If the node can't be allocated, the object is never listed and WindowProc serves its window
  // with DefWindowProcA alone.
  WindowNode* node = new (std::nothrow) WindowNode{this, nullptr, nullptr};
  if (!node) {
    Error("ウィンドウクラスの登録に失敗", 0);
    return;
  }
  WindowNode* tail = &g_head;
  while (tail->next) tail = tail->next;
  tail->next = node;
  node->prev = tail;
}

sr_Window::~sr_Window() {
  for (WindowNode* n = g_head.next; n; n = n->next) {
    if (n->object == this) {
      // prev is never null here because g_head always precedes the first real node.
      n->prev->next = n->next;
      if (n->next) n->next->prev = n->prev;
      delete n;
      break;
    }
  }
  // A window whose object dies during creation must not leave WindowProc forwarding to a destroyed
  // object.
  if (g_creating == this) g_creating = nullptr;
}

bool sr_Window::IsValid() { return IsWindow(m_hwnd) == 1; }

HWND sr_Window::Create(const char* className, const char* title, int width, int height, DWORD style) {
  return CreateEx(nullptr, className, title, width, height, style, nullptr, nullptr, &sr_Window::WindowProc, SW_SHOW,
                  nullptr, 0);
}

HWND sr_Window::CreateEx(HINSTANCE instance, const char* className, const char* title, int width, int height,
                         DWORD style, const char* iconName, const char* menuName, WNDPROC proc, int showCommand,
                         HWND parent, DWORD exStyle) {
  if (!className || !className[0] || !title) {
    Error("Createの引数が異常", 0);
    return nullptr;
  }
  WNDCLASSEXA cls{};
  cls.cbSize = sizeof(cls);
  // A caller's own procedure bypasses the object lookup, so the On handlers never run for that
  // class.
  cls.lpfnWndProc = proc ? proc : &sr_Window::WindowProc;
  cls.hInstance = instance;
  cls.hIcon = LoadIconA(instance, iconName);
  cls.hIconSm = LoadIconA(instance, iconName);
  cls.lpszMenuName = menuName;
  cls.lpszClassName = className;
  RegisterClassExA(&cls);  // registering an existing name again is harmless

  HMENU menu = nullptr;
  if (menuName) {
    menu = LoadMenuA(instance, menuName);
    if (!menu) {
      Error("メニューの読み込みに失敗", 0);
      return nullptr;
    }
  }
  // Messages sent during CreateWindowExA, WM_CREATE among them, arrive before m_hwnd holds the
  // handle, so WindowProc routes them to this object's DefaultProc through g_creating. It is
  // cleared right after, on success or failure.
  g_creating = this;
  // Created at position and size zero; SetClientSize below gives the real size and centres the
  // window.
  m_hwnd = CreateWindowExA(exStyle, className, title, style, 0, 0, 0, 0, parent, menu, instance, nullptr);
  g_creating = nullptr;
  if (!m_hwnd) {
    Error("ウィンドウの作成に失敗", 0);
    return nullptr;
  }
  SetClientSize(width, height, true);
  // A maximized style ignores showCommand and skips SetActiveWindow.
  if (style & WS_MAXIMIZE) {
    ShowWindow(m_hwnd, SW_SHOWMAXIMIZED);
  } else {
    ShowWindow(m_hwnd, showCommand);
    SetActiveWindow(m_hwnd);
  }
  return m_hwnd;
}

void sr_Window::SetClientSize(int width, int height, bool move) {
  RECT r{0, 0, width, height};
  // AdjustWindowRect grows r outward by the frame, caption and menu bar of the current style, so
  // left and top usually become negative.
  AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE)), GetMenu(m_hwnd) != nullptr);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  // The position is (screen - outer size) / 2. Example: a 640x480 client whose frame makes r
  // {-8,-31,648,488} gives 656x519, and on a 1920-wide screen x = (1920 - 656) / 2 = 632. Without
  // move, SWP_NOMOVE discards x and y.
  int x = (GetSystemMetrics(SM_CXSCREEN) + r.left - r.right) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) + r.top - r.bottom) / 2;
  SetWindowPos(m_hwnd, nullptr, x, y, w, h, move ? SWP_NOZORDER : (SWP_NOZORDER | SWP_NOMOVE));
}

std::int32_t sr_Window::ChangeDisplayMode(int width, int height, int bitsPerPixel) {
  // The current depth is read through the counted GetDC, which is released at once so the count
  // returns to where it was.
  int current = GetDeviceCaps(GetDC(), BITSPIXEL);
  ReleaseDC();
  DEVMODEA mode{};
  mode.dmSize = sizeof(mode);
  mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  // The extra flag is passed only when the requested depth differs from the current one.
  DWORD flags = bitsPerPixel != current ? 0x80000000u : 0u;
  // CDS_TEST only asks whether the mode is possible. The real switch below uses CDS_FULLSCREEN, so
  // it is temporary, and its own result is not checked.
  if (ChangeDisplaySettingsA(&mode, flags | CDS_TEST) != DISP_CHANGE_SUCCESSFUL) {
    Error("画面解像度の切り替えに失敗", 0);
    return -1;
  }
  ChangeDisplaySettingsA(&mode, flags | CDS_FULLSCREEN);
  return 1;
}

// A null mode with no flags returns the display to the mode stored in the registry.
void sr_Window::RestoreDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }

std::int32_t sr_Window::AddStyle(DWORD bits) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE));
  // Written only when at least one requested bit is missing; otherwise nothing is redrawn.
  if ((style & bits) != bits) {
    SetWindowLongA(m_hwnd, GWL_STYLE, static_cast<LONG>(style | bits));
    // RDW_FRAME repaints the non-client area, so caption and border show the new style.
    RedrawWindow(m_hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
  return 1;
}

std::int32_t sr_Window::RemoveStyle(DWORD bits) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE));
  // A single one of the bits being set is enough to rewrite the style and redraw.
  if (style & bits) {
    SetWindowLongA(m_hwnd, GWL_STYLE, static_cast<LONG>(style & ~bits));
    RedrawWindow(m_hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
  return 1;
}

std::int32_t sr_Window::SetTitle(const char* format, ...) {
  // If allocation fails, the caption is left unchanged and 1 is still returned.
  char* buffer = new (std::nothrow) char[kTitleBuffer];
  if (!buffer) return 1;
  va_list args;
  va_start(args, format);
  // A null format or a negative vsnprintf result yields an empty caption; longer text is cut at
  // kTitleBuffer - 1 bytes.
  int n = format ? std::vsnprintf(buffer, kTitleBuffer, format, args) : -1;
  va_end(args);
  if (n < 0) buffer[0] = 0;
  SetWindowTextA(m_hwnd, buffer);
  delete[] buffer;
  return 1;
}

std::int32_t sr_Window::PumpMessages() {
  MSG msg;
  // PeekMessageA never waits, so the loop ends and returns 0 as soon as the queue is empty.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return 1;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

HDC sr_Window::GetDC() {
  // Later calls only raise the count. The first call, or one made after the count fell to zero,
  // fetches a new DC.
  if (m_dc && m_dcCount > 0) {
    ++m_dcCount;
    return m_dc;
  }
  m_dcCount = 1;
  // Qualified with pf:: so the platform call is made rather than this member.
  m_dc = pf::GetDC(m_hwnd);
  return m_dc;
}

void sr_Window::ReleaseDC() {
  // Extra calls made while the count is zero do nothing.
  if (m_dcCount > 0) {
    --m_dcCount;
    if (m_dcCount == 0 && m_dc) {
      pf::ReleaseDC(m_hwnd, m_dc);
      m_dc = nullptr;
    }
  }
}

// Drops the DC whatever the count, so later ReleaseDC calls find 0 and do nothing.
void sr_Window::FreeDC() {
  if (m_dc) {
    pf::ReleaseDC(m_hwnd, m_dc);
    m_dc = nullptr;
    m_dcCount = 0;
  }
}

LRESULT sr_Window::DefaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      SetActiveWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Any window reaching this default ends the application's message loop, not just its own.
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_MENU));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT sr_Window::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Checked before the lookup, because during creation m_hwnd is still null and could not be
  // matched.
  if (g_creating) return g_creating->DefaultProc(hwnd, msg, wParam, lParam);
  sr_Window* self = nullptr;
  // Linear search by handle; the destructor has already unlinked the nodes of destroyed objects.
  for (WindowNode* n = g_head.next; n; n = n->next) {
    if (n->object && n->object->m_hwnd == hwnd) {
      self = n->object;
      break;
    }
  }
  if (!self) {
    // No object holds the window (its object is gone): the default processing serves it. Posting
    // the message back to the window would make the pump take it again for ever.
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  bool handled = false;
  switch (msg) {
    case WM_DESTROY:
      // The DC is given back before the window goes; the default then posts the quit message.
      self->FreeDC();
      return self->DefaultProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // An OnPaint that returns true does all the painting. Otherwise the background is filled
      // only when the system asked for an erase.
      if (self->OnPaint(dc, &ps.rcPaint)) {
        EndPaint(hwnd, &ps);
        return 0;
      }
      if (ps.fErase) FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_MENU));
      EndPaint(hwnd, &ps);
      return self->DefaultProc(hwnd, msg, wParam, lParam);
    }
    case WM_CLOSE: handled = self->OnClose(); break;
    case WM_KEYDOWN: handled = self->OnKeyDown(wParam, lParam); break;
    case WM_KEYUP: handled = self->OnKeyUp(wParam, lParam); break;
    case WM_COMMAND:
      // The high word of wParam is the notification code; the full wParam is passed as well.
      handled = self->OnCommand(wParam, static_cast<std::uint16_t>((wParam >> 16) & 0xFFFF), lParam);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      // The high word of lParam, which for these mouse messages is the y coordinate in the client
      // area.
      std::uint16_t hi = static_cast<std::uint16_t>((static_cast<std::uintptr_t>(lParam) >> 16) & 0xFFFF);
      if (msg == WM_MOUSEMOVE) handled = self->OnMouseMove(wParam, lParam, hi);
      else if (msg == WM_LBUTTONDOWN) handled = self->OnLButtonDown(wParam, lParam, hi);
      else if (msg == WM_LBUTTONUP) handled = self->OnLButtonUp(wParam, lParam, hi);
      else if (msg == WM_RBUTTONDOWN) handled = self->OnRButtonDown(wParam, lParam, hi);
      else handled = self->OnRButtonUp(wParam, lParam, hi);
      break;
    }
    default:
      return self->DefaultProc(hwnd, msg, wParam, lParam);
  }
  // A handler that returns false falls through to DefaultProc, so an OnClose returning false still
  // destroys the window.
  return handled ? 0 : self->DefaultProc(hwnd, msg, wParam, lParam);
}
