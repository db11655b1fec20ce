// The game's static objects, in the order they are built (and destroyed in reverse after main):
// the main window with its hot keys, the input mapper, then the game's exception guard, which
// installs the program's top-level exception filter.
#include "GameStatics.h"

#include "sr_Exception.h"

MainWindow g_MainWindow;
sr_Input g_Input;
static sr_Exception s_gameGuard;
