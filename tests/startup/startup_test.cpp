// The real programs started from a folder that is not theirs: Talvik and customizer work from the folder
// that holds Data, and what goes wrong on the way (no Data, no plug-in, a log that cannot be written)
// is said on the terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lock_holder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string RunDir() {
  const char* run = std::getenv("TALVIK_RUN_DIR");
  return run != nullptr ? run : "";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a program folder holds in a case.
enum Holds : unsigned { kData = 1, kPlugin = 2, kPrograms = 4, kAll = 7 };

// A fresh folder for each test: `program` is a program folder (the programs, and Data and the plug-in
// as asked; Data's large folders linked, its System folder copied), `elsewhere` an empty folder the
// programs are started from. The named mutex's lock files live in the test's own folder, so the
// programs of other tests running at the same time do not count.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = RunDir();
    if (run_.empty() || !fs::exists(run_ + "/Data/System/LastPlay.rep") || !fs::exists(run_ + "/sr_Canvas3D_DX9.so") ||
        !fs::exists(run_ + "/Talvik") || !fs::exists(run_ + "/customizer"))
      GTEST_SKIP() << "the run folder with the programs, the plug-in and Data is not there";
    char tmpl[] = "/tmp/talvik-startup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    runtimeFolder = root_;
    program = root_ + "/program";
    elsewhere = root_ + "/elsewhere";
    fs::create_directories(elsewhere);
  }
  void TearDown() override {
    // Servers in the reverse order of their start (the compositor before the X server it runs on).
    for (auto it = servers_.rbegin(); it != servers_.rend(); ++it) {
      kill(*it, SIGTERM);
      waitpid(*it, nullptr, 0);
    }
    servers_.clear();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  // A virtual X server of the test's own; returns its display (":N"), or "" when it did not start.
  std::string StartXvfb() {
    // It writes its display number on the pipe when it is ready.
    int ready[2];
    if (pipe(ready) != 0) return "";
    pid_t server = fork();
    if (server < 0) return "";
    if (server == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
            static_cast<char*>(nullptr));
      _exit(121);
    }
    servers_.push_back(server);
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    return number.empty() ? "" : ":" + number;
  }

  // Where weston's backends are, or "" when weston is not installed.
  static std::string WestonBackends() {
    if (!fs::exists("/usr/bin/weston")) return "";
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib"})
      if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
          if (e.path().filename().string().rfind("libweston-", 0) == 0 && fs::is_directory(e.path()))
            return e.path().string();
    return "";
  }

  // weston on `backend`, listening on `socketName` in the test's runtime folder (on the X display
  // `x11Display` for its X11 backend), every request it receives written to its log (root_/weston.log).
  // True once its socket takes a connection.
  bool StartWeston(const std::string& backend, const std::string& socketName, const std::string& x11Display = "") {
    pid_t compositor = fork();
    if (compositor < 0) return false;
    if (compositor == 0) {
      int log = open(WestonLog().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 1);
      dup2(log, 2);
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) unsetenv(name);
      if (!x11Display.empty()) setenv("DISPLAY", x11Display.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
      setenv("WAYLAND_DEBUG", "server", 1);
      const std::string backendOption = "--backend=" + backend;
      const std::string socketOption = "--socket=" + socketName;
      execl("/usr/bin/weston", "weston", backendOption.c_str(), socketOption.c_str(), "--idle-time=0", "--use-pixman",
            static_cast<char*>(nullptr));
      _exit(121);
    }
    servers_.push_back(compositor);
    const std::string path = root_ + "/" + socketName;
    for (int i = 0; i < 200; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      if (up) return true;
      if (waitpid(compositor, nullptr, WNOHANG) == compositor) {
        servers_.pop_back();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string WestonLog() const { return root_ + "/weston.log"; }
  // What the run now going (the last one started) has written to stderr so far.
  std::string StderrSoFar() const { return ReadFile(root_ + "/stderr" + std::to_string(runs_) + ".txt"); }

  void MakeProgramFolder(unsigned holds) {
    std::error_code ec;
    fs::remove_all(program, ec);
    fs::create_directories(program);
    if (holds & kData) {
      for (const auto& e : fs::directory_iterator(run_ + "/Data")) {
        std::string name = e.path().filename().string();
        if (name == "System") fs::copy(e.path(), program + "/Data/System", fs::copy_options::recursive);
        else {
          fs::create_directories(program + "/Data");
          fs::create_symlink(e.path(), program + "/Data/" + name);
        }
      }
      fs::create_directories(program + "/ScreenShot");
    }
    if (holds & kPlugin) fs::copy_file(run_ + "/sr_Canvas3D_DX9.so", program + "/sr_Canvas3D_DX9.so");
    fs::copy_file(run_ + "/Talvik", program + "/Talvik");
    fs::copy_file(run_ + "/customizer", program + "/customizer");
  }

  struct Run {
    int status = -1;  // exit status, 1000 + signal, or -1
    std::string err;  // what it wrote to stderr
    long long ms = -1;            // from its start to its end
    long long msAfterStop = -1;   // from stopSignal to its end
  };

  // Starts `name` of the program folder in `from` with the arguments, headless and deterministic.
  // `whileRunning`, when given, is called with the process id until it returns true; the program is
  // then sent stopSignal. Without it the program must end by itself within `timeoutSeconds`.
  Run Start(const std::string& name, const std::string& from, const std::vector<std::string>& args, int timeoutSeconds,
            const std::function<bool(pid_t)>& whileRunning = nullptr) {
    Run r;
    const std::string errFile = root_ + "/stderr" + std::to_string(++runs_) + ".txt";
    const auto began = std::chrono::steady_clock::now();
    auto since = [](std::chrono::steady_clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
    };
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
      if (chdir(from.c_str()) != 0) _exit(120);
      FILE* e = std::freopen(errFile.c_str(), "w", stderr);
      if (e == nullptr) _exit(122);
      setenv("TALVIK_DETERMINISTIC", "1", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      if (noDisplay) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
          unsetenv(name);
        if (!displayVariable.empty()) setenv(displayVariable.c_str(), displayValue.c_str(), 1);
      } else {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
      }
      if (fileSizeLimit > 0) {
        // The limit as a shell sets it, SIGXFSZ as the program finds it by default.
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit rl{fileSizeLimit, fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(123);
      }
      setenv("TALVIK_NO_MSGBOX", "1", 1);
      if (runtimeFolder.empty()) unsetenv("XDG_RUNTIME_DIR");
      else setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
      if (!tempFolder.empty()) setenv("TMPDIR", tempFolder.c_str(), 1);
      unsetenv("PF_D3D9_DEVICE");
      if (!leakCheck) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
      }
      alarm(static_cast<unsigned>(timeoutSeconds));  // a program that never ends is killed
      std::string path = program + "/" + name;
      std::vector<std::string> copies = args;
      std::vector<char*> argv{path.data()};
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(121);
    }
    if (whileRunning) {
      for (;;) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
          r.status = WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : WIFEXITED(st) ? WEXITSTATUS(st) : -1;
          r.err = ReadFile(errFile);
          ADD_FAILURE() << name << " ended before the check held: " << r.status << "\n" << r.err;
          return r;
        }
        if (whileRunning(pid)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    const auto stopped = std::chrono::steady_clock::now();
    if (whileRunning) kill(pid, stopSignal);
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return r;
    r.ms = since(began);
    if (whileRunning) r.msAfterStop = since(stopped);
    r.status = WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = ReadFile(errFile);
    return r;
  }

  static std::string WorkingFolderOf(pid_t pid) {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    return ec ? std::string() : p.string();
  }

  // Off for a run that ends on a scene that cannot go on: the scenes it detached are never destroyed.
  bool leakCheck = true;
  // Started without a display and without a video driver or Qt platform named; with noDisplay,
  // displayVariable (when not empty) names the one display variable set, to displayValue.
  bool noDisplay = false;
  std::string displayVariable, displayValue;
  // What a program still running when the check of Start holds is sent.
  int stopSignal = SIGKILL;
  // Bytes the program may write into any one file; 0: no limit.
  rlim_t fileSizeLimit = 0;
  // XDG_RUNTIME_DIR for the programs (the test's own folder unless changed; empty: unset), and
  // TMPDIR (empty: as the test has it).
  std::string runtimeFolder, tempFolder;
  // Runs started so far: each run's stderr goes to a file of its own.
  int runs_ = 0;

  std::string ShortReplay() { return ReadFile(run_ + "/Data/System/LastPlay.rep").substr(0, 702); }

  std::string run_, root_;
  std::string program, elsewhere;
  std::vector<pid_t> servers_;  // display servers started by the test
};

TEST_F(StartupTest, TheGameStartedFromAnotherFolderPlaysFromItsOwnAndWritesThere) {
  MakeProgramFolder(kAll);
  // A replay named relative to the folder the game is started from.
  WriteFile(elsewhere + "/short game.rep", ShortReplay());
  Run r = Start("Talvik", elsewhere, {"short", "game.rep"}, 120);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = ReadFile(program + "/ErrorLog.txt");
  EXPECT_TRUE(Contains(log, "\tCScenePlay::実行開始(1)\r\n")) << log;
  EXPECT_TRUE(Contains(log, "\tCScenePlay::終了確認(ID=1)\r\n")) << "the stage script was found and the replay ran to its end\n" << log;
  // The terminal got the log's lines (oldest first, LF) and nothing about a missing folder or file.
  std::size_t begun = r.err.find("\tCScenePlay::実行開始(1)\n");
  std::size_t ended = r.err.find("\tCScenePlay::終了確認(ID=1)\n");
  EXPECT_NE(begun, std::string::npos) << r.err;
  EXPECT_NE(ended, std::string::npos) << r.err;
  EXPECT_LT(begun, ended) << r.err;
  EXPECT_FALSE(Contains(r.err, "no Data folder")) << r.err;
  EXPECT_FALSE(Contains(r.err, "cannot")) << r.err;
  // Nothing was written where it was started.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(elsewhere)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"short game.rep"});

  // Without a replay the title finds its menu and, after its idle time, its demo in Data\System.
  fs::remove(program + "/ErrorLog.txt");
  std::string cwd;
  Start("Talvik", elsewhere, {}, 120, [&](pid_t pid) {
    cwd = WorkingFolderOf(pid);
    return Contains(ReadFile(program + "/ErrorLog.txt"), "CScenePlay::実行開始(1)");
  });
  EXPECT_EQ(cwd, program);
  EXPECT_FALSE(fs::exists(elsewhere + "/ErrorLog.txt"));
}

TEST_F(StartupTest, TheTerminalSaysWhatIsMissingAndWhere) {
  struct Case {
    const char* what;
    unsigned holds;
    bool logIsAFolder;
    bool staysWhereStarted;  // the program keeps the working folder it was started in (and its play
                             // scene, without a stage script, leaves its scenes undestroyed)
    std::function<std::string(const std::string& program, const std::string& elsewhere)> line;  // the line expected on the terminal
    const char* logLine;                                   // a line the log (or the terminal) gets too
  } cases[] = {
      {"no Data anywhere", kPlugin | kPrograms, false, true,
       [](const std::string& program, const std::string& elsewhere) {
         return "Talvik: no Data folder in the working folder " + elsewhere + " nor beside the program in " + program +
                "; the game's files are expected in <folder>/Data (the build generates it into build/run/Data)\n";
       },
       nullptr},
      {"no plug-in", kData | kPrograms, false, false,
       [](const std::string& program, const std::string&) {
         return "Talvik: cannot load the renderer plug-in sr_Canvas3D_DX9.so: looked beside the program in " + program +
                ", in the working folder " + program + ", in the system's library path and in " + program + "/Plug-in (";
       },
       "\tCreateCanvas3D_DX9::DLLが利用できません -> sr_Canvas3D_DX9.so"},
      {"a log that cannot be written", kAll, true, false,
       [](const std::string& program, const std::string&) {
         return "Talvik: cannot write the error log " + program +
                "/ErrorLog.txt (Is a directory); its lines reach only this terminal\n";
       },
       "\tCScenePlay::終了確認(ID=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProgramFolder(c.holds);
    if (c.logIsAFolder) fs::create_directories(program + "/ErrorLog.txt");
    WriteFile(elsewhere + "/short.rep", ShortReplay());
    leakCheck = !c.staysWhereStarted;
    Run r = Start("Talvik", elsewhere, {elsewhere + "/short.rep"}, 120);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = c.line(program, elsewhere);
    std::size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said once\n" << r.err;
    if (c.logLine != nullptr) {
      EXPECT_TRUE(Contains(r.err, std::string(c.logLine) + "\n")) << r.err;
      if (!c.logIsAFolder) {
        EXPECT_TRUE(Contains(ReadFile(program + "/ErrorLog.txt"), std::string(c.logLine) + "\r\n"));
      }
    }
    // The log is where the program worked: where it was started only when Data was nowhere.
    fs::remove(elsewhere + "/short.rep");
    EXPECT_EQ(fs::exists(elsewhere + "/ErrorLog.txt"), c.staysWhereStarted);
    std::error_code ec;
    fs::remove(elsewhere + "/ErrorLog.txt", ec);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing else written where it was started";
  }
}

// A replay named on the command line that cannot be read: the game plays it as the empty replay it
// is (it ends at its first step, and the log gets only the game's start and end), and the terminal
// gets one line naming the file and why. One that holds input says nothing of the kind.
TEST_F(StartupTest, AReplayThatCannotBeReadIsNamedOnTheTerminal) {
  MakeProgramFolder(kAll);
  fs::create_directories(elsewhere + "/a folder.rep");
  WriteFile(elsewhere + "/empty.rep", "");
  WriteFile(elsewhere + "/two.rep", std::string("\x2a\x01", 2));
  ASSERT_EQ(mkfifo((elsewhere + "/pipe.rep").c_str(), 0644), 0);
  WriteFile(elsewhere + "/short.rep", ShortReplay());
  struct Case {
    std::vector<std::string> args;
    std::string line;  // after "Talvik: cannot read the replay "; empty: none
  } cases[] = {
      {{"my.rep"}, program + "/my.rep: it does not exist (nor in the folder the game was started from, " + elsewhere + ")"},
      {{elsewhere + "/my.rep"}, elsewhere + "/my.rep: it does not exist"},
      {{"a", "folder.rep"}, elsewhere + "/a folder.rep: it is a folder"},
      {{"Data"}, program + "/Data: it is a folder"},
      {{"empty.rep"}, elsewhere + "/empty.rep: it is empty"},
      {{"two.rep"}, elsewhere + "/two.rep: it holds no input (2 bytes)"},
      {{elsewhere + "/pipe.rep"}, elsewhere + "/pipe.rep: it is not a regular file"},
      {{"short.rep"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fs::remove(program + "/ErrorLog.txt");
    auto began = std::chrono::steady_clock::now();
    Run r = Start("Talvik", elsewhere, c.args, 120);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string said = "Talvik: cannot read the replay ";
    if (c.line.empty()) {
      EXPECT_FALSE(Contains(r.err, said)) << r.err;
      continue;
    }
    std::printf("%s: ended in %lld ms\n", c.line.c_str(), static_cast<long long>(ms));
    const std::size_t at = r.err.find(said + c.line + "\n");
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once\n" << r.err;
    // The log as for any replay that ends at once: the game's start and its end, nothing else.
    std::istringstream log(ReadFile(program + "/ErrorLog.txt"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);) lines.push_back(l.substr(l.find('\t') + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"CScenePlay::終了確認(ID=1)\r", "CScenePlay::実行開始(1)\r"}));
  }
}

// A display number on which no X server listens (neither its socket file nor an abstract socket).
std::string UnusedXDisplay() {
  const std::string sockets = ReadFile("/proc/net/unix");
  for (int n = 97; n < 400; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!fs::exists(socket) && !Contains(sockets, socket + "\n") && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
  }
  return ":399";
}

TEST_F(StartupTest, WithoutADisplayEachProgramSaysSoInOneLineAndEnds) {
  MakeProgramFolder(kAll);
  noDisplay = true;
  const std::string unreachable = UnusedXDisplay();
  struct Display {
    const char* what;
    const char* variable;  // the one display variable set, or null
    std::string value;
    std::string said;  // what the line says after "<program>: "
  } displays[] = {
      {"nothing set", nullptr, "", "no display found (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"an X display nobody answers on", "DISPLAY", unreachable, "cannot open the display " + unreachable},
      {"a Wayland display nobody answers on", "WAYLAND_DISPLAY", "talvik-no-compositor",
       "cannot open the display talvik-no-compositor"},
  };
  struct Program {
    const char* name;
    const char* variable;  // what runs it without a display
  } programs[] = {{"Talvik", "SDL_VIDEODRIVER"}, {"customizer", "QT_QPA_PLATFORM"}};
  for (const Display& d : displays)
    for (const Program& p : programs) {
      SCOPED_TRACE(std::string(p.name) + ", " + d.what);
      displayVariable = d.variable != nullptr ? d.variable : "";
      displayValue = d.value;
      auto began = std::chrono::steady_clock::now();
      Run r = Start(p.name, program, {}, 60);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
      std::printf("%s, %s: ended in %lld ms with %d\n", p.name, d.what, static_cast<long long>(ms), r.status);
      EXPECT_EQ(r.status, 255) << "ended by itself, no abort and no core";
      EXPECT_EQ(r.err, std::string(p.name) + ": " + d.said + "; to run without one, set " + p.variable + "=offscreen\n");
      EXPECT_FALSE(fs::exists(program + "/ErrorLog.txt"));
    }
}

// A Wayland compositor that answers is no help to the editor without Qt's Wayland platform plug-in
// (and DISPLAY): it says so instead of ending in Qt's abort.
TEST_F(StartupTest, CustomizerOnAWaylandDisplayWithoutQtsWaylandPluginSaysSo) {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms", "/usr/lib/qt5/plugins/platforms"})
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("libqwayland", 0) == 0) GTEST_SKIP() << "Qt's Wayland plug-in is installed";
  MakeProgramFolder(kAll);
  // A socket where a compositor would listen (XDG_RUNTIME_DIR is the test's folder).
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = root_ + "/talvik-compositor";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  noDisplay = true;
  displayVariable = "WAYLAND_DISPLAY";
  displayValue = "talvik-compositor";
  Run r = Start("customizer", program, {}, 60);
  close(listener);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "customizer: cannot open the display talvik-compositor (a Wayland display without DISPLAY, and Qt's "
                   "Wayland platform plug-in is not installed: the package qtwayland5); to run without one, set "
                   "QT_QPA_PLATFORM=offscreen\n");
}

// The display check lets the editor open a display that answers.
TEST_F(StartupTest, CustomizerOpensADisplayThatAnswers) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  MakeProgramFolder(kAll);
  const std::string display = StartXvfb();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  noDisplay = true;
  displayVariable = "DISPLAY";
  displayValue = display;
  // Still up two seconds on: a display refused would have ended it at once.
  auto since = std::chrono::steady_clock::now();
  Run r = Start("customizer", program, {}, 60, [&](pid_t) {
    return std::chrono::steady_clock::now() - since > std::chrono::seconds(2);
  });
  EXPECT_EQ(r.status, 1000 + SIGKILL) << r.err;
  EXPECT_FALSE(Contains(r.err, "display")) << r.err;
}

// With only WAYLAND_DISPLAY set, the editor opens its dialog on that compositor through Qt's Wayland
// platform (Qt alone would take its X platform and abort). A real compositor, weston on its headless
// backend, logs the requests it receives: the dialog's window arrives there with its caption.
TEST_F(StartupTest, CustomizerOnAWaylandOnlyDisplayOpensItsDialogThere) {
  const std::string backends = WestonBackends();
  if (backends.empty() || !fs::exists(backends + "/headless-backend.so"))
    GTEST_SKIP() << "weston with its headless backend is not installed (package weston)";
  bool plugin = false;
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms", "/usr/lib/qt5/plugins/platforms"})
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("libqwayland", 0) == 0) plugin = true;
  if (!plugin) GTEST_SKIP() << "Qt's Wayland platform plug-in is not installed (package qtwayland5)";
  MakeProgramFolder(kAll);
  ASSERT_TRUE(StartWeston("headless-backend.so", "talvik-compositor")) << "weston did not start\n" << ReadFile(WestonLog());
  noDisplay = true;
  displayVariable = "WAYLAND_DISPLAY";
  displayValue = "talvik-compositor";
  const std::string title = "set_title(\"Talvik カスタマイザー\")";
  auto since = std::chrono::steady_clock::now();
  long long shownAfter = -1;
  // Once the compositor has its window, the editor gets a termination request: it closes the dialog
  // as a close request does and ends normally.
  stopSignal = SIGTERM;
  Run r = Start("customizer", program, {}, 60, [&](pid_t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    if (Contains(ReadFile(WestonLog()), title)) shownAfter = ms;
    return shownAfter >= 0 || ms > 30000;
  });
  std::printf("the dialog's window reached the compositor %lld ms after the start\n", shownAfter);
  EXPECT_GE(shownAfter, 0) << "the dialog's window on the Wayland display\n" << r.err;
  EXPECT_TRUE(Contains(ReadFile(WestonLog()), "get_toplevel("));
  EXPECT_EQ(r.status, 0) << "ended by its close request (1000 + SIGKILL: it did not end in time; 1006: Qt's abort)\n" << r.err;
  EXPECT_FALSE(Contains(r.err, "display")) << r.err;
  EXPECT_FALSE(Contains(r.err, "xcb")) << r.err;
}

// The game's window on a Wayland-only display has its title bar: SDL draws it through libdecor, whose
// drawing plug-in (libdecor-0-plugin-1-cairo) the set-up installs; without it libdecor says so and the
// window has none. SDL needs a seat (a keyboard, a pointer) on the compositor, so weston runs on its
// X11 backend on a virtual X server; the game sees only WAYLAND_DISPLAY, and its own connection's
// requests (WAYLAND_DEBUG) show the window and the title bar's subsurfaces.
TEST_F(StartupTest, TheGameOnAWaylandOnlyDisplayHasItsTitleBar) {
  const std::string backends = WestonBackends();
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  if (backends.empty() || !fs::exists(backends + "/x11-backend.so"))
    GTEST_SKIP() << "weston with its X11 backend is not installed (package weston)";
  const std::string cairo = "/usr/lib/x86_64-linux-gnu/libdecor/plugins-1/libdecor-cairo.so";
  if (!fs::exists(cairo)) GTEST_SKIP() << "libdecor's drawing plug-in is not installed (package libdecor-0-plugin-1-cairo)";
  MakeProgramFolder(kAll);
  const std::string x = StartXvfb();
  ASSERT_FALSE(x.empty()) << "Xvfb did not start";
  ASSERT_TRUE(StartWeston("x11-backend.so", "talvik-compositor", x)) << "weston did not start\n" << ReadFile(WestonLog());
  fs::create_directories(root_ + "/no-plugins");
  struct Case {
    const char* what;
    bool plugins;  // libdecor's own plug-in folder; else an empty one (LIBDECOR_PLUGIN_DIR)
  } cases[] = {{"the set-up's plug-in", true}, {"no drawing plug-in", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.plugins) unsetenv("LIBDECOR_PLUGIN_DIR");
    else setenv("LIBDECOR_PLUGIN_DIR", (root_ + "/no-plugins").c_str(), 1);
    setenv("WAYLAND_DEBUG", "client", 1);
    noDisplay = true;
    displayVariable = "WAYLAND_DISPLAY";
    displayValue = "talvik-compositor";
    stopSignal = SIGTERM;
    leakCheck = false;  // the check is the window's; the display libraries' own caches stay at exit
    bool mapped = false, cairoLoaded = false;
    auto since = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown{};
    // Its window made, then a second for the title bar; then a termination request ends the game.
    Run r = Start("Talvik", program, {}, 90, [&](pid_t pid) {
      if (!mapped && Contains(StderrSoFar(), "set_title(\"=Talvok=\")")) {
        mapped = true;
        shown = std::chrono::steady_clock::now();
      }
      if (mapped && std::chrono::steady_clock::now() - shown > std::chrono::seconds(1)) {
        cairoLoaded = Contains(ReadFile("/proc/" + std::to_string(pid) + "/maps"), "/libdecor-cairo.so");
        return true;
      }
      return std::chrono::steady_clock::now() - since > std::chrono::seconds(60);
    });
    unsetenv("WAYLAND_DEBUG");
    unsetenv("LIBDECOR_PLUGIN_DIR");
    EXPECT_TRUE(mapped) << "the game's window on the Wayland display\n" << r.err.substr(0, 4000);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 4000);
    const std::size_t window = r.err.find("set_title(\"=Talvok=\")");
    const bool subsurfaces = window != std::string::npos && r.err.find(".get_subsurface(", window) != std::string::npos;
    const bool fallback = Contains(r.err, "No plugins found, falling back on no decorations");
    EXPECT_EQ(cairoLoaded, c.plugins) << cairo;
    EXPECT_EQ(subsurfaces, c.plugins) << "the title bar's subsurfaces";
    EXPECT_EQ(fallback, !c.plugins);
  }
}

