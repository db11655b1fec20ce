// A small module for the loader test. It carries its own copy of the core layer, as the renderer
// plug-in does.
#include "pf_exception.h"
#include "pf_keyhook.h"

extern "C" __attribute__((visibility("default"))) int pf_test_answer() { return 42; }
// The module's own copy of the key-state hook: nothing registered there.
extern "C" __attribute__((visibility("default"))) int pf_test_key_state() { return pf::CoreKeyState(0x09); }
// The display restore reaches the hook the program registered.
extern "C" __attribute__((visibility("default"))) void pf_test_restore_display() { pf::RestoreDisplayMode(); }
