/*
 * Keeps the registered key-state query in an atomic pointer and forwards questions to it,
 * answering 0 when none is set.
 */
#include "pf_keyhook.h"

#include <atomic>

namespace pf {
namespace {
std::atomic<KeyStateQuery> g_query{nullptr};
}

void SetKeyStateQuery(KeyStateQuery query) { g_query.store(query); }

short CoreKeyState(int virtualKey) {
  KeyStateQuery q = g_query.load();
  return q != nullptr ? q(virtualKey) : 0;
}

}  // namespace pf
