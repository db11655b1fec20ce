// Named mutex over flock: every holder keeps a shared lock on "<folder>/<name>.lock"; the mutex exists
// while any shared lock is held. Creation and tests take an exclusive lock on "<name>.guard" first, so
// that the "did it exist" answer and the taking of the shared lock happen as one step.
//
// The folder and the files are checked on the descriptors that are then used (the folder opened
// without following a link, the files opened relative to it, again without following one), so that
// what was checked is what is locked. Locks are taken without blocking and tried again for a few
// seconds at most.
#include "pf_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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

// How long a lock held by another process is waited for, and how often it is tried meanwhile.
constexpr int kWaitSeconds = 3;
constexpr long kRetryNanoseconds = 5 * 1000 * 1000;

// The programs' private folder in the temporary folder, one per user.
constexpr const char* kPrivateFolderPrefix = "_Pellin2_-";

struct Place {
  std::string path;      // the folder, without a trailing slash
  bool fromXdg = false;  // named by XDG_RUNTIME_DIR (never made here)
};

// Kept for the whole process and never destroyed (the mutex may be used by static objects).
std::string& FailureStore() {
  static std::string* failure = new std::string;
  return *failure;
}

void Fail(const std::string& why) { FailureStore() = why; }

std::string Reason(int error) { return std::strerror(error); }

std::string WithoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

const Place& ChosenPlace() {
  static const Place* place = [] {
    Place* p = new Place;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] != '\0') {
      p->path = WithoutTrailingSlashes(xdg);
      p->fromXdg = true;
    } else {
      const char* tmp = std::getenv("TMPDIR");
      std::string base = WithoutTrailingSlashes(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
      if (base != "/") base += "/";
      p->path = base + kPrivateFolderPrefix + std::to_string(static_cast<unsigned>(::getuid()));
    }
    return p;
  }();
  return *place;
}

std::string FolderNamed() {
  const Place& place = ChosenPlace();
  return "the lock folder " + place.path + (place.fromXdg ? " (XDG_RUNTIME_DIR)" : "");
}

std::string ModeText(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string SafeName(const char* name) {
  std::string s;
  for (const char* c = name; *c != '\0'; ++c) s.push_back((*c == '/' || *c == '\\') ? '_' : *c);
  return s;
}

constexpr int kMissing = -2;

// The lock folder, opened and checked: its descriptor, -1 on failure (said in the failure text), or
// kMissing when it does not exist and `make` is false. With `make` the private folder is made when
// it is not there (XDG_RUNTIME_DIR's never is: it belongs to the session).
int OpenFolder(bool make) {
  const Place& place = ChosenPlace();
  const char* path = place.path.c_str();
  if (make && !place.fromXdg && ::mkdir(path, 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    Fail("cannot make " + FolderNamed() + " (" + Reason(error) + ")");
    return -1;
  }
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) Fail(FolderNamed() + " is a symbolic link");
    else if (error == ENOTDIR) Fail(FolderNamed() + " is not a folder");
    else if (error == ENOENT && !make) return kMissing;
    else if (error == ENOENT) Fail(FolderNamed() + " does not exist");
    else Fail("cannot open " + FolderNamed() + " (" + Reason(error) + ")");
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    Fail("cannot open " + FolderNamed() + " (" + Reason(error) + ")");
  } else if (st.st_uid != ::geteuid()) {
    Fail(FolderNamed() + " is owned by uid " + std::to_string(static_cast<unsigned>(st.st_uid)));
  } else if ((st.st_mode & 077) != 0) {
    Fail(FolderNamed() + " is open to other users (mode " + ModeText(st.st_mode) + ")");
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

std::string FileNamed(const std::string& file) { return "the lock file " + ChosenPlace().path + "/" + file; }

// A lock file in the folder, opened without following a link and checked: its descriptor, -1 on
// failure, or kMissing when it does not exist and `make` is false. Opened read-write (made when
// missing, with `make`), read-only when the user's own file does not allow writing: a lock needs
// either.
int OpenLockFile(int folder, const std::string& file, bool make) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  int error = 0;
  if (make) {
    fd = ::openat(folder, file.c_str(), O_RDWR | O_CREAT | flags, 0600);
    error = errno;
  }
  if (fd < 0 && (!make || error == EACCES || error == EROFS)) {
    fd = ::openat(folder, file.c_str(), O_RDONLY | flags);
    error = errno;
  }
  if (fd < 0) {
    struct stat st;
    if (::fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) Fail(FileNamed(file) + " is a symbolic link");
      else if (!S_ISREG(st.st_mode)) Fail(FileNamed(file) + " is not a regular file");
      else Fail("cannot open " + FileNamed(file) + " (" + Reason(error) + ")");
    } else if (error == ENOENT && !make) {
      return kMissing;
    } else {
      Fail("cannot open " + FileNamed(file) + " (" + Reason(error) + ")");
    }
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    Fail("cannot open " + FileNamed(file) + " (" + Reason(error) + ")");
  } else if (!S_ISREG(st.st_mode)) {
    Fail(FileNamed(file) + " is not a regular file");
  } else if (st.st_uid != ::geteuid()) {
    Fail(FileNamed(file) + " is owned by uid " + std::to_string(static_cast<unsigned>(st.st_uid)));
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// While a lock is waited for, SIGTERM and SIGINT only note the request; the wait then ends the
// process by that signal, as it would have ended before any handler of the program was there. The
// handlers that were there before come back when the wait is over.
volatile sig_atomic_t g_endRequest = 0;

void NoteEndRequest(int sig) { g_endRequest = sig; }

class EndOnRequestDuringWait {
 public:
  EndOnRequestDuringWait() {
    g_endRequest = 0;
    struct sigaction sa{};
    sa.sa_handler = NoteEndRequest;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // the sleep between tries is cut short
    for (int i = 0; i < 2; ++i) {
      if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
      // A signal the program was started to ignore (nohup, a background job) stays ignored.
      if ((previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN) continue;
      installed_[i] = ::sigaction(kSignals[i], &sa, nullptr) == 0;
    }
  }
  ~EndOnRequestDuringWait() { Restore(); }
  void EndIfRequested() {
    const int sig = g_endRequest;
    if (sig == 0) return;
    Restore();
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
  }

 private:
  void Restore() {
    for (int i = 0; i < 2; ++i)
      if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
    installed_[0] = installed_[1] = false;
  }
  static constexpr int kSignals[2] = {SIGTERM, SIGINT};
  struct sigaction previous_[2] {};
  bool installed_[2] = {false, false};
};

bool Busy(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EINTR; }

// Takes the lock `op` (LOCK_EX or LOCK_SH) on `fd`, waiting for another holder a few seconds at most.
bool TakeLock(int fd, int op, const std::string& file) {
  if (::flock(fd, op | LOCK_NB) == 0) return true;
  int error = errno;
  if (Busy(error)) {
    EndOnRequestDuringWait endOnRequest;
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool taken = false, late = false;
    for (;;) {
      endOnRequest.EndIfRequested();
      if (::flock(fd, op | LOCK_NB) == 0) {
        taken = true;
        break;
      }
      error = errno;
      if (!Busy(error)) break;
      struct timespec now;
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec - start.tv_sec + (now.tv_nsec - start.tv_nsec) / 1e9 >= kWaitSeconds) {
        late = true;
        break;
      }
      struct timespec pause{0, kRetryNanoseconds};
      ::nanosleep(&pause, nullptr);
    }
    endOnRequest.EndIfRequested();  // a request that came with the last try
    if (taken) return true;
    if (late) {
      Fail(FileNamed(file) + " has been held by another process for more than " + std::to_string(kWaitSeconds) + " s");
      return false;
    }
  }
  Fail("cannot lock " + FileNamed(file) + " (" + Reason(error) + ")");
  return false;
}

// With the guard held nobody else converts locks: a refused exclusive lock means a holder.
// 1 held by another, 0 free (and then held exclusively by `fd`), -1 on failure.
int HeldByAnother(int fd, const std::string& file) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  const int error = errno;
  if (error == EWOULDBLOCK || error == EAGAIN) return 1;
  Fail("cannot lock " + FileNamed(file) + " (" + Reason(error) + ")");
  return -1;
}

}  // namespace

