// Rendering the songs to sound: FluidSynth with a General MIDI soundfont into 44,100 Hz stereo,
// and WMA (wmav2 in ASF) through libavcodec / libavformat.
#pragma once
#include "compose.h"
#include "dg_wave.h"
#include <string>

namespace dg {
// Completes FluidSynth's one-time set-up; call once before rendering songs on several threads.
void PrepareSynthesis();
// Renders one pass of the loop (bars introBars .. end), with the sound of the pass before it
// ringing in, so that the samples repeat without a seam. Empty on failure.
Stereo RenderLoop(const Song& song, const std::string& soundfont);
// Encodes 16-bit stereo samples as a WMA file; false on failure.
bool WriteWma(const std::string& path, const std::vector<int16_t>& pcm, std::string& error);
} // namespace dg
