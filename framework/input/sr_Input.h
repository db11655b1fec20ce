// Input mapper: up to 256 logical buttons, each bound to a list of 16-bit input codes; a button is
// pressed while any of its codes is down. Codes up to 0xFF00 are virtual keys; 0xFF01 + 16 * j + s
// names input s of joystick j (0 to 3): s 0 right, 1 left, 2 down, 3 up, 4 to 13 buttons 1 to 10.
// A code 0 ends a button's list. The devices are polled on every query; joysticks are counted again
// at most once a second, and a change in their number recalibrates all of them.
#pragma once
#include <cstdint>

#include "pf_window.h"
#include "sr_List.h"

class sr_Input {
 public:
  static constexpr std::uint32_t kButtons = 256;
  static constexpr int kJoysticks = 4;
  static constexpr std::uint32_t kJoystickBase = 0xFF01;

  sr_Input();
  virtual ~sr_Input();

  // Appends the code to the button's list: 1, or -1 for a button of 256 or more, a code the button
  // already has, or no memory.
  std::int32_t Bind(std::uint32_t button, std::uint32_t code);
  // 1 pressed, 0 not, -1 for a button of 256 or more.
  std::int32_t IsPressed(std::uint32_t button);
  // Frees every binding.
  void ClearAll();
  // Counts the joysticks and recomputes their thresholds. 1.
  std::int32_t Calibrate();
  // Number of joysticks that answer; refreshes the device ids of the first four.
  std::int32_t CountJoysticks();

  // The thresholds of a reported range: centre c = (min + max) / 2; max becomes
  // c + trunc((max - c) * factor), min becomes c - trunc((c - min) * factor).
  static void NarrowRange(pf::UINT& min, pf::UINT& max, float factor);

  std::int32_t GetJoysticksInUse() const { return m_inUse; }
  std::int32_t GetJoysticksFound() const { return m_found; }
  pf::UINT GetDeviceId(int joystick) const { return m_ids[joystick]; }
  const pf::JOYCAPSA& GetCaps(int joystick) const { return m_caps[joystick]; }
  sr_List* GetBinding(std::uint32_t button) const { return button < kButtons ? m_bindings[button] : nullptr; }

  sr_Input(const sr_Input&) = delete;
  sr_Input& operator=(const sr_Input&) = delete;

 private:
  bool JoystickCodeDown(std::uint32_t code);

  sr_List* m_bindings[kButtons];
  pf::JOYCAPSA m_caps[kJoysticks];
  std::int32_t m_inUse;
  std::int32_t m_found;
  float m_factor;
  pf::UINT m_ids[kJoysticks];
};
