// The scenes the root and play scenes hand over to; null when memory is short, which
// the callers treat as no next scene.
#include "CScene_Next.h"

#include <new>

#include "CScene_Ending.h"
#include "CScene_Ranking.h"
#include "CScene_Title.h"

sr_Scene* CreateTitleScene() { return new (std::nothrow) CScene_Title(); }

sr_Scene* CreateEndingScene(int score, int difficulty) { return new (std::nothrow) CScene_Ending(score, difficulty); }

sr_Scene* CreateRankingScene(int score, int difficulty) { return new (std::nothrow) CScene_Ranking(score, difficulty); }
