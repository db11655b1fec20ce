// Windows, the message queue, display modes, the cursor and hot keys on SDL2.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pf_exception.h"
#include "pf_startfolder.h"
#include "pf_time.h"
#include "pf_vk.h"
#include "pf_window_internal.h"

namespace pf {
namespace {
constexpr BOOL TRUE = TRUE_;
constexpr BOOL FALSE = FALSE_;
}  // namespace

// A device context is only this tag inside its window: GetDC and BeginPaint hand out its address,
// and CreateWindowExA points owner back at the window.
struct DeviceContextObject {
  HWND owner;
};

// An HWND is a pointer to one of these. A handle counts as a window only while it is listed in the
// state's windows, so every entry point checks that before touching the fields.
struct WindowObject {
  SDL_Window* sdl = nullptr;
  Uint32 sdlId = 0;
  std::string className;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string title;
  bool visible = false;
  bool topmost = false;
  bool fullscreen = false;
  // Set when SDL reports the window exposed, when it is shown, or when it is invalidated.
  // PeekMessageA makes a WM_PAINT from it once the posted queue is empty, and DefWindowProcA or
  // BeginPaint clears it.
  bool needsPaint = false;
  // Outer rectangle while windowed (the client rectangle: the desktop draws the frame).
  int x = 0, y = 0, w = 0, h = 0;
  // Its owner is set to the window itself in CreateWindowExA.
  DeviceContextObject dc{nullptr};
};

// Sentinel handles that SetWindowPos compares against insertAfter. Only TOP, TOPMOST and NOTOPMOST
// lead to an action there.
const HWND HWND_TOP = nullptr;
const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

namespace {

// A class's atom is 0xC000 plus its index in the class list, so entries are blanked, not erased,
// when unregistered.
struct ClassEntry {
  std::string name;
  WNDPROC proc;
  HINSTANCE instance;
};

// A null hwnd is a hot key without a window. Its WM_HOTKEY is then queued with a null hwnd, which
// DispatchMessageA does not deliver.
struct HotKey {
  HWND hwnd;
  int id;
  UINT modifiers;
  UINT vk;
};

// At most this many posted messages wait in the queue; posting more fails (a poster that runs away
// cannot eat the memory).
constexpr size_t kQueueLimit = 10000;

// One process-wide instance reached through S(). Helpers in this unnamed namespace that do not
// lock (LiveLocked, Push, InputTarget, FromSDLId) expect the caller to hold mu already.
struct State {
  std::recursive_mutex mu;  // guards everything below; the pump never calls a procedure while holding it
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  std::vector<WindowObject*> windows;
  std::vector<ClassEntry> classes;
  std::vector<HotKey> hotKeys;
  // Set once by VideoUp and never cleared here, not even by ShutdownWindowLayer. mainThread is the
  // thread that brought video up, and it is the only thread that polls SDL.
  bool videoUp = false;
  std::thread::id mainThread;
  HWND active = nullptr;
  // Works like the desktop's display counter: the cursor shows while the count is zero or more, so
  // it starts shown.
  int cursorCount = 0;
  // The mode recorded by ChangeDisplaySettingsA. Pop-up windows go full screen at this size;
  // modeBits is 16 or 32.
  bool modeActive = false;
  int modeW = 0, modeH = 0, modeBits = 0;
  std::vector<std::pair<int, int>> offered;  // tests: the only sizes the display offers
};

State& S() {
  static State* s = new State;  // never destroyed: static destructors of the game still use it
  return *s;
}

// Caller must hold mu. This is a linear search of the window list, and a null handle is never
// live.
bool LiveLocked(HWND hwnd) {
  if (!hwnd) return false;
  auto& w = S().windows;
  return std::find(w.begin(), w.end(), hwnd) != w.end();
}

// Is false before video is up, so nothing polls SDL until a window or query has brought it up.
bool IsMainThread() { return S().videoUp && std::this_thread::get_id() == S().mainThread; }

void RestoreForFilter();

// Set when video could not be brought up for want of a display; why is then said once on the terminal.
bool g_displayMissing = false;

// Returns false so that VideoUp can return its result directly. The reason is printed only on the
// first failure, though every failure sets the flag.
bool NoDisplay(const std::string& why) {
  if (!g_displayMissing) TerminalLine(why.c_str());
  g_displayMissing = true;
  return false;
}

// Brings SDL video up once and records the calling thread as the one that pumps events. Later
// calls return true at once. On failure nothing is recorded, so the next call tries again.
bool VideoUp() {
  State& s = S();
  if (s.videoUp) return true;
  if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
    // No display to reach, and no driver asked for: a window nobody can see would only burn time.
    return NoDisplay("no display found (DISPLAY and WAYLAND_DISPLAY are not set); to run without one, "
                     "set SDL_VIDEODRIVER=offscreen");
  }
  // Hints only take effect if set before SDL_InitSubSystem. With these, closing the last window is
  // left to WM_CLOSE handling, and a full-screen window stays up when it loses focus.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return NoDisplay(std::string("cannot open the display (") + SDL_GetError() + ")");
  const char* driver = SDL_GetCurrentVideoDriver();
  // Only done when the user did not name a driver: an explicit SDL_VIDEODRIVER=offscreen or dummy
  // is accepted as is.
  if (!EnvSet("SDL_VIDEODRIVER") && driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
    // The display named could not be reached and SDL fell back on a driver without a screen.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Reaching here means one of the two variables passed the earlier check, and the message names
    // DISPLAY if it is set, else WAYLAND_DISPLAY.
    return NoDisplay(std::string("cannot open the display ") +
                     (EnvSet("DISPLAY") ? SDL_getenv("DISPLAY") : SDL_getenv("WAYLAND_DISPLAY")) +
                     "; to run without one, set SDL_VIDEODRIVER=offscreen");
  }
  s.videoUp = true;
  s.mainThread = std::this_thread::get_id();
  // Keep the GL library loaded for the life of the process: windows come and go (and the
  // renderer makes its context on them), and reloading the driver for each one is slow.
  SDL_GL_LoadLibrary(nullptr);
  // Applies ShowCursor calls that were counted before video existed.
  SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  detail::RegisterKeyStateQuery();
  SetDisplayRestoreHook(&RestoreForFilter);
  return true;
}

// Caller holds mu. Returns null for an id that belongs to no listed window, such as one destroyed
// after SDL queued its event.
HWND FromSDLId(Uint32 id) {
  for (WindowObject* w : S().windows) {
    if (w->sdlId == id) return w;
  }
  return nullptr;
}

// Appends without any limit or liveness check, unlike PostMessageA. The caller holds mu; the
// pump's translation and the hot-key path go through here.
void Push(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = timeGetTime();
  S().queue.push_back(m);
}

// Packs x into the low word and y into the high word, each cut to 16 bits. For example, (640, 480)
// gives 0x01E00280, and x = -1 becomes 0xFFFF.
LPARAM PackXY(int x, int y) {
  return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

// Mouse buttons come from SDL's mask. Shift and Ctrl come from the key state that TranslateKey
// keeps through detail::KeyEvent.
WPARAM MouseFlags(Uint32 buttons) {
  WPARAM f = 0;
  if (buttons & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
  if (GetAsyncKeyState(VK_SHIFT)) f |= MK_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL)) f |= MK_CONTROL;
  return f;
}

// The window for input events: the one SDL names, else the active one, else the first shown one.
HWND InputTarget(Uint32 sdlId) {
  State& s = S();
  HWND h = FromSDLId(sdlId);
  if (!h && LiveLocked(s.active)) h = s.active;
  for (WindowObject* w : s.windows) {
    if (!h && w->visible) h = w;
  }
  return h;
}

// Turns one SDL key event into key-state updates and at most one queued message: either a
// WM_HOTKEY or a key message. Keys with no virtual-key mapping are dropped.
void TranslateKey(const SDL_KeyboardEvent& e) {
  int vk = VirtualKeyFromSDL(e.keysym.scancode, e.keysym.sym);
  if (vk == 0) return;
  bool down = e.type == SDL_KEYDOWN;
  bool repeat = down && e.repeat != 0;
  HWND target = InputTarget(e.windowID);
  // The lParam follows the desktop layout. Bits 0-15 hold a repeat count of 1, and bits 16-23 hold
  // the low byte of SDL's scancode.
  DWORD lp = 1u | (static_cast<DWORD>(e.keysym.scancode & 0xFF) << 16);
  if (repeat || !down) lp |= 1u << 30;  // previous state: down
  if (!down) lp |= 1u << 31;           // transition: released
  // Only a first press can fire a hot key, and the held modifiers must equal the registered set
  // exactly. The key is still recorded as down, but no WM_KEYDOWN is queued; its release later
  // goes through the normal path.
  if (down && !repeat) {
    UINT mods = detail::CurrentModifiers();
    for (const HotKey& k : S().hotKeys) {
      if (k.vk == static_cast<UINT>(vk) && k.modifiers == mods) {
        detail::KeyEvent(vk, true);
        if (target) Push(k.hwnd, WM_HOTKEY, static_cast<WPARAM>(k.id), static_cast<LPARAM>(mods | (static_cast<DWORD>(vk) << 16)));
        return;
      }
    }
  }
  // Auto-repeats do not touch the key state, since the key is already down.
  if (!repeat) detail::KeyEvent(vk, down);
  if (!target) return;
  bool alt = GetAsyncKeyState(VK_MENU) != 0;
  // Alt itself, or any key pressed while Alt is held, becomes a WM_SYS message, checked on the
  // side-specific codes before they are merged below.
  UINT msg = down ? (alt || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU ? WM_SYSKEYDOWN : WM_KEYDOWN)
                  : (alt || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU ? WM_SYSKEYUP : WM_KEYUP);
  if (alt) lp |= 1u << 29;  // context: Alt held
  // Programs see only the generic Alt, Shift and Ctrl codes in wParam. The key state above was
  // still updated with the side-specific code.
  if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
  Push(target, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp));
}

