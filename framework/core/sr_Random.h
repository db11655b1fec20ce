// The program's one random generator: state = state × 214013 + 2531011 (32-bit wrap), result
// (state >> 16) & 0x7FFF, initial state 1. Replays rely on it and on the order of its calls.
#pragma once

int sr_rand();
void sr_srand(unsigned seed);
// The current state (for state digests and tests).
unsigned sr_randState();
