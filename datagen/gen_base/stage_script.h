// The stage script of stage 1, written out as the script language the play scene runs.
#pragma once
#include <string>

namespace dg {
// The whole text of Data\Map\Stage_01.psq, lines ended by CR LF.
std::string StageScript();
// The 49-byte settings record with the desktop defaults.
std::string DefaultConfig();
} // namespace dg
