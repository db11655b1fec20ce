// The stage script of stage 1, written out as the script language the play scene runs.
#pragma once
#include <string>

namespace dg {
// The whole text of Data\Map\Stage_01.psq, lines ended by CR LF.
std::string StageScript();
// The 49-byte settings record with the desktop defaults.
std::string DefaultConfig();
// The title's demo replay (Data\System\LastPlay.rep): seed byte, difficulty byte, then one input
// byte per tick (buttons 0..7 XOR the seed). A pilot who weaves across the field with the main gun
// held, for about a minute after the opening flight.
std::string DemoReplay();
} // namespace dg
