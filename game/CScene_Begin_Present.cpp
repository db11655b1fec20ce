// The root scene's part of every pass of the main loop: pump, draw, present, screenshot.
#include <cstdio>

#include "CScene_Begin.h"
#include "GameStatics.h"
#include "pf_file.h"
#include "pf_vk.h"
#include "sr_Canvas3D.h"

namespace {

// 0 while Print Screen is armed, 1 once a press was served (until the key is seen up).
unsigned char g_screenshotLatch = 0;

}  // namespace

int CScene_Begin::Present() {
  int quit = g_MainWindow.PumpMessages();
  sr_Canvas3D* r = CScene::s_pRenderer;
  if (!r) return quit;
  r->Render();
  r->Present();
  if (pf::GetAsyncKeyState(pf::VK_SNAPSHOT) & 0x8000) {
    if (g_screenshotLatch == 0) {
      r->BltFromBackBuffer();
      char name[32];
      bool found = false;
      for (int n = 0; n <= 9999; ++n) {
        if (n < 10) std::snprintf(name, sizeof name, "ScreenShot\\000%d.bmp", n);
        else if (n < 100) std::snprintf(name, sizeof name, "ScreenShot\\00%d.bmp", n);
        else if (n < 1000) std::snprintf(name, sizeof name, "ScreenShot\\0%d.bmp", n);
        else std::snprintf(name, sizeof name, "ScreenShot\\%d.bmp", n);
        if (pf::GetFileAttributesA(name) == pf::INVALID_FILE_ATTRIBUTES) {
          found = true;
          break;
        }
      }
      if (found) r->SaveBMP(name);
      g_screenshotLatch = 1;
    }
  } else {
    g_screenshotLatch = 0;
  }
  return quit;
}