TEST_F(StartupTest, UnderAFileSizeLimitTheGameKeepsItsOldLogAndSaysSoAsForAFullDisk) {
  MakeProgramFolder(kAll);
  std::string old;
  while (old.size() < 8000) old += "2003/11/ 1 ( 9: 5: 7)\tCScenePlay::old line\r\n";
  WriteFile(program + "/ErrorLog.txt", old);
  WriteFile(elsewhere + "/short.rep", ShortReplay());
  fileSizeLimit = 4096;  // below the log with a line more; above what the terminal gets
  Run r = Start("Talvik", elsewhere, {elsewhere + "/short.rep"}, 120);
  EXPECT_EQ(r.status, 0) << "1025 (1000 + SIGXFSZ): ended by the first write past the limit\n" << r.err;
  const std::string line = "Talvik: cannot write the error log " + program +
                           "/ErrorLog.txt (File too large); its lines reach only this terminal\n";
  std::size_t at = r.err.find(line);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said once\n" << r.err;
  EXPECT_TRUE(Contains(r.err, "\tCScenePlay::終了確認(ID=1)\n")) << "the replay ran to its end\n" << r.err;
  EXPECT_EQ(ReadFile(program + "/ErrorLog.txt"), old);
  EXPECT_FALSE(fs::exists(program + "/ErrorLog.txt.new"));
}

