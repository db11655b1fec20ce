// Files and paths: the one resolver for the system's relative paths, and everything that opens,
// queries or lists through it.
#include "pf_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pf {
namespace {

int LowerChar(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t n = a.size();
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
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The name in `folder` that stands for `component`: an exact match, else the first case-insensitive
// match in sorted order, else the component as written.
std::string MatchComponent(const std::string& folder, const std::string& component) {
  std::string probe = folder.empty() ? component : (folder == "/" ? "/" + component : folder + "/" + component);
  if (Exists(probe)) return component;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return component;
  std::string best;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    if (EqualNoCase(component, e->d_name)) {
      std::string name = e->d_name;
      if (!found || NameLess(name, best)) best = name;
      found = true;
    }
  }
  ::closedir(dir);
  return found ? best : component;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

}  // namespace

std::string ResolvePath(const char* path) {
  if (path == nullptr) return std::string();
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  bool absolute = !p.empty() && p[0] == '/';
  // Split into components, dropping empty ones and ".".
  std::vector<std::string> parts;
  std::size_t i = 0;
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
  if (Exists(direct)) return direct;
  for (const std::string& c : parts) {
    if (c == "..") {
      out = Join(out, c);
      continue;
    }
    out = Join(out, MatchComponent(out, c));
  }
  return out;
}

std::FILE* fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  char m[8];
  std::size_t n = 0;
  for (const char* c = mode; *c != '\0' && n + 1 < sizeof m; ++c)
    if (*c != 't') m[n++] = *c;
  m[n] = '\0';
  std::string resolved = ResolvePath(path);
  return std::fopen(resolved.c_str(), m);
}

int open(const char* path, int flags, int mode) {
  if (path == nullptr) return -1;
  std::string resolved = ResolvePath(path);
  return ::open(resolved.c_str(), flags | O_CLOEXEC, mode);
}

int remove(const char* path) {
  if (path == nullptr) return -1;
  return std::remove(ResolvePath(path).c_str());
}

int rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str());
}

BOOL CreateDirectoryA(const char* path, void*) {
  if (path == nullptr) return FALSE_;
  return ::mkdir(ResolvePath(path).c_str(), 0755) == 0 ? TRUE_ : FALSE_;
}

DWORD GetFileAttributesA(const char* path) {
  if (path == nullptr) return INVALID_FILE_ATTRIBUTES;
  std::string resolved = ResolvePath(path);
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD a = FILE_ATTRIBUTE_ARCHIVE;
  if (::access(resolved.c_str(), W_OK) != 0 && (st.st_mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

long long GetFileSize(const char* path) {
  if (path == nullptr) return -1;
  struct stat st;
  if (::stat(ResolvePath(path).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::vector<FolderEntry> ListFolder(const char* folder) {
  std::vector<FolderEntry> out;
  std::string resolved = ResolvePath(folder == nullptr || folder[0] == '\0' ? "." : folder);
  DIR* dir = ::opendir(resolved.c_str());
  if (dir == nullptr) return out;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    FolderEntry fe;
    fe.name = e->d_name;
    struct stat st;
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
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p != '\0' && LowerChar(static_cast<unsigned char>(*p)) == LowerChar(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
    } else if (star != nullptr) {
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

struct FindObject {
  std::vector<FolderEntry> entries;
  std::string folder;
  std::size_t next = 0;
};

namespace {

void FillFindData(const FindObject& f, const FolderEntry& e, WIN32_FIND_DATAA* out) {
  std::memset(out, 0, sizeof *out);
  std::size_t n = std::min(e.name.size(), MAX_PATH - 1);
  std::memcpy(out->cFileName, e.name.data(), n);
  out->cFileName[n] = '\0';
  if (e.name == "." || e.name == ".." || e.isFolder) {
    out->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    return;
  }
  struct stat st;
  std::string full = Join(f.folder, e.name);
  out->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  if (::stat(full.c_str(), &st) == 0) {
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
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
  if (folder.empty()) folder = "/";
  std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
  std::string resolved = ResolvePath(folder.c_str());
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return INVALID_HANDLE_FIND;
  FindObject* f = new (std::nothrow) FindObject;
  if (f == nullptr) return INVALID_HANDLE_FIND;
  f->folder = resolved;
  if (resolved != "/") {
    for (const char* dot : {".", ".."}) {
      if (MatchWildcard(mask.c_str(), dot)) f->entries.push_back(FolderEntry{dot, true});
    }
  }
  for (FolderEntry& e : ListFolder(resolved.c_str()))
    if (MatchWildcard(mask.c_str(), e.name.c_str())) f->entries.push_back(e);
  if (f->entries.empty()) {
    delete f;
    return INVALID_HANDLE_FIND;
  }
  FillFindData(*f, f->entries[0], out);
  f->next = 1;
  return f;
}

BOOL FindNextFileA(HANDLE_FIND find, WIN32_FIND_DATAA* out) {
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

std::string ProgramFolder() {
  char buf[4096];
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
