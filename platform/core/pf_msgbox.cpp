// Message box: the box's program started with posix_spawn and waited for; stderr always.
//
// The program is called as
//   talvik-msgbox TYPE CAPTION TEXT
// with TYPE the MB_ flags in decimal, and ends with the number of the button pressed (IDOK, IDCANCEL,
// IDYES, IDNO); any other ending means no box was shown.
#include "pf_msgbox.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pf_fixedtext.h"
#include "pf_startfolder.h"

namespace pf {
namespace {

constexpr const char kProgramName[] = "talvik-msgbox";
char g_program[4096];

void SetDefaultProgram() {
  g_program[0] = '\0';
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  char* slash = std::strrchr(self, '/');
  if (slash == nullptr) return;
  slash[1] = '\0';
  FixedText path(g_program, sizeof g_program);
  path.Add(self).Add(kProgramName);
  if (path.cut()) g_program[0] = '\0';
}

// Before the module's static objects are built: a fatal report from one of them finds it already.
[[gnu::constructor(101)]] void FindProgramAtStart() { SetDefaultProgram(); }

void WriteText(const char* s) {
  if (s != nullptr) TerminalWrite(s, std::strlen(s));
}

bool Is(const char* value, const char* what) { return value != nullptr && std::strcmp(value, what) == 0; }

// Starts the box's program and waits for it: its exit status, or -1 when it could not be started or
// did not end by itself.
int RunBoxProgram(const char* text, const char* caption, UINT type) {
  if (g_program[0] == '\0') return -1;
  char typeText[16];
  FixedText(typeText, sizeof typeText).Dec(type);
  char* argv[] = {g_program, typeText, const_cast<char*>(caption), const_cast<char*>(text), nullptr};
  // The program starts with no signal blocked and every signal at its default, whatever the caller
  // (the exception filter blocks nearly all) had.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int e = posix_spawn(&pid, g_program, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (e != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char* MessageBoxProgram() { return g_program; }

void SetMessageBoxProgram(const char* path) {
  if (path == nullptr) {
    SetDefaultProgram();
    return;
  }
  FixedText(g_program, sizeof g_program).Add(path);
}

bool MessageBoxHasDisplay() {
  const char* noBox = EnvironmentValue("TALVIK_NO_MSGBOX");
  if (noBox != nullptr && noBox[0] != '\0' && !Is(noBox, "0")) return false;
  const char* driver = EnvironmentValue("SDL_VIDEODRIVER");
  if (Is(driver, "offscreen") || Is(driver, "dummy")) return false;
  const char* x = EnvironmentValue("DISPLAY");
  const char* wayland = EnvironmentValue("WAYLAND_DISPLAY");
  return (x != nullptr && x[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  // stderr first: it needs nothing and survives a box that cannot be shown.
  WriteText("[");
  WriteText(caption);
  WriteText("] ");
  WriteText(text);
  WriteText("\n");
  const UINT buttons = type & 0x0F;
  const int shown = buttons == MB_YESNO ? IDYES : IDOK;
  if (!MessageBoxHasDisplay()) return shown;
  const int pressed = RunBoxProgram(text, caption, type);
  switch (buttons) {
    case MB_OKCANCEL:
      return pressed == IDOK || pressed == IDCANCEL ? pressed : shown;
    case MB_YESNO:
      return pressed == IDYES || pressed == IDNO ? pressed : shown;
    default:
      return IDOK;
  }
}

}  // namespace pf
