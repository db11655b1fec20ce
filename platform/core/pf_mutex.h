// Named mutex across processes, held through a lock file "<name>.lock" in the runtime folder
// ($XDG_RUNTIME_DIR, else /tmp with the user id in the name). The mutex exists while any process
// holds it; it disappears with its last holder (also when that one is killed).
// Every holder keeps a shared flock on the file; creation is serialised by a second lock file, so two
// processes starting at once agree on which of them found the mutex already there.
#pragma once
#include "pf_types.h"

namespace pf {

struct NamedMutexObject;
using HANDLE_MUTEX = NamedMutexObject*;

// Creates (or opens) the named mutex and holds it until CloseNamedMutex or the end of the process.
// `alreadyExisted` (may be null) is set when another holder had it before. Null on failure (no runtime
// folder usable).
HANDLE_MUTEX CreateNamedMutex(const char* name, bool* alreadyExisted);
void CloseNamedMutex(HANDLE_MUTEX mutex);
// True when some process holds the named mutex (without taking it).
bool NamedMutexExists(const char* name);
// The lock file's path for a name (for tests and diagnostics).
const char* NamedMutexFolder();

}  // namespace pf
