// The window layer: top-level windows and the main thread's message queue, the display mode,
// the cursor, hot keys, the keyboard state by virtual-key code and the joysticks, all on SDL2.
//
// Threads: windows, the pump and every call that touches a window run on the main thread (the one
// that created the first window). PostMessage, PostQuitMessage, GetAsyncKeyState and the joystick
// calls may be made from any thread.
//
// Messages: one queue for the program. SDL's events are turned into messages when the queue is
// pumped (PeekMessage): a close request of the window manager becomes WM_CLOSE, key presses
// WM_KEYDOWN / WM_KEYUP (repeats have bit 30 of lParam set and do not change the key state), mouse
// motion and buttons WM_MOUSEMOVE / WM_xBUTTONxxx, exposure WM_PAINT, focus changes
// WM_SETFOCUS / WM_KILLFOCUS (losing the focus also clears the key state). A key that matches a
// registered hot key posts WM_HOTKEY in place of WM_KEYDOWN. A termination request (SIGINT, SIGTERM)
// sends WM_CLOSE to every shown window (a quit message when none is shown). The quit message of PostQuitMessage
// is taken once nothing else is queued, as a thread's quit request.
//
// Texts (captions, class names) are UTF-8.
#pragma once
#include "pf_types.h"

struct SDL_Window;

namespace pf {

// ---- messages ----
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_USER = 0x0400;

// wParam flags of mouse messages
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// PeekMessage
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Takes the next message (of any window, or a thread message) whose number lies in
// [first, last] (both 0: any). Never waits. Returns TRUE when one was found.
// Only hwnd == nullptr (every window of the program) is supported as the filter window;
// a window filter takes that window's messages and thread messages.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Nothing to translate: characters are not generated. Returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of the message's window; thread messages and messages of windows
// that are gone are dropped (result 0).
LRESULT DispatchMessageA(const MSG* msg);
// Queues a message for a window (nullptr: a thread message). Any thread. FALSE when the window
// handle does not name a live window, or when 10,000 posted messages are waiting already.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(hwnd, msg, wParam, lParam);
}
// Asks the message loop to end: a WM_QUIT with the code in wParam is taken by PeekMessage once no
// other message is queued. Any thread.
void PostQuitMessage(int exitCode);
// Calls the window procedure directly (on the calling thread, which must be the main thread).
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default processing: WM_CLOSE destroys the window; the rest does nothing and gives 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- window classes and windows ----
// window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  void* hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};
// Registers (or re-registers: the later procedure wins) a class by name. Returns a nonzero atom,
// 0 for a missing name or procedure.
ATOM RegisterClassExA(const WNDCLASSEXA* cls);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
// No icons or menus exist in this layer: these give nullptr.
HICON LoadIconA(HINSTANCE instance, const char* name);
HMENU LoadMenuA(HINSTANCE instance, const char* name);
HMENU GetMenu(HWND hwnd);

// Creates a top-level window of a registered class (hidden until ShowWindow, unless WS_VISIBLE).
// A window without WS_POPUP is an overlapped window and gets WS_CAPTION (a frame and a caption).
// x, y, width and height give the outer rectangle (see AdjustWindowRect). The class's procedure
// receives WM_NCCREATE and WM_CREATE before this returns; a result of -1 to WM_CREATE (or FALSE
// to WM_NCCREATE) destroys the window and gives nullptr. nullptr also when the class is unknown
// or the video system cannot start.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
// Sends WM_DESTROY (and WM_NCDESTROY), then closes the window. FALSE for a handle that is not live.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();
// Input is shared by the one message queue already: accepted, TRUE.
BOOL AttachThreadInput(DWORD attachThread, DWORD toThread, BOOL attach);

// GetWindowLong / SetWindowLong
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
LONG GetWindowLongA(HWND hwnd, int index);
// Changing WS_CAPTION / WS_POPUP turns the frame on or off (SDL borders); WS_POPUP while a full-screen
// display mode is in force puts the window into full screen. Returns the previous value.
LONG SetWindowLongA(HWND hwnd, int index, LONG value);