const char* NamedMutexFolder() { return ChosenPlace().path.c_str(); }

const char* NamedMutexFailure() { return FailureStore().c_str(); }

HANDLE_MUTEX CreateNamedMutex(const char* name, bool* alreadyExisted) {
  if (alreadyExisted != nullptr) *alreadyExisted = false;
  FailureStore().clear();
  if (name == nullptr) {
    Fail("no name for the lock");
    return nullptr;
  }
  const std::string guardName = SafeName(name) + ".guard", lockName = SafeName(name) + ".lock";
  const int folder = OpenFolder(true);
  if (folder < 0) return nullptr;
  int guard = OpenLockFile(folder, guardName, true);
  int fd = -1;
  int existed = -1;
  if (guard >= 0 && TakeLock(guard, LOCK_EX, guardName)) {
    fd = OpenLockFile(folder, lockName, true);
    if (fd >= 0) existed = HeldByAnother(fd, lockName);
    if (existed >= 0 && !TakeLock(fd, LOCK_SH, lockName)) existed = -1;
  }
  if (guard >= 0) ::close(guard);
  ::close(folder);
  NamedMutexObject* m = existed >= 0 ? new (std::nothrow) NamedMutexObject : nullptr;
  if (m == nullptr) {
    if (existed >= 0) Fail("no memory for the lock");
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  m->fd = fd;
  if (alreadyExisted != nullptr) *alreadyExisted = existed == 1;
  return m;
}

void CloseNamedMutex(HANDLE_MUTEX mutex) {
  if (mutex == nullptr) return;
  if (mutex->fd >= 0) ::close(mutex->fd);
  delete mutex;
}

bool NamedMutexExists(const char* name) {
  FailureStore().clear();
  if (name == nullptr) return false;
  const std::string guardName = SafeName(name) + ".guard", lockName = SafeName(name) + ".lock";
  const int folder = OpenFolder(false);
  if (folder < 0) return false;
  bool exists = false;
  int guard = OpenLockFile(folder, guardName, true);
  if (guard >= 0 && TakeLock(guard, LOCK_EX, guardName)) {
    int fd = OpenLockFile(folder, lockName, false);
    if (fd >= 0) {
      exists = HeldByAnother(fd, lockName) == 1;
      ::close(fd);
    }
  }
  if (guard >= 0) ::close(guard);
  ::close(folder);
  return exists;
}

}  // namespace pf
