// The error log and the exception filter. Logging is switched on only in child processes, so the test
// process itself keeps the switch off.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core_test_util.h"
#include "file_faults.h"
#include "pf_exception.h"
#include "pf_msgbox.h"
#include "pf_text.h"
#include "pf_time.h"
#include "sr_Exception.h"
#include "sr_List.h"

// This program's definition of the framework's guard, as every program makes it.
sr_Exception g_FrameworkGuard;

namespace {

// Only the date and time fields are set; value-initialisation leaves the rest, such as the
// weekday, at zero. Tests pass the result to SetLocalTimeOverride so that log stamps come out
// fixed.
pf::SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
  pf::SYSTEMTIME t{};
  t.wYear = static_cast<pf::WORD>(y);
  t.wMonth = static_cast<pf::WORD>(mo);
  t.wDay = static_cast<pf::WORD>(d);
  t.wHour = static_cast<pf::WORD>(h);
  t.wMinute = static_cast<pf::WORD>(mi);
  t.wSecond = static_cast<pf::WORD>(s);
  return t;
}

// GetClassName supplies the text in front of "::" in lines that Error logs, for example
// "CNamed::二つ目".
class Named : public sr_List {
 public:
  const char* GetClassName() override { return "CNamed"; }
};

// A stand-in for the message box's program: a shell script in the working folder that writes the
// arguments it got to "box-args" (each followed by a line "--") and runs `body`.
std::string StubBox(const std::string& body) {
  // The shell's printf repeats its format once for each argument. Arguments type, caption and text
  // therefore come out as "type\n--\ncaption\n--\ntext\n--\n", and the exit status of `body`
  // becomes the program's status.
  WriteAll("box.sh", "#!/bin/sh\nprintf '%s\\n--\\n' \"$@\" > box-args\n" + body + "\n");
  chmod("box.sh", 0755);
  char buf[4096];
  // The path is absolute and built from the current directory, which TempFolder has made the
  // test's folder.
  return std::string(getcwd(buf, sizeof buf) != nullptr ? buf : ".") + "/box.sh";
}

// In a child: as on a display (the display itself is never reached: the box's program is a stand-in).
void AsOnADisplay(const std::string& box) {
  // These are the variables that TheBoxsProgramIsStartedOnlyWithADisplay shows to control whether
  // the box starts. Clearing the blockers and setting DISPLAY makes the box's program start; ":97"
  // only has to be present.
  unsetenv("TALVIK_NO_MSGBOX");
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":97", 1);
  pf::SetMessageBoxProgram(box.c_str());
}

// The "date (time)" of a log line's start, as the ordinary log writes it for a UTC time.
std::string Stamp(time_t t) {
  // The %2d fields pad with blanks, not zeros. 9:05:07 on 1 November 2003 gives "2003/11/ 1 ( 9:
  // 5: 7)", always 21 characters, which is the length the filter test compares.
  struct tm tm {};
  localtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%4d/%2d/%2d (%2d:%2d:%2d)", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return text;
}

// With the switch off, neither WriteErrorLog nor Error creates a file. Error still returns -1 and
// records the message and detail.
TEST(ErrorLog, SwitchedOffWritesNothing) {
  TempFolder dir;
  ASSERT_FALSE(IsErrorLogEnabled());
  WriteErrorLog("X", "message", "ErrorLog.txt");
  Named n;
  const char* msg = "failed";
  EXPECT_EQ(n.Error(msg, 7), -1);
  EXPECT_EQ(n.GetLastError(), msg);  // the address, not a copy
  EXPECT_EQ(n.GetLastErrorDetail(), 7);
  struct stat st;
  EXPECT_NE(stat("ErrorLog.txt", &st), 0);
}

TEST(ErrorLog, LinesAreBlankPaddedNewestFirstWithCRLF) {
  TempFolder dir;
  // EnableErrorLog runs only in the forked child, so the test process keeps logging off for the
  // tests that follow.
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    pf::SYSTEMTIME t1 = At(2003, 11, 1, 9, 5, 7);
    // Each override fixes the stamp of the next line. The second line comes through
    // sr_List::Error, which logs under GetClassName's name.
    pf::SetLocalTimeOverride(&t1);
    WriteErrorLog("CFirst", "一つ目", "ErrorLog.txt");
    pf::SYSTEMTIME t2 = At(2026, 12, 16, 23, 59, 30);
    pf::SetLocalTimeOverride(&t2);
    Named n;
    const char* msg = "二つ目";
    int result = n.Error(msg, 0);
    _exit(result == -1 && n.GetLastError() == msg ? 0 : 3);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  // The later write comes first. Both lines have blank-padded fields, a tab after the stamp and CR
  // LF endings.
  EXPECT_EQ(ReadAll("ErrorLog.txt"),
            "2026/12/16 (23:59:30)\tCNamed::二つ目\r\n"
            "2003/11/ 1 ( 9: 5: 7)\tCFirst::一つ目\r\n");
}

