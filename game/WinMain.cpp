// The program's entry: switches the error log on, creates the named mutex, makes the frame and
// runs it with the command line (the arguments after the program's name). Without a display for the
// main window the program ends at once with -1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "CFrame.h"
#include "GameStatics.h"
#include "pf_file.h"
#include "pf_mutex.h"
#include "pf_startfolder.h"
#include "pf_window.h"
#include "sr_ErrorLog.h"

namespace {
// Both live until the process ends: the mutex is never released, the frame never destroyed.
pf::HANDLE_MUTEX g_singleInstance = nullptr;
CFrame* g_frame = nullptr;

// Before every static object of the game (the main window, the input mapper, the caches, the
// guards): a write past a file-size limit fails as on a full disk instead of ending the program, and
// from here on every relative name means the folder that holds Data.
[[gnu::constructor(101)]] void PrepareProcessFirst() {
  pf::FailWritesPastFileSizeLimit();
  pf::EnterDataFolder();
}

// A replay named relative to the folder the program was started from keeps meaning that file when
// the program has moved to its own folder.
void KeepReplayPath(char* commandLine, std::size_t size) {
  const pf::StartFolder& start = pf::StartedFolder();
  if (!start.moved || start.startedIn.empty()) return;
  char name[1000];  // what the frame keeps of the command line
  CFrame::TrimCommandLine(commandLine, name, sizeof name);
  if (name[0] == 0 || name[0] == '/') return;
  std::string there = start.startedIn + "/" + name;
  if (!pf::FileExists(there.c_str()) || there.size() + 1 > size) return;
  std::memcpy(commandLine, there.c_str(), there.size() + 1);
}
// A replay that cannot be read ends at its first step, and the game then ends as if it had played:
// so the terminal is told which file it was and why. A replay that holds input plays as it is.
void SayWhyTheReplayCannotBeRead(const char* commandLine) {
  char name[1000];  // what the frame keeps of the command line
  CFrame::TrimCommandLine(commandLine, name, sizeof name);
  if (name[0] == 0) return;
  std::string why;
  bool missing = false;
  std::FILE* f = pf::fopen(name, "rb");
  if (f == nullptr) {
    const int error = errno;
    missing = error == ENOENT;
    if (missing) why = "it does not exist";
    else if (error == EISDIR) why = "it is a folder";
    else if (error == ENXIO) why = "it is not a regular file";
    else why = std::string("it cannot be read (") + std::strerror(error) + ")";
  } else {
    // The first two bytes are the seed and the difficulty; the input follows.
    constexpr std::size_t kHeader = 2;
    unsigned char head[kHeader + 1];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    if (std::ferror(f)) why = std::string("it cannot be read (") + std::strerror(errno) + ")";
    else if (got == 0) why = "it is empty";
    else if (got <= kHeader) why = "it holds no input (" + std::to_string(got) + (got == 1 ? " byte)" : " bytes)");
    std::fclose(f);
  }
  if (why.empty()) return;
  const pf::StartFolder& start = pf::StartedFolder();
  std::string line = "cannot read the replay " + pf::FullPath(name) + ": " + why;
  if (missing && name[0] != '/' && start.moved && !start.startedIn.empty())
    line += " (nor in the folder the game was started from, " + start.startedIn + ")";
  pf::TerminalLine(line.c_str());
}
}  // namespace

int WinMain(const char* commandLine) {
  EnableErrorLog();
  g_singleInstance = pf::CreateNamedMutex("_Pellin2_", nullptr);  // whether it existed is not tested
  // The game starts regardless of the lock; without it customizer cannot see the game, so the
  // terminal is told why.
  if (!g_singleInstance) pf::TerminalLine((std::string(pf::NamedMutexFailure()) + "; the game runs without the lock").c_str());
  // No display to open the main window on (said on the terminal): nothing could be seen or played.
  if (!g_MainWindow.GetHandle() && pf::DisplayMissing()) return -1;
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
  KeepReplayPath(commandLine, sizeof commandLine);
  SayWhyTheReplayCannotBeRead(commandLine);
  return WinMain(commandLine);
}
