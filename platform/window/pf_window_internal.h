// Shared between the window layer's sources.
#pragma once
#include "pf_window.h"

namespace pf::detail {

// Key state: called by the pump on the main thread.
void KeyEvent(int virtualKey, bool down);
void ClearKeyState();
// Modifier bits (MOD_ALT ...) from the key state.
UINT CurrentModifiers();
// Makes sure the key-state query of the core layer points at this layer.
void RegisterKeyStateQuery();
// Joysticks: closes every device and SDL's joystick part.
void ShutdownJoysticks();

}  // namespace pf::detail
