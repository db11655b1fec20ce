// The error log. The file is read and written with plain system calls and fixed buffers, so the
// exception filter can use the same path from its signal handler (only the path resolver allocates).
#include "sr_ErrorLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pf_file.h"
#include "pf_startfolder.h"
#include "pf_time.h"

namespace {

std::atomic<int> g_enabled{0};

constexpr std::size_t kOldCapacity = 65535;  // characters kept from the earlier content
char g_old[kOldCapacity + 1];                // the old-content buffer (one per program)
char g_raw[8192];
char g_out[8192];
char g_line[4096];
pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// Reads up to kOldCapacity characters as text mode does: each CR LF pair reads as one LF.
std::size_t ReadOld(int fd) {
  std::size_t n = 0;
  bool pendingCR = false;
  for (;;) {
    if (n >= kOldCapacity) break;
    ssize_t got = ::read(fd, g_raw, sizeof g_raw);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got && n < kOldCapacity; ++i) {
      char c = g_raw[i];
      if (pendingCR) {
        pendingCR = false;
        if (c == '\n') {
          g_old[n++] = '\n';
          continue;
        }
        g_old[n++] = '\r';
        if (n >= kOldCapacity) break;
      }
      if (c == '\r') {
        pendingCR = true;
        continue;
      }
      g_old[n++] = c;
    }
  }
  // A CR standing last is a character of its own (no LF followed in what was read).
  if (pendingCR && n < kOldCapacity) g_old[n++] = '\r';
  return n;
}

// The new log is written beside the old one and moved over it only once all of it is on the disk.
pf::FileReplacement g_replacement;

struct Out {
  pf::FileReplacement& file;
  std::size_t used = 0;
  bool failed = false;
  void Flush() {
    if (used > 0 && !failed) failed = !file.Write(g_out, used);
    used = 0;
  }
  void Put(char c) {
    if (used == sizeof g_out) Flush();
    g_out[used++] = c;
  }
  // Text mode: every LF goes out as CR LF.
  void PutText(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (s[i] == '\n') Put('\r');
      Put(s[i]);
    }
  }
};

// Says once on the terminal where the log was to be written and why it could not be.
std::atomic<bool> g_reportedUnwritable{false};
void ReportUnwritable(const char* file, int error) {
  if (g_reportedUnwritable.exchange(true)) return;
  char folder[2048];
  if (file[0] == '/' || ::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
  char text[4096];
  std::snprintf(text, sizeof text, "cannot write the error log %s%s%s (%s); its lines reach only this terminal", folder,
                folder[0] != '\0' ? "/" : "", file, std::strerror(error));
  pf::TerminalLine(text);
}

}  // namespace

void EnableErrorLog() { g_enabled.store(1); }

bool IsErrorLogEnabled() { return g_enabled.load() != 0; }

void WriteErrorLog(const char* name, const char* message, const char* file) {
  if (g_enabled.load() == 0) return;
  if (file == nullptr) return;
  pf::SYSTEMTIME t;
  pf::GetLocalTime(&t);
  pthread_mutex_lock(&g_lock);
  int len = std::snprintf(g_line, sizeof g_line, "%4d/%2d/%2d (%2d:%2d:%2d)\t%s::%s\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                          t.wMinute, t.wSecond, name != nullptr ? name : "(null)", message != nullptr ? message : "(null)");
  std::size_t lineLength = len < 0 ? 0 : static_cast<std::size_t>(len);
  if (lineLength >= sizeof g_line) {
    // An over-long line is cut and still ends its line.
    lineLength = sizeof g_line - 1;
    g_line[lineLength - 1] = '\n';
  }
  // Every line the log gets also goes to the terminal, as it stands (UTF-8, LF).
  pf::TerminalWrite(g_line, lineLength);
  std::size_t n = 0;
  int in = pf::open(file, O_RDONLY);
  if (in >= 0) {
    n = ReadOld(in);
    ::close(in);
  }
  // A log that cannot be replaced (read-only, a full disk, not a file) keeps its old content and the
  // line is lost.
  if (g_replacement.Open(file)) {
    Out out{g_replacement};
    out.PutText(g_line, lineLength);
    out.PutText(g_old, n);
    out.Flush();
    const bool written = !out.failed && g_replacement.Commit();
    g_replacement.Abandon();
    if (!written) ReportUnwritable(file, g_replacement.Error());
  } else {
    ReportUnwritable(file, g_replacement.Error());
  }
  pthread_mutex_unlock(&g_lock);
}