// Called from PumpSDL with mu held. Each case either queues messages, sets flags read by
// PeekMessageA, or does nothing.
void Translate(const SDL_Event& e) {
  State& s = S();
  switch (e.type) {
    case SDL_QUIT: {  // a termination request (a signal): close the shown windows as the desktop would
      bool any = false;
      for (WindowObject* w : s.windows) {
        if (!w->visible) continue;
        Push(w, WM_CLOSE, 0, 0);
        any = true;
      }
      // With no shown window to close, the quit goes straight to the pending WM_QUIT with exit
      // code 0.
      if (!any) {
        s.quitPending = true;
        s.quitCode = 0;
      }
      break;
    }
    case SDL_WINDOWEVENT: {
      HWND h = FromSDLId(e.window.windowID);
      if (!h) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Push(h, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: h->needsPaint = true; break;
        // Tracking focus here keeps GetActiveWindow and InputTarget in step with what the desktop
        // focused.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          s.active = h;
          Push(h, WM_SETFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys released while another window had focus never reach this process, so all key
          // state is dropped to keep none stuck down.
          detail::ClearKeyState();
          Push(h, WM_KILLFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // data1 and data2 are the new width and height here, and the new position for WM_MOVE
          // below.
          Push(h, WM_SIZE, 0, PackXY(e.window.data1, e.window.data2));
          break;
        case SDL_WINDOWEVENT_MOVED:
          Push(h, WM_MOVE, 0, PackXY(e.window.data1, e.window.data2));
          break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key); break;
    case SDL_MOUSEMOTION: {
      HWND h = InputTarget(e.motion.windowID);
      if (h) Push(h, WM_MOUSEMOVE, MouseFlags(e.motion.state), PackXY(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND h = InputTarget(e.button.windowID);
      if (!h) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT msg = 0;
      // Only the three main buttons map to messages. Others, such as the side buttons, queue
      // nothing.
      if (e.button.button == SDL_BUTTON_LEFT) msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (e.button.button == SDL_BUTTON_RIGHT) msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      else if (e.button.button == SDL_BUTTON_MIDDLE) msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      // The flags are read after the event, so a WM_LBUTTONDOWN already carries MK_LBUTTON and a
      // WM_LBUTTONUP does not.
      if (msg) Push(h, msg, MouseFlags(SDL_GetMouseState(nullptr, nullptr)), PackXY(e.button.x, e.button.y));
      break;
    }
    default: break;
  }
}

// SDL events may only be polled on the thread that set video up, so other threads' PeekMessageA
// calls see only what is already queued. The lock is taken per event.
void PumpSDL() {
  if (!IsMainThread()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    Translate(e);
  }
}

// Any depth other than 16 or 24 asks for the 32-bit RGB888 format.
Uint32 FormatForBits(int bits) {
  if (bits == 16) return SDL_PIXELFORMAT_RGB565;
  if (bits == 24) return SDL_PIXELFORMAT_RGB24;
  return SDL_PIXELFORMAT_RGB888;
}

int BitsOfFormat(Uint32 format) {
  if (format == SDL_PIXELFORMAT_UNKNOWN) return 32;
  int b = SDL_BITSPERPIXEL(format);
  // RGB888 reports 24 bits per pixel, so a mode made by FormatForBits(32) reads back as 32 here.
  if (b == 24) return 32;  // an 8-bit-per-channel desktop is a 32-bit one
  return b > 0 ? b : 32;
}

// Puts a window into or out of full screen by the mode in force and its style.
void ApplyFullScreen(WindowObject* w) {
  State& s = S();
  if (!w->sdl) return;
  bool want = s.modeActive && (w->style & WS_POPUP);
  if (want) {
    SDL_DisplayMode m{};
    m.format = FormatForBits(s.modeBits);
    m.w = s.modeW;
    m.h = s.modeH;
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(w->sdl), &m, &closest)) m = closest;
    SDL_SetWindowDisplayMode(w->sdl, &m);
    // Let SDL take the window's pending configure events first: on X11 a size change still in
    // flight would otherwise land after the switch and shrink the full-screen window again.
    if (IsMainThread()) SDL_PumpEvents();
    // fullscreen is set only when the switch succeeds, so a failed switch leaves the window
    // treated as windowed.
    if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) == 0) w->fullscreen = true;
  } else if (w->fullscreen) {
    if (IsMainThread()) SDL_PumpEvents();
    SDL_SetWindowFullscreen(w->sdl, 0);
    w->fullscreen = false;
    SDL_SetWindowSize(w->sdl, std::max(w->w, 1), std::max(w->h, 1));
    SDL_SetWindowPosition(w->sdl, w->x, w->y);
  }
}

// The same rule CreateWindowExA uses: a frame only for a caption without WS_POPUP.
void ApplyBorder(WindowObject* w) {
  if (!w->sdl) return;
  bool framed = (w->style & WS_CAPTION) != 0 && !(w->style & WS_POPUP);
  SDL_SetWindowBordered(w->sdl, framed ? SDL_TRUE : SDL_FALSE);
}

// Takes no lock and calls no window procedure.
void RestoreForFilter() {
  // Called from the exception filter: leave full screen so that the desktop gets its mode back.
  State& s = S();
  if (!s.videoUp) return;
  for (WindowObject* w : s.windows) {
    if (w->fullscreen && w->sdl) SDL_SetWindowFullscreen(w->sdl, 0);
  }
  s.modeActive = false;
}

// The procedure is read under the lock but called after releasing it. This lets the procedure call
// back into any function here, and lets other threads post meanwhile. A handle that is not a live
// window yields 0 without a call.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    if (!LiveLocked(hwnd)) return 0;
    proc = hwnd->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// A message without a window (a thread message, WM_QUIT) passes any window filter. A 0..0 range
// takes every message; otherwise the range is inclusive.
bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd && m.hwnd && m.hwnd != hwnd) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

