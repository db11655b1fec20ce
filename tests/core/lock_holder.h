// Another process holding a flock on a file, for the lock tests.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// A child process that opens `path` (made when missing) and holds the flock `op` on it for `ms`
// milliseconds, or until it is killed when `ms` is 0; held() says whether it got the lock.
class LockHolder {
 public:
  LockHolder(const std::string& path, int op, int ms = 0) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      char c = (fd >= 0 && flock(fd, op) == 0) ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(1);
      if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
      else pause();
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    held_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};
