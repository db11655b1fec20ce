// customizer: the settings editor of Talvik. Run it from the game's folder (the one that holds Data).
#include "Customizer.h"
#include "sr_Exception.h"

namespace {
// Keeps the program's exception filter installed for its whole life.
sr_Exception g_guard;
}  // namespace

int main() { return customizer::WinMain(); }
