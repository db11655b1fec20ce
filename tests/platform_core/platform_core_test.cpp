/*
 * Exercises the pf platform layer from a gtest binary: case-insensitive path resolution with
 * backslash separators and the file, listing and wildcard calls built on it, CRLF text helpers,
 * manual, deterministic and real clocks, timer callbacks, recursive critical sections,
 * cross-process named mutexes, loadable modules, start-folder selection and the headless message
 * box. Most tests run inside a TempFolder, which makes a fresh folder the working directory for
 * its lifetime so relative paths land there. Behaviour that is fixed once per process, such as the
 * named-mutex folder or the clock mode read from the environment, is tested in a forked child or a
 * re-run of this binary. TryMutexInChild and Snapshot report what one CreateNamedMutex call
 * returned and what it changed on disk.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lock_holder.h"
#include "pf_exception.h"
#include "pf_file.h"
#include "pf_keyhook.h"
#include "pf_lock.h"
#include "pf_module.h"
#include "pf_msgbox.h"
#include "pf_startfolder.h"
#include "pf_mutex.h"
#include "pf_text.h"
#include "pf_time.h"

namespace {

// Owns a unique folder made by mkdtemp, enters it as the working directory, and on destruction
// goes back to the previous directory and deletes the whole tree.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
    // rather than a pointer to a literal.
    char tmpl[] = "/tmp/talvik-pf-XXXXXX";
    char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    path_ = made != nullptr ? made : "/tmp";
    char buf[4096];
    // getcwd fills buf and returns it on success; if it fails, for instance on a path longer than
    // 4096 bytes, the destructor returns to "/" instead.
    old_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    EXPECT_EQ(chdir(path_.c_str()), 0);
  }
  ~TempFolder() {
    // A failed return is ignored; the removal below goes ahead regardless.
    if (chdir(old_.c_str()) != 0) {
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

// Creates or truncates the file and writes content in binary mode; the default gives a one-byte
// file and "" an empty one. The temporary stream closes at the end of the statement, so the file
// is complete when Touch returns.
void Touch(const std::string& name, const std::string& content = "x") {
  std::ofstream(name, std::ios::binary) << content;
}

// --- path resolver ---

TEST(PathResolver, Table) {
  TempFolder dir;
  // The tree that name matching runs against. Sub is left empty so that a new file under it keeps
  // its written name while its folders still take their on-disk case.
  std::filesystem::create_directories("Data/Model/Sub");
  std::filesystem::create_directories("Data/SE");
  std::filesystem::create_directories("other");
  Touch("Data/Model/Ship.sto");
  Touch("Data/SE/shot.WAV");
  Touch("ErrorLog.txt");
  Touch("other/a.txt");
  // in is a program-style path (backslashes, any letter case, "." and doubled separators); out is
  // what ResolvePath returns. For example "data\\model\\SHIP.STO" has each segment matched
  // case-insensitively against existing entries, giving "Data/Model/Ship.sto", while ".." segments
  // are kept as written and matching continues from the folder they reach.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Data\\Model\\Ship.sto", "Data/Model/Ship.sto"},
      {"data\\model\\SHIP.STO", "Data/Model/Ship.sto"},
      {"DATA/se/Shot.wav", "Data/SE/shot.WAV"},
      {".\\ErrorLog.txt", "ErrorLog.txt"},
      {".\\errorlog.TXT", "ErrorLog.txt"},
      {"Data\\\\Model\\.\\Ship.sto", "Data/Model/Ship.sto"},
      {"Data\\Model\\sub\\New.sto", "Data/Model/Sub/New.sto"},   // a new file keeps its name
      {"Data\\Missing\\x.bin", "Data/Missing/x.bin"},             // no match: kept as written
      {"Data\\Model\\..\\SE\\SHOT.wav", "Data/Model/../SE/shot.WAV"},
      {"..\\x", "../x"},
      {"", "."},
  };
  // Streaming c.in names the input of any failing case.
  for (const Case& c : cases) EXPECT_EQ(pf::ResolvePath(c.in), c.out) << c.in;
  // A parent reached through "..\" is matched as well.
  ASSERT_EQ(chdir("other"), 0);
  EXPECT_EQ(pf::ResolvePath("..\\data\\model\\ship.sto"), "../Data/Model/Ship.sto");
  EXPECT_EQ(pf::ResolvePath("..\\Other\\A.TXT"), "../other/a.txt");
  // Back to the temp root before the absolute-path check.
  ASSERT_EQ(chdir(".."), 0);
  // Absolute paths match from the root.
  std::string abs = dir.path() + "\\DATA\\Model\\ship.sto";
  EXPECT_EQ(pf::ResolvePath(abs.c_str()), dir.path() + "/Data/Model/Ship.sto");
}

// Two entries differ only in case. A segment that matches one exactly is taken as it is, before
// any case-insensitive candidate is considered.
TEST(PathResolver, ExactNameWinsOverOtherCases) {
  TempFolder dir;
  Touch("readme", "lower");
  Touch("README", "upper");
  EXPECT_EQ(pf::ResolvePath("README"), "README");
  EXPECT_EQ(pf::ResolvePath("readme"), "readme");
  // Without an exact match, the first in sorted order.
  EXPECT_EQ(pf::ResolvePath("ReadMe"), "README");
}

TEST(PathResolver, OpenStatAndListGoThroughIt) {
  TempFolder dir;
  std::filesystem::create_directories("Data/System");
  // The "wb" open creates the file under the resolved folders; only the last segment is new, so
  // the file keeps the case it was given, "Score.dat".
  std::FILE* f = pf::fopen("DATA\\system\\Score.dat", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("abc", f);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists("Data/System/Score.dat"));
  f = pf::fopen("data\\SYSTEM\\score.DAT", "rt");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Three bytes, from the "abc" written above.
  EXPECT_EQ(pf::GetFileSize("Data\\System\\SCORE.dat"), 3);
  // For a plain folder the attributes are exactly FILE_ATTRIBUTE_DIRECTORY, with no other bit set.
  EXPECT_EQ(pf::GetFileAttributesA("data\\system"), pf::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(pf::GetFileAttributesA("data\\system\\score.dat") & pf::FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(pf::GetFileAttributesA("data\\nothing"), pf::INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(pf::FileExists("DATA"));
  // Both names are resolved: the source is found in another case, and the new destination name
  // keeps its written case under the existing folders.
  EXPECT_EQ(pf::rename("data\\system\\score.dat", "Data\\System\\Copy.dat"), 0);
  EXPECT_TRUE(std::filesystem::exists("Data/System/Copy.dat"));
  EXPECT_EQ(pf::remove("DATA\\SYSTEM\\COPY.DAT"), 0);
  EXPECT_FALSE(std::filesystem::exists("Data/System/Copy.dat"));
  // "Shots" does not exist yet, so it is made with that case inside the existing Data folder.
  EXPECT_EQ(pf::CreateDirectoryA("data\\Shots"), pf::TRUE_);
  EXPECT_TRUE(std::filesystem::is_directory("Data/Shots"));
}

TEST(FolderListing, SortedAndFiltered) {
  TempFolder dir;
  std::filesystem::create_directories("SE/sub");
  // Names in mixed case, one without an extension, one that is not a .wav file, and a subfolder,
  // so that ordering and filtering can both be seen.
  for (const char* n : {"b.wav", "A.wav", "c.WAV", "a2.wav", "note.txt", "Z.wav", "noext"}) Touch(std::string("SE/") + n);
  std::vector<std::string> names;
  // ListFolder orders entries case-insensitively with folders mixed among files and no "." or
  // ".."; the trailing slash added here lets the expected list tell the folder apart.
  for (const pf::FolderEntry& e : pf::ListFolder("se")) names.push_back(e.name + (e.isFolder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"A.wav", "a2.wav", "b.wav", "c.WAV", "noext", "note.txt", "sub/", "Z.wav"}));
  pf::WIN32_FIND_DATAA fd;
  std::vector<std::string> found;
  // The first match is already in fd when the handle comes back, which is why the loop below is a
  // do/while. The pattern is matched case-insensitively, so "c.WAV" is included and note.txt and
  // noext are not.
  pf::HANDLE_FIND h = pf::FindFirstFileA("se\\*.wav", &fd);
  ASSERT_NE(h, pf::INVALID_HANDLE_FIND);
  do found.push_back(fd.cFileName);
  while (pf::FindNextFileA(h, &fd));
  EXPECT_EQ(pf::FindClose(h), pf::TRUE_);
  EXPECT_EQ(found, (std::vector<std::string>{"A.wav", "a2.wav", "b.wav", "c.WAV", "Z.wav"}));
  found.clear();
  // "*.*" also yields "." and "..", which come before the sorted entries; that places sub at index
  // 8 and A.wav at index 2 in attrs.
  h = pf::FindFirstFileA("SE\\*.*", &fd);
  ASSERT_NE(h, pf::INVALID_HANDLE_FIND);
  std::vector<pf::DWORD> attrs;
  do {
    found.push_back(fd.cFileName);
    attrs.push_back(fd.dwFileAttributes);
  } while (pf::FindNextFileA(h, &fd));
  pf::FindClose(h);
  EXPECT_EQ(found, (std::vector<std::string>{".", "..", "A.wav", "a2.wav", "b.wav", "c.WAV", "noext", "note.txt", "sub", "Z.wav"}));
  EXPECT_EQ(attrs[8], pf::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attrs[2] & pf::FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A missing folder and a folder with no match both give INVALID_HANDLE_FIND, not an empty
  // listing.
  EXPECT_EQ(pf::FindFirstFileA("missing\\*.*", &fd), pf::INVALID_HANDLE_FIND);
  EXPECT_EQ(pf::FindFirstFileA("SE\\*.mid", &fd), pf::INVALID_HANDLE_FIND);
}

// Letters match regardless of case, "?" takes exactly one character and "*" any run, including an
// empty one. A trailing ".*" also matches a name with no dot, as "noext.*" against "noext" shows.
TEST(FolderListing, WildcardTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "anything", true}, {"*.wav", "X.WAV", true}, {"*.wav", "x.wave", false}, {"a?c", "ABC", true},
      {"a?c", "ac", false},      {"*b*", "abc", true},     {"noext.*", "noext", true}, {"*.w*v", "s.wxyv", true},
  };
  for (const Case& c : cases) EXPECT_EQ(pf::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Text, CRLFHelpers) {
  char t[] = "a\r\nb\rc\r\n\r\n";
  // FoldCRLF rewrites the buffer in place and returns the new length. sizeof t - 1 leaves out the
  // terminator, so 10 characters go in; each CRLF pair becomes LF and the lone CR stays, leaving
  // 7.
  std::size_t n = pf::FoldCRLF(t, sizeof t - 1);
  EXPECT_EQ(std::string(t, n), "a\nb\rc\n\n");
  // The reverse direction: each LF gains a CR in front, and a lone CR is copied unchanged, so 4
  // characters give 6.
  EXPECT_EQ(pf::ExpandLF("a\nb\r", 4), "a\r\nb\r");
  EXPECT_EQ(pf::LowerAscii(std::string("Data\\SE\\ＡShot.WAV")), "data\\se\\Ａshot.wav");  // only ASCII letters change
}

// --- clock ---

TEST(Clock, ModesAndLocalTimeOverride) {
  // A manual clock set 16 ms below the 32-bit limit; adding 0x20 gives 0x100000010, which is kept
  // modulo 2^32 as 0x10.
  pf::SetManualClock(0xFFFFFFF0u);
  EXPECT_EQ(pf::timeGetTime(), 0xFFFFFFF0u);
  pf::AdvanceManualClock(0x20);
  EXPECT_EQ(pf::timeGetTime(), 0x10u);  // wraps
  EXPECT_EQ(pf::GetTickCount(), 0x10u);
  auto t0 = std::chrono::steady_clock::now();
  pf::Sleep(1000);  // returns at once on a manual clock
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  // Deterministic mode starts again at 0 and moves only when DeterministicClockStep is called, by
  // a fractional frame time whose remainder carries over between steps.
  pf::EnableDeterministicClock();
  EXPECT_EQ(pf::timeGetTime(), 0u);
  for (int i = 0; i < 3; ++i) pf::DeterministicClockStep();
  EXPECT_EQ(pf::timeGetTime(), 49u);  // 16.666666 × 3, whole milliseconds carried
  pf::SetRealClock();
  pf::DeterministicClockStep();  // nothing in real mode
  pf::DWORD a = pf::timeGetTime();
  pf::Sleep(20);
  pf::DWORD b = pf::timeGetTime();
  // At least 19 rather than 20 allows for truncation to whole milliseconds at both reads; the
  // upper bound leaves room for a loaded machine.
  EXPECT_GE(b - a, 19u);
  EXPECT_LT(b - a, 1000u);
  // The fields are in SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
  // milliseconds.
  pf::SYSTEMTIME fixed{2003, 11, 6, 1, 9, 5, 7, 0};
  pf::SetLocalTimeOverride(&fixed);
  pf::SYSTEMTIME got{};
  pf::GetLocalTime(&got);
  EXPECT_EQ(got.wYear, 2003);
  EXPECT_EQ(got.wDay, 1);
  EXPECT_EQ(got.wSecond, 7);
  // Passing nullptr clears the override, so GetLocalTime reports the real local time again.
  pf::SetLocalTimeOverride(nullptr);
  pf::GetLocalTime(&got);
  EXPECT_GE(got.wYear, 2024);
}

TEST(Clock, DeterministicModeFromTheEnvironment) {
  // A fresh process reads TALVIK_DETERMINISTIC at its first clock query.
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string cmd = "TALVIK_DETERMINISTIC=1 " + self + " --gtest_filter=Clock.ChildReportsDeterministic >/dev/null 2>&1";
  // system returns 0 only when the child run exits with 0, meaning its checks passed; its output
  // is discarded.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Clock, ChildReportsDeterministic) {
  // Run on its own by the test above (with TALVIK_DETERMINISTIC=1); passes trivially otherwise.
  const char* env = std::getenv("TALVIK_DETERMINISTIC");
  // A skip does not count as a failure, so in an ordinary run this test passes without checking
  // anything.
  if (env == nullptr) GTEST_SKIP() << "run by DeterministicModeFromTheEnvironment";
  EXPECT_TRUE(pf::IsDeterministicClock());
  EXPECT_EQ(pf::timeGetTime(), 0u);
  pf::DeterministicClockStep();
  // One step gives 16 ms and two give 33, because the fraction of each step is carried rather than
  // dropped.
  EXPECT_EQ(pf::timeGetTime(), 16u);
  pf::DeterministicClockStep();
  EXPECT_EQ(pf::timeGetTime(), 33u);
}

// --- timers ---

struct TimerProbe {
  // calls counts callbacks; a nonzero stopAt makes the callback kill its own timer on that call;
  // times is written on the timer's thread and read by the test, so it is guarded by m.
  std::atomic<int> calls{0};
  std::atomic<int> stopAt{0};
  std::atomic<pf::UINT> id{0};
  std::atomic<bool> killedFromCallback{false};
  std::vector<std::chrono::steady_clock::time_point> times;
  std::mutex m;
};

// The user value carries the probe's address. The time is recorded before calls is incremented, so
// once calls reaches n, n timestamps have been recorded. On call stopAt the callback kills its own
// timer and records whether that succeeded.
void ProbeCallback(pf::UINT id, pf::UINT, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
  TimerProbe* p = reinterpret_cast<TimerProbe*>(user);
  {
    std::lock_guard<std::mutex> lock(p->m);
    p->times.push_back(std::chrono::steady_clock::now());
  }
  int n = ++p->calls;
  if (p->stopAt != 0 && n == p->stopAt) {
    p->killedFromCallback = pf::timeKillEvent(id) == pf::TIMERR_NOERROR;
  }
}

// Waits (up to ten seconds, for a loaded machine) until the condition holds.
template <typename F>
void WaitFor(F done) {
  // 2000 rounds of 5 ms make the ten-second ceiling; the loop ends as soon as done() holds.
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(Timer, PeriodicCallsOnItsOwnThreadAgainstAbsoluteDeadlines) {
  TimerProbe p;
  auto start = std::chrono::steady_clock::now();
  // A 10 ms delay and 10 ms resolution in periodic mode, with the probe passed as the user value.
  pf::UINT id = pf::timeSetEvent(10, 10, ProbeCallback, reinterpret_cast<std::uintptr_t>(&p), pf::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(205));
  EXPECT_EQ(pf::timeKillEvent(id), pf::TIMERR_NOERROR);
  int calls = p.calls;
  auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Any callback in these 40 ms would raise calls past the count taken just after the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(p.calls, calls) << "a callback ran after the stop returned";
  // Absolute deadlines: the n-th call is due at start + 10n ms, never earlier; a loaded machine may
  // make calls late, never more of them than the deadlines allow.
  EXPECT_GE(calls, 2);
  // elapsedMs / 10 is the number of deadlines already passed: for example, after 207 ms at most 20
  // calls can have been due.
  EXPECT_LE(calls, elapsedMs / 10);
  std::lock_guard<std::mutex> lock(p.m);
  for (std::size_t i = 0; i < p.times.size(); ++i) {
    auto due = start + std::chrono::milliseconds(10 * static_cast<int>(i + 1));
    // One millisecond of slack allows for rounding in the timer's own clock.
    EXPECT_GE(p.times[i] + std::chrono::milliseconds(1), due) << "call " << i << " early";
  }
  // A killed id is no longer known, so a second kill is refused.
  EXPECT_EQ(pf::timeKillEvent(id), pf::MMSYSERR_INVALPARAM);
  // A zero delay or a null callback is refused with id 0 and no timer is made.
  EXPECT_EQ(pf::timeSetEvent(0, 0, ProbeCallback, 0, pf::TIME_PERIODIC), 0u);
  EXPECT_EQ(pf::timeSetEvent(10, 0, nullptr, 0, pf::TIME_PERIODIC), 0u);
}

TEST(Timer, StopFromItsOwnCallbackAndOneShot) {
  TimerProbe p;
  p.stopAt = 3;
  // Periodic every 5 ms; the callback kills its own timer on its third call.
  pf::UINT id = pf::timeSetEvent(5, 5, ProbeCallback, reinterpret_cast<std::uintptr_t>(&p), pf::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  WaitFor([&] { return p.calls >= 3; });
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // After a 40 ms wait there are still exactly three calls: the kill made inside the callback
  // stopped every later call.
  EXPECT_EQ(p.calls, 3);
  EXPECT_TRUE(p.killedFromCallback);
  EXPECT_EQ(pf::timeKillEvent(id), pf::MMSYSERR_INVALPARAM);
  TimerProbe once;
  // One-shot mode fires once even though a period is given.
  pf::UINT oid = pf::timeSetEvent(5, 5, ProbeCallback, reinterpret_cast<std::uintptr_t>(&once), pf::TIME_ONESHOT);
  ASSERT_NE(oid, 0u);
  WaitFor([&] { return once.calls >= 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(once.calls, 1);
}

// Marks 1 on entry and 2 on exit, with 50 ms between, so the caller can tell whether a callback
// was still running.
void SlowCallback(pf::UINT, pf::UINT, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
  std::atomic<int>* state = reinterpret_cast<std::atomic<int>*>(user);
  state->store(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  state->store(2);
}

TEST(Timer, StopWaitsForARunningCallback) {
  std::atomic<int> state{0};
  // A 2 ms delay with 1 ms resolution makes the first call come almost at once.
  pf::UINT id = pf::timeSetEvent(2, 1, SlowCallback, reinterpret_cast<std::uintptr_t>(&state), pf::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (state.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The kill is made while the callback is in its 50 ms sleep; finding state 2 right after it
  // returns shows that the kill waited for the running callback to finish.
  pf::timeKillEvent(id);
  EXPECT_EQ(state.load(), 2);
}

// --- locks ---

TEST(Lock, RecursiveWithTryLockFromAnotherThread) {
  pf::CRITICAL_SECTION cs;
  pf::InitializeCriticalSection(&cs);
  pf::EnterCriticalSection(&cs);
  // The owner enters a second time, so two leaves are needed before the section is free.
  EXPECT_EQ(pf::TryEnterCriticalSection(&cs), pf::TRUE_);  // the owner enters again
  pf::BOOL other = pf::TRUE_;
  // Another thread cannot enter while any entry by the owner is outstanding.
  std::thread([&] { other = pf::TryEnterCriticalSection(&cs); }).join();
  EXPECT_EQ(other, pf::FALSE_);
  pf::LeaveCriticalSection(&cs);
  pf::LeaveCriticalSection(&cs);
  std::thread([&] {
    other = pf::TryEnterCriticalSection(&cs);
    // The other thread leaves whatever it entered, so DeleteCriticalSection below runs on a free
    // section.
    if (other) pf::LeaveCriticalSection(&cs);
  }).join();
  EXPECT_EQ(other, pf::TRUE_);
  pf::DeleteCriticalSection(&cs);
}

// --- named mutex ---

TEST(NamedMutex, AcrossProcesses) {
  TempFolder runtime;
  // Set before the fork, so the child finds this folder when it first uses a named mutex.
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  // The folder is chosen once per process; run the checks in a child that sees this folder.
  pid_t tester = fork();
  if (tester == 0) {
    // Checks in the forked child cannot report through gtest, so failures are counted and returned
    // as the child's exit status.
    int failures = 0;
    auto check = [&](bool ok) { failures += ok ? 0 : 1; };
    check(std::string(pf::NamedMutexFolder()) == runtime.path());
    check(!pf::NamedMutexExists("_Pellin2_"));
    int ready[2], release[2];
    // ready carries the holder's result to the tester; nothing is ever written to release, so the
    // holder's read blocks until it is killed.
    if (pipe(ready) != 0 || pipe(release) != 0) _exit(90);
    pid_t holder = fork();
    if (holder == 0) {
      bool existed = true;
      pf::HANDLE_MUTEX m = pf::CreateNamedMutex("_Pellin2_", &existed);
      // 'y' only when the holder made the mutex anew rather than opening an existing one.
      char c = (m != nullptr && !existed) ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(91);
      if (read(release[0], &c, 1) < 0) _exit(92);
      _exit(0);  // ends while holding it
    }
    char c = 0;
    check(read(ready[0], &c, 1) == 1 && c == 'y');
    check(pf::NamedMutexExists("_Pellin2_"));
    bool existed = false;
    // A second create on a held name returns a handle and reports that the mutex already existed.
    pf::HANDLE_MUTEX second = pf::CreateNamedMutex("_Pellin2_", &existed);
    check(second != nullptr && existed);
    // Closing the second handle leaves the holder's ownership in place.
    pf::CloseNamedMutex(second);
    check(pf::NamedMutexExists("_Pellin2_"));  // the holder still has it
    // The holder is killed: the mutex goes with it.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    check(!pf::NamedMutexExists("_Pellin2_"));
    pf::HANDLE_MUTEX mine = pf::CreateNamedMutex("_Pellin2_", &existed);
    check(mine != nullptr && !existed);
    check(pf::NamedMutexExists("_Pellin2_"));  // seen also from this process
    pf::CloseNamedMutex(mine);
    check(!pf::NamedMutexExists("_Pellin2_"));
    check(!pf::NamedMutexExists("Other"));
    // _exit skips destructors and gtest's exit handling in the child, so the TempFolder is removed
    // only by the parent.
    _exit(failures);
  }
  int st = 0;
  waitpid(tester, &st, 0);
  // The variable is cleared again so later tests in this process do not see it.
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "failed checks in the child";
}

// Where the lock lives, what is refused there and how long anything waits. Each case arranges a
// fresh folder R: the private folder is R/tmp/_Pellin2_-<uid> (TMPDIR=R/tmp, XDG_RUNTIME_DIR unset)
// or XDG_RUNTIME_DIR names R/xdg. Another user's files are made by chown to an unused uid (the tests
// run as root). The mutex is taken in a child process, since the folder is chosen once per process.

constexpr unsigned kOtherUid = 4242;

// What a child reported of one CreateNamedMutex.
struct MutexTry {
  // False also when the child had to be killed after 20 s, or when the report pipe could not be
  // made.
  bool ended = false;     // the child ended within the time
  int signal = 0;         // the signal that ended it, if one did
  bool made = false, existed = false;
  bool handlerKept = false;  // the SIGTERM handler installed before was there again after
  // Stays -1 when the child wrote no report.
  double seconds = -1;
  // The text of NamedMutexFailure; empty when the mutex was made.
  std::string failure;
};

// Does nothing; only its address matters, so the child can tell whether its handler is still
// installed after the call.
void CountingHandler(int) {}

// Runs CreateNamedMutex("_Pellin2_") in a child with XDG_RUNTIME_DIR and TMPDIR as given (empty:
// unset) and a SIGTERM handler of its own installed before. `whileWaiting`, when given, is called
// with the child's id once the child has the guard open (so: is waiting for it).
MutexTry TryMutexInChild(const std::string& xdg, const std::string& tmpdir,
                         const std::function<void(pid_t)>& whileWaiting = nullptr, bool ignoreSigterm = false) {
  MutexTry r;
  int report[2];
  // On a pipe failure the default result comes back with ended false, which callers assert on.
  if (pipe(report) != 0) return r;
  // Flushing before the fork keeps buffered output from being written by both processes.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    if (xdg.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    if (tmpdir.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", tmpdir.c_str(), 1);
    struct sigaction sa{};
    sa.sa_handler = ignoreSigterm ? SIG_IGN : CountingHandler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    auto start = std::chrono::steady_clock::now();
    bool existed = false;
    pf::HANDLE_MUTEX m = pf::CreateNamedMutex("_Pellin2_", &existed);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct sigaction now{};
    // A null new action only reads the handler now in place, leaving it unchanged.
    sigaction(SIGTERM, nullptr, &now);
    // One line: made, existed, handler kept, seconds, then the failure text. The text goes last
    // because it may contain spaces.
    std::string line = std::to_string(m != nullptr) + " " + std::to_string(existed) + " " +
                       std::to_string(now.sa_handler == sa.sa_handler) + " " + std::to_string(seconds) + " " +
                       pf::NamedMutexFailure();
    if (write(report[1], line.data(), line.size()) < 0) _exit(2);
    // _exit keeps the child from running gtest's teardown or the parent's destructors.
    _exit(0);
  }
  close(report[1]);
  if (whileWaiting) {
    // Waiting: the child has the guard open.
    const std::string folder = xdg.empty() ? tmpdir + "/_Pellin2_-" + std::to_string(getuid()) : xdg;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool open = false;
    while (!open && std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      // Each entry of /proc/<child>/fd is a link to an open file; the child is waiting once one of
      // them points at the guard. The scan repeats every 2 ms for up to 10 s.
      for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
        std::error_code lec;
        if (std::filesystem::read_symlink(e.path(), lec) == folder + "/_Pellin2_.guard") open = true;
      }
      if (!open) usleep(2000);
    }
    EXPECT_TRUE(open) << "the child never opened the guard";
    whileWaiting(child);
  }
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int st = 0;
  // Reads whatever has arrived, polling 20 ms at a time, and reaps the child without blocking;
  // after 20 s the child is killed and ended stays false.
  for (;;) {
    pollfd p{report[0], POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[512];
      ssize_t n = read(report[0], buf, sizeof buf);
      if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    }
    if (waitpid(child, &st, WNOHANG) == child) {
      r.ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &st, 0);
      break;
    }
  }
  char buf[512];
  // Drains the rest of the report after the child is reaped, since its write may land just before
  // it exits.
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(report[0]);
  if (r.ended && WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  std::istringstream in(text);
  int made = 0, existed = 0, kept = 0;
  // If the child died before writing, nothing parses and the fields keep their defaults.
  if (in >> made >> existed >> kept >> r.seconds) {
    r.made = made != 0;
    r.existed = existed != 0;
    r.handlerKept = kept != 0;
    // Skips the one space before the failure text; getline then takes the rest of the line, which
    // is empty when nothing failed.
    in.get();
    std::getline(in, r.failure);
  }
  return r;
}

// Every entry under a folder with its kind, owner, mode and content, to tell what a case changed.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Keyed by path; the value holds mode and owner uid, plus the content for regular files. lstat
  // records a link as a link instead of following it.
  std::map<std::string, std::string> all;
  std::error_code ec;
  // Passing the error code ends the walk on an error instead of throwing; by default the iterator
  // does not descend through symbolic links to folders.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    if (S_ISREG(st.st_mode)) {
      std::ifstream f(it->path(), std::ios::binary);
      what += " " + std::string(std::istreambuf_iterator<char>(f), {});
    }
    all[it->path().string()] = what;
  }
  return all;
}

TEST(NamedMutex, OnlyAFolderAndFilesOfTheUserAloneAreUsedAndEveryRefusalIsNamed) {
  namespace fs = std::filesystem;
  TempFolder root;
  const std::string R = root.path();
  // priv is the private folder the child chooses from TMPDIR=tmp; xdg is used only by the cases
  // that set XDG_RUNTIME_DIR.
  const std::string tmp = R + "/tmp", priv = tmp + "/_Pellin2_-" + std::to_string(getuid()), xdg = R + "/xdg";
  const std::string guard = "_Pellin2_.guard", lock = "_Pellin2_.lock";
  auto mkdir700 = [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0) << p; };
  // lchown changes a link itself rather than its target, which lets the other-user cases cover
  // links as well.
  auto chownOther = [](const std::string& p) { ASSERT_EQ(lchown(p.c_str(), kOtherUid, kOtherUid), 0) << p; };
  auto mine = [&] { mkdir700(R + "/mine"); };                    // a folder of the user, 0700
  auto victim = [&] { Touch(R + "/victim", "keep"); };           // a file of the user
  struct Case {
    const char* what;
    bool useXdg;
    std::function<void()> arrange;
    std::string failure;  // empty: the mutex is made
    std::function<void()> check;  // more to check afterwards
  };
  const std::string folderP = "the lock folder " + priv, folderX = "the lock folder " + xdg + " (XDG_RUNTIME_DIR)";
  auto fileP = [&](const std::string& f) { return "the lock file " + priv + "/" + f; };
  // symlink_status counts a dangling link as present, so absent(p) fails only if p itself was
  // made; the link-to-nowhere cases use it to show that the link was not followed to create its
  // target.
  auto absent = [](const std::string& p) { return [p] { EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p << " was made"; }; };
  const Case cases[] = {
      {"no private folder yet", false, [] {}, "",
       [&] {
         struct stat st;
         ASSERT_EQ(lstat(priv.c_str(), &st), 0);
         EXPECT_TRUE(S_ISDIR(st.st_mode));
         EXPECT_EQ(st.st_mode & 07777, 0700u);
         EXPECT_EQ(st.st_uid, getuid());
         for (const std::string& f : {guard, lock}) {
           ASSERT_EQ(lstat((priv + "/" + f).c_str(), &st), 0) << f;
           EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
           EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
         }
       }},
      {"the private folder of another user", false, [&] { mkdir700(priv); chownOther(priv); },
       folderP + " is owned by uid 4242", nullptr},
      {"the private folder open to its group", false, [&] { mkdir700(priv); chmod(priv.c_str(), 0750); },
       folderP + " is open to other users (mode 0750)", nullptr},
      {"the private folder open to all", false, [&] { mkdir700(priv); chmod(priv.c_str(), 01777); },
       folderP + " is open to other users (mode 1777)", nullptr},
      {"a link in place of the private folder, to nowhere", false, [&] { fs::create_symlink(R + "/victim", priv); },
       folderP + " is a symbolic link", absent(R + "/victim")},
      {"a link in place of the private folder, to a folder of the user", false, [&] { mine(); fs::create_symlink(R + "/mine", priv); },
       folderP + " is a symbolic link", nullptr},
      {"a file in place of the private folder", false, [&] { Touch(priv); }, folderP + " is not a folder", nullptr},
      {"a link in place of the guard, to nowhere", false, [&] { mkdir700(priv); fs::create_symlink(R + "/victim", priv + "/" + guard); },
       fileP(guard) + " is a symbolic link", absent(R + "/victim")},
      {"a link in place of the lock, to nowhere", false, [&] { mkdir700(priv); fs::create_symlink(R + "/victim", priv + "/" + lock); },
       fileP(lock) + " is a symbolic link", absent(R + "/victim")},
      {"a link in place of the guard, to a file", false, [&] { mkdir700(priv); victim(); fs::create_symlink(R + "/victim", priv + "/" + guard); },
       fileP(guard) + " is a symbolic link", nullptr},
      {"a link in place of the lock, to a file", false, [&] { mkdir700(priv); victim(); fs::create_symlink(R + "/victim", priv + "/" + lock); },
       fileP(lock) + " is a symbolic link", nullptr},
      {"the guard of another user", false, [&] { mkdir700(priv); Touch(priv + "/" + guard, ""); chownOther(priv + "/" + guard); },
       fileP(guard) + " is owned by uid 4242", nullptr},
      {"the lock of another user", false, [&] { mkdir700(priv); Touch(priv + "/" + lock, ""); chownOther(priv + "/" + lock); },
       fileP(lock) + " is owned by uid 4242", nullptr},
      {"a pipe in place of the guard", false, [&] { mkdir700(priv); ASSERT_EQ(mkfifo((priv + "/" + guard).c_str(), 0600), 0); },
       fileP(guard) + " is not a regular file", nullptr},
      {"a folder in place of the lock", false, [&] { mkdir700(priv); mkdir700(priv + "/" + lock); },
       fileP(lock) + " is not a regular file", nullptr},
      {"XDG_RUNTIME_DIR of the user alone", true, [&] { mkdir700(xdg); }, "",
       [&] { EXPECT_TRUE(fs::is_regular_file(xdg + "/" + lock)); }},
      {"XDG_RUNTIME_DIR of another user", true, [&] { mkdir700(xdg); chownOther(xdg); }, folderX + " is owned by uid 4242", nullptr},
      {"XDG_RUNTIME_DIR open to others", true, [&] { mkdir700(xdg); chmod(xdg.c_str(), 0755); },
       folderX + " is open to other users (mode 0755)", nullptr},
      {"XDG_RUNTIME_DIR a link to a folder of the user", true, [&] { mine(); fs::create_symlink(R + "/mine", xdg); },
       folderX + " is a symbolic link", nullptr},
      {"XDG_RUNTIME_DIR that does not exist", true, [] {}, folderX + " does not exist", absent(xdg)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears everything under R before each case; remove_all on a link removes the link, not what
    // it points to.
    for (const auto& e : fs::directory_iterator(R)) fs::remove_all(e.path());
    mkdir700(tmp);
    c.arrange();
    const auto before = Snapshot(R);
    // An empty first argument leaves XDG_RUNTIME_DIR unset, so the private folder under tmp is
    // used.
    MutexTry t = TryMutexInChild(c.useXdg ? xdg : "", tmp);
    ASSERT_TRUE(t.ended) << "still waiting after 20 s";
    EXPECT_EQ(t.signal, 0);
    EXPECT_EQ(t.made, c.failure.empty());
    EXPECT_FALSE(t.existed);
    EXPECT_EQ(t.failure, c.failure);
    // Nobody holds the lock in these cases, so success and refusal alike must come back promptly.
    EXPECT_LT(t.seconds, 1.0) << "nothing to wait for";
    EXPECT_TRUE(t.handlerKept);
    if (c.check) c.check();
    // Nothing made or changed but in the lock folder, and there only the lock files (the folder
    // itself made when it was missing).
    const std::string folder = c.useXdg ? xdg : priv;
    const auto after = Snapshot(R);
    // Anything new may only be the lock folder or its two files; every other entry that was there
    // before must keep its mode, owner and content. The lock files themselves may change.
    for (const auto& [path, what] : after) {
      auto was = before.find(path);
      const bool lockFile = path == folder + "/" + guard || path == folder + "/" + lock;
      if (was == before.end()) {
        EXPECT_TRUE(path == folder || lockFile) << path << " was made";
      } else if (!lockFile) {
        EXPECT_EQ(was->second, what) << path << " was changed";
      }
    }
    // Nothing that existed before the case may be gone.
    for (const auto& [path, what] : before) EXPECT_TRUE(after.count(path)) << path << " was removed";
  }
}

TEST(NamedMutex, ALockHeldByAnotherProcessIsWaitedForAFewSecondsAtMost) {
  TempFolder root;
  const std::string xdg = root.path();
  struct Case {
    const char* what;
    const char* file;
    int op;
    // LockHolder takes the file, the flock operation and this hold time; with 0 it holds the lock
    // until it is destroyed at the end of the case.
    int holdMs;      // 0: held for the whole case
    std::string failure;
    bool existed;
  } cases[] = {
      {"the guard held for a moment", "_Pellin2_.guard", LOCK_EX, 300, "", false},
      {"the guard held", "_Pellin2_.guard", LOCK_EX, 0,
       "the lock file " + xdg + "/_Pellin2_.guard has been held by another process for more than 3 s", false},
      {"the lock held exclusively", "_Pellin2_.lock", LOCK_EX, 0,
       "the lock file " + xdg + "/_Pellin2_.lock has been held by another process for more than 3 s", false},
      {"the lock held by a holder of the mutex", "_Pellin2_.lock", LOCK_SH, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockHolder holder(xdg + "/" + c.file, c.op, c.holdMs);
    ASSERT_TRUE(holder.held());
    MutexTry t = TryMutexInChild(xdg, "");
    ASSERT_TRUE(t.ended) << "still waiting after 20 s";
    EXPECT_EQ(t.made, c.failure.empty());
    // A shared lock on the lock file counts as another holder of the mutex: the child makes its
    // handle with existed true instead of waiting.
    EXPECT_EQ(t.existed, c.existed);
    EXPECT_EQ(t.failure, c.failure);
    EXPECT_TRUE(t.handlerKept) << "the handler of before is back after the wait";
    std::printf("%s: %.2f s\n", c.what, t.seconds);
    if (c.holdMs > 0) {
      // 0.05 s of slack: a 300 ms hold means at least 0.25 s of waiting before the mutex is made.
      EXPECT_GE(t.seconds, c.holdMs / 1000.0 - 0.05) << "waited until it was free";
    }
    if (!c.failure.empty()) {
      // A little under the 3 s limit named in the failure text, allowing for timing granularity.
      EXPECT_GE(t.seconds, 2.9) << "waited before giving up";
    }
    EXPECT_LT(t.seconds, 10.0);
  }
}

TEST(NamedMutex, SigtermOrSigintDuringTheWaitEndsTheProcess) {
  TempFolder root;
  const std::string xdg = root.path();
  // The guard stays held for the whole test, so every child is still waiting when its signal
  // arrives.
  LockHolder holder(xdg + "/_Pellin2_.guard", LOCK_EX, 0);
  ASSERT_TRUE(holder.held());
  struct Case {
    int sig;
    bool ignored;  // SIGTERM ignored when the program started
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig) + std::string(c.ignored ? ", ignored" : ""));
    std::chrono::steady_clock::time_point sent;
    // whileWaiting runs once the child has the guard open; it waits 100 ms more, then notes the
    // time and sends the signal. In the ignored case SIG_IGN is installed before the call instead
    // of CountingHandler.
    MutexTry t = TryMutexInChild(
        xdg, "",
        [&](pid_t child) {
          usleep(100000);
          sent = std::chrono::steady_clock::now();
          kill(child, c.sig);
        },
        c.ignored);
    // Measured from sending the signal to TryMutexInChild returning, which includes the reaping
    // poll.
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(t.ended);
    if (c.ignored) {
      // The wait goes on to its end, and the program with it.
      EXPECT_EQ(t.signal, 0);
      EXPECT_NE(t.failure.find("has been held by another process for more than 3 s"), std::string::npos) << t.failure;
    } else {
      std::printf("%s: ended %.0f ms after the signal\n", strsignal(c.sig), took * 1000);
      // The child's own handler did nothing, so ending by the signal shows that the handler in
      // effect during the wait was not the child's own.
      EXPECT_EQ(t.signal, c.sig) << "ended by the signal, though the process had a handler of its own";
      EXPECT_LT(took, 1.0);
    }
  }
}

// --- modules ---

TEST(Module, LoadLookUpAndUnload) {
  TempFolder dir;
  std::filesystem::create_directories("Plug-in");
  // The module is copied in under a .so name; the calls below ask for it by a .dll name and still
  // find it.
  std::filesystem::copy_file(PF_TEST_MODULE_PATH, "Plug-in/pf_copy_a.so");
  // The bare name is looked for only in the program's folder and the working folder, and the copy
  // is in Plug-in, so the load fails and leaves an error message.
  EXPECT_EQ(pf::LoadLibraryA("pf_copy_a.dll"), nullptr);  // not in the program's folder nor here
  EXPECT_NE(std::string(pf::LastModuleError()), "");
  // The folder and file names are resolved case-insensitively, just like file paths.
  pf::HMODULE m = pf::LoadLibraryA("plug-in\\PF_COPY_A.dll");
  ASSERT_NE(m, nullptr) << pf::LastModuleError();
  auto fn = reinterpret_cast<int (*)()>(pf::GetProcAddress(m, "pf_test_answer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(pf::GetProcAddress(m, "missing"), nullptr);
  EXPECT_EQ(pf::FreeLibrary(m), pf::TRUE_);
  // By its bare name: from the working directory, and from the program's folder.
  std::filesystem::copy_file(PF_TEST_MODULE_PATH, "pf_copy_b.so");
  m = pf::LoadLibraryA("pf_copy_b.dll");
  ASSERT_NE(m, nullptr) << pf::LastModuleError();
  pf::FreeLibrary(m);
  // This module was not copied into the working folder, so it is found beside the program.
  m = pf::LoadLibraryA("pf_test_module.dll");
  ASSERT_NE(m, nullptr) << pf::LastModuleError();
  pf::FreeLibrary(m);
}

int g_restored = 0;
void CountRestore() { ++g_restored; }
// Reports 0x8000, the key-down bit, only for key 0x09 and 0 for every other key.
short TabDown(int vk) { return vk == 0x09 ? static_cast<short>(0x8000) : 0; }

TEST(Module, AModuleKeepsItsOwnCopyYetFindsTheProgramsDisplayRestore) {
  pf::HMODULE m = pf::LoadLibraryA("pf_test_module.dll");
  ASSERT_NE(m, nullptr) << pf::LastModuleError();
  auto keyState = reinterpret_cast<int (*)()>(pf::GetProcAddress(m, "pf_test_key_state"));
  auto restore = reinterpret_cast<void (*)()>(pf::GetProcAddress(m, "pf_test_restore_display"));
  ASSERT_NE(keyState, nullptr);
  ASSERT_NE(restore, nullptr);
  pf::SetKeyStateQuery(TabDown);
  EXPECT_NE(pf::CoreKeyState(0x09), 0);
  // Setting the query in the program does not reach the module, whose copy keeps no query and
  // reports the key as up.
  EXPECT_EQ(keyState(), 0);  // the module's statics are its own
  pf::SetKeyStateQuery(nullptr);
  g_restored = 0;
  restore();
  // With no hook set in the program, the module's restore call reaches nothing.
  EXPECT_EQ(g_restored, 0);
  pf::SetDisplayRestoreHook(CountRestore);
  pf::RestoreDisplayMode();
  EXPECT_EQ(g_restored, 1);
  // Once the program has a hook, the module's restore reaches the same hook as the program's own
  // call; clearing it stops both.
  restore();
  EXPECT_EQ(g_restored, 2);
  pf::SetDisplayRestoreHook(nullptr);
  restore();
  EXPECT_EQ(g_restored, 2);
  pf::FreeLibrary(m);
}

// --- message box ---

// --- the working folder chosen at start ---

TEST(StartFolder, TheProgramsFolderIsEnteredOnlyWhenItAloneHoldsData) {
  TempFolder root;
  const std::string start = root.path() + "/start", own = root.path() + "/own";
  struct Case {
    const char* what;
    // "dir-lower" makes the folder as "data", to show that a case-insensitive match counts.
    const char* inStart;  // what stands under the name in the working folder ("" nothing, "dir", "file")
    bool ownData;
    bool moved;
    bool found;
  } cases[] = {
      {"Data in both: the working folder stays", "dir", true, false, true},
      {"Data only beside the program: its folder is entered", "", true, true, true},
      {"a file named Data is no Data folder", "file", true, true, true},
      {"data in another case counts as Data", "dir-lower", false, false, true},
      {"Data nowhere: the working folder stays and the terminal says where it looked", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(start);
    std::filesystem::remove_all(own);
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(own);
    if (std::string(c.inStart) == "dir") std::filesystem::create_directory(start + "/Data");
    if (std::string(c.inStart) == "dir-lower") std::filesystem::create_directory(start + "/data");
    if (std::string(c.inStart) == "file") Touch(start + "/Data");
    if (c.ownData) std::filesystem::create_directory(own + "/Data");
    ASSERT_EQ(chdir(start.c_str()), 0);
    // stderr is captured so the message for the not-found case can be compared and its absence
    // checked otherwise.
    testing::internal::CaptureStderr();
    // own stands for the program's folder; the working folder is left for it only when Data is
    // missing from the working folder and present beside the program.
    pf::StartFolder f = pf::EnterDataFolder(own.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    char buf[4096];
    std::string now = getcwd(buf, sizeof buf) != nullptr ? buf : "";
    EXPECT_EQ(f.startedIn, start);
    EXPECT_EQ(f.moved, c.moved);
    EXPECT_EQ(f.dataFound, c.found);
    EXPECT_EQ(now, c.moved ? own : start);
    EXPECT_EQ(f.workingFolder, now);
    // StartedFolder keeps the decision EnterDataFolder made, so later callers see the same result.
    EXPECT_EQ(pf::StartedFolder().moved, c.moved);
    if (c.found) {
      EXPECT_EQ(err, "");
    } else {
      // The message names both folders that were looked in, so the user can see where Data was
      // expected.
      EXPECT_EQ(err, "platform_core_tests: no Data folder in the working folder " + start + " nor beside the program in " + own +
                         "; the game's files are expected in <folder>/Data (the build generates it into build/run/Data)\n");
    }
  }
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStderr) {
  // With no display the box is not shown: it returns IDOK at once and writes the caption in
  // brackets, then the text, to stderr on one line.
  ASSERT_FALSE(pf::MessageBoxHasDisplay()) << "tests run with SDL_VIDEODRIVER=offscreen";
  testing::internal::CaptureStderr();
  EXPECT_EQ(pf::MessageBoxA(nullptr, "本文", "Error", pf::MB_OK | pf::MB_ICONWARNING), pf::IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] 本文\n");
}

}  // namespace
