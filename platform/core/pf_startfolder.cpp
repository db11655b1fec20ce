// The working folder chosen at start, and the programs' lines on the terminal.
#include "pf_startfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pf_file.h"

namespace pf {
namespace {

// Made on first use and never destroyed; its fields stay empty until EnterDataFolder stores its
// choice here.
StartFolder& Chosen() {
  static StartFolder* chosen = new StartFolder;  // never destroyed: read until the process ends
  return *chosen;
}

// Empty when getcwd fails, for instance when the folder was removed or its path does not fit in
// 4096 bytes.
std::string CurrentFolder() {
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::string();
  return buf;
}

// An empty folder stands for the working folder, tested with the relative name "Data"; the root
// gives "/Data" rather than "//Data".
bool HoldsData(const std::string& folder) {
  if (folder.empty()) return FolderExists("Data");
  return FolderExists(folder == "/" ? "/Data" : folder + "/Data");
}

}  // namespace

// Example: "a/b" in the working folder /home/u gives "/home/u/a/b", and in / gives "/a/b".
std::string FullPath(const char* path) {
  std::string resolved = ResolvePath(path);
  if (!resolved.empty() && resolved[0] == '/') return resolved;
  const std::string here = CurrentFolder();
  return here.empty() ? resolved : (here == "/" ? "/" : here + "/") + resolved;
}

bool FolderExists(const std::string& path) {
  struct stat st;
  std::string resolved = ResolvePath(path.c_str());
  return ::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

StartFolder EnterDataFolder(const char* programFolder) {
  StartFolder f;
  f.startedIn = CurrentFolder();
  std::string own = programFolder != nullptr ? std::string(programFolder) : ProgramFolder();
  // A working folder that cannot be read (removed under the program) holds no Data.
  f.dataFound = !f.startedIn.empty() && HoldsData(std::string());
  // The working folder is left only when it lacks Data and the program's folder has it; if chdir
  // fails, dataFound stays false and the line below is written.
  if (!f.dataFound && HoldsData(own) && ::chdir(own.c_str()) == 0) {
    f.moved = true;
    f.dataFound = true;
  }
  // After the move the working folder is read again, so that the name is the one getcwd reports
  // rather than the text passed in.
  f.workingFolder = f.moved ? CurrentFolder() : f.startedIn;
  if (!f.dataFound) {
    std::string line = "no Data folder in the working folder " + (f.startedIn.empty() ? std::string("(unreadable)") : f.startedIn) +
                       " nor beside the program in " + own +
                       "; the game's files are expected in <folder>/Data (the build generates it into build/run/Data)";
    TerminalLine(line.c_str());
  }
  Chosen() = f;
  return f;
}

const StartFolder& StartedFolder() { return Chosen(); }

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0';
}

// Built in a stack buffer, with no allocation, and sent in one write call; the copy stops at 2047
// bytes so the newline always fits, and no terminating NUL is needed because TerminalWrite takes a
// length.
void TerminalLine(const char* text) {
  char line[2048];
  const char* program = program_invocation_short_name;
  std::size_t n = 0;
  auto put = [&](const char* s) {
    for (; s != nullptr && *s != '\0' && n + 1 < sizeof line; ++s) line[n++] = *s;
  };
  put(program);
  put(": ");
  put(text);
  line[n++] = '\n';
  TerminalWrite(line, n);
}

// Partial writes are resumed and EINTR is retried; any other error, or a write of zero bytes,
// drops the rest without reporting it.
void TerminalWrite(const char* text, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(2, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace pf