TEST(ErrorLog, KeepsTheFirst65535CharactersOfTheOldContentCountingCRLFAsOne) {
  TempFolder dir;
  // 70,000 characters of old content as read in text mode: lines of 99 characters and a line feed.
  std::string old;
  while (old.size() < 70000) old += std::string(99, static_cast<char>('a' + (old.size() / 100) % 26)) + "\n";
  // 700 lines of 100 characters (99 letters and a line feed) make 70,000. 65,535 of them is 655
  // whole lines plus 35 letters of the next. On disk each line feed is two bytes, which is why the
  // kept part is counted in text-mode characters.
  old.resize(70000);
  std::string onDisk = pf::ExpandLF(old.data(), old.size());
  // A lone CR is a character of its own and stays.
  onDisk.replace(0, 1, "\r");
  // A CR that is not followed by LF is not a line ending, so it stays one character of the kept
  // 65,535 in both the expected text and the file.
  old.replace(0, 1, "\r");
  WriteAll("ErrorLog.txt", onDisk);
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    pf::SYSTEMTIME t = At(2003, 1, 2, 3, 4, 5);
    pf::SetLocalTimeOverride(&t);
    WriteErrorLog("CName", "new", "ErrorLog.txt");
  });
  ASSERT_TRUE(r.exited);
  // The expected text is built with bare LF and expanded afterwards, the same way the file's
  // content is expected to look on disk.
  std::string expectedText = "2003/ 1/ 2 ( 3: 4: 5)\tCName::new\n" + old.substr(0, 65535);
  std::string got = ReadAll("ErrorLog.txt");
  // Checking the size first gives a short message on mismatch. The full comparison uses
  // EXPECT_TRUE, so a failure does not print two strings of about 70,000 bytes.
  EXPECT_EQ(got.size(), pf::ExpandLF(expectedText.data(), expectedText.size()).size());
  EXPECT_TRUE(got == pf::ExpandLF(expectedText.data(), expectedText.size()));
}

TEST(ErrorLog, UnwritableLogLeavesFileAndProgramAlone) {
  TempFolder dir;
  // A folder where the log file should be: it can be neither read nor written as a file.
  ASSERT_EQ(mkdir("ErrorLog.txt", 0755), 0);
  // Both writes fail, yet the child must reach its own _exit(42). A failed write therefore neither
  // ends the process nor turns the directory into a file.
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    WriteErrorLog("CName", "lost", "ErrorLog.txt");
    WriteErrorLog("CName", "lost again", "ErrorLog.txt");
    _exit(42);  // still running
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 42);
  struct stat st;
  ASSERT_EQ(stat("ErrorLog.txt", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Root ignores the 0444 mode bits, so the read-only case means something only for other users.
  if (geteuid() != 0) {
    // A read-only log keeps its content (root writes through the permission bits, so only as a user).
    ASSERT_EQ(rmdir("ErrorLog.txt"), 0);
    WriteAll("ErrorLog.txt", "old\r\n");
    chmod("ErrorLog.txt", 0444);
    RunInChild([] {
      EnableErrorLog();
      WriteErrorLog("CName", "lost", "ErrorLog.txt");
    });
    EXPECT_EQ(ReadAll("ErrorLog.txt"), "old\r\n");
  }
}

TEST(ErrorLog, EveryLineAlsoReachesTheTerminalAndAnUnwritableLogIsNamedOnce) {
  TempFolder dir;
  // The first line goes to a writable file. The second and third go to a path whose directory does
  // not exist, showing that the failure is reported on the terminal.
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    pf::SYSTEMTIME t = At(2003, 11, 1, 9, 5, 7);
    pf::SetLocalTimeOverride(&t);
    WriteErrorLog("CFirst", "一つ目", "ErrorLog.txt");
    WriteErrorLog("CSecond", "二つ目", "no such folder/ErrorLog.txt");
    WriteErrorLog("CThird", "三つ目", "no such folder/ErrorLog.txt");
  });
  ASSERT_TRUE(r.exited);
  const std::string line1 = "2003/11/ 1 ( 9: 5: 7)\tCFirst::一つ目\n";
  const std::string line2 = "2003/11/ 1 ( 9: 5: 7)\tCSecond::二つ目\n";
  const std::string line3 = "2003/11/ 1 ( 9: 5: 7)\tCThird::三つ目\n";
  // The lines as logged (UTF-8, one LF each), and one line on the log that could not be written,
  // with its full path and the reason, after the first line it lost.
  const std::string unwritable = std::string("core_tests: cannot write the error log ") + dir.path() +
                                 "/no such folder/ErrorLog.txt (No such file or directory); its lines reach only this terminal\n";
  // All three lines reach stderr with LF. The failure notice appears once, right after the first
  // lost line, and carries the absolute path and the system's reason text. The third lost line
  // adds no second notice.
  EXPECT_EQ(r.err, line1 + line2 + unwritable + line3);
  EXPECT_EQ(ReadAll("ErrorLog.txt"), "2003/11/ 1 ( 9: 5: 7)\tCFirst::一つ目\r\n");

  // Switched off, the log says nothing on the terminal either.
  ChildResult off = RunInChild([] { WriteErrorLog("CName", "silent", "ErrorLog.txt"); });
  // A child that never calls EnableErrorLog writes nothing to stderr.
  EXPECT_EQ(off.err, "");
}

