// The error log. The file is read and written with plain system calls and fixed buffers. The
// exception filter writes through the same steps from its signal handler, with buffers of its own, a
// clock of its own (below) and the file name taken as it stands; everything else it shares with the
// ordinary path allocates nothing and takes no lock.
#include "sr_ErrorLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "pf_exception.h"
#include "pf_file.h"
#include "pf_fixedtext.h"
#include "pf_startfolder.h"

namespace {

std::atomic<int> g_enabled{0};

constexpr std::size_t kOldCapacity = 65535;  // characters kept from the earlier content

struct LogBuffers {
  char old[kOldCapacity + 1];  // the old-content buffer
  char raw[8192];
  char out[8192];
  char line[4096];
  // The new log is written beside the old one and moved over it only once all of it is on the disk.
  pf::FileReplacement replacement;
};
LogBuffers g_buffers;        // ordinary writes, under g_lock
LogBuffers g_filterBuffers;  // the exception filter's
pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// --- the filter's clock ---
// localtime_r reads the zone's rules and takes a lock, so the filter cannot call it. The offsets of
// local time from UTC are taken ahead instead, for the coming 400 days (every change of offset found
// to the second), when the log is switched on and again by ordinary writes once an hour; the filter
// adds the offset in force to the wall clock.
constexpr int kSpans = 8;
constexpr long long kAhead = 400LL * 86400;
constexpr long long kRefresh = 3600;
struct ZoneTable {
  long long takenAt;
  int count;
  long long until[kSpans];  // span i ends before until[i]; the last span has no end
  long offset[kSpans];      // seconds east of UTC
};
ZoneTable g_zones[2];
std::atomic<int> g_zoneIndex{-1};

long OffsetAt(long long t) {
  time_t secs = static_cast<time_t>(t);
  struct tm tm {};
  if (localtime_r(&secs, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

// Under g_lock. The table in use stays as it is: the other one is filled and then put in its place.
void TakeZone(long long now, bool force = false) {
  int current = g_zoneIndex.load();
  if (!force && current >= 0 && now >= g_zones[current].takenAt && now - g_zones[current].takenAt < kRefresh) return;
  tzset();
  ZoneTable& z = g_zones[current == 0 ? 1 : 0];
  z.takenAt = now;
  z.count = 1;
  z.offset[0] = OffsetAt(now);
  long long before = now;
  for (long long day = now + 86400; day <= now + kAhead && z.count < kSpans; day += 86400) {
    const long offset = OffsetAt(day);
    if (offset == z.offset[z.count - 1]) {
      before = day;
      continue;
    }
    // The change lies in (before, day]: find its first second.
    long long lo = before, hi = day;
    while (hi - lo > 1) {
      long long mid = lo + (hi - lo) / 2;
      if (OffsetAt(mid) == z.offset[z.count - 1]) lo = mid;
      else hi = mid;
    }
    z.until[z.count - 1] = hi;
    z.offset[z.count] = offset;
    ++z.count;
    before = day;
  }
  g_zoneIndex.store(&z == &g_zones[0] ? 0 : 1);
}

long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

pf::SYSTEMTIME CivilTime(long long local) {
  const long long days = FloorDiv(local, 86400);
  const long long secs = local - days * 86400;
  // Days since 1970-01-01 to year, month and day (proleptic Gregorian calendar).
  const long long z = days + 719468;
  const long long era = FloorDiv(z, 146097);
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  pf::SYSTEMTIME t{};
  t.wYear = static_cast<pf::WORD>(y);
  t.wMonth = static_cast<pf::WORD>(m);
  t.wDay = static_cast<pf::WORD>(d);
  t.wDayOfWeek = static_cast<pf::WORD>((days + 4) - FloorDiv(days + 4, 7) * 7);  // 1970-01-01 was a Thursday
  t.wHour = static_cast<pf::WORD>(secs / 3600);
  t.wMinute = static_cast<pf::WORD>(secs / 60 % 60);
  t.wSecond = static_cast<pf::WORD>(secs % 60);
  return t;
}

// --- the line and the file ---

// "%4d/%2d/%2d (%2d:%2d:%2d)\t%s::%s\n"; a line longer than the buffer is cut and still ends its line.
std::size_t FormatLine(char* out, std::size_t capacity, const pf::SYSTEMTIME& t, const char* name, const char* message) {
  pf::FixedText line(out, capacity);
  line.Dec(t.wYear, 4).Add("/").Dec(t.wMonth, 2).Add("/").Dec(t.wDay, 2);
  line.Add(" (").Dec(t.wHour, 2).Add(":").Dec(t.wMinute, 2).Add(":").Dec(t.wSecond, 2).Add(")\t");
  line.Add(name != nullptr ? name : "(null)").Add("::").Add(message != nullptr ? message : "(null)").Add("\n");
  std::size_t n = line.size();
  if (line.cut()) out[n - 1] = '\n';
  return n;
}

// Reads up to kOldCapacity characters as text mode does: each CR LF pair reads as one LF.
std::size_t ReadOld(LogBuffers& b, int fd) {
  std::size_t n = 0;
  bool pendingCR = false;
  for (;;) {
    if (n >= kOldCapacity) break;
    ssize_t got = ::read(fd, b.raw, sizeof b.raw);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got && n < kOldCapacity; ++i) {
      char c = b.raw[i];
      if (pendingCR) {
        pendingCR = false;
        if (c == '\n') {
          b.old[n++] = '\n';
          continue;
        }
        b.old[n++] = '\r';
        if (n >= kOldCapacity) break;
      }
      if (c == '\r') {
        pendingCR = true;
        continue;
      }
      b.old[n++] = c;
    }
  }
  // A CR standing last is a character of its own (no LF followed in what was read).
  if (pendingCR && n < kOldCapacity) b.old[n++] = '\r';
  return n;
}

// The file as it stands, for reading, when it is a regular file (a named pipe would block).
int OpenAsIsForReading(const char* file) {
  int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

struct Out {
  LogBuffers& b;
  std::size_t used = 0;
  bool failed = false;
  void Flush() {
    if (used > 0 && !failed) failed = !b.replacement.Write(b.out, used);
    used = 0;
  }
  void Put(char c) {
    if (used == sizeof b.out) Flush();
    b.out[used++] = c;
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
  char buffer[4096];
  pf::FixedText text(buffer, sizeof buffer);
  const char* reason = strerrordesc_np(error);
  text.Add("cannot write the error log ").Add(folder).Add(folder[0] != '\0' ? "/" : "").Add(file).Add(" (");
  if (reason != nullptr) text.Add(reason);
  else text.Add("error ").Dec(error);
  text.Add("); its lines reach only this terminal");
  pf::TerminalLine(text.c_str());
}

// Puts the line before the old content. `asIs`: the file name is taken as it stands (the filter).
void Prepend(LogBuffers& b, const char* file, std::size_t lineLength, bool asIs) {
  std::size_t n = 0;
  int in = asIs ? OpenAsIsForReading(file) : pf::open(file, O_RDONLY);
  if (in >= 0) {
    n = ReadOld(b, in);
    ::close(in);
  }
  // A log that cannot be replaced (read-only, a full disk, not a file) keeps its old content and the
  // line is lost.
  if (asIs ? b.replacement.OpenAsIs(file) : b.replacement.Open(file)) {
    Out out{b};
    out.PutText(b.line, lineLength);
    out.PutText(b.old, n);
    out.Flush();
    const bool written = !out.failed && b.replacement.Commit();
    b.replacement.Abandon();
    if (!written) ReportUnwritable(file, b.replacement.Error());
  } else {
    ReportUnwritable(file, b.replacement.Error());
  }
}

// The filter's write: nothing that allocates, no stdio, no zone lookup, and no waiting without end
// on the lock (its holder may be a thread the filter stopped; the filter's buffers are its own).
void WriteFromFilter(const char* name, const char* message, const char* file) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const pf::SYSTEMTIME t = FilterLocalTime(now.tv_sec);
  bool locked = false;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (pthread_mutex_trylock(&g_lock) == 0) {
      locked = true;
      break;
    }
    struct timespec pause {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  LogBuffers& b = g_filterBuffers;
  const std::size_t length = FormatLine(b.line, sizeof b.line, t, name, message);
  pf::TerminalWrite(b.line, length);
  Prepend(b, file, length, true);
  if (locked) pthread_mutex_unlock(&g_lock);
}

}  // namespace

void EnableErrorLog() {
  pthread_mutex_lock(&g_lock);
  TakeZone(static_cast<long long>(time(nullptr)));
  pthread_mutex_unlock(&g_lock);
  g_enabled.store(1);
}

bool IsErrorLogEnabled() { return g_enabled.load() != 0; }

void PrimeFilterClock(long long utcNow) {
  pthread_mutex_lock(&g_lock);
  TakeZone(utcNow, true);
  pthread_mutex_unlock(&g_lock);
}

pf::SYSTEMTIME FilterLocalTime(long long utcSeconds) {
  long offset = 0;
  const int index = g_zoneIndex.load();
  if (index >= 0) {
    const ZoneTable& z = g_zones[index];
    int span = 0;
    while (span < z.count - 1 && utcSeconds >= z.until[span]) ++span;
    offset = z.offset[span];
  }
  return CivilTime(utcSeconds + offset);
}

void WriteErrorLog(const char* name, const char* message, const char* file) {
  if (g_enabled.load() == 0) return;
  if (file == nullptr) return;
  if (pf::InExceptionFilter()) {
    WriteFromFilter(name, message, file);
    return;
  }
  pf::SYSTEMTIME t;
  pf::GetLocalTime(&t);
  pthread_mutex_lock(&g_lock);
  TakeZone(static_cast<long long>(time(nullptr)));
  LogBuffers& b = g_buffers;
  const std::size_t length = FormatLine(b.line, sizeof b.line, t, name, message);
  // Every line the log gets also goes to the terminal, as it stands (UTF-8, LF).
  pf::TerminalWrite(b.line, length);
  Prepend(b, file, length, false);
  pthread_mutex_unlock(&g_lock);
}
