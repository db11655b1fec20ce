#include "Customizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "pf_file.h"
#include "pf_mutex.h"
#include "pf_startfolder.h"
#include "pf_time.h"
#include "sr_File.h"
#include "sr_Input.h"

namespace customizer {

using namespace pf::dlg;
namespace dlg = pf::dlg;

const PadButton kPadButtons[10] = {
    {0xFF05, "JOY1_BUTTON_1"}, {0xFF06, "JOY1_BUTTON_2"}, {0xFF07, "JOY1_BUTTON_3"}, {0xFF08, "JOY1_BUTTON_4"},
    {0xFF09, "JOY1_BUTTON_5"}, {0xFF0A, "JOY1_BUTTON_6"}, {0xFF0B, "JOY1_BUTTON_7"}, {0xFF0C, "JOY1_BUTTON_8"},
    {0xFF0D, "JOY1_BUTTON_9"}, {0xFF0E, "JOY1_BUTTON_10"},
};

namespace {

const DialogControl kControls[] = {
    {IDC_METHOD, ControlKind::DropDownList, "", 55, 15, 170, 215},
    {IDC_SCREEN, ControlKind::DropDownList, "", 55, 35, 170, 215},
    {IDC_SKIP, ControlKind::EditNumber, "", 101, 59, 28, 12},
    {IDC_SPIN, ControlKind::UpDown, "Spin1", 129, 60, 9, 10},
    {IDC_VSYNC, ControlKind::CheckBox, "垂直同期を待つ", 146, 63, 62, 10},
    {IDC_TEXTURE, ControlKind::DropDownList, "", 100, 79, 35, 215},
    {IDC_EFFECTS, ControlKind::DropDownList, "", 53, 120, 170, 215},
    {IDC_MUSIC, ControlKind::DropDownList, "", 53, 135, 170, 215},
    {IDC_SHOT1, ControlKind::RadioButton, "SHOT1", 15, 180, 37, 10},
    {IDC_SHOT2, ControlKind::RadioButton, "SHOT2", 15, 195, 37, 10},
    {IDC_SLOW1, ControlKind::RadioButton, "SLOW1", 125, 180, 37, 10},
    {IDC_SLOW2, ControlKind::RadioButton, "SLOW2", 125, 195, 37, 10},
    {IDOK, ControlKind::DefPushButton, "OK", 135, 217, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 185, 217, 50, 14},
    {-1, ControlKind::GroupBox, "描画", 5, 5, 230, 100},
    {-1, ControlKind::Label, "スキップ可能なフレーム数", 20, 61, 78, 8},
    {-1, ControlKind::Label, "描画方法", 22, 18, 28, 8},
    {-1, ControlKind::Label, "解像度", 22, 38, 22, 8},
    {-1, ControlKind::GroupBox, "パッド用ボタン設定", 5, 165, 230, 45},
    {IDC_NAME_SHOT1, ControlKind::SunkenLabel, "JOY1_BUTTON_1", 55, 180, 65, 10},
    {IDC_NAME_SHOT2, ControlKind::SunkenLabel, "JOY1_BUTTON_2", 55, 195, 65, 10},
    {IDC_NAME_SLOW1, ControlKind::SunkenLabel, "JOY1_BUTTON_3", 165, 180, 65, 10},
    {IDC_NAME_SLOW2, ControlKind::SunkenLabel, "JOY1_BUTTON_4", 165, 195, 65, 10},
    {-1, ControlKind::GroupBox, "音の出力", 5, 110, 230, 45},
    {-1, ControlKind::Label, "効果音", 20, 123, 22, 8},
    {-1, ControlKind::Label, "BGM", 23, 137, 15, 8},
    {-1, ControlKind::Label, "テクスチャの精度", 45, 82, 52, 8},
    {IDC_DETAILS, ControlKind::CheckBox, "タイトルバーに詳細表示", 146, 81, 84, 10},
};

const DialogTemplate kDialog = {
    "Talvik カスタマイザー", "ＭＳ Ｐゴシック", 9, 243, 239,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    kControls, static_cast<int>(sizeof(kControls) / sizeof(kControls[0])),
};

const char* const kMethodItems[] = {"DirectX9"};
const char* const kScreenItems[] = {
    "FullScreen 640x480 (32bit)", "FullScreen 640x480 (16bit)", "FullScreen 320x240 (32bit)",
    "FullScreen 320x240 (16bit)", "Window Mode 640x480",        "Window Mode 320x240",
};
const char* const kEffectItems[] = {"無し", "自前で合成してPCM出力 (推奨)", "MCIコマンドのみ使用する"};
const char* const kTextureItems[] = {"x 2.0", "x 1.5", "x 1.0", "x 0.75", "x 0.5", "x 0.25"};
const char* const kMusicItems[] = {"無し", "MIDI", "MCI  (WMAのCodecが必要)", "PCM  (非圧縮データが必要)"};

template <size_t N>
void AppendItems(pf::HWND dialog, int id, const char* const (&items)[N]) {
  for (const char* item : items)
    dlg::SendDlgItemMessage(dialog, id, CB_INSERTSTRING, static_cast<pf::WPARAM>(-1), reinterpret_cast<pf::LPARAM>(item));
}

std::uint8_t SelectedIndex(pf::HWND dialog, int id) {
  return static_cast<std::uint8_t>(dlg::SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0) & 0xFF);
}

// The skippable-frames field as a number: leading blanks and a sign allowed, reading stops at the
// first other character, 0 without a number. Kept within what the game reads as a count.
int SkipFieldValue(pf::HWND dialog) {
  char text[64];
  dlg::GetDlgItemText(dialog, IDC_SKIP, text, sizeof text);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kMaxSkippableFrames) value = kMaxSkippableFrames + 1;  // no overflow on long input
  }
  if (negative) value = 0;
  if (value > kMaxSkippableFrames) value = kMaxSkippableFrames;
  return static_cast<int>(value);
}

