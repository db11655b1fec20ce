// Joysticks on SDL2: up to 16 device ids; a joystick plugged in takes the lowest free id and keeps it
// until it is pulled out. Every query reads the devices afresh.
#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "pf_window_internal.h"

namespace pf {
namespace {

// Sixteen ids are offered whether or not anything is plugged in; each id indexes slots and
// capsFail.
constexpr UINT kIds = 16;

// One id's open joystick; instance -1 with a null handle marks the id as free.
struct Slot {
  SDL_JoystickID instance = -1;
  SDL_Joystick* joystick = nullptr;
};

// A joystick made by AttachVirtualJoystick; its index in pads is the handle the callers get back,
// not a joystick id.
struct VirtualPad {
  SDL_JoystickID instance = -1;
  SDL_Joystick* joystick = nullptr;  // our own handle, for setting values
};

struct JoyState {
  std::mutex mu;
  bool up = false;
  Slot slots[kIds];
  std::vector<VirtualPad> pads;
  bool capsFail[kIds] = {};
};

// Allocated once and never deleted, so the state stays valid even while static objects are being
// destroyed.
JoyState& J() {
  static JoyState* j = new JoyState;
  return *j;
}

// Starts SDL's joystick subsystem on first use; the hint keeps joystick input flowing while the
// window is not focused. On failure up stays false, so the next call tries again.
bool UpLocked(JoyState& j) {
  if (j.up) return true;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // The state is read by polling; no events pile up in the queue.
  SDL_JoystickEventState(SDL_IGNORE);
  j.up = true;
  return true;
}

// Reads the devices and brings the slots up to date: pulled-out joysticks free their id, new ones
// take the lowest free id (in SDL's device order).
void RefreshLocked(JoyState& j) {
  // Without this update the polled values and the device list would stay stale.
  SDL_JoystickUpdate();
  int n = SDL_NumJoysticks();
  std::vector<SDL_JoystickID> present;
  for (int i = 0; i < n; ++i) present.push_back(SDL_JoystickGetDeviceInstanceID(i));
  for (Slot& s : j.slots) {
    if (s.instance < 0) continue;
    bool still = false;
    for (SDL_JoystickID id : present) still = still || id == s.instance;
    // A joystick still listed but no longer attached is freed too.
    if (!still || !SDL_JoystickGetAttached(s.joystick)) {
      SDL_JoystickClose(s.joystick);
      s = Slot{};
    }
  }
  for (int i = 0; i < n; ++i) {
    SDL_JoystickID id = present[i];
    bool known = false;
    for (const Slot& s : j.slots) known = known || s.instance == id;
    // Joysticks already holding an id keep it, so ids do not move when another device is pulled
    // out.
    if (known || id < 0) continue;
    // Only the first free slot is tried: if opening fails, the id stays free and the device is
    // tried again on the next query; with all 16 ids taken the device gets none.
    for (Slot& s : j.slots) {
      if (s.instance >= 0) continue;
      SDL_Joystick* js = SDL_JoystickOpen(i);
      if (js) {
        s.instance = id;
        s.joystick = js;
      }
      break;
    }
  }
}

// Maps SDL's -32768..32767 onto 0..65535, so -32768 gives 0, 0 gives 32768 and 32767 gives 65535;
// a missing axis reads as centred.
UINT Axis(SDL_Joystick* js, int axis) {
  if (axis >= SDL_JoystickNumAxes(js)) return 32768;
  return static_cast<UINT>(static_cast<int>(SDL_JoystickGetAxis(js, axis)) + 32768);
}

}  // namespace

UINT joyGetNumDevs() { return kIds; }

UINT joyGetPos(UINT id, JOYINFO* info) {
  if (!info || id >= kIds) return JOYERR_PARMS;
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (!UpLocked(j)) return JOYERR_UNPLUGGED;
  RefreshLocked(j);
  Slot& s = j.slots[id];
  if (s.instance < 0) return JOYERR_UNPLUGGED;
  info->wXpos = Axis(s.joystick, 0);
  info->wYpos = Axis(s.joystick, 1);
  info->wZpos = Axis(s.joystick, 2);
  UINT buttons = 0;
  int nb = SDL_JoystickNumButtons(s.joystick);
  // Button b sets bit b, so buttons 0 and 2 down give 5; buttons past the 32nd are not reported.
  for (int b = 0; b < nb && b < 32; ++b) {
    if (SDL_JoystickGetButton(s.joystick, b)) buttons |= 1u << b;
  }
  info->wButtons = buttons;
  return JOYERR_NOERROR;
}

UINT joyGetDevCapsA(UINT id, JOYCAPSA* caps, UINT size) {
  if (!caps || size < sizeof(JOYCAPSA)) return JOYERR_PARMS;
  // The size is checked before the id, so a bad id with a good buffer gives a different error than
  // a short buffer.
  if (id >= kIds) return MMSYSERR_BADDEVICEID;
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (!UpLocked(j)) return JOYERR_UNPLUGGED;
  RefreshLocked(j);
  Slot& s = j.slots[id];
  if (s.instance < 0 || j.capsFail[id]) return JOYERR_UNPLUGGED;
  std::memset(caps, 0, sizeof(JOYCAPSA));
  const char* name = SDL_JoystickName(s.joystick);
  // The buffer was zeroed and at most its size minus one bytes are copied, so the name is always
  // terminated.
  if (name) std::strncpy(caps->szPname, name, sizeof(caps->szPname) - 1);
  caps->wMid = SDL_JoystickGetVendor(s.joystick);
  caps->wPid = SDL_JoystickGetProduct(s.joystick);
  caps->wXmin = caps->wYmin = caps->wZmin = caps->wRmin = caps->wUmin = caps->wVmin = 0;
  // The same 0..65535 range that Axis produces.
  caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 65535;
  int nb = SDL_JoystickNumButtons(s.joystick);
  caps->wNumButtons = static_cast<UINT>(nb > 32 ? 32 : nb);
  caps->wMaxButtons = 32;
  int na = SDL_JoystickNumAxes(s.joystick);
  caps->wNumAxes = static_cast<UINT>(na > 6 ? 6 : na);
  caps->wMaxAxes = 6;
  caps->wPeriodMin = 10;
  caps->wPeriodMax = 1000;
  return JOYERR_NOERROR;
}

int AttachVirtualJoystick(int axes, int buttons) {
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (!UpLocked(j)) return -1;
  // SDL lists the virtual device like any other, so the next query also gives it a joystick id in
  // slots.
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
  if (index < 0) return -1;
  VirtualPad p;
  p.instance = SDL_JoystickGetDeviceInstanceID(index);
  p.joystick = SDL_JoystickOpen(index);
  if (!p.joystick) {
    SDL_JoystickDetachVirtual(index);
    return -1;
  }
  for (int a = 0; a < axes; ++a) SDL_JoystickSetVirtualAxis(p.joystick, a, 0);
  // Entries cleared by DetachVirtualJoystick are reused, lowest first, before pads grows.
  for (size_t i = 0; i < j.pads.size(); ++i) {
    if (!j.pads[i].joystick) {
      j.pads[i] = p;
      return static_cast<int>(i);
    }
  }
  j.pads.push_back(p);
  return static_cast<int>(j.pads.size() - 1);
}

bool SetVirtualJoystickAxis(int handle, int axis, int value) {
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (handle < 0 || static_cast<size_t>(handle) >= j.pads.size() || !j.pads[handle].joystick) return false;
  // Clamped to Sint16, so 40000 is sent as 32767.
  if (value < -32768) value = -32768;
  if (value > 32767) value = 32767;
  return SDL_JoystickSetVirtualAxis(j.pads[handle].joystick, axis, static_cast<Sint16>(value)) == 0;
}

bool SetVirtualJoystickButton(int handle, int button, bool down) {
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (handle < 0 || static_cast<size_t>(handle) >= j.pads.size() || !j.pads[handle].joystick) return false;
  return SDL_JoystickSetVirtualButton(j.pads[handle].joystick, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool DetachVirtualJoystick(int handle) {
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (handle < 0 || static_cast<size_t>(handle) >= j.pads.size() || !j.pads[handle].joystick) return false;
  VirtualPad& p = j.pads[handle];
  int n = SDL_NumJoysticks();
  int index = -1;
  // Device indices shift as devices come and go, so the current index is found by instance id.
  for (int i = 0; i < n; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == p.instance) index = i;
  }
  SDL_JoystickClose(p.joystick);
  // The entry is cleared even when detaching fails, so the handle is free for reuse while false is
  // returned.
  p = VirtualPad{};
  return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

void SetJoystickCapsFailureForTest(UINT id, bool fail) {
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (id < kIds) j.capsFail[id] = fail;
}

namespace detail {

// Closes every slot and virtual pad and stops the subsystem; a later query starts it again through
// UpLocked.
void ShutdownJoysticks() {
  JoyState& j = J();
  std::lock_guard<std::mutex> lock(j.mu);
  if (!j.up) return;
  for (Slot& s : j.slots) {
    if (s.joystick) SDL_JoystickClose(s.joystick);
    s = Slot{};
  }
  for (VirtualPad& p : j.pads) {
    if (p.joystick) {
      int n = SDL_NumJoysticks();
      for (int i = 0; i < n; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == p.instance) {
          SDL_JoystickClose(p.joystick);
          p.joystick = nullptr;
          SDL_JoystickDetachVirtual(i);
          break;
        }
      }
      // A pad no longer listed by SDL still has its handle closed.
      if (p.joystick) SDL_JoystickClose(p.joystick);
    }
  }
  j.pads.clear();
  // Test failures set with SetJoystickCapsFailureForTest do not outlive a shutdown.
  for (bool& f : j.capsFail) f = false;
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  j.up = false;
}

}  // namespace detail
}  // namespace pf
