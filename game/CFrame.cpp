#include "CFrame.h"

#include <cstdio>
#include <cstring>

#include "CScene_Begin.h"
#include "GameStatics.h"
#include "pf_file.h"
#include "pf_time.h"
#include "pf_vk.h"
#include "sr_Canvas3D.h"

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '"' || c == '\''; }

// 0 while Print Screen is armed, 1 once a press was served (until the key is seen up).
unsigned char g_screenshotLatch = 0;

}  // namespace

void CFrame::TrimCommandLine(const char* commandLine, char* out, std::size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!commandLine) return;
  while (IsTrimmed(*commandLine)) ++commandLine;
  std::size_t n = std::strlen(commandLine);
  if (n > size - 1) {
    n = size - 1;
    // Never end inside a UTF-8 character.
    while (n > 0 && (static_cast<unsigned char>(commandLine[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, commandLine, n);
  out[n] = 0;
  while (n > 0 && IsTrimmed(out[n - 1])) out[--n] = 0;
}

void CFrame::JoinArguments(int argc, char** argv, char* out, std::size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  std::size_t used = 0;
  for (int i = 1; i < argc && argv && argv[i]; ++i) {
    const char* a = argv[i];
    if (i > 1 && used + 1 < size) out[used++] = ' ';
    std::size_t n = std::strlen(a);
    if (used + n > size - 1) n = size - 1 - used;
    std::memcpy(out + used, a, n);
    used += n;
    out[used] = 0;
    if (used == size - 1) break;
  }
}

int CFrame::Run(const char* commandLine) {
  char text[kCommandLineBuffer];
  TrimCommandLine(commandLine, text, sizeof text);
  CScene_Begin root(text);
  while (root.Present() == 0) {
    std::int32_t result = root.Run();
    if (result == 1) pf::PostQuitMessage(0);
    else if (result == -1) pf::PostQuitMessage(-1);
    pf::DeterministicClockStep();
    WaitForDueTick(root);
  }
  return 0;
}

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
