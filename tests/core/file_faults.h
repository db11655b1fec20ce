// Failing writes and odd files, for the tests of every file the programs store or read: a child
// process with a file-size limit, a failure injected at one step of a file replacement, a child
// killed at one step, and named pipes or folders in place of files.
#pragma once
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "pf_file.h"

namespace filefaults {

// Every step of a replacement, and those that come after the new file was opened.
constexpr pf::FileStep kAllSteps[] = {pf::FileStep::CreateNew, pf::FileStep::Write, pf::FileStep::Sync,
                                      pf::FileStep::Close, pf::FileStep::Rename};
constexpr pf::FileStep kStepsAfterOpen[] = {pf::FileStep::Write, pf::FileStep::Sync, pf::FileStep::Close,
                                            pf::FileStep::Rename};

inline const char* StepName(pf::FileStep s) {
  switch (s) {
    case pf::FileStep::CreateNew: return "create";
    case pf::FileStep::Write: return "write";
    case pf::FileStep::Sync: return "fsync";
    case pf::FileStep::Close: return "close";
    case pf::FileStep::Rename: return "rename";
  }
  return "?";
}

// Result of a child: its exit status, 128 + the signal that ended it, or -1 when it had not ended
// within its time (it is then killed).
constexpr int kTimedOut = -1;

inline int RunChild(const std::function<int()>& body, int seconds = 20) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = body();
    _exit(code);
  }
  if (pid < 0) return -2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int st = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      return kTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -3;
}

// The child may write no file beyond `limit` bytes; SIGXFSZ is ignored as the programs ignore it
// from their start, so such a write fails with EFBIG.
inline int RunWithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  return RunChild([&] {
    pf::FailWritesPastFileSizeLimit();
    struct rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
    return body();
  });
}

namespace detail {
inline pf::FileStep g_step = pf::FileStep::Write;
inline int g_error = EIO;
inline bool g_kill = false;
inline const char* g_only = nullptr;  // only files whose path ends with this name
inline int Hook(pf::FileStep s, const char* target) {
  if (s != g_step) return 0;
  if (g_only != nullptr) {
    std::string t(target), o(g_only);
    if (t.size() < o.size() || t.compare(t.size() - o.size(), o.size(), o) != 0) return 0;
  }
  if (g_kill) ::raise(SIGKILL);
  return g_error;
}
}  // namespace detail

// While it lives, every replacement (or only that of the files whose path ends with `only`) fails
// at `step` with `error`.
class InjectedFault {
 public:
  explicit InjectedFault(pf::FileStep step, int error = EIO, const char* only = nullptr) {
    detail::g_step = step;
    detail::g_error = error;
    detail::g_kill = false;
    detail::g_only = only;
    pf::SetFileFaultHook(detail::Hook);
  }
  ~InjectedFault() { pf::SetFileFaultHook(nullptr); }
  InjectedFault(const InjectedFault&) = delete;
  InjectedFault& operator=(const InjectedFault&) = delete;
};

// For a child: the process is killed (SIGKILL) when a replacement (of a file whose path ends with
// `only`) reaches `step`.
inline void KillAt(pf::FileStep step, const char* only = nullptr) {
  detail::g_step = step;
  detail::g_kill = true;
  detail::g_only = only;
  pf::SetFileFaultHook(detail::Hook);
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Puts a named pipe or a folder where a file is expected (whatever stood there is removed).
enum class Odd { Fifo, Folder };
inline const char* OddName(Odd k) { return k == Odd::Fifo ? "named pipe" : "folder"; }
inline bool MakeOdd(Odd kind, const std::string& path) {
  ::unlink(path.c_str());
  ::rmdir(path.c_str());
  return kind == Odd::Fifo ? ::mkfifo(path.c_str(), 0644) == 0 : ::mkdir(path.c_str(), 0755) == 0;
}
inline bool IsOdd(Odd kind, const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return kind == Odd::Fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode);
}

// For a child: makes the working folder read-only for this process alone, as a read-only install is
// (a read-only bind mount in a mount namespace of its own: root writes past permissions, not past
// that). False where the system allows no such namespace; a child then returns kNoReadOnlyFolder.
constexpr int kNoReadOnlyFolder = 77;
inline bool MakeWorkingFolderReadOnly() {
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr || ::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(cwd, cwd, nullptr, MS_BIND, nullptr) != 0) return false;
  if (::mount(nullptr, cwd, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return false;
  return ::chdir(cwd) == 0;  // the working folder as the new mount shows it
}

// RunChild, with what the child writes on stderr given back in `err` through a pipe (which no
// file-size limit cuts). For children that write little (the pipe is read once they have ended).
inline int RunChildCapturingStderr(const std::function<int()>& body, std::string* err, int seconds = 20) {
  int out[2];
  if (::pipe(out) != 0) return -2;
  int r = RunChild([&] {
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    return body();
  }, seconds);
  ::close(out[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) err->append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  return r;
}

}  // namespace filefaults
