// The game's music, composed as Standard MIDI Files: one intro bar, then the loop from bar 2,
// which is where the game's MIDI player starts each repeat.
#pragma once
#include "dg_midi.h"
#include <string>
#include <vector>

namespace dg {

struct Song {
    std::string name;     // file name without extension
    int bpm = 120;
    int introBars = 1;
    int loopBars = 16;
    MidiFile midi{480};
};

// The five tracks the game names, then the ranking's music (rendered to wave only).
std::vector<Song> ComposeAll();

} // namespace dg
