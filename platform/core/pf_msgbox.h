// Message box. The box is drawn by a program of its own, `talvik-msgbox` beside the running program
// (a Qt program, so the text is drawn with the system's fonts), started afresh with exec: nothing of
// the caller's heap or locks is shared with it, so the exception filter can show it from its signal
// handler. The caller waits for it; the program's exit status tells the button pressed.
// The caption and text always go to stderr first ("[caption] text"). Without a display (no DISPLAY and
// no WAYLAND_DISPLAY, SDL_VIDEODRIVER offscreen or dummy, or TALVIK_NO_MSGBOX=1) that is all. Texts
// are UTF-8. Everything here is safe in a signal handler: no allocation, no stdio, no locks.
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

// The owner is accepted and not used (the box has no parent). Returns the button pressed; IDOK (IDYES
// for MB_YESNO) when no box was shown (no display, or the box's program could not be started or could
// not open the display).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// True when a message box would be shown on a display.
bool MessageBoxHasDisplay();

// The box's program, worked out when the module starts: "talvik-msgbox" in the folder of the running
// program (/proc/self/exe). Tests: SetMessageBoxProgram names another one (null: back to that one).
const char* MessageBoxProgram();
void SetMessageBoxProgram(const char* path);

}  // namespace pf
