// Named mutex over flock: every holder keeps a shared lock on "<folder>/<name>.lock"; the mutex exists
// while any shared lock is held. Creation and tests take an exclusive lock on "<name>.guard" first, so
// that the "did it exist" answer and the taking of the shared lock happen as one step.
#include "pf_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace pf {

struct NamedMutexObject {
  int fd = -1;
};

namespace {

std::string& FolderStore() {
  static std::string* folder = new std::string;
  return *folder;
}

std::string SafeName(const char* name) {
  std::string s;
  for (const char* c = name; *c != '\0'; ++c) s.push_back((*c == '/' || *c == '\\') ? '_' : *c);
  return s;
}

std::string LockPath(const char* name, const char* suffix) {
  std::string folder = NamedMutexFolder();
  std::string base = SafeName(name);
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg == nullptr || xdg[0] == '\0') base += "-" + std::to_string(static_cast<unsigned>(::getuid()));
  return folder + "/" + base + suffix;
}

int OpenLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

int LockRetry(int fd, int op) {
  int r;
  do {
    r = ::flock(fd, op);
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

const char* NamedMutexFolder() {
  std::string& f = FolderStore();
  if (f.empty()) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg != nullptr && xdg[0] != '\0' && ::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) f = xdg;
    else f = "/tmp";
  }
  return f.c_str();
}

HANDLE_MUTEX CreateNamedMutex(const char* name, bool* alreadyExisted) {
  if (alreadyExisted != nullptr) *alreadyExisted = false;
  if (name == nullptr) return nullptr;
  int guard = OpenLockFile(LockPath(name, ".guard"));
  if (guard < 0) return nullptr;
  LockRetry(guard, LOCK_EX);
  int fd = OpenLockFile(LockPath(name, ".lock"));
  if (fd < 0) {
    ::close(guard);
    return nullptr;
  }
  // With the guard held nobody else converts locks: a refused exclusive lock means a holder.
  bool existed = LockRetry(fd, LOCK_EX | LOCK_NB) != 0;
  LockRetry(fd, LOCK_SH);
  ::close(guard);
  NamedMutexObject* m = new (std::nothrow) NamedMutexObject;
  if (m == nullptr) {
    ::close(fd);
    return nullptr;
  }
  m->fd = fd;
  if (alreadyExisted != nullptr) *alreadyExisted = existed;
  return m;
}

void CloseNamedMutex(HANDLE_MUTEX mutex) {
  if (mutex == nullptr) return;
  if (mutex->fd >= 0) ::close(mutex->fd);
  delete mutex;
}

bool NamedMutexExists(const char* name) {
  if (name == nullptr) return false;
  int guard = OpenLockFile(LockPath(name, ".guard"));
  if (guard < 0) return false;
  LockRetry(guard, LOCK_EX);
  bool exists = false;
  int fd = ::open(LockPath(name, ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    exists = LockRetry(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
  }
  ::close(guard);
  return exists;
}

}  // namespace pf
