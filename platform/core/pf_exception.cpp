// The top-level exception filter over fault signals, on an alternate signal stack.
#include "pf_exception.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pf_fixedtext.h"

namespace pf {
namespace {

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::atomic<DisplayRestoreHook> g_restoreHook{nullptr};

// The thread that runs the filter (0: none), and the code of the fault it reports.
std::atomic<pid_t> g_owner{0};
std::atomic<DWORD> g_ownerCode{0};
// 1 while the other threads are to wait (a futex word).
int g_hold = 0;

// The display restore run from the filter: where to go back to when it is given up.
sigjmp_buf g_stepJump;
std::atomic<int> g_stepActive{0};

constexpr std::size_t kAltStackSize = 256 * 1024;
thread_local bool t_altStackInstalled = false;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

pid_t Tid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The signal that stops the other threads, and ends a display restore that takes too long.
int StopSignal() { return SIGRTMAX - 1; }

void* InstructionAddress(void* context) {
  if (context == nullptr) return nullptr;
  ucontext_t* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

std::uintptr_t StackPointer(void* context) {
  if (context == nullptr) return 0;
  ucontext_t* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  return 0;
#endif
}

DWORD CodeFor(int sig, const siginfo_t* info, void* context) {
  switch (sig) {
    case SIGSEGV: {
      // A fault close around the stack pointer (the frame just made, or a push below it) is the stack
      // running into its guard page.
      std::uintptr_t sp = StackPointer(context);
      std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
      const std::uintptr_t below = 256 * 1024, above = 64 * 1024;
      std::uintptr_t lo = sp > below ? sp - below : 0;
      if (sp != 0 && addr >= lo && addr <= sp + above) return EXCEPTION_STACK_OVERFLOW;
      return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
      return EXCEPTION_ACCESS_VIOLATION;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
      }
    case SIGILL:
      return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGTRAP:
      return EXCEPTION_BREAKPOINT;
    default:
      return 0;
  }
}

void DieBySignal(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// --- the other threads while the filter runs ---

void Park() {
  while (__atomic_load_n(&g_hold, __ATOMIC_ACQUIRE) != 0)
    ::syscall(SYS_futex, &g_hold, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
}

void ReleaseOtherThreads() {
  __atomic_store_n(&g_hold, 0, __ATOMIC_RELEASE);
  ::syscall(SYS_futex, &g_hold, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void StopHandler(int, siginfo_t* info, void*) {
  const pid_t owner = g_owner.load();
  if (owner == 0) return;  // nothing to wait for
  if (owner == Tid()) {
    // The time limit of the display restore (a timer aimed at this thread alone).
    if (info != nullptr && info->si_code == SI_TIMER && g_stepActive.load() != 0) siglongjmp(g_stepJump, 1);
    return;
  }
  Park();
}

struct Dirent64 {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Sends every other thread of the process the stop signal: its handler waits (with every signal
// blocked) until the filter lets it go, which the filter does only when it continues execution. The
// list of threads is read again until it shows no thread not yet sent, for threads started meanwhile.
void StopOtherThreads(pid_t self) {
  struct sigaction sa {};
  sa.sa_sigaction = StopHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigfillset(&sa.sa_mask);
  ::sigaction(StopSignal(), &sa, nullptr);
  int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static pid_t sent[1024];
  std::size_t sentCount = 0;
  const pid_t pid = ::getpid();
  for (int pass = 0; pass < 8; ++pass) {
    bool any = false;
    if (::lseek(fd, 0, SEEK_SET) != 0) break;
    alignas(8) char entries[4096];
    for (;;) {
      long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const Dirent64* d = reinterpret_cast<const Dirent64*>(entries + at);
        at += d->reclen;
        pid_t tid = 0;
        const char* c = d->name;
        for (; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
        if (*c != '\0' || tid <= 0 || tid == self) continue;
        bool known = false;
        for (std::size_t i = 0; i < sentCount && !known; ++i) known = sent[i] == tid;
        if (known) continue;
        ::syscall(SYS_tgkill, pid, tid, StopSignal());
        if (sentCount < sizeof sent / sizeof sent[0]) sent[sentCount++] = tid;
        any = true;
      }
    }
    if (!any) break;
  }
  ::close(fd);
}

// Runs fn on this thread with a time limit: when it has not returned after `ms` milliseconds, or when
// it faults, it is left where it stands and this returns.
void RunBounded(void (*fn)(), int ms) {
  struct sigevent sev {};
  sev.sigev_notify = SIGEV_THREAD_ID;
  sev.sigev_signo = StopSignal();
  sev._sigev_un._tid = Tid();
  int timer = -1;
  const bool timed = ::syscall(SYS_timer_create, CLOCK_MONOTONIC, &sev, &timer) == 0;
  if (timed) {
    struct itimerspec limit {};
    limit.it_value.tv_sec = ms / 1000;
    limit.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    ::syscall(SYS_timer_settime, timer, 0, &limit, nullptr);
  }
  if (sigsetjmp(g_stepJump, 1) == 0) {
    g_stepActive.store(1);
    fn();
  }
  g_stepActive.store(0);
  if (timed) ::syscall(SYS_timer_delete, timer);
}

void Handler(int sig, siginfo_t* info, void* context) {
  const pid_t self = Tid();
  EXCEPTION_RECORD record{};
  record.ExceptionCode = CodeFor(sig, info, context);
  record.ExceptionAddress = InstructionAddress(context);
  record.FaultAddress = info != nullptr ? info->si_addr : nullptr;
  record.Signal = sig;
  pid_t owner = 0;
  if (!g_owner.compare_exchange_strong(owner, self)) {
    if (owner == self) {
      // A fault in the filter: in the display restore it gives up the restore, elsewhere the process
      // ends at once with the code of the fault being reported.
      if (g_stepActive.load() != 0) siglongjmp(g_stepJump, 1);
      _exit(static_cast<int>(g_ownerCode.load()));
    }
    // Another thread reports its fault: this one waits with the others. When that filter continues
    // execution, the faulting instruction runs again and comes back here.
    Park();
    return;
  }
  g_ownerCode.store(record.ExceptionCode);
  __atomic_store_n(&g_hold, 1, __ATOMIC_RELEASE);
  LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
  if (filter == nullptr) DieBySignal(sig);
  // Nothing reaches this thread now but the fault signals and the stop signal (for the time limit of
  // the display restore): no handler of another part of the program (SDL's SIGINT and SIGTERM handlers
  // take its event lock) runs in the middle of the report, and the process cannot be ended by a signal
  // it could catch.
  sigset_t mask;
  sigfillset(&mask);
  for (int s : kSignals) sigdelset(&mask, s);
  sigdelset(&mask, StopSignal());
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  StopOtherThreads(self);
  EXCEPTION_POINTERS pointers{&record, context};
  LONG r = filter(&pointers);
  if (r == EXCEPTION_EXECUTE_HANDLER) _exit(static_cast<int>(record.ExceptionCode));
  if (r == EXCEPTION_CONTINUE_EXECUTION) {
    // The signal mask comes back with the return from the handler.
    g_owner.store(0);
    ReleaseOtherThreads();
    return;
  }
  DieBySignal(sig);
}

}  // namespace

void InstallThreadSignalStack() {
  if (t_altStackInstalled) return;
  stack_t current{};
  void* mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  (void)current;
  if (sigaltstack(&ss, nullptr) != 0) {
    ::munmap(mem, kAltStackSize);
    return;
  }
  // The stack stays for the life of the thread (and the process): a thread may fault until its end.
  t_altStackInstalled = true;
}

bool InExceptionFilter() {
  const pid_t owner = g_owner.load();
  return owner != 0 && owner == Tid();
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter.exchange(filter);
  InstallThreadSignalStack();
  struct sigaction sa {};
  sa.sa_sigaction = Handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  return previous;
}

// Each module (the program, the renderer plug-in) carries its own copy of this layer, but the display
// mode belongs to the process: the hook is also published in the environment as "<pid>:<address>", so
// a module whose own copy has no hook (the plug-in, whose filter is in force once it is loaded) finds
// the window layer's. The process id keeps a child process from taking an address of its parent.
namespace {
constexpr const char* kHookVariable = "TALVIK_DISPLAY_RESTORE_HOOK";

// Read from the filter too: no allocation, no lock.
DisplayRestoreHook PublishedHook() {
  const char* v = EnvironmentValue(kHookVariable);
  if (v == nullptr) return nullptr;
  unsigned long long pid = 0, address = 0;
  const char* c = v;
  for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + static_cast<unsigned>(*c - '0');
  if (*c != ':' || pid != static_cast<unsigned long long>(getpid())) return nullptr;
  for (++c; *c != '\0'; ++c) {
    int d = (*c >= '0' && *c <= '9') ? *c - '0' : (*c >= 'a' && *c <= 'f') ? *c - 'a' + 10 : -1;
    if (d < 0) return nullptr;
    address = address * 16 + static_cast<unsigned>(d);
  }
  return reinterpret_cast<DisplayRestoreHook>(static_cast<std::uintptr_t>(address));
}
}  // namespace

void SetDisplayRestoreHook(DisplayRestoreHook hook) {
  g_restoreHook.store(hook);
  if (hook == nullptr) {
    unsetenv(kHookVariable);
    return;
  }
  char text[64];
  snprintf(text, sizeof text, "%llu:%llx", static_cast<unsigned long long>(getpid()),
           static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hook)));
  setenv(kHookVariable, text, 1);
}

void RestoreDisplayMode() {
  DisplayRestoreHook hook = g_restoreHook.load();
  if (hook == nullptr) hook = PublishedHook();
  if (hook == nullptr) return;
  // In the filter the window layer's restore may wait on a lock a stopped thread holds (Xlib's, the
  // allocator's): it gets a time limit.
  if (InExceptionFilter()) {
    RunBounded(hook, kRestoreLimitMs);
    return;
  }
  hook();
}

}  // namespace pf
