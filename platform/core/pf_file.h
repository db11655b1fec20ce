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
// Opened for reading only ("r", "rb"), anything but a regular file (a folder, a named pipe, a device)
// fails at once with errno EISDIR or ENXIO, as a file that cannot be opened: nothing blocks.
std::FILE* fopen(const char* path, const char* mode);
// open(2) through the resolver; -1 on failure. O_RDONLY without O_CREAT takes regular files only, as
// fopen does for reading.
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

// Replacing a stored file so that a failure never costs the old content. Open writes a new file
// "<name>.new" beside the old one; Commit checks every write, flushes it to the disk (fsync), closes
// it (checking the close), moves it over the old file (rename) and flushes the folder. Any failure
// removes the new file and leaves the old one byte for byte. A symbolic link is kept: the file it
// leads to is the one replaced. An old file that is not a regular file (a folder, a named pipe, a
// device) or that cannot be written is never replaced: Open fails. Where the folder takes no new
// file (no permission) but the old file can be written, the old file is written in place, every
// write and the close still checked (a failure then may leave it part-written, and is reported).
// Plain system calls and fixed buffers only: the error log uses it from the exception filter.
class FileReplacement {
 public:
  FileReplacement() = default;
  explicit FileReplacement(const char* path) { Open(path); }
  ~FileReplacement() { Abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool Open(const char* path);
  // The same for a path taken as it stands (no resolver, so nothing is allocated: the exception
  // filter writes the error log with it).
  bool OpenAsIs(const char* path);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends bytes; false (and every later call fails) when a write failed.
  bool Write(const void* data, std::size_t size);
  // True when the new content is in place; otherwise the old file is as it was (in place: reported).
  bool Commit();
  // Drops what was written: the new file is removed (in place, the old file is left as it stands).
  void Abandon();
  // The errno of the first failure, 0 while none happened.
  int Error() const { return error_; }
  bool InPlace() const { return inPlace_; }

 private:
  bool OpenTarget(const char* path, bool resolve);
  bool Fail(int error);
  int fd_ = -1;
  bool inPlace_ = false;
  bool failed_ = false;
  int error_ = 0;
  long long written_ = 0;
  char target_[4096] = {};
  char temp_[4096 + 8] = {};
};

// Replaces a stored file with `size` bytes in one step: true when written, false (errno set) when
// the old file stays.
bool ReplaceFileContent(const char* path, const void* data, std::size_t size);

// A write past the process's file-size limit (RLIMIT_FSIZE: ulimit -f, prlimit --fsize) raises
// SIGXFSZ, which by default ends the program. With it ignored, such a write fails with EFBIG and takes
// the path of a full disk: the old file stays and the failure is said as for a full disk. Each
// program calls this first, before it writes anything.
void FailWritesPastFileSizeLimit();

// Tests only: called before each step of a replacement with the path of the file being replaced; a
// nonzero result is taken as the errno of a failure of that step (the step is not performed). Null
// switches it off.
enum class FileStep { CreateNew, Write, Sync, Close, Rename };
using FileFaultHook = int (*)(FileStep step, const char* target);
void SetFileFaultHook(FileFaultHook hook);

}  // namespace pf
