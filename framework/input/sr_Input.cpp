/*
 * Keeps one sr_List chain of codes per logical button, its head allocated on the first Bind, and
 * answers IsPressed by walking the chain. The keyboard is polled with GetAsyncKeyState and
 * joysticks with joyGetPos. Calibrate counts the joysticks, stores their device ids and reads
 * their capabilities, narrowing each axis range into press thresholds. A timer shared by all
 * instances triggers the recount.
 */
#include "sr_Input.h"

#include <cstring>
#include <new>

#include "pf_time.h"

using namespace pf;

namespace {
// The time of the last joystick count, shared by every instance; set by the first query.
bool g_countStarted = false;
DWORD g_lastCount = 0;
}  // namespace

// A factor of 0.7 puts each threshold 70% of the way from the centre to that end of the range;
// calibrating here readies the joysticks before the first query.
sr_Input::sr_Input() : m_inUse(0), m_found(0), m_factor(0.7f) {
  for (auto& b : m_bindings) b = nullptr;
  std::memset(m_caps, 0, sizeof(m_caps));
  for (auto& id : m_ids) id = 0;
  Calibrate();
}

sr_Input::~sr_Input() { ClearAll(); }

std::int32_t sr_Input::Bind(std::uint32_t button, std::uint32_t code) {
  if (button >= kButtons) return -1;
  sr_List*& head = m_bindings[button];
  if (!head) {
    head = new (std::nothrow) sr_List(static_cast<sr_ListValue>(code));
    return head ? 1 : -1;
  }
  // Duplicate codes are refused, so a list holds each code once.
  if (head->Find(static_cast<sr_ListValue>(code))) return -1;
  return head->AppendValue(static_cast<sr_ListValue>(code)) == 1 ? 1 : -1;
}

bool sr_Input::JoystickCodeDown(std::uint32_t code) {
  // Example: 0xFF25 gives rel 36, joystick 2, input 4, which reads bit 0 of wButtons (button 1).
  std::uint32_t rel = code - kJoystickBase;
  std::uint32_t j = rel >> 4;
  std::uint32_t s = rel & 15;
  if (j >= static_cast<std::uint32_t>(m_inUse)) return false;
  JOYINFO info{};
  if (joyGetPos(m_ids[j], &info) != JOYERR_NOERROR) return false;
  const JOYCAPSA& c = m_caps[j];
  if (s >= 4 && s <= 13) return (info.wButtons & (1u << (s - 4))) != 0;
  // A joystick whose range could not be read has no thresholds: its directions never press
  // (with thresholds of 0 it would read as held right and down).
  bool xKnown = c.wXmin != 0 || c.wXmax != 0;
  bool yKnown = c.wYmin != 0 || c.wYmax != 0;
  switch (s) {
    case 0: return xKnown && info.wXpos > c.wXmax;
    case 1: return xKnown && info.wXpos < c.wXmin;
    case 2: return yKnown && info.wYpos > c.wYmax;
    case 3: return yKnown && info.wYpos < c.wYmin;
    default: return false;
  }
}

std::int32_t sr_Input::IsPressed(std::uint32_t button) {
  if (!g_countStarted) {
    g_countStarted = true;
    g_lastCount = GetTickCount();
  }
  if (button >= kButtons) return -1;
  // The unsigned difference stays correct across a wrap of the tick counter.
  if (static_cast<DWORD>(GetTickCount() - g_lastCount) > 1000) {
    // CountJoysticks refreshes the device ids in any case; capabilities are reread only when the
    // count changed.
    if (CountJoysticks() != m_found) Calibrate();
    g_lastCount = GetTickCount();
  }
  for (sr_List* n = m_bindings[button]; n; n = n->GetNext()) {
    std::uint32_t code = static_cast<std::uint32_t>(n->GetValue());
    if (code == 0) return 0;
    // Bit 0x8000 of GetAsyncKeyState is set while the key is down.
    if (code <= 0xFF00) {
      if (GetAsyncKeyState(static_cast<int>(code)) & 0x8000) return 1;
    } else if (JoystickCodeDown(code)) {
      return 1;
    }
  }
  return 0;
}

void sr_Input::ClearAll() {
  for (auto& b : m_bindings) {
    if (b) b->DeleteFromHere();
    b = nullptr;
  }
}

std::int32_t sr_Input::CountJoysticks() {
  for (auto& id : m_ids) id = 0;
  std::int32_t count = 0;
  UINT devices = joyGetNumDevs();
  for (UINT id = 0; id < devices; ++id) {
    JOYINFO info{};
    if (joyGetPos(id, &info) != JOYERR_NOERROR) continue;
    // Every answering device is counted, but only the first four ids are kept; the cleared slots
    // stay 0.
    if (count < kJoysticks) m_ids[count] = id;
    ++count;
  }
  return count;
}

void sr_Input::NarrowRange(UINT& min, UINT& max, float factor) {
  // Example: a range of 0 to 65535 with factor 0.7 gives centre 32767, max 32767 + 22937 = 55704,
  // and min 32767 − 22936 = 9831.
  UINT c = (min + max) / 2;
  double f = static_cast<double>(factor);
  UINT upper = c + static_cast<UINT>(static_cast<double>(max - c) * f);
  UINT lower = c - static_cast<UINT>(static_cast<double>(c - min) * f);
  max = upper;
  min = lower;
}

std::int32_t sr_Input::Calibrate() {
  std::int32_t n = CountJoysticks();
  m_found = n;
  m_inUse = n > kJoysticks ? kJoysticks : n;
  // Cleared first so joysticks past those in use keep zero ranges, which JoystickCodeDown treats
  // as unknown; an entry whose read fails is zeroed again below.
  std::memset(m_caps, 0, sizeof(m_caps));
  for (int j = 0; j < m_inUse; ++j) {
    if (joyGetDevCapsA(m_ids[j], &m_caps[j], sizeof(JOYCAPSA)) != JOYERR_NOERROR) {
      std::memset(&m_caps[j], 0, sizeof(JOYCAPSA));
      continue;
    }
    NarrowRange(m_caps[j].wXmin, m_caps[j].wXmax, m_factor);
    NarrowRange(m_caps[j].wYmin, m_caps[j].wYmax, m_factor);
  }
  return 1;
}