bool DisplayMissing() { return g_displayMissing; }

// ---- messages ----

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  // Runs before the lock is taken; PumpSDL locks per event itself.
  PumpSDL();
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (Matches(*it, hwnd, first, last)) {
      *msg = *it;
      if (remove & PM_REMOVE) s.queue.erase(it);
      return TRUE;
    }
  }
  // The quit stays pending until it is removed, so peeking without PM_REMOVE reports it again.
  if (s.quitPending && Matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {0, 0}}, hwnd, first, last)) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(s.quitCode));
    msg->time = timeGetTime();
    if (remove & PM_REMOVE) s.quitPending = false;
    return TRUE;
  }
  for (WindowObject* w : s.windows) {
    if (w->needsPaint && (!hwnd || hwnd == w) && Matches(MSG{w, WM_PAINT, 0, 0, 0, {0, 0}}, hwnd, first, last)) {
      *msg = MSG{};
      msg->hwnd = w;
      msg->message = WM_PAINT;
      msg->time = timeGetTime();
      // Without PM_REMOVE the paint stays pending. With it, the window is marked clean even if its
      // procedure never paints.
      if (remove & PM_REMOVE) w->needsPaint = false;
      return TRUE;
    }
  }
  return FALSE;
}

// No character messages are ever made, so programs see only key messages.
BOOL TranslateMessage(const MSG*) { return FALSE; }

