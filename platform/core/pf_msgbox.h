// Message box. With a display, an SDL message box that waits for OK; without one (no DISPLAY and no
// WAYLAND_DISPLAY, SDL_VIDEODRIVER offscreen or dummy, or TALVIK_NO_MSGBOX=1) the caption and text go
// to stderr. The text is always written to stderr as well, so a headless run keeps it. Texts are UTF-8.
#pragma once
#include "pf_types.h"

namespace pf {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The owner is accepted and not used (the box has no parent). Returns the button pressed
// (IDOK for an OK box, and IDOK / IDYES when shown on stderr only).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// True when a message box would be shown on a display.
bool MessageBoxHasDisplay();

}  // namespace pf