TEST(ErrorLog, ALogThatCannotBeReplacedKeepsItsOldLines) {
  TempFolder dir;
  const std::string old = "2003/ 1/ 2 ( 3: 4: 5)\tCOld::line\r\n";
  auto logOnce = [] {
    EnableErrorLog();
    WriteErrorLog("CName", "lost", "ErrorLog.txt");
    return 0;
  };
  // A failure at any step of the replacement.
  for (pf::FileStep step : filefaults::kAllSteps) {
    // The old content is written again before each step, so every step starts from the same file.
    WriteAll("ErrorLog.txt", old);
    int r = filefaults::RunChild([&] {
      filefaults::InjectedFault fault(step, ENOSPC);
      return logOnce();
    });
    EXPECT_EQ(r, 0) << filefaults::StepName(step);
    EXPECT_EQ(ReadAll("ErrorLog.txt"), old) << filefaults::StepName(step);
    // A failure at any step must leave neither changed content nor a leftover "ErrorLog.txt.new".
    EXPECT_FALSE(filefaults::Exists("ErrorLog.txt.new"));
  }
  // A file-size limit just below the new log's size (a full disk).
  WriteAll("ErrorLog.txt", old);
  // The new file holds a 21-character stamp and a line in front of the old content, so a limit of
  // old.size() + 10 cuts the write short.
  EXPECT_EQ(filefaults::RunWithFileSizeLimit(old.size() + 10, logOnce), 0);
  EXPECT_EQ(ReadAll("ErrorLog.txt"), old);
  // Killed before the new log is moved over the old one.
  for (pf::FileStep step : filefaults::kStepsAfterOpen) {
    int r = filefaults::RunChild([&] {
      filefaults::KillAt(step);
      return logOnce();
    });
    // Expected status 137 (128 + 9) each time, with the old file untouched whichever step the kill
    // came at.
    EXPECT_EQ(r, 128 + SIGKILL);
    EXPECT_EQ(ReadAll("ErrorLog.txt"), old) << filefaults::StepName(step);
  }
  // A named pipe in its place: neither read nor written, and nothing waits for a writer.
  ASSERT_TRUE(filefaults::MakeOdd(filefaults::Odd::Fifo, "ErrorLog.txt"));
  // Opening a FIFO for reading blocks until a writer appears. The child must still return 0, and
  // the FIFO must still be a FIFO afterwards.
  EXPECT_EQ(filefaults::RunChild(logOnce, 5), 0);
  EXPECT_TRUE(filefaults::IsOdd(filefaults::Odd::Fifo, "ErrorLog.txt"));
}

TEST(ErrorLog, ExceptionNames) {
  EXPECT_STREQ(GetExceptionName(0xC0000005u), "ページ違反");
  EXPECT_STREQ(GetExceptionName(0xC0000094u), "0による除算");
  EXPECT_STREQ(GetExceptionName(0xC00000FDu), "スタックオーバーフロー");
  // Codes without a name give an empty string, not null, so EXPECT_STREQ can compare them.
  EXPECT_STREQ(GetExceptionName(0x80000003u), "");
  EXPECT_STREQ(GetExceptionName(0xC0000090u), "");
}

// --- faults in a child process ---

__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) void NullWrite() {
  // A volatile pointer to volatile keeps the compiler from folding or dropping the store. With the
  // sanitizers off for this function, the fault reaches the filter instead of a sanitizer report.
  volatile int* volatile p = nullptr;
  *p = 1;
}

__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) void DivideByZero() {
  // Volatile operands force the division to happen at run time.
  volatile int zero = 0;
  volatile int one = 1;
  volatile int r = one / zero;
  (void)r;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Each frame holds 1,024 bytes touched at both ends, and the return value depends on the inner
// call, so the recursion cannot become a loop. It goes on until the stack runs out.
__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  frame[1023] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0] + frame[1023];
}
#pragma GCC diagnostic pop

