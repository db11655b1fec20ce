// One top-level window: the class registration and the window, its messages routed to virtual
// handlers through one shared window procedure, sizing by the client area, display-mode switching,
// style and caption edits, a reference-counted device context and a message pump that never waits.
#pragma once
#include <cstdint>

#include "pf_window.h"
#include "sr_Object.h"

class sr_Window : public sr_Object {
 public:
  sr_Window();
  // Removes the object from the window list; the window itself stays.
  ~sr_Window();

  // Slots 1..5 (the root's; Reserved0, Reserved2 and Error are the root's own).
  bool IsValid() override;
  const char* GetClassName() override { return "sr_Window"; }
  // Slots 6..16. Every handler returns true when it handled the message; false passes the message
  // on to DefaultProc.
  virtual bool OnClose() { return false; }
  virtual bool OnPaint(pf::HDC, pf::RECT*) { return false; }
  virtual bool OnCommand(pf::WPARAM, std::uint16_t, pf::LPARAM) { return false; }
  virtual bool OnMouseMove(pf::WPARAM, pf::LPARAM, std::uint16_t) { return false; }
  virtual bool OnLButtonDown(pf::WPARAM, pf::LPARAM, std::uint16_t) { return false; }
  virtual bool OnLButtonUp(pf::WPARAM, pf::LPARAM, std::uint16_t) { return false; }
  virtual bool OnRButtonDown(pf::WPARAM, pf::LPARAM, std::uint16_t) { return false; }
  virtual bool OnRButtonUp(pf::WPARAM, pf::LPARAM, std::uint16_t) { return false; }
  virtual bool OnKeyDown(pf::WPARAM, pf::LPARAM) { return false; }
  virtual bool OnKeyUp(pf::WPARAM, pf::LPARAM) { return false; }
  // The default of every window: WM_CREATE activates it, WM_DESTROY posts the quit message (code 0),
  // WM_PAINT paints the background, WM_CLOSE destroys the window; the rest goes to DefWindowProcA.
  virtual pf::LRESULT DefaultProc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wParam, pf::LPARAM lParam);

  // CreateEx with no instance, icon or menu, the shared procedure, SW_SHOW, no parent, no extended style.
  pf::HWND Create(const char* className, const char* title, int width, int height, pf::DWORD style);
  // Registers the class (again, harmlessly, when it exists), creates the window, gives it a client
  // area of width x height centred on the screen and shows it. Null on failure (logged).
  pf::HWND CreateEx(pf::HINSTANCE instance, const char* className, const char* title, int width, int height,
                    pf::DWORD style, const char* iconName, const char* menuName, pf::WNDPROC proc,
                    int showCommand, pf::HWND parent, pf::DWORD exStyle);
  // Sizes the window so that its client area is width x height; with move, centres it on the screen.
  void SetClientSize(int width, int height, bool move);
  // Switches the display to a temporary mode: 1, or -1 (logged) when the display refuses it.
  std::int32_t ChangeDisplayMode(int width, int height, int bitsPerPixel);
  // Back to the desktop's own mode.
  void RestoreDisplayMode();
  // Set or clear style bits (the frame is redrawn when something changed). Both return 1.
  std::int32_t AddStyle(pf::DWORD bits);
  std::int32_t RemoveStyle(pf::DWORD bits);
  // printf-style caption; the text is cut at 1,999 bytes. 1.
  std::int32_t SetTitle(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Dispatches every queued message without waiting: 1 when a quit message was taken (it is not
  // dispatched; later messages stay queued), else 0.
  std::int32_t PumpMessages();
  // Reference-counted device context of the window.
  pf::HDC GetDC();
  void ReleaseDC();
  void FreeDC();

  pf::HWND GetHandle() const { return m_hwnd; }
  std::int32_t GetDCCount() const { return m_dcCount; }

  // The window procedure of every class registered without a procedure of its own.
  static pf::LRESULT WindowProc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wParam, pf::LPARAM lParam);

  sr_Window(const sr_Window&) = delete;
  sr_Window& operator=(const sr_Window&) = delete;

 protected:
  pf::HWND m_hwnd;
  pf::HDC m_dc;
  std::int32_t m_dcCount;
};
