// Locks shared between the main thread and the timer threads: recursive (the owning thread may enter
// again), with a non-waiting try.
#pragma once
#include <mutex>
#include "pf_types.h"

namespace pf {

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};

inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
inline void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
// TRUE_ when the lock was taken (also when this thread already holds it), FALSE_ when another thread holds it.
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock() ? TRUE_ : FALSE_; }

}  // namespace pf
