// The top-level exception filter: processor faults reach the filter the program installed last.
//   SIGSEGV / SIGBUS            -> EXCEPTION_ACCESS_VIOLATION (0xC0000005)
//   SIGSEGV near the stack top  -> EXCEPTION_STACK_OVERFLOW (0xC00000FD)
//   SIGFPE (integer division)   -> EXCEPTION_INT_DIVIDE_BY_ZERO (0xC0000094)
//   other SIGFPE, SIGILL, SIGTRAP -> their own codes (below)
// ExceptionAddress is the faulting instruction; FaultAddress the data address the fault touched.
// The filter runs on an alternate signal stack of the faulting thread (installed for the thread that
// installs the filter and for every timer thread; InstallThreadSignalStack for others).
// Before the filter is called, every other thread of the process is stopped (sent a signal of its own,
// SIGRTMAX - 1, whose handler waits), so that nothing else runs and nothing else ends the process while
// the filter shows its report; threads that block every signal cannot be stopped so, and run on. The
// faulting thread itself takes no signal but the fault signals meanwhile. A fault on another thread
// while the filter runs waits too: the first fault is the one reported. A fault in the filter itself
// ends the process at once with the first fault's code.
// Filter results: EXCEPTION_EXECUTE_HANDLER ends the process at once with the exception code as its
// exit status (the system keeps its low 8 bits: 0x05, 0x94, 0xFD), without running static destructors;
// EXCEPTION_CONTINUE_SEARCH ends it as the signal would without a filter; EXCEPTION_CONTINUE_EXECUTION
// lets the other threads go on and returns to the faulting code.
// The filter runs in a signal handler: what it calls keeps to what is safe there (no allocation, no
// stdio, no lock another thread may hold). InExceptionFilter tells such code where it runs.
#pragma once
#include "pf_types.h"

namespace pf {

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003u;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;

constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  void* ExceptionAddress;   // instruction that faulted
  void* FaultAddress;       // data address (si_addr)
  int Signal;               // the signal behind it
};
struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  void* ContextRecord;      // the signal's ucontext_t
};
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);

// Installs the filter (null: none) and returns the one installed before by this module. Each call
// also takes the fault signals over for this module, so the module that installs last is in force.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Gives the calling thread an alternate signal stack (once per thread), so a stack overflow on it
// still reaches the filter.
void InstallThreadSignalStack();
// True on the thread that runs the exception filter, while it runs.
bool InExceptionFilter();

// Restoring the desktop display mode from paths that cannot reach the window layer (the exception
// filter, fatal-error reports): the window layer registers its restore here; RestoreDisplayMode calls
// it when one is registered. The hook must be safe to call from a signal handler as far as possible.
// The hook is process-wide: a module with its own copy of this layer (the renderer plug-in) finds the
// one the program registered (published in the environment variable TALVIK_DISPLAY_RESTORE_HOOK).
// From the exception filter the hook runs with a time limit (kRestoreLimitMs): a hook that waits on a
// lock a stopped thread holds, or that faults, is given up and the filter goes on.
using DisplayRestoreHook = void (*)();
constexpr int kRestoreLimitMs = 2000;
void SetDisplayRestoreHook(DisplayRestoreHook hook);
void RestoreDisplayMode();

}  // namespace pf
