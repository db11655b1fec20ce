// Files and paths: the one resolver for the system's relative paths, and everything that opens,
// queries or lists through it.
#include "pf_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace pf {
namespace {

// Maps only ASCII 'A'–'Z' to lower case; bytes from 128 up pass unchanged, so folding never
// depends on the locale.
int LowerChar(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t n = a.size();
  // The lengths are compared first so the loop never reads past b's terminator; "Data" against
  // "data" is true, "Data" against "datas" stops here.
  if (std::strlen(b) != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (LowerChar(static_cast<unsigned char>(a[i])) != LowerChar(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Sorted order of listings: ASCII case-insensitive, ties by bytes.
bool NameLess(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int ca = LowerChar(static_cast<unsigned char>(a[i]));
    int cb = LowerChar(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  // At equal folded prefixes the shorter name comes first, and only names that fold alike fall
  // back to byte order, where upper case sorts first: "Ship" < "ship" < "ships".
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat, so a symbolic link whose target is gone still counts as present and is not swapped for
  // a case-insensitive match.
  return ::lstat(path.c_str(), &st) == 0;
}

// The name in `folder` that stands for `component`: an exact match, else the first case-insensitive
// match in sorted order, else the component as written.
std::string MatchComponent(const std::string& folder, const std::string& component) {
  // The exact name is probed first, so the folder is read only when it is missing.
  std::string probe = folder.empty() ? component : (folder == "/" ? "/" + component : folder + "/" + component);
  if (Exists(probe)) return component;
  // An empty folder means the working directory; a folder that cannot be opened leaves the
  // component as written.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return component;
  std::string best;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    if (EqualNoCase(component, e->d_name)) {
      std::string name = e->d_name;
      // readdir order varies, so among several matches ("SHIP", "Ship") the least by NameLess is
      // kept and the choice is the same everywhere.
      if (!found || NameLess(name, best)) best = name;
      found = true;
    }
  }
  ::closedir(dir);
  return found ? best : component;
}

// ("", "Data") gives "Data", ("/", "tmp") gives "/tmp", ("Data", "SE") gives "Data/SE": no doubled
// slash after the root.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

// Opens a resolved path for reading when it names a regular file; anything else fails at once (errno
// EISDIR for a folder, ENXIO for a named pipe, a socket or a device). The open itself does not block:
// it is non-blocking, and the descriptor goes back to blocking reads once it is known to be a file.
int OpenRegularForReading(const std::string& resolved, int flags) {
  struct stat st;
  // A folder or a pipe is rejected before open is tried; a failing stat falls through, so open
  // reports its own errno, such as ENOENT.
  if (::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return -1;
  }
  // O_NONBLOCK keeps open from waiting for a writer if a FIFO takes the name between the stat and
  // the open.
  int fd = ::open(resolved.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // fstat checks the file actually opened, which may differ from what the first stat saw.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    errno = e;
    return -1;
  }
  // Blocking reads come back only when the caller did not ask for O_NONBLOCK; a failing F_GETFL
  // leaves the descriptor non-blocking.
  if ((flags & O_NONBLOCK) == 0) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

std::string ResolvePath(const char* path) {
  // Null gives an empty string; an empty path or one of only separators and "." gives "." ("/"
  // stays "/").
  if (path == nullptr) return std::string();
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  bool absolute = !p.empty() && p[0] == '/';
  // Split into components, dropping empty ones and ".".
  std::vector<std::string> parts;
  std::size_t i = 0;
  // `<=` takes the component after the last slash; "a//b/" is cut at 0, 2, 3 and 5, leaving "a"
  // and "b".
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string c = p.substr(i, j - i);
    if (!c.empty() && c != ".") parts.push_back(c);
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  if (parts.empty()) return absolute ? out : std::string(".");
  // Fast path: the path exists exactly as written.
  std::string direct = out;
  for (std::size_t k = 0; k < parts.size(); ++k) direct = Join(direct, parts[k]);
  // When the whole path exists no folder is read; otherwise matching starts again from the first
  // component.
  if (Exists(direct)) return direct;
  for (const std::string& c : parts) {
    // ".." is kept as written and the next component is looked up inside the folder it names, so
    // "..\Data" looks for "Data" in the parent.
    if (c == "..") {
      out = Join(out, c);
      continue;
    }
    // Each match is appended before the next lookup, so a corrected folder name is the one
    // searched below; after an unmatched component the rest are probed under it as written and
    // kept.
    out = Join(out, MatchComponent(out, c));
  }
  return out;
}

std::FILE* fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  char m[8];
  std::size_t n = 0;
  // At most seven mode characters are copied and the rest cut; every 't' is dropped.
  for (const char* c = mode; *c != '\0' && n + 1 < sizeof m; ++c)
    if (*c != 't') m[n++] = *c;
  m[n] = '\0';
  std::string resolved = ResolvePath(path);
  // Only a pure read mode goes through the regular-file check; "r+" and writing modes go to
  // std::fopen with the resolved path.
  if (m[0] == 'r' && std::strchr(m, '+') == nullptr) {
    int fd = OpenRegularForReading(resolved, O_RDONLY);
    if (fd < 0) return nullptr;
    // Always "rb"; if fdopen fails nothing owns the descriptor, so it is closed here with fdopen's
    // errno kept.
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
      int e = errno;
      ::close(fd);
      errno = e;
    }
    return f;
  }
  return std::fopen(resolved.c_str(), m);
}

int open(const char* path, int flags, int mode) {
  if (path == nullptr) return -1;
  std::string resolved = ResolvePath(path);
  // The caller's flags, its own O_NONBLOCK included, reach the regular-file check; other opens get
  // O_CLOEXEC and the given mode.
  if ((flags & O_ACCMODE) == O_RDONLY && (flags & O_CREAT) == 0) return OpenRegularForReading(resolved, flags);
  return ::open(resolved.c_str(), flags | O_CLOEXEC, mode);
}

int remove(const char* path) {
  if (path == nullptr) return -1;
  return std::remove(ResolvePath(path).c_str());
}

int rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  // Each name resolves on its own; the components of a "to" that does not exist yet stay as
  // written.
  return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str());
}

BOOL CreateDirectoryA(const char* path, void*) {
  if (path == nullptr) return FALSE_;
  // Creates the last component only, so the parent must exist; the process umask still applies to
  // 0755.
  return ::mkdir(ResolvePath(path).c_str(), 0755) == 0 ? TRUE_ : FALSE_;
}

DWORD GetFileAttributesA(const char* path) {
  if (path == nullptr) return INVALID_FILE_ATTRIBUTES;
  std::string resolved = ResolvePath(path);
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD a = FILE_ATTRIBUTE_ARCHIVE;
  // READONLY needs both: this process cannot write and no write bit is set; a mode 0644 file of
  // another user reads without READONLY.
  if (::access(resolved.c_str(), W_OK) != 0 && (st.st_mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

long long GetFileSize(const char* path) {
  if (path == nullptr) return -1;
  struct stat st;
  // stat follows links: a link reports its target's size, and a dangling link reads -1.
  if (::stat(ResolvePath(path).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::vector<FolderEntry> ListFolder(const char* folder) {
  std::vector<FolderEntry> out;
  // Null or empty means the working directory.
  std::string resolved = ResolvePath(folder == nullptr || folder[0] == '\0' ? "." : folder);
  DIR* dir = ::opendir(resolved.c_str());
  if (dir == nullptr) return out;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    FolderEntry fe;
    fe.name = e->d_name;
    struct stat st;
    // A link to a folder lists as a folder; a dangling link or a failing stat lists as a file.
    fe.isFolder = ::stat(Join(resolved, fe.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.push_back(fe);
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
  return out;
}

bool MatchWildcard(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return true;
  // Iterative matcher with one backtrack point for the last '*'.
  const char* p = pattern;
  const char* n = name;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n != '\0') {
    // The star's place is recorded, with the name position it has taken up to.
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p != '\0' && LowerChar(static_cast<unsigned char>(*p)) == LowerChar(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
    } else if (star != nullptr) {
      // After a mismatch the star takes one more byte and matching restarts just after it: "*.wav"
      // against "a.b.wav" ends with the star holding "a.b".
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // "name.*" also matches "name" without an extension, as in the original system.
  if (p[0] == '.' && p[1] == '*' && p[2] == '\0') return true;
  return *p == '\0';
}

// Built once by FindFirstFileA: entries already filtered and ordered, folder the resolved folder
// for stat, next the index FindNextFileA fills from.
struct FindObject {
  std::vector<FolderEntry> entries;
  std::string folder;
  std::size_t next = 0;
};

namespace {

void FillFindData(const FindObject& f, const FolderEntry& e, WIN32_FIND_DATAA* out) {
  // The record is zeroed, so the size stays 0 for folders and when stat fails.
  std::memset(out, 0, sizeof *out);
  std::size_t n = std::min(e.name.size(), MAX_PATH - 1);
  std::memcpy(out->cFileName, e.name.data(), n);
  out->cFileName[n] = '\0';
  // ".", ".." and folders get DIRECTORY alone, with no size.
  if (e.name == "." || e.name == ".." || e.isFolder) {
    out->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    return;
  }
  struct stat st;
  std::string full = Join(f.folder, e.name);
  out->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  if (::stat(full.c_str(), &st) == 0) {
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // Split into 32-bit halves: 5 GiB (0x140000000) gives high 1, low 0x40000000.
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size);
  }
}

}  // namespace

HANDLE_FIND FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* out) {
  if (pattern == nullptr || out == nullptr) return INVALID_HANDLE_FIND;
  std::string p(pattern);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : p.substr(0, slash);
  // A pattern such as "/x*" leaves an empty folder part, which means the root.
  if (folder.empty()) folder = "/";
  std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
  std::string resolved = ResolvePath(folder.c_str());
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return INVALID_HANDLE_FIND;
  // Allocation failure returns INVALID_HANDLE_FIND instead of throwing; the caller owns the object
  // until FindClose.
  FindObject* f = new (std::nothrow) FindObject;
  if (f == nullptr) return INVALID_HANDLE_FIND;
  f->folder = resolved;
  if (resolved != "/") {
    // "." and ".." come before the listing only when the mask matches them: "*" takes both,
    // "*.wav" neither.
    for (const char* dot : {".", ".."}) {
      if (MatchWildcard(mask.c_str(), dot)) f->entries.push_back(FolderEntry{dot, true});
    }
  }
  for (FolderEntry& e : ListFolder(resolved.c_str()))
    if (MatchWildcard(mask.c_str(), e.name.c_str())) f->entries.push_back(e);
  // With no match the object is freed here, since no handle is returned to close.
  if (f->entries.empty()) {
    delete f;
    return INVALID_HANDLE_FIND;
  }
  FillFindData(*f, f->entries[0], out);
  // The first entry is already handed out through `out`.
  f->next = 1;
  return f;
}

BOOL FindNextFileA(HANDLE_FIND find, WIN32_FIND_DATAA* out) {
  // FALSE_ once every entry has been given; the handle stays valid until FindClose.
  if (find == nullptr || out == nullptr || find->next >= find->entries.size()) return FALSE_;
  FillFindData(*find, find->entries[find->next], out);
  ++find->next;
  return TRUE_;
}

BOOL FindClose(HANDLE_FIND find) {
  if (find == nullptr) return FALSE_;
  delete find;
  return TRUE_;
}

// ---- replacing stored files ----

namespace {

// Read at each replacement step; null fails no step.
FileFaultHook g_faultHook = nullptr;

int Injected(FileStep step, const char* target) { return g_faultHook != nullptr ? g_faultHook(step, target) : 0; }

// All or nothing: when a, b, c and the terminator do not fit, nothing is written; a may overlap
// out (memmove), b and c must not.
bool CopyText(char* out, std::size_t capacity, const char* a, const char* b = "", const char* c = "") {
  std::size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  if (la + lb + lc + 1 > capacity) return false;
  std::memmove(out, a, la);
  std::memcpy(out + la, b, lb);
  std::memcpy(out + la + lb, c, lc);
  out[la + lb + lc] = '\0';
  return true;
}

// The folder part of a path ("." for a bare name, "/" for a name in the root).
void FolderOf(const char* path, char* out, std::size_t capacity) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    CopyText(out, capacity, ".");
    return;
  }
  // A slash at the start keeps "/": "/log" gives "/", "data/log.txt" gives "data".
  std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  // A folder part that does not fit is cut to capacity - 1 bytes.
  if (n + 1 > capacity) n = capacity - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { g_faultHook = hook; }

void FailWritesPastFileSizeLimit() {
  // Zero-initialized, so sa_flags is 0.
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGXFSZ, &sa, nullptr);
}

bool FileReplacement::Fail(int error) {
  // Only the first error is kept, and a zero one becomes EIO, so Error() is never 0 after a
  // failure; errno is set after Abandon so the caller sees it.
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  failed_ = true;
  Abandon();
  errno = error_;
  return false;
}

void FileReplacement::Abandon() {
  // errno is saved because close and unlink may change it.
  int saved = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Only a ".new" file this object created is removed; in place nothing is.
  if (!inPlace_ && temp_[0] != '\0') ::unlink(temp_);
  temp_[0] = '\0';
  errno = saved;
}

bool FileReplacement::Open(const char* path) { return OpenTarget(path, true); }

bool FileReplacement::OpenAsIs(const char* path) { return OpenTarget(path, false); }

bool FileReplacement::OpenTarget(const char* path, bool resolve) {
  // Any earlier replacement held by this object is dropped and all state reset, so an object can
  // be opened again.
  Abandon();
  inPlace_ = false;
  failed_ = false;
  error_ = 0;
  written_ = 0;
  if (path == nullptr) return Fail(EINVAL);
  if (!CopyText(target_, sizeof target_, resolve ? ResolvePath(path).c_str() : path)) return Fail(ENAMETOOLONG);

  // A symbolic link stays: what is replaced is the file it leads to (which need not exist yet).
  struct stat st;
  bool exists = false;
  // Each link is followed by hand so target_ ends at the file itself; ENOENT at any hop means it
  // will be created there, other lstat errors fail.
  for (int hops = 0;; ++hops) {
    if (::lstat(target_, &st) != 0) {
      if (errno != ENOENT) return Fail(errno);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops >= 40) return Fail(ELOOP);
    char link[4096];
    // readlink writes no terminator, so one byte is kept for it.
    ssize_t n = ::readlink(target_, link, sizeof link - 1);
    if (n < 0) return Fail(errno);
    link[n] = '\0';
    // An absolute target replaces the whole path; a relative one joins the link's folder: link
    // "data/cfg" to "../cfg.bak" gives "data/../cfg.bak".
    if (link[0] == '/') {
      if (!CopyText(target_, sizeof target_, link)) return Fail(ENAMETOOLONG);
    } else {
      char folder[4096];
      FolderOf(target_, folder, sizeof folder);
      if (!CopyText(target_, sizeof target_, folder, "/", link)) return Fail(ENAMETOOLONG);
    }
  }

  // Only a regular file that can be written is replaced (a read-only one keeps its content).
  int old = -1;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    // Write-only without O_TRUNC: this proves the old file can be written without touching it, and
    // keeps a descriptor for writing in place.
    old = ::open(target_, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) return Fail(errno);
  }

  if (!CopyText(temp_, sizeof temp_, target_, ".new")) {
    if (old >= 0) ::close(old);
    temp_[0] = '\0';
    return Fail(ENAMETOOLONG);
  }
  int fd = -1;
  // An injected failure skips the create and is handled like a real one, the in-place fallback
  // included.
  int e = Injected(FileStep::CreateNew, target_);
  if (e == 0) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      // O_EXCL and O_NOFOLLOW demand a fresh file: a link already at that name is not followed.
      fd = ::open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      // One retry: a leftover ".new" is unlinked and the create tried once more; any other error
      // or a failing unlink ends it.
      if (fd >= 0 || errno != EEXIST) break;
      // Left over from a write that did not finish.
      if (::unlink(temp_) != 0) break;
    }
    e = fd >= 0 ? 0 : errno;
  }
  if (fd >= 0) {
    // The new file takes the old one's permission bits; a failing fchmod is ignored.
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);
    if (old >= 0) ::close(old);
    fd_ = fd;
    return true;
  }
  temp_[0] = '\0';  // nothing of ours to remove
  // The fallback needs a permission error and an old file open for writing; anything else fails.
  if ((e == EACCES || e == EPERM) && old >= 0) {
    // The folder takes no new file, but the old one can be written: write it in place.
    int fl = ::fcntl(old, F_GETFL);
    if (fl != -1) ::fcntl(old, F_SETFL, fl & ~O_NONBLOCK);
    fd_ = old;
    inPlace_ = true;
    return true;
  }
  if (old >= 0) ::close(old);
  return Fail(e);
}

bool FileReplacement::Write(const void* data, std::size_t size) {
  // Once failed, every later Write returns false with the first error.
  if (fd_ < 0 || failed_) {
    errno = error_ != 0 ? error_ : EBADF;
    return false;
  }
  if (int e = Injected(FileStep::Write, target_)) return Fail(e);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // In place the old content is overwritten from the start, and cut to the new length on commit.
    ssize_t w = ::pwrite(fd_, p, size, static_cast<off_t>(written_));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Fail(errno);
    // A write of zero bytes counts as EIO instead of looping forever.
    if (w == 0) return Fail(EIO);
    p += w;
    size -= static_cast<std::size_t>(w);
    written_ += w;
  }
  return true;
}

bool FileReplacement::Commit() {
  if (fd_ < 0 || failed_) {
    if (error_ == 0) error_ = EBADF;
    errno = error_;
    return false;
  }
  // In place the old tail is cut: 100 old bytes and 40 new leave 40.
  if (inPlace_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) return Fail(errno);
  if (int e = Injected(FileStep::Sync, target_)) return Fail(e);
  // The content reaches the disk before its name replaces the old file.
  if (::fsync(fd_) != 0) return Fail(errno);
  int e = Injected(FileStep::Close, target_);
  int closed = ::close(fd_);
  // close can report a deferred write failure; an injected Close failure still closes the
  // descriptor.
  if (e == 0 && closed != 0) e = errno;
  // Cleared before any Fail, so Abandon does not close it again.
  fd_ = -1;
  if (e != 0) return Fail(e);
  if (inPlace_) return true;
  if (int r = Injected(FileStep::Rename, target_)) return Fail(r);
  // On failure Fail removes the ".new" file and the old file stays.
  if (::rename(temp_, target_) != 0) return Fail(errno);
  // Cleared so Abandon, the destructor's included, does not unlink the committed file's former
  // temporary name.
  temp_[0] = '\0';
  // The new name reaches the disk with its folder; a folder that cannot be flushed changes nothing.
  char folder[4096];
  FolderOf(target_, folder, sizeof folder);
  int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReplaceFileContent(const char* path, const void* data, std::size_t size) {
  FileReplacement file(path);
  if (!file.IsOpen()) return false;
  // With size 0 nothing is written, so data may be null and the file becomes empty; on any failure
  // the destructor removes the ".new" file.
  if (size > 0 && !file.Write(data, size)) return false;
  return file.Commit();
}

std::string ProgramFolder() {
  char buf[4096];
  // readlink leaves no terminator, so one byte is kept for it; a failure gives ".".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string(".");
  buf[n] = '\0';
  std::string s(buf);
  std::size_t slash = s.rfind('/');
  if (slash == std::string::npos) return std::string(".");
  if (slash == 0) return std::string("/");
  return s.substr(0, slash);
}

}  // namespace pf
