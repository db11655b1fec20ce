// The error log and the exception filter. Logging is switched on only in child processes, so the test
// process itself keeps the switch off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "child_process.h"
#include "core_test_util.h"
#include "file_faults.h"
#include "pf_exception.h"
#include "pf_text.h"
#include "pf_time.h"
#include "sr_Exception.h"
#include "sr_List.h"

// This program's definition of the framework's guard, as every program makes it.
sr_Exception g_FrameworkGuard;

namespace {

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

class Named : public sr_List {
 public:
  const char* GetClassName() override { return "CNamed"; }
};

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
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    pf::SYSTEMTIME t1 = At(2003, 11, 1, 9, 5, 7);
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
  EXPECT_EQ(ReadAll("ErrorLog.txt"),
            "2026/12/16 (23:59:30)\tCNamed::二つ目\r\n"
            "2003/11/ 1 ( 9: 5: 7)\tCFirst::一つ目\r\n");
}

TEST(ErrorLog, KeepsTheFirst65535CharactersOfTheOldContentCountingCRLFAsOne) {
  TempFolder dir;
  // 70,000 characters of old content as read in text mode: lines of 99 characters and a line feed.
  std::string old;
  while (old.size() < 70000) old += std::string(99, static_cast<char>('a' + (old.size() / 100) % 26)) + "\n";
  old.resize(70000);
  std::string onDisk = pf::ExpandLF(old.data(), old.size());
  // A lone CR is a character of its own and stays.
  onDisk.replace(0, 1, "\r");
  old.replace(0, 1, "\r");
  WriteAll("ErrorLog.txt", onDisk);
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    pf::SYSTEMTIME t = At(2003, 1, 2, 3, 4, 5);
    pf::SetLocalTimeOverride(&t);
    WriteErrorLog("CName", "new", "ErrorLog.txt");
  });
  ASSERT_TRUE(r.exited);
  std::string expectedText = "2003/ 1/ 2 ( 3: 4: 5)\tCName::new\n" + old.substr(0, 65535);
  std::string got = ReadAll("ErrorLog.txt");
  EXPECT_EQ(got.size(), pf::ExpandLF(expectedText.data(), expectedText.size()).size());
  EXPECT_TRUE(got == pf::ExpandLF(expectedText.data(), expectedText.size()));
}

TEST(ErrorLog, UnwritableLogLeavesFileAndProgramAlone) {
  TempFolder dir;
  // A folder where the log file should be: it can be neither read nor written as a file.
  ASSERT_EQ(mkdir("ErrorLog.txt", 0755), 0);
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
  EXPECT_EQ(r.err, line1 + line2 + unwritable + line3);
  EXPECT_EQ(ReadAll("ErrorLog.txt"), "2003/11/ 1 ( 9: 5: 7)\tCFirst::一つ目\r\n");

  // Switched off, the log says nothing on the terminal either.
  ChildResult off = RunInChild([] { WriteErrorLog("CName", "silent", "ErrorLog.txt"); });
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
    WriteAll("ErrorLog.txt", old);
    int r = filefaults::RunChild([&] {
      filefaults::InjectedFault fault(step, ENOSPC);
      return logOnce();
    });
    EXPECT_EQ(r, 0) << filefaults::StepName(step);
    EXPECT_EQ(ReadAll("ErrorLog.txt"), old) << filefaults::StepName(step);
    EXPECT_FALSE(filefaults::Exists("ErrorLog.txt.new"));
  }
  // A file-size limit just below the new log's size (a full disk).
  WriteAll("ErrorLog.txt", old);
  EXPECT_EQ(filefaults::RunWithFileSizeLimit(old.size() + 10, logOnce), 0);
  EXPECT_EQ(ReadAll("ErrorLog.txt"), old);
  // Killed before the new log is moved over the old one.
  for (pf::FileStep step : filefaults::kStepsAfterOpen) {
    int r = filefaults::RunChild([&] {
      filefaults::KillAt(step);
      return logOnce();
    });
    EXPECT_EQ(r, 128 + SIGKILL);
    EXPECT_EQ(ReadAll("ErrorLog.txt"), old) << filefaults::StepName(step);
  }
  // A named pipe in its place: neither read nor written, and nothing waits for a writer.
  ASSERT_TRUE(filefaults::MakeOdd(filefaults::Odd::Fifo, "ErrorLog.txt"));
  EXPECT_EQ(filefaults::RunChild(logOnce, 5), 0);
  EXPECT_TRUE(filefaults::IsOdd(filefaults::Odd::Fifo, "ErrorLog.txt"));
}

TEST(ErrorLog, ExceptionNames) {
  EXPECT_STREQ(GetExceptionName(0xC0000005u), "ページ違反");
  EXPECT_STREQ(GetExceptionName(0xC0000094u), "0による除算");
  EXPECT_STREQ(GetExceptionName(0xC00000FDu), "スタックオーバーフロー");
  EXPECT_STREQ(GetExceptionName(0x80000003u), "");
  EXPECT_STREQ(GetExceptionName(0xC0000090u), "");
}

// --- faults in a child process ---

__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) void NullWrite() {
  volatile int* volatile p = nullptr;
  *p = 1;
}

__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) void DivideByZero() {
  volatile int zero = 0;
  volatile int one = 1;
  volatile int r = one / zero;
  (void)r;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  frame[1023] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0] + frame[1023];
}
#pragma GCC diagnostic pop

__attribute__((noinline)) void IllegalInstruction() { __builtin_trap(); }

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
    void (*fault)() = c.fault;
    ChildResult r = RunInChild([fault] {
      setenv("TALVIK_NO_MSGBOX", "1", 1);
      EnableErrorLog();
      fault();
      _exit(99);
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, static_cast<int>(c.code & 0xFF));
    char codeText[64];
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
    EXPECT_EQ(log.find(")\tsr_Exception::例外ハンドラ\t(Address="), 20u) << log;
    EXPECT_NE(log.find(logCode), std::string::npos) << log;
    EXPECT_EQ(log.find("Address=0,"), std::string::npos) << "the address is the faulting instruction: " << log;
  }
}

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
  return info->ExceptionRecord->ExceptionCode == 0xC0000005u ? pf::EXCEPTION_EXECUTE_HANDLER : pf::EXCEPTION_CONTINUE_SEARCH;
}

TEST(ExceptionFilter, TheFilterInstalledLastIsInForce) {
  TempFolder dir;
  ChildResult r = RunInChild([] {
    EnableErrorLog();
    pf::LPTOP_LEVEL_EXCEPTION_FILTER previous = pf::SetUnhandledExceptionFilter(MarkerFilter);
    if (previous != TopLevelExceptionFilter) _exit(98);
    NullWrite();
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "marker filter\n");
  EXPECT_EQ(ReadAll("ErrorLog.txt"), "");
}

TEST(FatalReport, LogsShowsAndExitsThroughTheNormalExit) {
  TempFolder dir;
  ChildResult r = RunInChild([] {
    setenv("TALVIK_NO_MSGBOX", "1", 1);
    EnableErrorLog();
    std::atexit([] { WriteAll("atexit-ran", "1"); });
    int before = sr_Exception::LiveCount();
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

}  // namespace
