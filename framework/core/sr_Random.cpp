/*
 * Keeps the generator's single state here; sr_srand replaces it and each sr_rand advances it.
 */
#include "sr_Random.h"

#include <cstdint>

namespace {
std::uint32_t g_state = 1;
}

int sr_rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void sr_srand(unsigned seed) { g_state = seed; }

unsigned sr_randState() { return g_state; }