// Messages without a window, such as WM_QUIT or a hot key registered without one, are not
// delivered to any procedure.
LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A null hwnd posts a thread message that PeekMessageA returns to any filter. A destroyed window
// or a full queue makes the post fail.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (hwnd && !LiveLocked(hwnd)) return FALSE;
  if (s.queue.size() >= kQueueLimit) return FALSE;
  Push(hwnd, message, wParam, lParam);
  return TRUE;
}

// Records the quit rather than queuing it, so a later call replaces the exit code and there is
// never more than one WM_QUIT.
void PostQuitMessage(int exitCode) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  s.quitPending = true;
  s.quitCode = exitCode;
}

// Calls the procedure directly on the calling thread, without the queue.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallProc(hwnd, msg, wParam, lParam);
}

// The few messages given default behaviour here. WM_NCCREATE returns TRUE so that creation goes
// on, and WM_ERASEBKGND reports the background as erased.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    // Closing destroys the window, as the desktop's default handler does. The caller's handle is
    // invalid afterwards.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_NCCREATE: return TRUE;
    case WM_PAINT: {
      std::lock_guard<std::recursive_mutex> lock(S().mu);
      if (LiveLocked(hwnd)) hwnd->needsPaint = false;
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

// ---- classes ----

ATOM RegisterClassExA(const WNDCLASSEXA* cls) {
  // An empty name is refused, so a blanked slot can never be matched again, either here or in
  // CreateWindowExA.
  if (!cls || !cls->lpszClassName || !cls->lpszClassName[0] || !cls->lpfnWndProc) return 0;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  // Registering a name that is already listed replaces its procedure and keeps its atom. For
  // example, if the name sits at index 2, the atom returned is 0xC002.
  for (size_t i = 0; i < s.classes.size(); ++i) {
    if (s.classes[i].name == cls->lpszClassName) {
      s.classes[i].proc = cls->lpfnWndProc;
      s.classes[i].instance = cls->hInstance;
      return static_cast<ATOM>(0xC000 + i);
    }
  }
  s.classes.push_back(ClassEntry{cls->lpszClassName, cls->lpfnWndProc, cls->hInstance});
  return static_cast<ATOM>(0xC000 + s.classes.size() - 1);
}

// Windows already made from the class keep their own copy of the procedure and go on working.
BOOL UnregisterClassA(const char* className, HINSTANCE) {
  if (!className) return FALSE;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (it->name == className) {
      it->name.clear();  // keep the atoms of the others
      it->proc = nullptr;
      return TRUE;
    }
  }
  return FALSE;
}

