// The top-level exception filter over fault signals, on an alternate signal stack.
#include "pf_exception.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace pf {
namespace {

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::atomic<DisplayRestoreHook> g_restoreHook{nullptr};
std::atomic<int> g_inHandler{0};

constexpr std::size_t kAltStackSize = 256 * 1024;
thread_local bool t_altStackInstalled = false;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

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

void Handler(int sig, siginfo_t* info, void* context) {
  // A second fault while the filter runs (in the filter itself, or on another thread) ends at once.
  if (g_inHandler.exchange(1) != 0) DieBySignal(sig);
  LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
  if (filter == nullptr) DieBySignal(sig);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = CodeFor(sig, info, context);
  record.ExceptionAddress = InstructionAddress(context);
  record.FaultAddress = info != nullptr ? info->si_addr : nullptr;
  record.Signal = sig;
  EXCEPTION_POINTERS pointers{&record, context};
  LONG r = filter(&pointers);
  if (r == EXCEPTION_EXECUTE_HANDLER) _exit(static_cast<int>(record.ExceptionCode));
  if (r == EXCEPTION_CONTINUE_EXECUTION) {
    g_inHandler.store(0);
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

DisplayRestoreHook PublishedHook() {
  const char* v = getenv(kHookVariable);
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
  if (hook != nullptr) hook();
}

}  // namespace pf
