// Named mutex across processes, held through a lock file "<name>.lock" in the user's private lock
// folder: $XDG_RUNTIME_DIR, else "_Pellin2_-<uid>" in $TMPDIR (or /tmp), made with mode 0700. The
// mutex exists while any process holds it; it disappears with its last holder (also when that one is
// killed).
// Every holder keeps a shared flock on the file; creation is serialised by a second lock file,
// "<name>.guard", so two processes starting at once agree on which of them found the mutex already
// there.
// The folder is used only when it is a folder (not a symbolic link) of the user with no access for
// anyone else; the files in it are opened without following links and must be regular files of the
// user. Nothing waits without end: a guard held by another process for more than a few seconds is
// given up as a failure. SIGTERM or SIGINT during that wait ends the process as those signals do by
// default (a signal ignored by the process stays ignored).
#pragma once
#include "pf_types.h"

namespace pf {

struct NamedMutexObject;
using HANDLE_MUTEX = NamedMutexObject*;

// Creates (or opens) the named mutex and holds it until CloseNamedMutex or the end of the process.
// `alreadyExisted` (may be null) is set when another holder had it before. Null on failure (the
// folder or a file fails the test above, or the wait ran out); NamedMutexFailure then says why.
HANDLE_MUTEX CreateNamedMutex(const char* name, bool* alreadyExisted);
void CloseNamedMutex(HANDLE_MUTEX mutex);
// True when some process holds the named mutex (without taking it). False too on failure, which
// NamedMutexFailure then names; a folder that does not exist yet is no failure (nothing holds it).
bool NamedMutexExists(const char* name);
// Why the last CreateNamedMutex or NamedMutexExists failed, one clause naming the folder or the file
// and the reason ("the lock folder /tmp/_Pellin2_-1000 is owned by uid 0"); empty after a call that
// succeeded. For the main thread.
const char* NamedMutexFailure();
// The lock folder this process uses (chosen once, at the first call), for tests and diagnostics.
const char* NamedMutexFolder();

}  // namespace pf
