// Message box: SDL's simple message box on a display, stderr without one.
#include "pf_msgbox.h"
#include "pf_startfolder.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pf {
namespace {

void WriteAll(int fd, const char* s) {
  if (s == nullptr) return;
  std::size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

bool MessageBoxHasDisplay() {
  const char* noBox = std::getenv("TALVIK_NO_MSGBOX");
  if (noBox != nullptr && noBox[0] != '\0' && std::strcmp(noBox, "0") != 0) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  // stderr first: it needs nothing and survives a box that cannot be shown.
  WriteAll(2, "[");
  WriteAll(2, caption != nullptr ? caption : "");
  WriteAll(2, "] ");
  WriteAll(2, text != nullptr ? text : "");
  WriteAll(2, "\n");
  UINT buttons = type & 0x0F;
  int okResult = buttons == MB_YESNO ? IDYES : IDOK;
  if (!MessageBoxHasDisplay()) return okResult;
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  UINT icon = type & 0xF0;
  if (icon == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  else if (icon == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  if (buttons == MB_OK) {
    SDL_ShowSimpleMessageBox(flags, caption != nullptr ? caption : "", text != nullptr ? text : "", nullptr);
    return IDOK;
  }
  SDL_MessageBoxButtonData data[2];
  int yes = buttons == MB_YESNO ? IDYES : IDOK;
  int no = buttons == MB_YESNO ? IDNO : IDCANCEL;
  data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, yes, buttons == MB_YESNO ? "Yes" : "OK"};
  data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, no, buttons == MB_YESNO ? "No" : "Cancel"};
  SDL_MessageBoxData box{};
  box.flags = flags;
  box.title = caption != nullptr ? caption : "";
  box.message = text != nullptr ? text : "";
  box.numbuttons = 2;
  box.buttons = data;
  int pressed = no;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return okResult;
  return pressed < 0 ? no : pressed;
}

}  // namespace pf
