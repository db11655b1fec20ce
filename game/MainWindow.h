// The game's only window: class "Pellin2", caption "=Talvok=", a 640 x 480 client area, five system
// hot keys held for the life of the program, and the six screen modes of the settings file.
#pragma once
#include <cstdint>

#include "sr_Window.h"

class MainWindow : public sr_Window {
 public:
  MainWindow();
  // Restores the desktop's display mode and releases the hot keys; the window goes with the process.
  virtual ~MainWindow();

  // 0 to 3: full screen 640x480x32, 640x480x16, 320x240x32, 320x240x16; any other value: windowed.
  // 1, or -1 when a full-screen mode cannot be set (the window stays a captioned window).
  std::int32_t SetDisplayMode(std::int32_t mode);
};