TEST_F(StartupTest, CustomizerWorksFromTheFolderThatHoldsData) {
  struct Case {
    const char* what;
    unsigned holds;
    bool entersItsFolder;
  } cases[] = {
      {"Data beside the program", kAll, true},
      {"Data nowhere", kPrograms, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProgramFolder(c.holds);
    std::error_code ec;
    fs::remove(root_ + "/_Pellin2_.lock", ec);
    std::string cwd;
    // The folder is chosen before main; once the editor holds its named mutex it is past that.
    Run r = Start("customizer", elsewhere, {}, 60, [&](pid_t pid) {
      cwd = WorkingFolderOf(pid);
      return fs::exists(root_ + "/_Pellin2_.lock");
    });
    EXPECT_EQ(cwd, c.entersItsFolder ? program : elsewhere);
    const std::string noData = "customizer: no Data folder in the working folder " + elsewhere + " nor beside the program in " +
                               program + "; the game's files are expected in <folder>/Data (the build generates it into build/run/Data)\n";
    if (c.entersItsFolder) EXPECT_EQ(r.err.find("no Data folder"), std::string::npos) << r.err;
    else EXPECT_NE(r.err.find(noData), std::string::npos) << r.err;
  }
}


// True when a process has `path` open.
bool HasOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code lec;
    if (fs::read_symlink(e.path(), lec) == path) return true;
  }
  return false;
}