__attribute__((noinline)) void IllegalInstruction() { __builtin_trap(); }

// The low byte of `code` is the expected exit status. For example, 0xC0000094 & 0xFF is 0x94,
// which is 148.
struct FaultCase {
  const char* what;
  void (*fault)();
  unsigned code;
  const char* name;  // null: the message carries the code alone
};

void Overflow() { Recurse(0); }

TEST(ExceptionFilter, FaultsAreLoggedShownAndEndTheProcessWithTheirCode) {
  const FaultCase cases[] = {
      {"null pointer", NullWrite, 0xC0000005u, "ページ違反"},
      {"integer division by zero", DivideByZero, 0xC0000094u, "0による除算"},
      {"stack overflow", Overflow, 0xC00000FDu, "スタックオーバーフロー"},
      {"illegal instruction", IllegalInstruction, 0xC000001Du, nullptr},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    // Copying the pointer into a local lets the lambda capture a plain function pointer.
    void (*fault)() = c.fault;
    // `before` and `after` bracket the fault, so the log's stamp must name one of the seconds
    // between them.
    const time_t before = time(nullptr);
    ChildResult r = RunInChild([fault] {
      // TALVIK_NO_MSGBOX=1 keeps the box's program from starting, while the text still goes to
      // stderr.
      setenv("TALVIK_NO_MSGBOX", "1", 1);
      EnableErrorLog();
      fault();
      // This line is reached only if the fault failed to end the process, and status 99 would show
      // that.
      _exit(99);
    });
    const time_t after = time(nullptr);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, static_cast<int>(c.code & 0xFF));
    char codeText[64];
    // %x writes lowercase hex without 0x, for example "(Code=c0000005)".
    std::snprintf(codeText, sizeof codeText, "(Code=%x)", c.code);
    EXPECT_NE(r.err.find("ハンドルされていない例外"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("例外が発生して実行不可能になりました。\n強制終了します、ご了承ください。\n\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(codeText), std::string::npos) << r.err;
    if (c.name != nullptr) {
      EXPECT_NE(r.err.find(std::string(codeText) + "\n(Name=" + c.name + ")"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("(Name="), std::string::npos) << r.err;
    }
    std::string log = ReadAll("ErrorLog.txt");
    char logCode[64];
    std::snprintf(logCode, sizeof logCode, ", Code=%x)\r\n", c.code);
    // The stamp occupies indexes 0 to 20 and ends with ")", so finding this text at index 20 means
    // it follows the stamp on the first line.
    EXPECT_EQ(log.find(")\tsr_Exception::例外ハンドラ\t(Address="), 20u) << log;
    EXPECT_NE(log.find(logCode), std::string::npos) << log;
    // NullWrite writes to address 0. A zero Address would mean the data address was logged where
    // the faulting instruction belongs.
    EXPECT_EQ(log.find("Address=0,"), std::string::npos) << "the address is the faulting instruction: " << log;
    // The filter's own clock gives the local time as the ordinary log would.
    bool stampFound = false;
    // Each second of the bracket is tried, so a clock tick during the fault cannot fail the test.
    for (time_t t = before; t <= after && !stampFound; ++t) stampFound = log.compare(0, 21, Stamp(t)) == 0;
    EXPECT_TRUE(stampFound) << log.substr(0, 21) << " is not local time between " << Stamp(before) << " and " << Stamp(after);
  }
}

// The timer's callback receives only integers, so the fault to raise is passed through this
// global.
void (*g_timerFault)() = nullptr;
void FaultingTimer(pf::UINT, pf::UINT, std::uintptr_t, std::uintptr_t, std::uintptr_t) { g_timerFault(); }

TEST(ExceptionFilter, FaultsOnATimerThreadReachTheFilterToo) {
  const FaultCase cases[] = {
      {"null pointer on the timer thread", NullWrite, 0xC0000005u, "ページ違反"},
      {"stack overflow on the timer thread", Overflow, 0xC00000FDu, "スタックオーバーフロー"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    void (*fault)() = c.fault;
    ChildResult r = RunInChild([fault] {
      setenv("TALVIK_NO_MSGBOX", "1", 1);
      EnableErrorLog();
      g_timerFault = fault;
      // The periodic 5 ms timer calls FaultingTimer on the timer's thread. The Sleep gives that
      // fault five seconds to end the process before _exit(99).
      pf::timeSetEvent(5, 5, FaultingTimer, 0, pf::TIME_PERIODIC);
      pf::Sleep(5000);
      _exit(99);
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, static_cast<int>(c.code & 0xFF));
    EXPECT_NE(r.err.find(std::string("\n(Name=") + c.name + ")"), std::string::npos) << r.err;
    char logCode[64];
    std::snprintf(logCode, sizeof logCode, ", Code=%x)\r\n", c.code);
    EXPECT_NE(ReadAll("ErrorLog.txt").find(logCode), std::string::npos);
  }
}

pf::LONG MarkerFilter(pf::EXCEPTION_POINTERS* info) {
  const char text[] = "marker filter\n";
  if (write(2, text, sizeof text - 1) < 0) {
  }
  // Writing with write(2) keeps stdio out of the filter. Status 5 and an empty log show that this
  // filter replaced the framework's: that filter neither logged nor showed anything.
  return info->ExceptionRecord->ExceptionCode == 0xC0000005u ? pf::EXCEPTION_EXECUTE_HANDLER : pf::EXCEPTION_CONTINUE_SEARCH;
}

TEST(ExceptionFilter, TheFilterInstalledLastIsInForce) {
  TempFolder dir;
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    pf::LPTOP_LEVEL_EXCEPTION_FILTER previous = pf::SetUnhandledExceptionFilter(MarkerFilter);
    // The returned previous filter must be TopLevelExceptionFilter, which is installed before any
    // test code runs. Status 98 marks the case where it is not.
    if (previous != TopLevelExceptionFilter) _exit(98);
    NullWrite();
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "marker filter\n");
  EXPECT_EQ(ReadAll("ErrorLog.txt"), "");
}

// --- the filter against the rest of the process ---

std::atomic<int> g_ready{0};

void FaultWhenReady() {
  // The thread spins until g_ready is set, so the fault comes only after every thread of the case
  // has been created.
  while (g_ready.load() == 0) {
  }
  NullWrite();
}

TEST(ExceptionFilter, WhileTheFilterRunsNothingElseEndsTheProcess) {
  struct Case {
    const char* what;
    const char* box;     // the stand-in's body: it takes a second, as a box the user reads
    int other;           // 0: the main thread calls exit(0); 1: a second thread faults with another code
  } cases[] = {
      {"the main thread calls exit(0) while the box is up", "sleep 1; exit 1", 0},
      {"another thread faults at the same moment", "sleep 1; exit 1", 1},
      {"SIGTERM and SIGINT come while the box is up", "kill -TERM $PPID; kill -INT $PPID; sleep 1; exit 1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string box = StubBox(c.box);
    const int other = c.other;
    ChildResult r = RunInChild(
        [&box, other] {
          AsOnADisplay(box);
          EnableErrorLog();
          // The value copied at fork is reset so that the new threads wait for the store below.
          g_ready.store(0);
          std::thread faulting(FaultWhenReady);
          std::thread second;
          if (other == 1) second = std::thread([] {
            while (g_ready.load() == 0) {
            }
            DivideByZero();
          });
          g_ready.store(1);
          // The filter runs for a second at least: the main thread would end the process meanwhile.
          usleep(100 * 1000);
          // std::exit runs about 100 ms into the box's second of sleep. Status 5 rather than 0
          // shows that exit waited until the filter had ended the process.
          std::exit(0);
        },
        30);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    std::string log = ReadAll("ErrorLog.txt");
    // Equal first and last positions mean "sr_Exception" appears at most once, so only one of the
    // two faults was logged.
    EXPECT_EQ(log.find("sr_Exception"), log.rfind("sr_Exception")) << "one fault is reported: " << log;
    if (other == 1) {
      // Whichever of the two came first is reported, and its code ends the process.
      ASSERT_TRUE(r.status == 0x05 || r.status == 0x94) << r.status;
      const char* code = r.status == 0x05 ? ", Code=c0000005)\r\n" : ", Code=c0000094)\r\n";
      EXPECT_NE(log.find(code), std::string::npos) << log;
    } else {
      EXPECT_EQ(r.status, 5);
      EXPECT_NE(log.find(", Code=c0000005)\r\n"), std::string::npos) << log;
    }
    // The box's arguments run from the type through the caption "ハンドルされていない例外" to the start of the
    // text.
    EXPECT_NE(ReadAll("box-args").find("\n--\nハンドルされていない例外\n--\n例外が発生して"), std::string::npos)
        << "the box was shown";
  }
}

// Locked by the main thread, which then blocks in join, so a hook that takes this lock waits for
// as long as the process lives.
std::mutex g_heldByMain;

void RestoreThatWaitsForever() {
  // pause returns only after a signal is handled, and the loop calls it again.
  for (;;) pause();
}
void RestoreThatWaitsOnAStoppedThread() {
  g_heldByMain.lock();
  g_heldByMain.unlock();
}
void RestoreThatFaults() { NullWrite(); }

TEST(ExceptionFilter, ADisplayRestoreThatHangsOrFaultsIsGivenUpAndTheBoxStillComes) {
  struct Case {
    const char* what;
    pf::DisplayRestoreHook hook;
  } cases[] = {
      {"a restore that never returns", RestoreThatWaitsForever},
      {"a restore that waits on a lock a stopped thread holds", RestoreThatWaitsOnAStoppedThread},
      {"a restore that faults", RestoreThatFaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string box = StubBox("exit 1");
    pf::DisplayRestoreHook hook = c.hook;
    ChildResult r = RunInChild(
        [&box, hook] {
          AsOnADisplay(box);
          EnableErrorLog();
          pf::SetDisplayRestoreHook(hook);
          // The lock is taken before the fault, so RestoreThatWaitsOnAStoppedThread can never get
          // it.
          g_heldByMain.lock();
          g_ready.store(0);
          std::thread faulting(FaultWhenReady);
          g_ready.store(1);
          faulting.join();
        },
        30);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    // Status 5 and the log line show that the filter went past the restore hook, whether it hung
    // or faulted, and went on to log, show the box and end the process.
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(ReadAll("ErrorLog.txt").find("\tsr_Exception::例外ハンドラ\t(Address="), std::string::npos);
    EXPECT_NE(ReadAll("box-args").find("ハンドルされていない例外"), std::string::npos) << "the box was shown";
    EXPECT_NE(r.err.find("[ハンドルされていない例外] 例外が発生して"), std::string::npos) << r.err;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The side thread increments this counter about once each millisecond. A rise after a breakpoint
// shows the thread is running again.
std::atomic<int> g_sideTicks{0};
pf::LONG ContinueAfterBreakpoint(pf::EXCEPTION_POINTERS* info) {
  // Only the breakpoint is continued. Any other code takes the handler, which ends the process.
  return info->ExceptionRecord->ExceptionCode == pf::EXCEPTION_BREAKPOINT ? pf::EXCEPTION_CONTINUE_EXECUTION
                                                                          : pf::EXCEPTION_EXECUTE_HANDLER;
}

TEST(ExceptionFilter, AFilterThatContinuesLetsTheOtherThreadsGoOn) {
  ChildResult r = RunInChild(
      [] {
        pf::SetUnhandledExceptionFilter(ContinueAfterBreakpoint);
        std::atomic<bool> stop{false};
        std::thread side([&stop] {
          while (!stop.load()) {
            g_sideTicks.fetch_add(1);
            usleep(1000);
          }
        });
        for (int round = 0; round < 3; ++round) {
          // On x86, int3 raises SIGTRAP, and execution continues after the one-byte instruction
          // once the filter returns.
          __asm__ volatile("int3");  // the filter continues after the breakpoint
          const int before = g_sideTicks.load();
          // The loop waits up to 2,000 sleeps of 1 ms for one new tick. Status 10 + round tells
          // which breakpoint left the side thread stopped.
          for (int i = 0; i < 2000 && g_sideTicks.load() == before; ++i) usleep(1000);
          if (g_sideTicks.load() == before) _exit(10 + round);  // the side thread stayed stopped
        }
        stop.store(true);
        side.join();
        _exit(0);
      },
      30);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 0);
}
#endif

// The whole filter in a program whose allocator's lock is held by the faulting thread: any
// allocation, stdio or zone lookup on the way would wait for ever.
TEST(ExceptionFilter, AFaultWhileTheAllocatorsLockIsHeldIsLoggedShownAndEndsWithItsCode) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The preloaded malloc and free would not be the ones the program calls, so the lock would never
  // be held.
  GTEST_SKIP() << "the sanitizer's allocator stands in front of the preloaded one";
#else
  TempFolder dir;
  const std::string box = StubBox("exit 1");
  ChildResult r = RunInChild(
      [&box] {
        unsetenv("TALVIK_NO_MSGBOX");
        unsetenv("SDL_VIDEODRIVER");
        setenv("DISPLAY", ":97", 1);
        // As fault_preload.c shows, "lock" makes a thread fault while holding the wrapped
        // allocator's lock 300 ms after load, so any malloc or free after the fault blocks.
        setenv("LD_PRELOAD", TALVIK_FAULT_PRELOAD, 1);
        setenv("TALVIK_TEST_FAULT", "lock", 1);
        setenv("TALVIK_TEST_FAULT_AFTER_MS", "300", 1);
        execl(TALVIK_CRASH_PROBE, TALVIK_CRASH_PROBE, box.c_str(), "alloc", static_cast<char*>(nullptr));
        _exit(98);
      },
      30);
  // If the filter blocks, RunInChild's 30-second limit kills the child and `exited` is false.
  ASSERT_TRUE(r.exited) << "signal " << r.signal << " (killed: the filter waited for ever)\n" << r.err;
  EXPECT_EQ(r.status, 5) << r.err;
  // fault_preload prints this line just after taking the lock, which shows the fault came while
  // the lock was held.
  EXPECT_NE(r.err.find("faulting while holding the allocator's lock"), std::string::npos) << r.err;
  const std::string log = ReadAll("ErrorLog.txt");
  EXPECT_EQ(log.find(")\tsr_Exception::例外ハンドラ\t(Address="), 20u) << log;
  EXPECT_NE(log.find(", Code=c0000005)\r\n"), std::string::npos) << log;
  EXPECT_NE(ReadAll("box-args").find("48\n--\nハンドルされていない例外\n--\n例外が発生して"), std::string::npos)
      << "the box was started";
#endif
}

TEST(ErrorLog, TheFiltersClockGivesTheLocalTimeAcrossTheZonesChanges) {
  ChildResult r = RunInChild([] {
    const char* zones[] = {
        "CET-1CEST,M3.5.0,M10.5.0/3",     // Central Europe
        "EST5EDT,M3.2.0,M11.1.0",         // US Eastern
        "NZST-12NZDT,M9.5.0,M4.1.0/3",    // New Zealand: summer over the new year
        "IST-5:30",                       // no changes, half an hour
        "UTC0",
    };
    const time_t start = 1767225600;  // 2026-01-01 00:00:00 UTC
    for (const char* zone : zones) {
      setenv("TZ", zone, 1);
      tzset();
      // PrimeFilterClock is called after tzset for each zone and before any FilterLocalTime.
      PrimeFilterClock(start);
      long previous = 0;
      // Steps of 600 seconds over 365 days make 52,560 checks for each zone.
      for (time_t t = start; t < start + 365 * 86400; t += 600) {
        struct tm tm {};
        localtime_r(&t, &tm);
        // Around a change of offset every second is compared.
        time_t from = t, to = t;
        // When the offset at t differs from the previous step's, all 601 seconds from t - 600
        // through t are compared, which includes the exact second of the change.
        if (t != start && tm.tm_gmtoff != previous) from = t - 600, to = t;
        previous = tm.tm_gmtoff;
        for (time_t s = from; s <= to; ++s) {
          localtime_r(&s, &tm);
          pf::SYSTEMTIME got = FilterLocalTime(s);
          // The weekday is compared as well as the date and time.
          if (got.wYear != tm.tm_year + 1900 || got.wMonth != tm.tm_mon + 1 || got.wDay != tm.tm_mday ||
              got.wHour != tm.tm_hour || got.wMinute != tm.tm_min || got.wSecond != tm.tm_sec ||
              got.wDayOfWeek != tm.tm_wday) {
            std::fprintf(stderr, "%s at %lld: %d/%d/%d %d:%d:%d, localtime %d/%d/%d %d:%d:%d\n", zone,
                         static_cast<long long>(s), got.wYear, got.wMonth, got.wDay, got.wHour, got.wMinute,
                         got.wSecond, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            _exit(1);
          }
        }
      }
    }
    _exit(0);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(FatalReport, LogsShowsAndExitsThroughTheNormalExit) {
  TempFolder dir;
  ChildResult r = RunInChild([] {
    setenv("TALVIK_NO_MSGBOX", "1", 1);
    EnableErrorLog();
    // The handler runs only if the process ends through exit. atexit-ran containing "1" shows that
    // the report used it and not _exit.
    std::atexit([] { WriteAll("atexit-ran", "1"); });
    int before = sr_Exception::LiveCount();
    // Constructing a guard with a message logs it, shows it and exits with status 1, so the
    // _exit(99) below is never reached.
    sr_Exception report("致命的な誤り");
    (void)before;
    _exit(99);  // not reached
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("[例外処理] 例外が発生して実行不可能になりました。\n強制終了します。\n\n(Error=致命的な誤り)"), std::string::npos)
      << r.err;
  EXPECT_NE(ReadAll("ErrorLog.txt").find("\tsr_Exception::致命的な誤り\r\n"), std::string::npos);
  EXPECT_EQ(ReadAll("atexit-ran"), "1");
}

TEST(FatalReport, GuardsCountAndTheFrameworkGuardIsLiveFromTheStart) {
  int base = sr_Exception::LiveCount();
  // g_FrameworkGuard is a global guard, so it is counted before any test runs.
  EXPECT_GE(base, 1);
  {
    sr_Exception a;
    sr_Exception b;
    EXPECT_EQ(sr_Exception::LiveCount(), base + 2);
  }
  EXPECT_EQ(sr_Exception::LiveCount(), base);
  // The filter stays installed.
  pf::LPTOP_LEVEL_EXCEPTION_FILTER current = pf::SetUnhandledExceptionFilter(TopLevelExceptionFilter);
  EXPECT_EQ(current, TopLevelExceptionFilter);
}

// --- the message box's program ---

TEST(MessageBox, TheBoxsProgramGetsTypeCaptionAndTextAndItsStatusIsTheButton) {
  // Per these cases, exit statuses 1, 2, 6 and 7 give IDOK, IDCANCEL, IDYES and IDNO. Status 0, a
  // signal or a missing program give IDYES with MB_YESNO and IDOK with MB_OKCANCEL.
  struct Case {
    const char* what;
    pf::UINT type;
    const char* box;  // the stand-in's body; null: no program there
    int expected;
  } cases[] = {
      {"OK", pf::MB_OK | pf::MB_ICONWARNING, "exit 1", pf::IDOK},
      {"OK and Cancel: Cancel", pf::MB_OKCANCEL, "exit 2", pf::IDCANCEL},
      {"OK and Cancel: OK", pf::MB_OKCANCEL, "exit 1", pf::IDOK},
      {"Yes and No: No", pf::MB_YESNO | pf::MB_ICONQUESTION, "exit 7", pf::IDNO},
      {"Yes and No: Yes", pf::MB_YESNO, "exit 6", pf::IDYES},
      {"a box that could not be shown", pf::MB_YESNO, "exit 0", pf::IDYES},
      {"a box that ended by a signal", pf::MB_OKCANCEL, "kill -ABRT $$", pf::IDOK},
      {"no program to start", pf::MB_OKCANCEL, nullptr, pf::IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string box = c.box != nullptr ? StubBox(c.box) : dir.path() + "/no-such-program";
    const pf::UINT type = c.type;
    ChildResult r = RunInChild(
        [&box, type] {
          AsOnADisplay(box);
          _exit(pf::MessageBoxA(nullptr, "一行目\n二行目", "題名", type));
        },
        30);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.expected);
    // The caption and text reach stderr in every case, whether or not a box was shown.
    EXPECT_EQ(r.err.substr(0, std::string("[題名] 一行目\n二行目\n").size()), "[題名] 一行目\n二行目\n");
    if (c.box != nullptr) {
      // The type is passed in decimal, followed by the caption and the text with its line break
      // kept.
      EXPECT_EQ(ReadAll("box-args"), std::to_string(c.type) + "\n--\n題名\n--\n一行目\n二行目\n--\n");
    }
  }
}

TEST(MessageBox, TheBoxsProgramIsStartedOnlyWithADisplay) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;  // null value: unset
    bool started;
  } cases[] = {
      {"X", {{"DISPLAY", ":97"}}, true},
      {"Wayland", {{"WAYLAND_DISPLAY", "wayland-9"}}, true},
      {"TALVIK_NO_MSGBOX=0 is no request", {{"DISPLAY", ":97"}, {"TALVIK_NO_MSGBOX", "0"}}, true},
      {"no display", {}, false},
      {"TALVIK_NO_MSGBOX=1", {{"DISPLAY", ":97"}, {"TALVIK_NO_MSGBOX", "1"}}, false},
      {"SDL's offscreen driver", {{"DISPLAY", ":97"}, {"SDL_VIDEODRIVER", "offscreen"}}, false},
      {"SDL's dummy driver", {{"WAYLAND_DISPLAY", "wayland-9"}, {"SDL_VIDEODRIVER", "dummy"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string box = StubBox("exit 1");
    const auto env = c.env;
    ChildResult r = RunInChild([&box, &env] {
      // Clearing all four variables first keeps the parent's environment out of the case.
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "TALVIK_NO_MSGBOX", "SDL_VIDEODRIVER"}) unsetenv(name);
      for (const auto& [name, value] : env) setenv(name, value, 1);
      pf::SetMessageBoxProgram(box.c_str());
      _exit(pf::MessageBoxA(nullptr, "本文", "Error", pf::MB_OK) == pf::IDOK ? 0 : 1);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "[Error] 本文\n");
    EXPECT_EQ(filefaults::Exists("box-args"), c.started);
  }
  // Without a test's choice, the program beside this one.
  pf::SetMessageBoxProgram(nullptr);
  char self[4096];
  // readlink does not write a terminating NUL, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string folder(self);
  // Cutting at the last '/' leaves the directory of the running test program.
  folder.resize(folder.rfind('/'));
  // After SetMessageBoxProgram(nullptr), which also resets the choice for later tests in this
  // process, the default is talvik-msgbox in that directory.
  EXPECT_EQ(std::string(pf::MessageBoxProgram()), folder + "/talvik-msgbox");
}

}  // namespace
