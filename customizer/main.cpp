// customizer: the settings editor of Talvik. It works in the folder that holds Data: the working
// folder, or else its own folder.
#include "Customizer.h"
#include "pf_startfolder.h"
#include "sr_Exception.h"

namespace {
// Before the static objects below: from here on Data\System\config.dat means the file under the
// folder that holds Data.
[[gnu::constructor(101)]] void EnterDataFolderFirst() { pf::EnterDataFolder(); }

// Keeps the program's exception filter installed for its whole life.
sr_Exception g_guard;
}  // namespace

// The framework's guard, built after the editor's own.
sr_Exception g_FrameworkGuard;

int main() { return customizer::WinMain(); }
