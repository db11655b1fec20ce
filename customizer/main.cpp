// customizer: the settings editor of Talvik. Run it from the game's folder (the one that holds Data).
#include "Customizer.h"
#include "sr_Exception.h"

namespace {
// Keeps the program's exception filter installed for its whole life.
sr_Exception g_guard;
}  // namespace

// The framework's guard, built after the editor's own.
sr_Exception g_FrameworkGuard;

int main() { return customizer::WinMain(); }
