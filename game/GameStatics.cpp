// The game's static objects, in the order they are built before main; they are destroyed in the
// reverse order after it, the main window last (see GameStatics.h).
#include "GameStatics.h"

MainWindow g_MainWindow;
sr_Input g_Input;

sr_Material g_BandMaterial;
sr_Material g_CreditMaterial;
sr_Material g_ScreenshotMaterial;
sr_Material g_ReplayBoardMaterial;
sr_Material g_GlyphMaterial;
sr_Material g_OverlayMaterial;

sr_List g_ModelCache;
sr_List g_SoundCache;

sr_Exception g_GameGuard;
sr_Exception g_FrameworkGuard;
