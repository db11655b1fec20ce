// Player shots and homing lasers: flight, leaving the field, hits with damage, sparks and
// score, passing wrecks, the laser's straight flight, target choice and first-update hit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CExplosion.h"
#include "CObject_Enemy.h"
#include "CObject_EnemyGroup1.h"
#include "CObject_Player.h"
#include "CObject_PlayerShots.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "EnemyTestEnv.h"
#include "sr_Object3D.h"

namespace {

class ShotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<enemytest::Env>();
        // The world is built with MakeWorld(false). The fixture appends objects to env->world
        // itself, and Count walks that list after its head.
        env->MakeWorld(false);
    }
    CObject_Enemy* AddEnemy(float x, float z)
    {
        sr_Vector p(0, 0, 0);
        auto* e = static_cast<CObject_Enemy*>(CreateEnemy(1, &p));
        e->position.Set(x, 0, z);
        // SyncModel after the move places the model where the shots will test against it.
        e->SyncModel();
        env->world->Append(e);
        return e;
    }
    int Count(auto pred)
    {
        int n = 0;
        for (sr_List* l = env->world->GetNext(); l; l = l->GetNext())
            if (pred(l)) ++n;
        return n;
    }
    std::unique_ptr<enemytest::Env> env;
};

TEST_F(ShotsTest, AShotFliesAtItsAngleAndLeavesTheField)
{
    sr_Vector start(0, 0, -7);
    auto* shot = new CObject_PlayerShot(&start, 0, 3);
    env->world->Append(shot);
    int removed = 0;
    for (int t = 1; t <= 40 && !removed; ++t)
        if (shot->Update() == 1) removed = t;
    // A speed 3 shot starting at z -7 returns 1 on update 28.
    EXPECT_EQ(removed, 28);
    shot->Delete();

    auto* leaning = new CObject_PlayerShot(&start, 10 * ENEMY_DEG, 2);
    env->world->Append(leaning);
    leaning->Update();
    // At speed 2 and 10 degrees, one update moves the shot 0.8: x = 0.8 sin 10 = 0.1389 and z =
    // 0.8 cos 10 = 0.7878.
    EXPECT_NEAR(leaning->position.x, 0.1389, 1e-4);
    EXPECT_NEAR(leaning->position.z, -7 + 0.7878, 1e-4);
    leaning->Delete();
}

TEST_F(ShotsTest, AShotHitsTheFirstEnemyForOneAndPassesAWreck)
{
    CObject_Enemy* wreck = AddEnemy(0, 0);
    // The wreck comes first in the world list, but with its shapes gone the shot passes it and
    // hits the second enemy on its first update.
    EnemyDeleteShapes(wreck);
    CObject_Enemy* e = AddEnemy(0, 0);
    const int life = e->life;
    sr_Vector start(0, 0, -0.8f);
    auto* shot = new CObject_PlayerShot(&start, 0, 3);
    env->world->Append(shot);
    EXPECT_EQ(shot->Update(), 1);
    shot->Delete();
    EXPECT_EQ(e->life, life - 1);
    EXPECT_EQ(wreck->life, life);
    // One hit makes three sparks and scores 1.
    EXPECT_EQ(Count([](sr_List* l) { return dynamic_cast<CEffect_ShotSpark*>(l) != nullptr; }), 3);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 1);
}

TEST_F(ShotsTest, ALaserWithNoEnemyFliesStraightFor299Updates)
{
    sr_Vector start(0, 0, -7), dir(0, 270 * ENEMY_DEG, 0);
    auto* laser = new CObject_HomingLaser(&start, &dir);
    env->world->Append(laser);
    // The first ribbon is a fan of half-width at most 0.25 at the head.
    sr_Vector v;
    for (int i = 0; i < 60; ++i) {
        laser->model->GetVertex(i, &v);
        EXPECT_LE(std::hypot(v.x, v.z), 0.25f + 1e-5);
    }
    int removed = 0;
    for (int t = 1; t <= 400 && !removed; ++t) {
        if (laser->Update() == 1) removed = t;
        else laser->SyncModel();
        if (t == 40) {
            for (int i = 0; i < 60; ++i) {
                laser->model->GetVertex(i, &v);
                EXPECT_LE(std::fabs(v.x), 0.1f + 1e-5) << "band half-width";
            }
        }
    }
    // A laser heading 270 degrees flies toward +z at 0.5 per update. With no target it goes
    // straight and returns 1 on update 300.
    EXPECT_EQ(removed, 300);
    EXPECT_NEAR(laser->position.x, 0, 1e-3);
    EXPECT_NEAR(laser->position.z, -7 + 0.5 * 299, 1e-2);
    laser->Delete();
}

TEST_F(ShotsTest, ALaserTurnsTowardTheNearestEnemyFirstInListOnATie)
{
    // The two enemies are equally far from the laser. The first in the world list, at x 10,
    // becomes the target, and the yaw grows toward it.
    CObject_Enemy* right = AddEnemy(10, 0);
    AddEnemy(-10, 0);
    sr_Vector start(0, 0, -7.5f), dir(0, 270 * ENEMY_DEG, 0);
    auto* laser = new CObject_HomingLaser(&start, &dir);
    env->world->Append(laser);
    for (int t = 1; t <= 15; ++t) {
        laser->Update();
        laser->SyncModel();
    }
    EXPECT_NEAR(laser->direction.y, 270 * ENEMY_DEG, 1e-5) << "straight for 15 updates";
    laser->Update();
    laser->SyncModel();
    EXPECT_GT(laser->direction.y, 270 * ENEMY_DEG + 0.01) << "turns toward the first of two equally near";
    // Once that one is a wreck, the other becomes the target.
    EnemyDeleteShapes(right);
    const float before = laser->direction.y;
    laser->Update();
    EXPECT_LT(laser->direction.y, before);
    laser->Delete();
}

TEST_F(ShotsTest, ALaserThatHitsOnItsFirstUpdateDealsThreeAndScoresTen)
{
    CObject_Enemy* e = AddEnemy(0.5f, 0);
    const int life = e->life;
    sr_Vector start(0, 0, 0), dir(0, 0, 0);
    auto* laser = new CObject_HomingLaser(&start, &dir);
    env->world->Append(laser);
    // An enemy within reach of the start is hit on the first update for 3 damage and 10 score,
    // with two sparks.
    EXPECT_EQ(laser->Update(), 1);
    laser->Delete();
    EXPECT_EQ(e->life, life - 3);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 10);
    EXPECT_EQ(Count([](sr_List* l) { return dynamic_cast<CEffect_ShotSpark*>(l) != nullptr; }), 2);
}

}  // namespace
