// The program's entry: switches the error log on, creates the named mutex, makes the frame and
// runs it with the command line (the arguments after the program's name).
#include <new>

#include "CFrame.h"
#include "pf_mutex.h"
#include "sr_ErrorLog.h"

namespace {
// Both live until the process ends: the mutex is never released, the frame never destroyed.
pf::HANDLE_MUTEX g_singleInstance = nullptr;
CFrame* g_frame = nullptr;
}  // namespace

int WinMain(const char* commandLine) {
  EnableErrorLog();
  g_singleInstance = pf::CreateNamedMutex("_Pellin2_", nullptr);  // whether it existed is not tested
  CFrame* frame = g_frame = new (std::nothrow) CFrame;
  if (!frame) {
    WriteErrorLog("WinMain", "フレームクラスのインスタンス作成に失敗", "ErrorLog.txt");
    return -1;
  }
  return frame->Run(commandLine);  // the frame is never destroyed
}

int main(int argc, char** argv) {
  static char commandLine[8192];
  CFrame::JoinArguments(argc, argv, commandLine, sizeof commandLine);
  return WinMain(commandLine);
}