// SetWindowPos
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
extern const HWND HWND_TOP;        // nullptr
extern const HWND HWND_BOTTOM;     // (HWND)1
extern const HWND HWND_TOPMOST;    // (HWND)-1
extern const HWND HWND_NOTOPMOST;  // (HWND)-2
// Moves and sizes the outer rectangle; HWND_TOPMOST / HWND_NOTOPMOST (without SWP_NOZORDER) keep the
// window above the others or release it.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Outer rectangle in screen co-ordinates, and the client rectangle (0, 0, width, height) as the
// window really has it (the size a full-screen switch actually gave, for example).
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
// The frame of a top-level window is drawn by the desktop outside the client area, so the
// outer rectangle of this layer is the client rectangle: the rectangle is left unchanged. TRUE.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// RedrawWindow: queues a WM_PAINT when RDW_INVALIDATE is given.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_UPDATENOW = 0x0100;
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);

// Caption, UTF-8. GetWindowTextA copies at most size - 1 bytes and a terminator; returns the length copied.
BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* buffer, int size);

// ---- device contexts and painting (no drawing: the renderer draws with GL) ----
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
// BITSPIXEL: the depth of the current display mode (32 when the driver does not tell).
// HORZRES / VERTRES: the size of the current display mode.
int GetDeviceCaps(HDC dc, int index);
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
constexpr int COLOR_MENU = 4;
HBRUSH GetSysColorBrush(int index);
// Painting into a window happens through the renderer only; filling accepts and does nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// ---- screen ----
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// The size of the current display mode of the first display (the desktop, or the full-screen mode
// in force).
int GetSystemMetrics(int index);

// ---- display modes ----
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
struct DEVMODEA {
  WORD dmSize;
  DWORD dmFields;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFrequency;
};
constexpr DWORD CDS_UPDATEREGISTRY = 0x00000001;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr DWORD CDS_RESET = 0x40000000;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
// Full screen through SDL. With CDS_TEST: DISP_CHANGE_SUCCESSFUL when the display can give the
// size at 16 or 32 bits per pixel (a size the driver lists, or any size on a driver that lists none),
// else DISP_CHANGE_BADMODE; nothing changes. Otherwise the mode becomes the one in force: every
// window with WS_POPUP goes full screen in it (and every one that gets WS_POPUP later), and
// GetSystemMetrics then reports the size SDL actually obtained. mode == nullptr restores the
// desktop: full-screen windows go back to their windowed size. The mode in force is also restored
// when the program ends and from the exception filter.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
// The full-screen mode in force (width, height, bits) and whether there is one.
bool GetFullScreenMode(int* width, int* height, int* bits);

// ---- cursor ----
// Display counter: the cursor shows while it is 0 or more (it starts at 0). Returns the new value.
int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* point);

// ---- mouse synthesis ----
// Synthesising input for other programs is not possible through SDL: accepted, does nothing.
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, std::uintptr_t extra);

// ---- hot keys ----
constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;
// Registers a hot key for a window. Keys that the desktop keeps for itself (Alt+Tab, Ctrl+Alt+Del,
// the Windows keys on most desktops) never reach the program, so the registration is accepted and
// stays inert for them; a key that does reach the program posts WM_HOTKEY (wParam = id) to the window
// in place of WM_KEYDOWN. FALSE when the window already has the id, or the same key and
// modifiers are registered already.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND hwnd, int id);

// ---- keyboard ----
// Bit 15 set while the key is down (from the key events the pump has seen; cleared when the program
// loses the keyboard focus); bit 0 is never set. Codes 0 and above 0xFF read 0. VK_SHIFT,
// VK_CONTROL and VK_MENU are down while either key of the pair is.
SHORT GetAsyncKeyState(int virtualKey);
// The virtual-key code of an SDL scancode (letters and digits by the key's symbol in the current
// layout when `keycode` is nonzero), 0 for keys without one.
int VirtualKeyFromSDL(int scancode, int keycode);
// An SDL scancode that gives the virtual-key code, 0 when none does.
int ScancodeFromVirtualKey(int virtualKey);

