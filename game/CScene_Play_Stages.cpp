// Set pieces of stage scenes 2 to 10 (there is none for scene 8).
//
// Until their own pieces are written, each of them only counts the ticks of its
// scene, so that the stage script's stg_nextscene moves the stage on and the
// timing of everything keyed on sceneTicks holds.  A source file that defines the
// real set pieces takes this file's place.
#include "CScene_Play.h"

int CScene_Play::StageScene2() { ++sceneTicks; return 0; }
int CScene_Play::StageScene3() { ++sceneTicks; return 0; }
int CScene_Play::StageScene4() { ++sceneTicks; return 0; }
int CScene_Play::StageScene5() { ++sceneTicks; return 0; }
int CScene_Play::StageScene6() { ++sceneTicks; return 0; }
int CScene_Play::StageScene7() { ++sceneTicks; return 0; }
int CScene_Play::StageScene9() { ++sceneTicks; return 0; }
int CScene_Play::StageScene10() { ++sceneTicks; return 0; }
