// How many copies of each effect the game starts within one mixer buffer, over the buffers in which
// it starts any (median, 99th percentile, maximum), over the whole stage flown shielded by the
// autopilot and played by the title's demo (the larger of the two), as the bosses show counts them.
// The mixer starts every voice at the beginning of a buffer, so these copies add up in phase; the
// data test checks the effects' levels against them. The title's bell plays where nothing else does.
#pragma once

struct EffectStack {
    const char* name;
    int median, p99, max;
};

inline constexpr EffectStack kEffectStacks[] = {
    {"Shot_019", 2, 3, 3},     {"Shot_023", 1, 1, 1},         {"Camera02", 1, 8, 14}, {"atack1b2", 1, 2, 2},
    {"bakuhatu2", 19, 25, 25}, {"Explosion_001d", 2, 24, 48}, {"Fe4", 1, 6, 6},       {"Boost", 1, 1, 1},
    {"Bom05", 1, 1, 1},        {"Bell", 1, 1, 1}};
