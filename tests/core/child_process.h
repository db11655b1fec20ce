// Runs a function in a forked child process with its stderr captured, and reports how it ended.
#pragma once
#include <fcntl.h>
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

inline ChildResult RunInChild(const std::function<void()>& body) {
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
  waitpid(pid, &st, 0);
  r.exited = WIFEXITED(st);
  r.status = r.exited ? WEXITSTATUS(st) : -1;
  r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  r.err = ReadAll(errFile);
  ::unlink(errFile.c_str());
  return r;
}