// True when some process holds a lock on `path` (tried without taking it for longer than a moment).
bool LockedByAnyone(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}

constexpr unsigned kOtherUid = 4242;

// Without XDG_RUNTIME_DIR the lock lives in the private folder _Pellin2_-<uid> of TMPDIR; a folder or a
// file there that is not the user's alone, or a link, is never used: the game says so in one line and
// plays without the lock, customizer says so and ends with 255 before its dialog (and without the box
// that means the game runs). Nothing is made outside the folder.
TEST_F(StartupTest, ALockFolderOrFileNotTheUsersAloneIsNamedAndNeverUsed) {
  MakeProgramFolder(kAll);
  WriteFile(elsewhere + "/short.rep", ShortReplay().substr(0, 62));  // a second of play
  const std::string tmp = root_ + "/tmp", priv = tmp + "/_Pellin2_-" + std::to_string(getuid()), xdg = root_ + "/xdg";
  const std::string victim = root_ + "/victim", mine = root_ + "/mine";
  auto folder = [](const std::string& p) { fs::create_directory(p); fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace); };
  auto other = [](const std::string& p) { ASSERT_EQ(lchown(p.c_str(), kOtherUid, kOtherUid), 0) << p; };
  std::unique_ptr<LockHolder> holder;
  struct Case {
    const char* what;
    bool useXdg;
    std::function<void()> arrange;
    std::string failure;
    bool waits;  // the line comes after the wait of a few seconds
  } cases[] = {
      {"the private folder of another user", false, [&] { folder(priv); other(priv); },
       "the lock folder " + priv + " is owned by uid 4242", false},
      {"the private folder open to others", false, [&] { folder(priv); chmod(priv.c_str(), 0755); },
       "the lock folder " + priv + " is open to other users (mode 0755)", false},
      {"a link in place of the private folder", false, [&] { fs::create_symlink(victim, priv); },
       "the lock folder " + priv + " is a symbolic link", false},
      {"a link in place of the guard", false, [&] { folder(priv); fs::create_symlink(victim, priv + "/_Pellin2_.guard"); },
       "the lock file " + priv + "/_Pellin2_.guard is a symbolic link", false},
      {"a link in place of the lock, to a file of the user", false,
       [&] { folder(priv); WriteFile(victim, "keep"); fs::create_symlink(victim, priv + "/_Pellin2_.lock"); },
       "the lock file " + priv + "/_Pellin2_.lock is a symbolic link", false},
      {"the lock of another user", false, [&] { folder(priv); WriteFile(priv + "/_Pellin2_.lock", ""); other(priv + "/_Pellin2_.lock"); },
       "the lock file " + priv + "/_Pellin2_.lock is owned by uid 4242", false},
      {"the guard held by another process", false,
       [&] {
         folder(priv);
         holder = std::make_unique<LockHolder>(priv + "/_Pellin2_.guard", LOCK_EX);
         ASSERT_TRUE(holder->held());
       },
       "the lock file " + priv + "/_Pellin2_.guard has been held by another process for more than 3 s", true},
      {"XDG_RUNTIME_DIR of another user", true, [&] { folder(xdg); other(xdg); },
       "the lock folder " + xdg + " (XDG_RUNTIME_DIR) is owned by uid 4242", false},
      {"XDG_RUNTIME_DIR a link to a folder of the user", true, [&] { folder(mine); fs::create_symlink(mine, xdg); },
       "the lock folder " + xdg + " (XDG_RUNTIME_DIR) is a symbolic link", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    for (const std::string& p : {tmp, xdg, victim, mine}) fs::remove_all(p, ec);
    holder.reset();
    folder(tmp);
    c.arrange();
    tempFolder = tmp;
    runtimeFolder = c.useXdg ? xdg : "";
    const bool victimThere = fs::exists(victim);
    Run game = Start("Talvik", elsewhere, {elsewhere + "/short.rep"}, 60);
    EXPECT_EQ(game.status, 0) << game.err;
    const std::string gameLine = "Talvik: " + c.failure + "; the game runs without the lock\n";
    std::size_t at = game.err.find(gameLine);
    EXPECT_NE(at, std::string::npos) << game.err;
    EXPECT_EQ(game.err.find(gameLine, at + 1), std::string::npos) << "said once\n" << game.err;
    EXPECT_TRUE(Contains(game.err, "\tCScenePlay::終了確認(ID=1)\n")) << "the replay ran to its end\n" << game.err;
    Run editor = Start("customizer", elsewhere, {}, 60);
    EXPECT_EQ(editor.status, 255) << editor.err;
    // Its line and nothing else of its own (Qt, started for the dialogs before the lock is taken, may
    // say what it thinks of XDG_RUNTIME_DIR).
    const std::string editorLine = "customizer: " + c.failure + "; the editor does not start, as it cannot tell whether the game runs\n";
    at = editor.err.find(editorLine);
    EXPECT_NE(at, std::string::npos) << editor.err;
    EXPECT_EQ(editor.err.find("customizer: "), at) << editor.err;
    EXPECT_EQ(editor.err.rfind("customizer: "), at) << editor.err;
    std::printf("%s: the game ran %lld ms, the editor ended after %lld ms\n", c.what, game.ms, editor.ms);
    if (c.waits) {
      EXPECT_GE(game.ms, 2900);
      EXPECT_GE(editor.ms, 2900);
    }
    EXPECT_LT(editor.ms, 20000);
    // Nothing made where a link pointed, nor in TMPDIR when XDG_RUNTIME_DIR is named.
    EXPECT_EQ(fs::exists(fs::symlink_status(victim)), victimThere);
    if (victimThere) {
      EXPECT_EQ(ReadFile(victim), "keep");
    }
    if (c.useXdg) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(priv))) << "no other folder is used in its place";
    }
  }
}

