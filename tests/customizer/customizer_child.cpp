// The settings editor as a child process of the tests, with real (offscreen) message boxes: it runs
// the editor's WinMain and reports on stdout, one line each, what the test waits for.
//   customizer_child shown        "shown" once the dialog is up
//   customizer_child cancel-box   "box" once Cancel's question is open
//   customizer_child ok-box       "box" once OK's message box (done or failed) is open
//   customizer_child save LIMIT   OK pressed under a file-size limit of LIMIT bytes (SIGXFSZ at
//                                 its default, so a write past it ends the child unless the
//                                 editor fails it); the boxes answered and printed as "box: <text>"
//   customizer_child load         the loaded controls printed, then the dialog closed
// The exit status is WinMain's (0, or 255 for -1).
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Customizer.h"
#include "pf_dialog.h"

using namespace pf::dlg;

namespace {

std::string g_mode;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Reports once a message box is open (it runs in the box's own loop).
void SayWhenABoxIsOpen() {
  QTimer::singleShot(20, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) && w->isVisible()) {
        Say("box");
        return;
      }
    SayWhenABoxIsOpen();
  });
}

int Answer(const char* text, const char*, pf::UINT type, void*) {
  Say(std::string("box: ") + text);
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

void Shown(pf::HWND d, void*) {
  if (g_mode == "shown") {
    Say("shown");
  } else if (g_mode == "cancel-box" || g_mode == "ok-box") {
    const int id = g_mode == "cancel-box" ? IDCANCEL : IDOK;
    SayWhenABoxIsOpen();
    QTimer::singleShot(0, [d, id] { SendDlgItemMessage(d, id, BM_CLICK, 0, 0); });
  } else if (g_mode == "save") {
    QTimer::singleShot(0, [d] {
      SendDlgItemMessage(d, IDOK, BM_CLICK, 0, 0);
      DestroyWindow(d);  // done whether or not the save went through
    });
  } else if (g_mode == "load") {
    char skip[32];
    GetDlgItemText(d, customizer::IDC_SKIP, skip, sizeof skip);
    Say("texture " + std::to_string(SendDlgItemMessage(d, customizer::IDC_TEXTURE, CB_GETCURSEL, 0, 0)) + " skip " +
        skip + " vsync " + std::to_string(SendDlgItemMessage(d, customizer::IDC_VSYNC, BM_GETCHECK, 0, 0)));
    QTimer::singleShot(0, [d] { DestroyWindow(d); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_mode = argc > 1 ? argv[1] : "shown";
  if (g_mode == "save") {
    if (argc < 3) return 2;
    ::signal(SIGXFSZ, SIG_DFL);
    rlim_t limit = static_cast<rlim_t>(std::strtoul(argv[2], nullptr, 10));
    struct rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 3;
    SetMessageBoxHook(Answer, nullptr);
  }
  SetDialogShownHook(Shown, nullptr);
  return customizer::WinMain();
}
