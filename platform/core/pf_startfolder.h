// The folder a program works in, and its lines on the terminal.
//
// The programs name their files relative to the working folder ("Data\System\config.dat",
// "ErrorLog.txt", "LastPlay.rep"). Started from another folder (a terminal in the source tree, a
// launcher), they would find none of their Data: so when the working folder holds no Data folder
// and the program's own folder does, the program's folder becomes the working folder, as it is for
// a program started from its icon.
#pragma once
#include <cstddef>
#include <string>

namespace pf {

struct StartFolder {
  std::string startedIn;       // the working folder at start ("" when it could not be read)
  std::string workingFolder;   // the working folder after the choice
  bool moved = false;          // true when the program's folder was entered
  bool dataFound = false;      // true when the working folder now holds Data
};

// Makes the choice above and returns it. When neither folder holds Data, writes one line on stderr
// that names both places; the working folder then stays as it was. `programFolder` stands for the
// program's own folder when given (tests); ProgramFolder() otherwise.
StartFolder EnterDataFolder(const char* programFolder = nullptr);

// What EnterDataFolder chose last (empty fields before its first call).
const StartFolder& StartedFolder();

// One line on stderr, "<program>: <text>", written in one piece. Safe in a signal handler.
void TerminalLine(const char* text);

// Writes bytes to stderr as they stand, whole unless stderr fails. Safe in a signal handler.
void TerminalWrite(const char* text, std::size_t n);

// `path` through the resolver, made a full path against the working folder (left relative when the
// working folder cannot be read): how the terminal lines name a file.
std::string FullPath(const char* path);

// True when `path` (through the resolver) is a folder.
bool FolderExists(const std::string& path);

// True when the environment variable `name` is set and not empty.
bool EnvSet(const char* name);

}  // namespace pf
