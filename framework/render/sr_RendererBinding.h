// Binding of the renderer plug-in sr_Canvas3D_DX9.so: loads the library, makes one renderer through its factory
// and initialises it for the game's window.
#pragma once
#include <cstdint>
#include "sr_Canvas3D.h"

// The plug-in's file name, as the error-log lines name it.
extern const char* const kRendererPluginFile;   // "sr_Canvas3D_DX9.so"

// Looks for the library in the program's folder, then in the working folder, then in Plug-in/ below the working
// folder. Returns the renderer after a successful Create3D, or null after writing one error-log line under
// "CreateCanvas3D_DX9".
sr_Canvas3D* CreateCanvas3D_DX9(pf::HWND window, int width, int height, std::uint32_t vsync);
