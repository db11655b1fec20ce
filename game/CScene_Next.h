// Makers of the scenes that the root and play scenes hand over to.  Each returns
// null when its class is not part of the program yet or memory is short; the callers
// treat that like a failed allocation (no next scene).
#pragma once

class sr_Scene;

sr_Scene* CreateTitleScene();
sr_Scene* CreateEndingScene(int score, int difficulty);
sr_Scene* CreateRankingScene(int score, int difficulty);

class CObject_Base;
class sr_Vector;
// The mid-boss of stage scene 6, at a position; null when its class is not part of the
// program or memory is short.
CObject_Base* CreateMidBoss(sr_Vector* position);