HICON LoadIconA(HINSTANCE, const char*) { return nullptr; }
HMENU LoadMenuA(HINSTANCE, const char*) { return nullptr; }
HMENU GetMenu(HWND) { return nullptr; }

// ---- windows ----

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE, void*) {
  // The class is looked up under the lock, but the lock is dropped before SDL calls and procedure
  // calls.
  if (!className) return nullptr;
  State& s = S();
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    for (const ClassEntry& c : s.classes) {
      if (!c.name.empty() && c.name == className) proc = c.proc;
    }
  }
  if (!proc) return nullptr;
  if (!VideoUp()) return nullptr;
  // Defaults that suit the renderer's fixed-function GL; it may change the context attributes
  // before it makes its context. The depth buffer is the device's 16 bits, so that the device
  // can draw straight into the window with the pixels of its own back buffer.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
  // A top-level window that is not a pop-up is an overlapped window, which always has a caption.
  if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
  bool framed = (style & WS_CAPTION) && !(style & WS_POPUP);
  if (!framed) flags |= SDL_WINDOW_BORDERLESS;
  // SDL gets at least 1 by 1, while the requested width and height are stored unchanged for
  // restoring after full screen.
  int w = std::max(width, 1), h = std::max(height, 1);
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, w, h, flags);
  // If an OpenGL window cannot be made, a plain one is tried, so a window still exists for code
  // that does not render.
  if (!sdl) sdl = SDL_CreateWindow(title ? title : "", x, y, w, h, flags & ~SDL_WINDOW_OPENGL);
  if (!sdl) return nullptr;
  WindowObject* win = new (std::nothrow) WindowObject;
  if (!win) {
    SDL_DestroyWindow(sdl);
    return nullptr;
  }
  win->sdl = sdl;
  win->sdlId = SDL_GetWindowID(sdl);
  win->className = className;
  win->proc = proc;
  // The window is created hidden and WS_VISIBLE is stripped. The ShowWindow call below then shows
  // it only after WM_CREATE has succeeded.
  win->style = style & ~WS_VISIBLE;
  win->exStyle = exStyle;
  win->title = title ? title : "";
  win->x = x;
  win->y = y;
  win->w = width;
  win->h = height;
  win->dc.owner = win;
  // Code that sees only the SDL window (the renderer's device, which lives in the plug-in) finds
  // the window handle under this key.
  SDL_SetWindowData(sdl, "pf.HWND", win);
  win->topmost = (exStyle & WS_EX_TOPMOST) != 0;
  if (win->topmost) SDL_SetWindowAlwaysOnTop(sdl, SDL_TRUE);
  {
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    // Listed before the creation messages, so that the procedure can already pass the handle to
    // any function here.
    s.windows.push_back(win);
  }
  // If WM_NCCREATE returns 0 or WM_CREATE returns -1, the window is destroyed, so the procedure
  // also gets WM_DESTROY and WM_NCDESTROY before creation returns null.
  if (!proc(win, WM_NCCREATE, 0, 0) || proc(win, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(win);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(win, SW_SHOW);
  return win;
}

// The two destroy messages are sent while the window is still listed, so the procedure can still
// use its handle. Only then is the window removed, together with its queued messages, its hot keys
// and its active status, and its SDL window and object are freed.
BOOL DestroyWindow(HWND hwnd) {
  State& s = S();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    if (!LiveLocked(hwnd)) return FALSE;
  }
  CallProc(hwnd, WM_DESTROY, 0, 0);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (!LiveLocked(hwnd)) return TRUE;  // destroyed again from its own WM_DESTROY
  s.windows.erase(std::find(s.windows.begin(), s.windows.end(), hwnd));
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                s.queue.end());
  s.hotKeys.erase(std::remove_if(s.hotKeys.begin(), s.hotKeys.end(), [hwnd](const HotKey& k) { return k.hwnd == hwnd; }),
                  s.hotKeys.end());
  if (s.active == hwnd) s.active = nullptr;
  // Full screen is left before the SDL window goes, so that the desktop gets its mode back.
  if (hwnd->fullscreen && hwnd->sdl) SDL_SetWindowFullscreen(hwnd->sdl, 0);
  if (hwnd->sdl) SDL_DestroyWindow(hwnd->sdl);
  delete hwnd;
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return LiveLocked(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return LiveLocked(hwnd) && hwnd->visible ? TRUE : FALSE;
}