// The dialog's handle, the four pad codes and the capture latch, shared by the dialog's thread and
// the pad-capture timer's thread, are only touched under g_stateLock. The lock is held for the
// accesses alone, never across a call into the dialog layer or the input mapper: the dialog layer
// runs a dialog procedure under its own lock when a control is clicked from code (BM_CLICK), so
// holding ours while taking its would order the two locks both ways.
std::mutex g_stateLock;
pf::HWND g_dialog = nullptr;
std::uint32_t g_padCodes[4] = {0xFF05, 0xFF06, 0xFF07, 0xFF08};
std::uint8_t g_captureLatch = 0;

bool g_runCaptureTimer = true;

void PadCodes(std::uint32_t (&codes)[4]) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  for (int i = 0; i < 4; ++i) codes[i] = g_padCodes[i];
}

void ShowPadNames(pf::HWND dialog) {
  std::uint32_t codes[4];
  PadCodes(codes);
  for (int i = 0; i < 4; ++i) {
    dlg::SetDlgItemText(dialog, IDC_NAME_SHOT1 + i, "");
    for (const PadButton& row : kPadButtons)
      if (row.code == codes[i]) dlg::SetDlgItemText(dialog, IDC_NAME_SHOT1 + i, row.name);
  }
}

// The first of the editor's logical buttons 0 to 9 that is pressed, or -1.
int FirstPressedPadButton() {
  sr_Input& input = EditorInput();
  for (int j = 0; j < 10; ++j)
    if (input.IsPressed(j) == 1) return j;
  return -1;
}

// The editor's input mapper: built with the program's static objects (calibrated then), its
// bindings freed when they are destroyed at exit.
sr_Input g_input;

// Held from the start of the dialog until the process ends.
pf::HANDLE_MUTEX g_singleInstance = nullptr;

}  // namespace

sr_Input& EditorInput() { return g_input; }

void RunPadCaptureTimer(bool on) { g_runCaptureTimer = on; }

void ResetState() {
  // As the end of the process does: the named mutex is no longer held.
  pf::CloseNamedMutex(g_singleInstance);
  g_singleInstance = nullptr;
  g_runCaptureTimer = true;
  std::lock_guard<std::mutex> lock(g_stateLock);
  g_dialog = nullptr;
  g_padCodes[0] = 0xFF05;
  g_padCodes[1] = 0xFF06;
  g_padCodes[2] = 0xFF07;
  g_padCodes[3] = 0xFF08;
  g_captureLatch = 0;
}

const DialogTemplate& SettingsDialogTemplate() { return kDialog; }

