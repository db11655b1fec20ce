// The scenes the root and play scenes hand over to.  A scene whose class is not
// part of the program yet gives null, which the callers treat like a failed
// allocation: no next scene.
#include "CScene_Next.h"

sr_Scene* CreateTitleScene()
{
    return nullptr;   // CScene_Title
}

sr_Scene* CreateEndingScene(int score, int difficulty)
{
    (void)score;
    (void)difficulty;
    return nullptr;   // CScene_Ending(score, difficulty)
}

sr_Scene* CreateRankingScene(int score, int difficulty)
{
    (void)score;
    (void)difficulty;
    return nullptr;   // CScene_Ranking(score, difficulty)
}