// Returns whether the window was visible before the call. Minimised and maximised windows count as
// visible. Any other command shows the window, and makes it active if none is.
BOOL ShowWindow(HWND hwnd, int command) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (!LiveLocked(hwnd)) return FALSE;
  BOOL was = hwnd->visible ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(hwnd->sdl);
      hwnd->visible = false;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      SDL_ShowWindow(hwnd->sdl);
      SDL_MinimizeWindow(hwnd->sdl);
      hwnd->visible = true;
      break;
    case SW_SHOWMAXIMIZED:
      SDL_ShowWindow(hwnd->sdl);
      SDL_MaximizeWindow(hwnd->sdl);
      hwnd->visible = true;
      break;
    default:
      SDL_ShowWindow(hwnd->sdl);
      if (command == SW_RESTORE) SDL_RestoreWindow(hwnd->sdl);
      hwnd->visible = true;
      if (!s.active) s.active = hwnd;
      break;
  }
  // Each show marks the window for painting, so the next PeekMessageA yields a WM_PAINT.
  if (hwnd->visible) {
    hwnd->style |= WS_VISIBLE;
    hwnd->needsPaint = true;
  } else {
    hwnd->style &= ~WS_VISIBLE;
  }
  return was;
}

// Returns the previous active window, or null. An invalid hwnd leaves the active window unchanged.
// A hidden window can become active but is not raised.
HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  HWND before = LiveLocked(s.active) ? s.active : nullptr;
  if (LiveLocked(hwnd)) {
    s.active = hwnd;
    if (hwnd->visible) SDL_RaiseWindow(hwnd->sdl);
  }
  return before;
}

HWND GetActiveWindow() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return LiveLocked(S().active) ? S().active : nullptr;
}

// Prefers whichever listed window SDL says has keyboard focus, and falls back on the active one
// when none does.
HWND GetForegroundWindow() {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (s.videoUp) {
    SDL_Window* f = SDL_GetKeyboardFocus();
    for (WindowObject* w : s.windows) {
      if (f && w->sdl == f) return w;
    }
  }
  return LiveLocked(s.active) ? s.active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return FALSE;
  S().active = hwnd;
  if (hwnd->visible) SDL_RaiseWindow(hwnd->sdl);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetForegroundWindow(hwnd); }

// A hash of the thread id cut to 32 bits. GetWindowThreadProcessId uses the same hash, so the two
// can be compared.
DWORD GetCurrentThreadId() {
  return static_cast<DWORD>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (processId) *processId = 0;
  if (!IsWindow(hwnd)) return 0;
  if (processId) *processId = static_cast<DWORD>(::getpid());
  // Every window reports the thread that brought video up, whichever thread created it.
  return static_cast<DWORD>(std::hash<std::thread::id>{}(S().mainThread));
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

LONG GetWindowLongA(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(hwnd->style);
  // Topmost is kept in its own field, because SetWindowPos can change it without touching exStyle.
  // It is merged in here so that reads see the current state.
  if (index == GWL_EXSTYLE) return static_cast<LONG>(hwnd->exStyle | (hwnd->topmost ? WS_EX_TOPMOST : 0));
  return 0;
}

// A new style reshapes the frame, shows or hides the window if WS_VISIBLE changed, and enters or
// leaves full screen if WS_POPUP changed while a mode is set. A new extended style is only stored.
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return 0;
  if (index == GWL_STYLE) {
    LONG before = static_cast<LONG>(hwnd->style);
    DWORD v = static_cast<DWORD>(value);
    hwnd->style = v;
    ApplyBorder(hwnd);
    if (((before ^ value) & static_cast<LONG>(WS_VISIBLE)) != 0) {
      if (v & WS_VISIBLE) SDL_ShowWindow(hwnd->sdl);
      else SDL_HideWindow(hwnd->sdl);
      hwnd->visible = (v & WS_VISIBLE) != 0;
    }
    ApplyFullScreen(hwnd);
    return before;
  }
  if (index == GWL_EXSTYLE) {
    LONG before = static_cast<LONG>(hwnd->exStyle);
    hwnd->exStyle = static_cast<DWORD>(value);
    return before;
  }
  return 0;
}

// Size and position are always stored, but while the window is full screen SDL is not told. The
// stored values are what ApplyFullScreen restores on leaving.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return FALSE;
  if (!(flags & SWP_NOSIZE)) {
    hwnd->w = cx;
    hwnd->h = cy;
    if (!hwnd->fullscreen) SDL_SetWindowSize(hwnd->sdl, std::max(cx, 1), std::max(cy, 1));
  }
  if (!(flags & SWP_NOMOVE)) {
    hwnd->x = x;
    hwnd->y = y;
    if (!hwnd->fullscreen) SDL_SetWindowPosition(hwnd->sdl, x, y);
  }
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) {
      hwnd->topmost = true;
      SDL_SetWindowAlwaysOnTop(hwnd->sdl, SDL_TRUE);
    } else if (insertAfter == HWND_NOTOPMOST) {
      hwnd->topmost = false;
      SDL_SetWindowAlwaysOnTop(hwnd->sdl, SDL_FALSE);
    } else if (insertAfter == HWND_TOP && hwnd->visible) {
      SDL_RaiseWindow(hwnd->sdl);
    }
  }
  // If both flags are given, the hide runs last and wins.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

