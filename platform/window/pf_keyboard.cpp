// Keyboard state by virtual-key code, fed by the key events of the message pump.
#include <SDL2/SDL.h>

#include <atomic>

#include "pf_keyhook.h"
#include "pf_vk.h"
#include "pf_window_internal.h"

namespace pf {
namespace {

// One flag per virtual-key code, written by KeyEvent and read from any thread; static storage
// starts every key up. Keys are independent, so relaxed order is enough.
std::atomic<unsigned char> g_down[256];

struct ScanVk {
  SDL_Scancode scancode;
  int vk;
};
// Keys other than letters and digits, by their position on the keyboard.
const ScanVk kScanTable[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN},      {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},     {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},        {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},   {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},        {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},        {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME},          {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE},      {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},      {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT},          {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP},              {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},   {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},  {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},       {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2},   {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4},   {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6},   {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8},   {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102}, {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},     {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_LALT, VK_LMENU},         {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},     {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_RALT, VK_RMENU},         {SDL_SCANCODE_RGUI, VK_RWIN},
    {SDL_SCANCODE_SLEEP, VK_SLEEP},
};

bool Down(int vk) { return g_down[vk].load(std::memory_order_relaxed) != 0; }

SHORT QueryForCore(int vk) { return GetAsyncKeyState(vk); }

// Its constructor runs during static initialization, so the core's key-state query is in place
// before main.
struct RegisterAtStart {
  RegisterAtStart() { SetKeyStateQuery(&QueryForCore); }
} g_registerAtStart;

}  // namespace

// The keycode comes first, so letters and digits follow the layout: keycode 'q' gives 'Q'. The
// scancode is used only when the keycode is not one of these.
int VirtualKeyFromSDL(int scancode, int keycode) {
  if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
  if (keycode >= '0' && keycode <= '9') return keycode;
  // A letter or digit key whose symbol in the layout is not a Latin letter or digit: its position
  // names it.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  // SDL places the 0 key after 9, so digits 1 to 9 and 0 are handled apart.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return VK_F1 + (scancode - SDL_SCANCODE_F1);
  // F13 gives VK_F1 + 12, and so on up to F24.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return VK_F1 + 12 + (scancode - SDL_SCANCODE_F13);
  for (const ScanVk& e : kScanTable) {
    if (e.scancode == scancode) return e.vk;
  }
  // Keys with no mapping give 0, which KeyEvent ignores.
  return 0;
}

int ScancodeFromVirtualKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return SDL_SCANCODE_A + (vk - 'A');
  if (vk >= '1' && vk <= '9') return SDL_SCANCODE_1 + (vk - '1');
  if (vk == '0') return SDL_SCANCODE_0;
  if (vk >= VK_F1 && vk < VK_F1 + 12) return SDL_SCANCODE_F1 + (vk - VK_F1);
  if (vk >= VK_F1 + 12 && vk <= VK_F24) return SDL_SCANCODE_F13 + (vk - VK_F1 - 12);
  // VK_SHIFT, VK_CONTROL and VK_MENU have no entry in kScanTable, so they are mapped here to their
  // left keys.
  switch (vk) {  // the pairs name their left key
    case VK_SHIFT: return SDL_SCANCODE_LSHIFT;
    case VK_CONTROL: return SDL_SCANCODE_LCTRL;
    case VK_MENU: return SDL_SCANCODE_LALT;
    default: break;
  }
  // The first match wins, so VK_RETURN gives the main Return key rather than keypad Enter, and
  // VK_OEM_5 gives the backslash key.
  for (const ScanVk& e : kScanTable) {
    if (e.vk == vk) return e.scancode;
  }
  return 0;
}

SHORT GetAsyncKeyState(int vk) {
  // Codes outside 1..255 read as up rather than indexing past g_down.
  if (vk <= 0 || vk > 0xFF) return 0;
  bool down = Down(vk);
  if (!down) {
    // The generic modifier codes are never stored by the left and right keys, so they read as down
    // when either side is down.
    if (vk == VK_SHIFT) down = Down(VK_LSHIFT) || Down(VK_RSHIFT);
    else if (vk == VK_CONTROL) down = Down(VK_LCONTROL) || Down(VK_RCONTROL);
    else if (vk == VK_MENU) down = Down(VK_LMENU) || Down(VK_RMENU);
  }
  // Only the high bit, meaning down now, is ever set.
  return down ? static_cast<SHORT>(0x8000) : 0;
}

namespace detail {

void KeyEvent(int vk, bool down) {
  // Zero, which VirtualKeyFromSDL returns for unmapped keys, is dropped here.
  if (vk <= 0 || vk > 0xFF) return;
  g_down[vk].store(down ? 1 : 0, std::memory_order_relaxed);
}

void ClearKeyState() {
  for (auto& k : g_down) k.store(0, std::memory_order_relaxed);
}

UINT CurrentModifiers() {
  UINT m = 0;
  if (GetAsyncKeyState(VK_MENU)) m |= MOD_ALT;
  if (GetAsyncKeyState(VK_CONTROL)) m |= MOD_CONTROL;
  if (GetAsyncKeyState(VK_SHIFT)) m |= MOD_SHIFT;
  // There is no generic Windows-key code, so both sides are tested directly.
  if (Down(VK_LWIN) || Down(VK_RWIN)) m |= MOD_WIN;
  return m;
}

// Registers the same query as g_registerAtStart, for callers that need it registered again.
void RegisterKeyStateQuery() { SetKeyStateQuery(&QueryForCore); }

}  // namespace detail
}  // namespace pf