// ---- joysticks (up to 16 device ids) ----
constexpr UINT JOYERR_NOERROR = 0;
constexpr UINT MMSYSERR_BADDEVICEID = 2;
constexpr UINT JOYERR_PARMS = 165;
constexpr UINT JOYERR_UNPLUGGED = 167;
struct JOYINFO {
  UINT wXpos;
  UINT wYpos;
  UINT wZpos;
  UINT wButtons;  // bit n: button n + 1
};
struct JOYCAPSA {
  WORD wMid;
  WORD wPid;
  char szPname[32];
  UINT wXmin, wXmax;
  UINT wYmin, wYmax;
  UINT wZmin, wZmax;
  UINT wNumButtons;
  UINT wPeriodMin, wPeriodMax;
  UINT wRmin, wRmax;
  UINT wUmin, wUmax;
  UINT wVmin, wVmax;
  UINT wCaps;
  UINT wMaxAxes;
  UINT wNumAxes;
  UINT wMaxButtons;
  char szRegKey[32];
  char szOEMVxD[260];
};
// Number of device ids (16), plugged in or not.
UINT joyGetNumDevs();
// Position (axes 0, 1, 2 moved from -32768..32767 to 0..65535) and buttons 1 to 32 of the device
// with this id; the device is read afresh. JOYERR_UNPLUGGED when no joystick holds the id,
// JOYERR_PARMS for an id of 16 or more or a null pointer. Joysticks plugged in take the lowest free
// id and keep it until they are pulled out.
UINT joyGetPos(UINT id, JOYINFO* info);
// Axis ranges 0..65535, button and axis counts, the device's name.
UINT joyGetDevCapsA(UINT id, JOYCAPSA* caps, UINT size);

// ---- the renderer's access ----
// The SDL window behind a window handle (nullptr for a handle that is not live). The GL context is
// made by the renderer on this window; create the window with GL support (every window of this
// layer is made with SDL_WINDOW_OPENGL).
SDL_Window* GetSDLWindow(HWND hwnd);
// Every SDL window of this layer also carries its window handle as the SDL window data "pf.HWND",
// for code that cannot call this layer (the renderer plug-in's device).
// The window handle of an SDL window of this layer, nullptr otherwise.
HWND GetWindowFromSDL(SDL_Window* window);

// ---- tests and headless runs ----
// Puts a key event into SDL's queue as the keyboard would (taken by the next pump).
// repeat: an auto-repeat press.
void InjectKey(int virtualKey, bool down, bool repeat = false);
// Puts a close request of the window manager for the window into SDL's queue.
void InjectClose(HWND hwnd);
// Puts a loss (or gain) of the keyboard focus into SDL's queue.
void InjectFocus(HWND hwnd, bool gained);
// Virtual joysticks (SDL): attach one with the given numbers of axes and buttons; returns a handle
// (0 or more) or -1. The joystick is seen by joyGetPos from the next query on.
int AttachVirtualJoystick(int axes, int buttons);
// value -32768..32767
bool SetVirtualJoystickAxis(int handle, int axis, int value);
bool SetVirtualJoystickButton(int handle, int button, bool down);
bool DetachVirtualJoystick(int handle);
// Makes joyGetDevCapsA fail (JOYERR_UNPLUGGED) for a device id while its position still answers, as
// a driver that cannot report its ranges would; false: normal again.
void SetJoystickCapsFailureForTest(UINT id, bool fail);
// Makes the display offer only these full-screen sizes (pairs of width and height; count 0: the
// driver's own list again), as a display without 320 x 240 would.
void SetOfferedDisplayModesForTest(const int* widthHeightPairs, int count);
// Destroys every window and forgets classes, hot keys, the full-screen mode, the cursor counter and
// the key state; closes the joysticks (tests use it to start afresh). Live window handles become
// invalid. SDL's video part stays up.
void ShutdownWindowLayer();
// True once video could not be brought up for want of a display (no display named, or the one named
// not reached, with no driver asked for); the reason has then been said on the terminal.
bool DisplayMissing();

}  // namespace pf