// Read from SDL, not from the stored values. The desktop draws the frame, so this has the same
// size as the client rectangle.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd) || !rect) return FALSE;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(hwnd->sdl, &x, &y);
  SDL_GetWindowSize(hwnd->sdl, &w, &h);
  *rect = RECT{x, y, x + w, y + h};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd) || !rect) return FALSE;
  int w = 0, h = 0;
  SDL_GetWindowSize(hwnd->sdl, &w, &h);
  *rect = RECT{0, 0, w, h};
  return TRUE;
}

// The client rectangle is the outer one here, so the rectangle is left as it is.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

// The rectangle is ignored and the whole window is marked, and only for RDW_INVALIDATE.
BOOL RedrawWindow(HWND hwnd, const RECT*, void*, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return FALSE;
  if (flags & RDW_INVALIDATE) hwnd->needsPaint = true;
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return FALSE;
  hwnd->needsPaint = true;
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return FALSE;
  hwnd->title = text ? text : "";
  SDL_SetWindowTitle(hwnd->sdl, hwnd->title.c_str());
  return TRUE;
}

// Copies at most size - 1 characters and always terminates. For example, with a buffer of size 5
// and the title "Hello world", it copies "Hell" and returns 4. On failure the buffer holds an
// empty string.
int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return 0;
  size_t n = std::min(hwnd->title.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, hwnd->title.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// ---- device contexts ----

HDC GetDC(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd)) return nullptr;
  return &hwnd->dc;
}

// Returns 1 only for a live window paired with its own context.
int ReleaseDC(HWND hwnd, HDC dc) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return LiveLocked(hwnd) && dc == &hwnd->dc ? 1 : 0;
}

// The context is ignored: answers describe display 0. Without video it reports 32 bits, 1 plane
// and 0 for anything else. A failed mode query reads as a 0 by 0, 32-bit display.
int GetDeviceCaps(HDC, int index) {
  State& s = S();
  if (!VideoUp()) return index == BITSPIXEL ? 32 : (index == PLANES ? 1 : 0);
  SDL_DisplayMode m{};
  if (SDL_GetCurrentDisplayMode(0, &m) != 0) m = SDL_DisplayMode{};
  switch (index) {
    // While a mode is recorded, its depth is reported rather than the desktop's.
    case BITSPIXEL: return s.modeActive ? s.modeBits : BitsOfFormat(m.format);
    case PLANES: return 1;
    case HORZRES: return m.w;
    case VERTRES: return m.h;
    default: return 0;
  }
}

// fErase tells whether a paint was pending. The whole client area is the paint rectangle, and the
// window is marked clean.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!LiveLocked(hwnd) || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  ps->hdc = &hwnd->dc;
  ps->fErase = hwnd->needsPaint ? TRUE : FALSE;
  int w = 0, h = 0;
  SDL_GetWindowSize(hwnd->sdl, &w, &h);
  ps->rcPaint = RECT{0, 0, w, h};
  hwnd->needsPaint = false;
  return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) { return ps ? TRUE : FALSE; }

// Each index from 0 to 31 gets the address of its own array slot, so the tokens are distinct and
// stay the same across calls.
HBRUSH GetSysColorBrush(int index) {
  static BrushObject* brushes[32];
  if (index < 0 || index >= 32) return nullptr;
  // An opaque token per system colour: painting never draws anything.
  return reinterpret_cast<HBRUSH>(&brushes[index]);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH) { return dc && rect ? 1 : 0; }

// ---- screen and display modes ----

int GetSystemMetrics(int index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  if (!VideoUp()) return 0;
  SDL_DisplayMode m{};
  if (SDL_GetCurrentDisplayMode(0, &m) != 0) return 0;
  return index == SM_CXSCREEN ? m.w : m.h;
}

// Records a full-screen mode and moves every pop-up window into it; the desktop's own mode changes
// only through those windows. A null mode drops the recorded mode and brings windows back.
// CDS_TEST checks the request without recording it.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (!mode) {
    if (!(flags & CDS_TEST)) {
      s.modeActive = false;
      for (WindowObject* w : s.windows) ApplyFullScreen(w);
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!VideoUp()) return DISP_CHANGE_FAILED;
  SDL_DisplayMode desk{};
  SDL_GetDesktopDisplayMode(0, &desk);
  // Fields the caller did not flag come from the desktop mode, so a request carrying only
  // DM_BITSPERPEL keeps the desktop size.
  int w = (mode->dmFields & DM_PELSWIDTH) ? static_cast<int>(mode->dmPelsWidth) : desk.w;
  int h = (mode->dmFields & DM_PELSHEIGHT) ? static_cast<int>(mode->dmPelsHeight) : desk.h;
  int bits = (mode->dmFields & DM_BITSPERPEL) ? static_cast<int>(mode->dmBitsPerPel) : BitsOfFormat(desk.format);
  if (w <= 0 || h <= 0 || (bits != 16 && bits != 32 && bits != 24)) return DISP_CHANGE_BADMODE;
  // A driver that lists real modes must offer this size or a larger one; one that lists none
  // (the offscreen driver) takes any size.
  if (!s.offered.empty()) {
    // A test list needs the exact width and height pair.
    bool found = false;
    for (const auto& m : s.offered) found = found || (m.first == w && m.second == h);
    if (!found) return DISP_CHANGE_BADMODE;
  }
  bool listsModes = false;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) listsModes = true;
  }
  // SDL's closest mode must be at least the requested size, so a size bigger than every listed
  // mode is refused.
  if (listsModes) {
    SDL_DisplayMode want{};
    want.format = FormatForBits(bits);
    want.w = w;
    want.h = h;
    SDL_DisplayMode got{};
    if (!SDL_GetClosestDisplayMode(0, &want, &got)) return DISP_CHANGE_BADMODE;
  }
  if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
  s.modeActive = true;
  s.modeW = w;
  s.modeH = h;
  // A 24-bit request is stored as 32, matching BitsOfFormat's view of an 8-bit-per-channel
  // display.
  s.modeBits = bits == 24 ? 32 : bits;
  for (WindowObject* win : s.windows) ApplyFullScreen(win);
  return DISP_CHANGE_SUCCESSFUL;
}

