#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/talvik-pf-XXXXXX";
    char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    path_ = made != nullptr ? made : "/tmp";
    char buf[4096];
    old_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    EXPECT_EQ(chdir(path_.c_str()), 0);
  }
  ~TempFolder() {
    if (chdir(old_.c_str()) != 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

void Touch(const std::string& name, const std::string& content = "x") {
  std::ofstream(name, std::ios::binary) << content;
}

// --- path resolver ---

TEST(PathResolver, Table) {
  TempFolder dir;
  std::filesystem::create_directories("Data/Model/Sub");
  std::filesystem::create_directories("Data/SE");
  std::filesystem::create_directories("other");
  Touch("Data/Model/Ship.sto");
  Touch("Data/SE/shot.WAV");
  Touch("ErrorLog.txt");
  Touch("other/a.txt");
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
  for (const Case& c : cases) EXPECT_EQ(pf::ResolvePath(c.in), c.out) << c.in;
  // A parent reached through "..\" is matched as well.
  ASSERT_EQ(chdir("other"), 0);
  EXPECT_EQ(pf::ResolvePath("..\\data\\model\\ship.sto"), "../Data/Model/Ship.sto");
  EXPECT_EQ(pf::ResolvePath("..\\Other\\A.TXT"), "../other/a.txt");
  ASSERT_EQ(chdir(".."), 0);
  // Absolute paths match from the root.
  std::string abs = dir.path() + "\\DATA\\Model\\ship.sto";
  EXPECT_EQ(pf::ResolvePath(abs.c_str()), dir.path() + "/Data/Model/Ship.sto");
}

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
  std::FILE* f = pf::fopen("DATA\\system\\Score.dat", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("abc", f);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists("Data/System/Score.dat"));
  f = pf::fopen("data\\SYSTEM\\score.DAT", "rt");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(pf::GetFileSize("Data\\System\\SCORE.dat"), 3);
  EXPECT_EQ(pf::GetFileAttributesA("data\\system"), pf::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(pf::GetFileAttributesA("data\\system\\score.dat") & pf::FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(pf::GetFileAttributesA("data\\nothing"), pf::INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(pf::FileExists("DATA"));
  EXPECT_EQ(pf::rename("data\\system\\score.dat", "Data\\System\\Copy.dat"), 0);
  EXPECT_TRUE(std::filesystem::exists("Data/System/Copy.dat"));
  EXPECT_EQ(pf::remove("DATA\\SYSTEM\\COPY.DAT"), 0);
  EXPECT_FALSE(std::filesystem::exists("Data/System/Copy.dat"));
  EXPECT_EQ(pf::CreateDirectoryA("data\\Shots"), pf::TRUE_);
  EXPECT_TRUE(std::filesystem::is_directory("Data/Shots"));
}

TEST(FolderListing, SortedAndFiltered) {
  TempFolder dir;
  std::filesystem::create_directories("SE/sub");
  for (const char* n : {"b.wav", "A.wav", "c.WAV", "a2.wav", "note.txt", "Z.wav", "noext"}) Touch(std::string("SE/") + n);
  std::vector<std::string> names;
  for (const pf::FolderEntry& e : pf::ListFolder("se")) names.push_back(e.name + (e.isFolder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"A.wav", "a2.wav", "b.wav", "c.WAV", "noext", "note.txt", "sub/", "Z.wav"}));
  pf::WIN32_FIND_DATAA fd;
  std::vector<std::string> found;
  pf::HANDLE_FIND h = pf::FindFirstFileA("se\\*.wav", &fd);
  ASSERT_NE(h, pf::INVALID_HANDLE_FIND);
  do found.push_back(fd.cFileName);
  while (pf::FindNextFileA(h, &fd));
  EXPECT_EQ(pf::FindClose(h), pf::TRUE_);
  EXPECT_EQ(found, (std::vector<std::string>{"A.wav", "a2.wav", "b.wav", "c.WAV", "Z.wav"}));
  found.clear();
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
  EXPECT_EQ(pf::FindFirstFileA("missing\\*.*", &fd), pf::INVALID_HANDLE_FIND);
  EXPECT_EQ(pf::FindFirstFileA("SE\\*.mid", &fd), pf::INVALID_HANDLE_FIND);
}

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
  std::size_t n = pf::FoldCRLF(t, sizeof t - 1);
  EXPECT_EQ(std::string(t, n), "a\nb\rc\n\n");
  EXPECT_EQ(pf::ExpandLF("a\nb\r", 4), "a\r\nb\r");
  EXPECT_EQ(pf::LowerAscii(std::string("Data\\SE\\ＡShot.WAV")), "data\\se\\Ａshot.wav");  // only ASCII letters change
}

// --- clock ---

TEST(Clock, ModesAndLocalTimeOverride) {
  pf::SetManualClock(0xFFFFFFF0u);
  EXPECT_EQ(pf::timeGetTime(), 0xFFFFFFF0u);
  pf::AdvanceManualClock(0x20);
  EXPECT_EQ(pf::timeGetTime(), 0x10u);  // wraps
  EXPECT_EQ(pf::GetTickCount(), 0x10u);
  auto t0 = std::chrono::steady_clock::now();
  pf::Sleep(1000);  // returns at once on a manual clock
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  pf::EnableDeterministicClock();
  EXPECT_EQ(pf::timeGetTime(), 0u);
  for (int i = 0; i < 3; ++i) pf::DeterministicClockStep();
  EXPECT_EQ(pf::timeGetTime(), 49u);  // 16.666666 × 3, whole milliseconds carried
  pf::SetRealClock();
  pf::DeterministicClockStep();  // nothing in real mode
  pf::DWORD a = pf::timeGetTime();
  pf::Sleep(20);
  pf::DWORD b = pf::timeGetTime();
  EXPECT_GE(b - a, 19u);
  EXPECT_LT(b - a, 1000u);
  pf::SYSTEMTIME fixed{2003, 11, 6, 1, 9, 5, 7, 0};
  pf::SetLocalTimeOverride(&fixed);
  pf::SYSTEMTIME got{};
  pf::GetLocalTime(&got);
  EXPECT_EQ(got.wYear, 2003);
  EXPECT_EQ(got.wDay, 1);
  EXPECT_EQ(got.wSecond, 7);
  pf::SetLocalTimeOverride(nullptr);
  pf::GetLocalTime(&got);
  EXPECT_GE(got.wYear, 2024);
}

TEST(Clock, DeterministicModeFromTheEnvironment) {
  // A fresh process reads TALVIK_DETERMINISTIC at its first clock query.
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string cmd = "TALVIK_DETERMINISTIC=1 " + self + " --gtest_filter=Clock.ChildReportsDeterministic >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Clock, ChildReportsDeterministic) {
  // Run on its own by the test above (with TALVIK_DETERMINISTIC=1); passes trivially otherwise.
  const char* env = std::getenv("TALVIK_DETERMINISTIC");
  if (env == nullptr) GTEST_SKIP() << "run by DeterministicModeFromTheEnvironment";
  EXPECT_TRUE(pf::IsDeterministicClock());
  EXPECT_EQ(pf::timeGetTime(), 0u);
  pf::DeterministicClockStep();
  EXPECT_EQ(pf::timeGetTime(), 16u);
  pf::DeterministicClockStep();
  EXPECT_EQ(pf::timeGetTime(), 33u);
}

// --- timers ---

struct TimerProbe {
  std::atomic<int> calls{0};
  std::atomic<int> stopAt{0};
  std::atomic<pf::UINT> id{0};
  std::atomic<bool> killedFromCallback{false};
  std::vector<std::chrono::steady_clock::time_point> times;
  std::mutex m;
};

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
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(Timer, PeriodicCallsOnItsOwnThreadAgainstAbsoluteDeadlines) {
  TimerProbe p;
  auto start = std::chrono::steady_clock::now();
  pf::UINT id = pf::timeSetEvent(10, 10, ProbeCallback, reinterpret_cast<std::uintptr_t>(&p), pf::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(205));
  EXPECT_EQ(pf::timeKillEvent(id), pf::TIMERR_NOERROR);
  int calls = p.calls;
  auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(p.calls, calls) << "a callback ran after the stop returned";
  // Absolute deadlines: the n-th call is due at start + 10n ms, never earlier; a loaded machine may
  // make calls late, never more of them than the deadlines allow.
  EXPECT_GE(calls, 2);
  EXPECT_LE(calls, elapsedMs / 10);
  std::lock_guard<std::mutex> lock(p.m);
  for (std::size_t i = 0; i < p.times.size(); ++i) {
    auto due = start + std::chrono::milliseconds(10 * static_cast<int>(i + 1));
    EXPECT_GE(p.times[i] + std::chrono::milliseconds(1), due) << "call " << i << " early";
  }
  EXPECT_EQ(pf::timeKillEvent(id), pf::MMSYSERR_INVALPARAM);
  EXPECT_EQ(pf::timeSetEvent(0, 0, ProbeCallback, 0, pf::TIME_PERIODIC), 0u);
  EXPECT_EQ(pf::timeSetEvent(10, 0, nullptr, 0, pf::TIME_PERIODIC), 0u);
}

TEST(Timer, StopFromItsOwnCallbackAndOneShot) {
  TimerProbe p;
  p.stopAt = 3;
  pf::UINT id = pf::timeSetEvent(5, 5, ProbeCallback, reinterpret_cast<std::uintptr_t>(&p), pf::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  WaitFor([&] { return p.calls >= 3; });
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(p.calls, 3);
  EXPECT_TRUE(p.killedFromCallback);
  EXPECT_EQ(pf::timeKillEvent(id), pf::MMSYSERR_INVALPARAM);
  TimerProbe once;
  pf::UINT oid = pf::timeSetEvent(5, 5, ProbeCallback, reinterpret_cast<std::uintptr_t>(&once), pf::TIME_ONESHOT);
  ASSERT_NE(oid, 0u);
  WaitFor([&] { return once.calls >= 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(once.calls, 1);
}

void SlowCallback(pf::UINT, pf::UINT, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
  std::atomic<int>* state = reinterpret_cast<std::atomic<int>*>(user);
  state->store(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  state->store(2);
}

TEST(Timer, StopWaitsForARunningCallback) {
  std::atomic<int> state{0};
  pf::UINT id = pf::timeSetEvent(2, 1, SlowCallback, reinterpret_cast<std::uintptr_t>(&state), pf::TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (state.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pf::timeKillEvent(id);
  EXPECT_EQ(state.load(), 2);
}

// --- locks ---

TEST(Lock, RecursiveWithTryLockFromAnotherThread) {
  pf::CRITICAL_SECTION cs;
  pf::InitializeCriticalSection(&cs);
  pf::EnterCriticalSection(&cs);
  EXPECT_EQ(pf::TryEnterCriticalSection(&cs), pf::TRUE_);  // the owner enters again
  pf::BOOL other = pf::TRUE_;
  std::thread([&] { other = pf::TryEnterCriticalSection(&cs); }).join();
  EXPECT_EQ(other, pf::FALSE_);
  pf::LeaveCriticalSection(&cs);
  pf::LeaveCriticalSection(&cs);
  std::thread([&] {
    other = pf::TryEnterCriticalSection(&cs);
    if (other) pf::LeaveCriticalSection(&cs);
  }).join();
  EXPECT_EQ(other, pf::TRUE_);
  pf::DeleteCriticalSection(&cs);
}

// --- named mutex ---

TEST(NamedMutex, AcrossProcesses) {
  TempFolder runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  // The folder is chosen once per process; run the checks in a child that sees this folder.
  pid_t tester = fork();
  if (tester == 0) {
    int failures = 0;
    auto check = [&](bool ok) { failures += ok ? 0 : 1; };
    check(std::string(pf::NamedMutexFolder()) == runtime.path());
    check(!pf::NamedMutexExists("_Pellin2_"));
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) _exit(90);
    pid_t holder = fork();
    if (holder == 0) {
      bool existed = true;
      pf::HANDLE_MUTEX m = pf::CreateNamedMutex("_Pellin2_", &existed);
      char c = (m != nullptr && !existed) ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(91);
      if (read(release[0], &c, 1) < 0) _exit(92);
      _exit(0);  // ends while holding it
    }
    char c = 0;
    check(read(ready[0], &c, 1) == 1 && c == 'y');
    check(pf::NamedMutexExists("_Pellin2_"));
    bool existed = false;
    pf::HANDLE_MUTEX second = pf::CreateNamedMutex("_Pellin2_", &existed);
    check(second != nullptr && existed);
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
    _exit(failures);
  }
  int st = 0;
  waitpid(tester, &st, 0);
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "failed checks in the child";
}

// --- modules ---

TEST(Module, LoadLookUpAndUnload) {
  TempFolder dir;
  std::filesystem::create_directories("Plug-in");
  std::filesystem::copy_file(PF_TEST_MODULE_PATH, "Plug-in/pf_copy_a.so");
  EXPECT_EQ(pf::LoadLibraryA("pf_copy_a.dll"), nullptr);  // not in the program's folder nor here
  EXPECT_NE(std::string(pf::LastModuleError()), "");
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
  m = pf::LoadLibraryA("pf_test_module.dll");
  ASSERT_NE(m, nullptr) << pf::LastModuleError();
  pf::FreeLibrary(m);
}

int g_restored = 0;
void CountRestore() { ++g_restored; }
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
  EXPECT_EQ(keyState(), 0);  // the module's statics are its own
  pf::SetKeyStateQuery(nullptr);
  g_restored = 0;
  restore();
  EXPECT_EQ(g_restored, 0);
  pf::SetDisplayRestoreHook(CountRestore);
  pf::RestoreDisplayMode();
  EXPECT_EQ(g_restored, 1);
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
    testing::internal::CaptureStderr();
    pf::StartFolder f = pf::EnterDataFolder(own.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    char buf[4096];
    std::string now = getcwd(buf, sizeof buf) != nullptr ? buf : "";
    EXPECT_EQ(f.startedIn, start);
    EXPECT_EQ(f.moved, c.moved);
    EXPECT_EQ(f.dataFound, c.found);
    EXPECT_EQ(now, c.moved ? own : start);
    EXPECT_EQ(f.workingFolder, now);
    EXPECT_EQ(pf::StartedFolder().moved, c.moved);
    if (c.found) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err, "platform_core_tests: no Data folder in the working folder " + start + " nor beside the program in " + own +
                         "; the game's files are expected in <folder>/Data (the build generates it into build/run/Data)\n");
    }
  }
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStderr) {
  ASSERT_FALSE(pf::MessageBoxHasDisplay()) << "tests run with SDL_VIDEODRIVER=offscreen";
  testing::internal::CaptureStderr();
  EXPECT_EQ(pf::MessageBoxA(nullptr, "本文", "Error", pf::MB_OK | pf::MB_ICONWARNING), pf::IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] 本文\n");
}

}  // namespace
