// Runs a function in a forked child process with its stderr captured, and reports how it ended.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core_test_util.h"

struct ChildResult {
  bool exited = false;     // ended by exit / _exit
  int status = -1;         // its exit status
  int signal = 0;          // or the signal that ended it
  std::string err;         // what it wrote to stderr
};

// With `seconds`, a child that has not ended by then is killed (SIGKILL).
inline ChildResult RunInChild(const std::function<void()>& body, int seconds = 0) {
  ChildResult r;
  std::string errFile = std::string("/tmp/talvik-child-stderr-") + std::to_string(getpid());
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  int st = 0;
  for (int waited = 0;; ++waited) {
    if (waitpid(pid, &st, seconds > 0 ? WNOHANG : 0) == pid) break;
    if (seconds > 0 && waited >= seconds * 100) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    usleep(10000);
  }
  r.exited = WIFEXITED(st);
  r.status = r.exited ? WEXITSTATUS(st) : -1;
  r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  r.err = ReadAll(errFile);
  ::unlink(errFile.c_str());
  return r;
}
