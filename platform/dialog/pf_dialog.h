// Modal dialogs built from a template, with a dialog procedure, in the manner of the
// system dialog manager the settings editor was written against. Backed by Qt5 Widgets.
//
// Threads: the dialog runs on the thread that calls DialogBoxParam. The control operations
// (SendDlgItemMessage, SetDlgItemText, GetDlgItemText, CheckDlgButton ...) may be called from
// any thread: every control's state lives in a guarded model that the widgets mirror, and
// changes made from another thread are posted to the dialog's thread. A call on a dialog that
// has been destroyed does nothing and returns 0.
#pragma once
#include "pf_types.h"

namespace pf::dlg {

// Messages delivered to a dialog procedure.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;

// Control messages.
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr LRESULT CB_ERR = -1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

// Standard command ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Window styles read and changed through GetWindowLong / SetWindowLong (GWL_STYLE).
constexpr int GWL_STYLE = -16;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD DS_MODALFRAME = 0x00000080u;
constexpr DWORD DS_CENTER = 0x00000800u;

// Message box types.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONWARNING = 0x30;

enum class ControlKind {
  DropDownList,   // combo box with a drop-down list of items only
  EditNumber,     // single-line edit field accepting digits, right-aligned
  UpDown,         // up-down (spin) control attached to the control before it
  CheckBox,
  RadioButton,    // radio buttons that follow each other form one group
  PushButton,
  DefPushButton,  // the default push button (Enter)
  GroupBox,
  Label,
  SunkenLabel,
};

// One control of a dialog template; the rectangle is in dialog units.
struct DialogControl {
  int id;  // -1 for controls without an id
  ControlKind kind;
  const char* text;  // UTF-8
  int x, y, w, h;
};

struct DialogTemplate {
  const char* caption;  // UTF-8
  const char* fontFace;
  int pointSize;
  int w, h;  // dialog units
  DWORD style;
  const DialogControl* controls;
  int controlCount;
};

using DLGPROC = intptr_t (*)(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs a modal dialog until it is destroyed and its quit message arrives (PostQuitMessage);
// returns the quit code, or -1 when the dialog cannot be created.
intptr_t DialogBoxParam(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM initParam);

BOOL DestroyWindow(HWND dialog);
void PostQuitMessage(int code);  // ends the innermost running modal dialog loop
LONG GetWindowLong(HWND dialog, int index);
LONG SetWindowLong(HWND dialog, int index, LONG value);

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int bufferSize);

// A message box owned by a dialog (or by nobody when owner is null). Returns IDOK, IDYES or IDNO.
// Its caption and text also go to stderr, "[caption] text" and a line end in one write, whether or
// not it is shown.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// True when dialogs can be shown: Qt's platform is named (QT_QPA_PLATFORM, offscreen for instance),
// or the display named answers (the X server of DISPLAY when it is set, else the Wayland compositor
// of WAYLAND_DISPLAY, when Qt's Wayland platform plug-in is installed: the dialogs then open there
// through Qt's Wayland platform, which Qt would not take by itself). Otherwise one line on the
// terminal says that no display was found, or which one cannot be opened, and how to run without
// one, and the result is false. Nothing of Qt is made for it: a program checks this before its
// first dialog or message box (Qt would end the process with its own message and an abort).
bool DisplayFound();

// Termination requests (SIGTERM, SIGINT) close every dialog as a close request does (WM_CLOSE), after
// the message boxes open at that moment have returned (a question as answered No); from then on no
// box is shown (each returns No or OK at once) and a dialog opened later closes right after
// WM_INITDIALOG. The first dialog or message box sets this up; a program calls this to have it from
// its start. A signal ignored when the program started stays ignored.
void CloseDialogsOnTermination();

// ---- test and tooling support ----
// When set, message boxes are not shown: the hook receives them and returns the answer.
using MessageBoxHook = int (*)(const char* text, const char* caption, UINT type, void* user);
void SetMessageBoxHook(MessageBoxHook hook, void* user);

// The native widget of a dialog (a QDialog*), so tests can drive it with QTest and grab it.
void* NativeDialogWidget(HWND dialog);
// The native widget of one control (a QWidget*), or null.
void* NativeControlWidget(HWND dialog, int id);
// Called on the dialog's thread once its widgets exist and WM_INITDIALOG has run.
using DialogShownHook = void (*)(HWND dialog, void* user);
void SetDialogShownHook(DialogShownHook hook, void* user);
// Size in pixels of one dialog unit horizontally (x 4) and vertically (x 8) for the font used.
void DialogBaseUnits(HWND dialog, int* baseX, int* baseY);

}  // namespace pf::dlg
