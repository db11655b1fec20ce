// The keyboard state as the core layer sees it. The window layer (pf_window) owns the real keyboard;
// it registers its key-state query here, so code that must not depend on the window layer (the scene
// loop reads Tab) can ask for a key. Tests register their own query.
#pragma once
#include "pf_types.h"

namespace pf {

// Returns the key state by virtual-key code: bit 15 set while the key is down.
using KeyStateQuery = short (*)(int virtualKey);

// Registers the query (null: every key reads as up). pf_window calls this when it starts.
void SetKeyStateQuery(KeyStateQuery query);
// The registered query's answer, or 0 when none is registered.
short CoreKeyState(int virtualKey);

}  // namespace pf