int SaveSettings(pf::HWND dialog) {
  std::uint8_t buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  buffer[1] = SelectedIndex(dialog, IDC_METHOD);
  buffer[2] = SelectedIndex(dialog, IDC_SCREEN);
  buffer[3] = static_cast<std::uint8_t>(SkipFieldValue(dialog));
  buffer[4] = dlg::SendDlgItemMessage(dialog, IDC_VSYNC, BM_GETCHECK, 0, 0) ? 1 : 0;
  buffer[7] = dlg::SendDlgItemMessage(dialog, IDC_DETAILS, BM_GETCHECK, 0, 0) ? 1 : 0;
  buffer[5] = SelectedIndex(dialog, IDC_EFFECTS);
  buffer[6] = SelectedIndex(dialog, IDC_MUSIC);
  buffer[8] = SelectedIndex(dialog, IDC_TEXTURE);
  std::uint32_t codes[4];
  PadCodes(codes);
  for (int i = 0; i < 4; ++i) {
    buffer[39 + 2 * i] = static_cast<std::uint8_t>(codes[i] & 0xFF);
    buffer[40 + 2 * i] = static_cast<std::uint8_t>((codes[i] >> 8) & 0xFF);
  }
  // Written beside the old file and moved over it (in place where the folder takes no new file), so a
  // failed write keeps the old settings and is never reported as done.
  if (!pf::ReplaceFileContent(kSettingsPath, buffer, kRecordSize)) {
    dlg::MessageBox(dialog, "設定ファイルが開けませんでした。変更は保存されません。", "Error", MB_OK);
    return -1;
  }
  return 1;
}

int LoadSettings(pf::HWND dialog) {
  sr_FileReader file(kSettingsPath);
  if (file.IsValid()) {
    std::uint8_t buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    file.Transfer(buffer, sizeof buffer);
    auto sel = [&](int id, int offset) {
      dlg::SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<pf::WPARAM>(static_cast<std::int8_t>(buffer[offset])), 0);
    };
    sel(IDC_METHOD, 1);
    sel(IDC_SCREEN, 2);
    sel(IDC_EFFECTS, 5);
    sel(IDC_MUSIC, 6);
    sel(IDC_TEXTURE, 8);
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(static_cast<std::int8_t>(buffer[3])));
    dlg::SetDlgItemText(dialog, IDC_SKIP, number);
    dlg::SendDlgItemMessage(dialog, IDC_VSYNC, BM_SETCHECK, buffer[4], 0);
    dlg::SendDlgItemMessage(dialog, IDC_DETAILS, BM_SETCHECK, buffer[7], 0);
    std::lock_guard<std::mutex> lock(g_stateLock);
    for (int i = 0; i < 4; ++i) g_padCodes[i] = buffer[39 + 2 * i] | (buffer[40 + 2 * i] << 8);
  } else {
    dlg::SendDlgItemMessage(dialog, IDC_METHOD, CB_SETCURSEL, 0, 0);
    dlg::SendDlgItemMessage(dialog, IDC_SCREEN, CB_SETCURSEL, 0, 0);
    dlg::SetDlgItemText(dialog, IDC_SKIP, "6");
    dlg::SendDlgItemMessage(dialog, IDC_VSYNC, BM_SETCHECK, BST_CHECKED, 0);
    dlg::SendDlgItemMessage(dialog, IDC_DETAILS, BM_SETCHECK, BST_UNCHECKED, 0);
    dlg::SendDlgItemMessage(dialog, IDC_EFFECTS, CB_SETCURSEL, 0, 0);
    dlg::SendDlgItemMessage(dialog, IDC_MUSIC, CB_SETCURSEL, 0, 0);
    dlg::SendDlgItemMessage(dialog, IDC_TEXTURE, CB_SETCURSEL, 2, 0);
  }
  ShowPadNames(dialog);
  return 1;
}

