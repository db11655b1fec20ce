// Makers of the scenes that the root and play scenes hand over to.  Each returns
// null when its class is not part of the program yet or memory is short; the callers
// treat that like a failed allocation (no next scene).
#pragma once

class sr_Scene;

sr_Scene* CreateTitleScene();
sr_Scene* CreateEndingScene(int score, int difficulty);
sr_Scene* CreateRankingScene(int score, int difficulty);
