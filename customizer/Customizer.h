// The settings editor: one modal dialog that edits Data\System\config.dat and captures the
// joystick buttons for the game's SHOT1, SHOT2, SLOW1 and SLOW2 functions.
#pragma once
#include <cstdint>

#include "pf_dialog.h"
#include "pf_types.h"

class sr_Input;

namespace customizer {

// Control ids of dialog 101.
enum : int {
  IDC_VSYNC = 1001,
  IDC_METHOD = 1002,
  IDC_SCREEN = 1003,
  IDC_EFFECTS = 1004,
  IDC_MUSIC = 1005,
  IDC_TEXTURE = 1006,
  IDC_DETAILS = 1008,
  IDC_SKIP = 1009,
  IDC_SPIN = 1010,
  IDC_SHOT1 = 1012,
  IDC_SHOT2 = 1013,
  IDC_SLOW1 = 1014,
  IDC_SLOW2 = 1015,
  IDC_NAME_SHOT1 = 1016,
  IDC_NAME_SHOT2 = 1017,
  IDC_NAME_SLOW1 = 1018,
  IDC_NAME_SLOW2 = 1019,
};

constexpr const char* kSettingsPath = "Data\\System\\config.dat";
constexpr const char* kMutexName = "_Pellin2_";
constexpr int kRecordSize = 49;
// The most frames to skip the game reads back from its signed byte as a positive count.
constexpr int kMaxSkippableFrames = 127;

struct PadButton {
  std::uint32_t code;
  char name[101];
};
extern const PadButton kPadButtons[10];

// Dialog 101 as a template.
const pf::dlg::DialogTemplate& SettingsDialogTemplate();

// The editor's input mapper. Only the pad capture queries it once WinMain has bound it.
sr_Input& EditorInput();
// Back to the state at program start, the named mutex released as at the end of the process (tests
// run the editor several times in one process).
void ResetState();
// Tests: whether WinMain starts the 50 ms timer that runs PadCaptureTimer (it does unless told
// otherwise; ResetState turns it back on), so that a test can drive the capture itself.
void RunPadCaptureTimer(bool on);

int SaveSettings(pf::HWND dialog);
int LoadSettings(pf::HWND dialog);
intptr_t SettingsDialogProc(pf::HWND dialog, pf::UINT msg, pf::WPARAM wParam, pf::LPARAM lParam);
void PadCaptureTimer(pf::UINT id, pf::UINT msg, std::uintptr_t user, std::uintptr_t dw1, std::uintptr_t dw2);

// The program: 0 after the dialog, -1 when refused (the game or another editor runs, or no display).
int WinMain();

}  // namespace customizer