// A guard held by another process: SIGTERM or SIGINT during the wait ends either program at once.
TEST_F(StartupTest, SigtermOrSigintWhileTheLockIsWaitedForEndsEitherProgram) {
  MakeProgramFolder(kAll);
  WriteFile(elsewhere + "/short.rep", ShortReplay());
  LockHolder holder(root_ + "/_Pellin2_.guard", LOCK_EX);
  ASSERT_TRUE(holder.held());
  struct Case {
    const char* program;
    int sig;
  } cases[] = {{"Talvik", SIGTERM}, {"Talvik", SIGINT}, {"customizer", SIGTERM}, {"customizer", SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + strsignal(c.sig));
    stopSignal = c.sig;
    leakCheck = false;  // ended by a signal: no exit handlers run
    std::vector<std::string> args;
    if (std::string(c.program) == "Talvik") args = {elsewhere + "/short.rep"};
    Run r = Start(c.program, elsewhere, args, 60, [&](pid_t pid) { return HasOpen(pid, root_ + "/_Pellin2_.guard"); });
    std::printf("%s, %s: ended %lld ms after the signal\n", c.program, strsignal(c.sig), r.msAfterStop);
    EXPECT_EQ(r.status, 1000 + c.sig) << r.err;
    EXPECT_LT(r.msAfterStop, 1000);
    EXPECT_FALSE(Contains(r.err, "lock")) << r.err;
  }
}

