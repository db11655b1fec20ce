// The game's static objects. They are all defined in GameStatics.cpp, in the order in which they
// must be built before main (and destroyed in reverse after it), so that the order does not depend
// on the order in which the program's objects are linked: the main window with its hot keys, the
// input mapper, the static materials of the ending, play and ranking scenes, the list heads of the
// model and sound caches, then the game's and the framework's exception guards (the first of them
// installs the program's top-level exception filter; the last one destroyed installs it again).
#pragma once
#include "MainWindow.h"
#include "sr_Exception.h"
#include "sr_Input.h"
#include "sr_List.h"
#include "sr_Material.h"

extern MainWindow g_MainWindow;
extern sr_Input g_Input;

// The ending's band, credit and screenshot materials.
extern sr_Material g_BandMaterial;
extern sr_Material g_CreditMaterial;
extern sr_Material g_ScreenshotMaterial;
// The play scene's replay board material.
extern sr_Material g_ReplayBoardMaterial;
// The ranking's glyph and overlay materials.
extern sr_Material g_GlyphMaterial;
extern sr_Material g_OverlayMaterial;

// The heads of the model cache and of the sound cache.
extern sr_List g_ModelCache;
extern sr_List g_SoundCache;

extern sr_Exception g_GameGuard;
