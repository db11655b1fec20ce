// Files and paths. The program names its files as relative paths in the original system's form
// ("Data\Model\Ship.sto", ".\ErrorLog.txt", "..\x"); ResolvePath turns such a name into a path of this
// file system, and every open, attribute query and folder listing here goes through it:
//   - backslashes become slashes, repeated separators collapse, "." components drop;
//   - a leading ".\" means the working directory, "..\" its parent (".." is kept wherever it stands);
//   - each component is matched without regard to ASCII case against the folder that holds it: an exact
//     match wins, else the first case-insensitive match in sorted order; a component with no match is
//     kept as written (so a file can be created under that name);
//   - absolute paths ("/...") are matched the same way from the root.
// Folder listings are sorted (ASCII case-insensitive, ties by byte order), so that whatever is filled
// from them fills in the same order on every machine.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "pf_types.h"

namespace pf {

std::string ResolvePath(const char* path);

// fopen through the resolver ("b" and "t" in the mode are accepted; files are always binary here).
std::FILE* fopen(const char* path, const char* mode);
// open(2) through the resolver; -1 on failure.
int open(const char* path, int flags, int mode = 0644);
int remove(const char* path);
int rename(const char* from, const char* to);
// Creates one folder; TRUE_ on success.
BOOL CreateDirectoryA(const char* path, void* securityAttributes = nullptr);

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
// A folder reads exactly FILE_ATTRIBUTE_DIRECTORY; a file FILE_ATTRIBUTE_ARCHIVE, plus
// FILE_ATTRIBUTE_READONLY when it cannot be written; INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD GetFileAttributesA(const char* path);
bool FileExists(const char* path);   // a file or a folder
long long GetFileSize(const char* path);  // -1 when missing

struct FolderEntry {
  std::string name;      // the bare name, as stored on disk
  bool isFolder = false;
};
// The entries of a folder ("." and ".." left out), sorted; empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const char* folder);
// True when `name` matches the wildcard pattern (`*`, `?`; ASCII case-insensitive; "*.*" matches all).
bool MatchWildcard(const char* pattern, const char* name);

// Folder search in the original system's form: the pattern is a path whose last component may hold
// wildcards ("Data\SE\*.wav"). Results come in the sorted order of ListFolder, "." and ".." included
// first as the original system gives them for a folder other than the root.
constexpr std::size_t MAX_PATH = 260;
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];   // cut to MAX_PATH - 1 bytes
};
struct FindObject;
using HANDLE_FIND = FindObject*;
inline HANDLE_FIND const INVALID_HANDLE_FIND = nullptr;
// Null (INVALID_HANDLE_FIND) when the folder cannot be read or nothing matches.
HANDLE_FIND FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* out);
BOOL FindNextFileA(HANDLE_FIND find, WIN32_FIND_DATAA* out);
BOOL FindClose(HANDLE_FIND find);

// The folder of the running program (no trailing slash).
std::string ProgramFolder();

}  // namespace pf