// Returns false and zeros while no mode is recorded.
bool GetFullScreenMode(int* width, int* height, int* bits) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (width) *width = s.modeActive ? s.modeW : 0;
  if (height) *height = s.modeActive ? s.modeH : 0;
  if (bits) *bits = s.modeActive ? s.modeBits : 0;
  return s.modeActive;
}

// ---- cursor and mouse ----

int ShowCursor(BOOL show) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  s.cursorCount += show ? 1 : -1;
  if (s.videoUp) SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s.cursorCount;
}

// Reports desktop coordinates, or 0,0 before video is up.
BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  int x = 0, y = 0;
  if (S().videoUp) SDL_GetGlobalMouseState(&x, &y);
  *point = POINT{x, y};
  return TRUE;
}

void mouse_event(DWORD, DWORD, DWORD, DWORD, std::uintptr_t) {}

// ---- hot keys ----

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (hwnd && !LiveLocked(hwnd)) return FALSE;
  UINT mods = modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
  for (const HotKey& k : s.hotKeys) {
    if ((k.hwnd == hwnd && k.id == id) || (k.vk == vk && k.modifiers == mods)) return FALSE;
  }
  s.hotKeys.push_back(HotKey{hwnd, id, mods, vk});
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  for (auto it = s.hotKeys.begin(); it != s.hotKeys.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      s.hotKeys.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- the renderer's access ----

SDL_Window* GetSDLWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return LiveLocked(hwnd) ? hwnd->sdl : nullptr;
}

HWND GetWindowFromSDL(SDL_Window* window) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  for (WindowObject* w : S().windows) {
    if (window && w->sdl == window) return w;
  }
  return nullptr;
}

// ---- tests and headless runs ----

void InjectKey(int vk, bool down, bool repeat) {
  if (!VideoUp()) return;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeFromVirtualKey(vk));
  e.key.keysym.sym = (vk >= 'A' && vk <= 'Z') ? vk - 'A' + 'a' : ((vk >= '0' && vk <= '9') ? vk : 0);
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    // Addressed to the window that InputTarget picks, or 0 when there is none.
    HWND target = InputTarget(0);
    e.key.windowID = target ? target->sdlId : 0;
  }
  SDL_PushEvent(&e);
}

// A handle that is not live gives id 0. Translate then finds no window for the event and drops it.
void InjectClose(HWND hwnd) {
  if (!VideoUp()) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    e.window.windowID = LiveLocked(hwnd) ? hwnd->sdlId : 0;
  }
  SDL_PushEvent(&e);
}

void InjectFocus(HWND hwnd, bool gained) {
  if (!VideoUp()) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    e.window.windowID = LiveLocked(hwnd) ? hwnd->sdlId : 0;
  }
  SDL_PushEvent(&e);
}

// pairs holds count width-height pairs in a row. Passing null or 0 empties the list, so
// ChangeDisplaySettingsA again takes any size.
void SetOfferedDisplayModesForTest(const int* pairs, int count) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  S().offered.clear();
  for (int i = 0; pairs && i < count; ++i) S().offered.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
}

// Works on a copy of the window list, because DestroyWindow edits the list and calls procedures
// without the lock. Classes are cleared too, so atoms start again at 0xC000, while videoUp and the
// main thread are kept.
void ShutdownWindowLayer() {
  State& s = S();
  std::vector<WindowObject*> left;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    left = s.windows;
  }
  for (WindowObject* w : left) DestroyWindow(w);
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  s.queue.clear();
  s.quitPending = false;
  s.quitCode = 0;
  s.hotKeys.clear();
  s.classes.clear();
  s.modeActive = false;
  s.active = nullptr;
  // The count goes back to 0, so the cursor shows, matching the SDL call below.
  s.cursorCount = 0;
  s.offered.clear();
  detail::ClearKeyState();
  detail::ShutdownJoysticks();
  // SDL's video part stays up (with the GL library it loaded), so the next window starts quickly.
  if (s.videoUp) SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace pf