intptr_t SettingsDialogProc(pf::HWND dialog, pf::UINT msg, pf::WPARAM wParam, pf::LPARAM) {
  {
    std::lock_guard<std::mutex> lock(g_stateLock);
    g_dialog = dialog;
  }
  switch (msg) {
    case WM_INITDIALOG:
      AppendItems(dialog, IDC_METHOD, kMethodItems);
      AppendItems(dialog, IDC_SCREEN, kScreenItems);
      AppendItems(dialog, IDC_EFFECTS, kEffectItems);
      AppendItems(dialog, IDC_TEXTURE, kTextureItems);
      AppendItems(dialog, IDC_MUSIC, kMusicItems);
      dlg::SetWindowLong(dialog, GWL_STYLE, dlg::GetWindowLong(dialog, GWL_STYLE) & ~static_cast<pf::LONG>(WS_SYSMENU));
      LoadSettings(dialog);
      return 1;
    case WM_COMMAND:
      switch (static_cast<int>(wParam & 0xFFFF)) {
        case IDOK:
          if (SaveSettings(dialog) == 1) {
            dlg::MessageBox(dialog, "設定を書き出しました。", "Result", MB_OK);
            dlg::DestroyWindow(dialog);
          }
          return 1;
        case IDCANCEL:
          if (dlg::MessageBox(dialog, "設定を書き出さずに終了します。", "確認", MB_YESNO) == IDYES) dlg::DestroyWindow(dialog);
          return 1;
        default:
          return 1;
      }
    case WM_CLOSE:
      dlg::DestroyWindow(dialog);
      return 1;
    case WM_DESTROY:
      dlg::PostQuitMessage(0);
      return 1;
    default:
      return 0;
  }
}

void PadCaptureTimer(pf::UINT, pf::UINT, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  pf::HWND dialog;
  bool latched;
  {
    std::lock_guard<std::mutex> lock(g_stateLock);
    dialog = g_dialog;
    latched = g_captureLatch != 0;
  }
  if (!dialog) return;
  if (latched) {
    if (FirstPressedPadButton() >= 0) return;  // wait until every pad button is released
    std::lock_guard<std::mutex> lock(g_stateLock);
    g_captureLatch = 0;
  }
  for (int i = 0; i < 4; ++i) {
    if (dlg::SendDlgItemMessage(dialog, IDC_SHOT1 + i, BM_GETCHECK, 0, 0) != BST_CHECKED) continue;
    const int j = FirstPressedPadButton();
    if (j < 0) continue;
    {
      // The code and the latch change together: a save meanwhile sees both or neither.
      std::lock_guard<std::mutex> lock(g_stateLock);
      g_padCodes[i] = kPadButtons[j].code;
      g_captureLatch = 1;
    }
    dlg::SetDlgItemText(dialog, IDC_NAME_SHOT1 + i, kPadButtons[j].name);
    dlg::SendDlgItemMessage(dialog, IDC_SHOT1 + i, BM_SETCHECK, BST_UNCHECKED, 0);
    dlg::SendDlgItemMessage(dialog, IDC_SHOT1 + (i + 1) % 4, BM_SETCHECK, BST_CHECKED, 0);
    return;
  }
}

int WinMain() {
  // A write past a file-size limit fails as on a full disk (the settings are then not written, and
  // the editor says so) instead of ending the editor.
  pf::FailWritesPastFileSizeLimit();
  // Without a display there is nothing to show the dialog on: said on the terminal, refused.
  if (!dlg::DisplayFound()) return -1;
  // SIGTERM and SIGINT close the dialog as a close request does: nothing is written.
  dlg::CloseDialogsOnTermination();
  bool existed = false;
  pf::HANDLE_MUTEX mutex = pf::CreateNamedMutex(kMutexName, &existed);
  // A lock that cannot be taken or tested safely says nothing about the game: said on the terminal,
  // and the editor does not start (the box below means that the game or another editor runs).
  if (!mutex) {
    pf::TerminalLine((std::string(pf::NamedMutexFailure()) + "; the editor does not start, as it cannot tell whether the game runs").c_str());
    return -1;
  }
  if (existed) {
    pf::CloseNamedMutex(mutex);
    dlg::MessageBox(nullptr, "以下のことは出来ません。\n\t・Talvikと同時起動\n\t・カスタマイザを多重起動", "Error", MB_OK);
    return -1;
  }
  g_singleInstance = mutex;  // never closed: the process's end releases it
  for (int j = 0; j < 10; ++j) g_input.Bind(j, kPadButtons[j].code);
  pf::UINT timer = g_runCaptureTimer ? pf::timeSetEvent(50, 50, PadCaptureTimer, 0, pf::TIME_PERIODIC) : 0;
  dlg::DialogBoxParam(kDialog, nullptr, SettingsDialogProc, 0);
  if (timer) pf::timeKillEvent(timer);
  return 0;
}

}  // namespace customizer