// The game and the editor agree on one lock in the private folder: the editor beside the game is
// refused (its box waits for an answer; SIGTERM answers it and the editor ends with 255), and once the
// game is killed the lock is free and the editor opens its dialog (SIGTERM then closes it: 0).
TEST_F(StartupTest, TheEditorBesideTheGameIsRefusedAndStartsOnceTheGameIsKilled) {
  MakeProgramFolder(kAll);
  const std::string tmp = root_ + "/tmp", lock = tmp + "/_Pellin2_-" + std::to_string(getuid()) + "/_Pellin2_.lock";
  fs::create_directory(tmp);
  tempFolder = tmp;
  runtimeFolder = "";
  Run beside;
  stopSignal = SIGKILL;
  Run game = Start("Talvik", elsewhere, {}, 120, [&](pid_t) {
    if (!LockedByAnyone(lock)) return false;
    stopSignal = SIGTERM;
    auto since = std::chrono::steady_clock::now();
    beside = Start("customizer", elsewhere, {}, 60, [&](pid_t) { return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(1500); });
    stopSignal = SIGKILL;
    return true;
  });
  EXPECT_EQ(game.status, 1000 + SIGKILL) << game.err;
  EXPECT_FALSE(Contains(game.err, "lock")) << game.err;
  EXPECT_EQ(beside.status, 255) << "refused, its box answered\n" << beside.err;
  EXPECT_FALSE(Contains(beside.err, "lock")) << beside.err;
  EXPECT_FALSE(LockedByAnyone(lock)) << "freed with the killed game";
  stopSignal = SIGTERM;
  Run alone = Start("customizer", elsewhere, {}, 60, [&](pid_t) { return LockedByAnyone(lock); });
  EXPECT_EQ(alone.status, 0) << "its dialog closed as cancelled\n" << alone.err;
  EXPECT_FALSE(Contains(alone.err, "customizer: ")) << alone.err;
}

}  // namespace
