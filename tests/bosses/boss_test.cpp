// The boss: the flyby, the entry and the stage-1 cycle (turret bursts, rings, cycle
// length) by difficulty, the wings' break-off, a drop past it, the final stage, the
// death's length, kind and score, and a boss without a wing model or without "Gun1".
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BossTestEnv.h"
#include "CObject_Boss.h"
#include "CObject_EnemyBullet.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "sr_Object3D.h"

namespace {

using enemytest::DeleteAfter;

CObject_Boss_01* MakeBoss()
{
    // The boss is built at the origin with 0; the entry test below shows it does not start there.
    sr_Vector p(0, 0, 0);
    return new CObject_Boss_01(&p, 0);
}

// Runs the entry (240 ticks) and deletes what it made.
void Enter(CObject_Boss_01* b)
{
    for (int t = 0; t < 240; ++t) {
        // Each tick runs Update, then SyncModel. DeleteAfter then clears whatever the tick spawned
        // behind the boss, so the next tick's counts start from nothing.
        b->Update();
        b->SyncModel();
        DeleteAfter(b);
    }
    // After the 240 entry ticks, stage 1 must start at counter 0.
    ASSERT_EQ(b->phase, 1);
    ASSERT_EQ(b->counter, 0);
}

TEST(BossFlyby, PassesFarBelowUnhittableAndLeavesAfter1875Ticks)
{
    auto env = bosstest::MakeEnv();
    sr_Vector p(3, 0, 3);
    // Type 900 is asked for at (3, 0, 3) but appears at (10, −30, 40), far below the play plane.
    CObject_Base* f = CreateEnemy(900, &p);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->model, nullptr);
    EXPECT_FLOAT_EQ(f->position.x, 10);
    EXPECT_FLOAT_EQ(f->position.y, -30);
    EXPECT_FLOAT_EQ(f->position.z, 40);
    EXPECT_FALSE(f->HasCollision());
    EXPECT_EQ(f->GetKind(), OBJKIND_ENEMY);
    int gone = 0;
    // Records the first tick on which Update returns 1, which ends the flyby.
    for (int t = 1; t <= 3000 && !gone; ++t)
        if (f->Update() == 1) gone = t;
    EXPECT_EQ(gone, 1875);
    delete f;
}

// The expected values of one difficulty: the boss's life, the turret bursts in phase 1, the
// phase-2 counters that fire one, and the cycle's length in ticks.
struct CycleRow {
    int difficulty;
    int life;
    int phase1Bursts;
    std::vector<int> phase2Turret;  // counters of phase 2 with a turret burst
    int cycle;
};

TEST(Boss, EntryThenTheCycleOfTurretRingsMissilesCrossesAndLasersByDifficulty)
{
    const CycleRow rows[] = {
        {0, 2316, 7, {1400, 1600}, 4490},
        {1, 3596, 10, {1300, 1400, 1500, 1600}, 6090},
    };
    for (const CycleRow& row : rows) {
        auto env = bosstest::MakeEnv();
        CObject_Base::SetDifficulty(row.difficulty);
        CObject_Boss_01* b = MakeBoss();
        ASSERT_NE(b->model, nullptr);
        EXPECT_EQ(b->life, row.life);
        EXPECT_FLOAT_EQ(b->position.x, 12);
        EXPECT_FLOAT_EQ(b->position.z, -10);
        Enter(b);
        EXPECT_NEAR(b->position.x, -0.42f, 0.01f);
        EXPECT_NEAR(b->position.y, 0, 1e-3f);
        EXPECT_NEAR(b->position.z, 5.67f, 0.01f);
        int bursts = 0;
        std::vector<int> turret;
        int ticks = 0;
        do {
            // Phase and counter are taken before the update, so each burst is credited to the
            // phase and counter that fired it.
            const int phase = b->phase, c = b->counter;
            b->Update();
            b->SyncModel();
            ++ticks;
            // CountOf walks the list after the boss and counts only CObject_Bullet objects, so
            // other spawned objects do not count.
            const int bullets = bosstest::CountOf<CObject_Bullet>(b);
            if (phase == 1 && bullets) {
                EXPECT_EQ(bullets, 8);
                ++bursts;
            }
            if (phase == 2 && bullets) {
                EXPECT_EQ(bullets, 8);
                turret.push_back(c);
            }
            DeleteAfter(b);
        } while (!(b->phase == 1 && b->counter == 0) && ticks < 10000);
        EXPECT_EQ(bursts, row.phase1Bursts) << "difficulty " << row.difficulty;
        EXPECT_EQ(turret, row.phase2Turret) << "difficulty " << row.difficulty;
        EXPECT_EQ(ticks, row.cycle) << "difficulty " << row.difficulty;
        delete b;
    }
}

TEST(Boss, ARingIsFifteenBigBulletsAndLeavesTheHeadingAsItWas)
{
    auto env = bosstest::MakeEnv();
    CObject_Boss_01* b = MakeBoss();
    b->phase = 2;
    b->counter = 200;
    b->rotation.y = 0.7f;
    float expected = 0.7f;
    // At counter 200 the heading turns by (6 − 20 × 0.004) = 5.92 units of ENEMY_DEG. The sum is
    // built with the same float steps, because the comparison is exact.
    expected += (6 - (200 - 180) * 0.004f) * ENEMY_DEG;
    b->Update();
    EXPECT_EQ(bosstest::CountOf<CObject_BigBullet>(b), 15);
    EXPECT_EQ(b->rotation.y, expected);
    DeleteAfter(b);
    b->Update();  // counter 201: no ring
    EXPECT_EQ(bosstest::CountOf<CObject_BigBullet>(b), 0);
    DeleteAfter(b);
    delete b;
}

TEST(Boss, WingsBreakOffOneAfterAnotherAndAreNeverTouchedOnceGone)
{
    auto env = bosstest::MakeEnv();
    CObject_Boss_01* b = MakeBoss();
    Enter(b);
    // Leaves the boss with 500 life.
    b->Damage(b->life - 500);
    std::vector<int> firstMove(4, 0), gone(4, 0);
    std::vector<float> lastY(4);
    // The pivots' heights before the first tick; a wing's first move is the first tick on which
    // its height differs.
    for (int i = 0; i < 4; ++i) lastY[i] = b->wingPivots[i]->Position.y;
    for (int t = 1; t <= 120; ++t) {
        b->Update();
        b->SyncModel();
        DeleteAfter(b);
        for (int i = 0; i < 4; ++i) {
            const float y = b->wingPivots[i]->Position.y;
            if (y != lastY[i] && !firstMove[i]) firstMove[i] = t;
            if (gone[i]) { EXPECT_EQ(y, lastY[i]) << "wing " << i << " moved after it was gone"; }
            // A wing counts as gone on the first tick its pointer is null. From then on its
            // pivot's height must not change.
            if (!b->wings[i] && !gone[i]) gone[i] = t;
            lastY[i] = y;
        }
    }
    // Each wing starts to move 3 ticks after the one before it.
    EXPECT_EQ(firstMove, (std::vector<int>{4, 7, 10, 13}));
    for (int i = 0; i < 4; ++i) {
        // Each wing falls off between 46 and 55 ticks after it started to move.
        EXPECT_GT(gone[i], firstMove[i] + 45) << i;
        EXPECT_LT(gone[i], firstMove[i] + 56) << i;
    }
    EXPECT_EQ(b->stage2Phase, 2);  // the lurch (60) is over, the lurch back runs
    delete b;
}

TEST(Boss, ADropFrom501StraightTo150SkipsTheBreakOff)
{
    auto env = bosstest::MakeEnv();
    CObject_Boss_01* b = MakeBoss();
    Enter(b);
    // Leaves 501 life. One tick passes before the next hit takes 351 more, down to 150.
    b->Damage(b->life - 501);
    b->Update();
    DeleteAfter(b);
    b->Damage(351);
    ASSERT_EQ(b->life, 150);
    const float x0 = b->position.x, z0 = b->position.z;
    int shots = 0;
    for (int t = 0; t < 120; ++t) {
        b->Update();
        b->SyncModel();
        shots += bosstest::CountOf<CObject_Bullet>(b);
        DeleteAfter(b);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(b->wings[i], nullptr);
        EXPECT_EQ(b->wingPivots[i]->Position.y, 0);
    }
    EXPECT_EQ(b->breakTicks, 0);
    EXPECT_EQ(b->stage2Phase, 0);
    // 120 ticks at one shot every 6 ticks gives 20 shots.
    EXPECT_EQ(shots, 20);  // the final spray: one shot every 6 ticks (Normal)
    // The boss must end closer to x = 0 and to z = 4 than where the drop found it.
    EXPECT_LT(std::fabs(b->position.x), std::fabs(x0));
    EXPECT_LT(std::fabs(b->position.z - 4), std::fabs(z0 - 4));
    delete b;
}

TEST(Boss, ItsDeathIsNoEnemyAndPays20000AfterAllItsTicks)
{
    auto env = bosstest::MakeEnv();
    // The spiral's angle and turn are static and carry over between bosses in the same process, so
    // they are reset to known values.
    CObject_Boss_01::s_SpiralAngle = 0;
    CObject_Boss_01::s_SpiralTurn = 1;
    CObject_Boss_01* b = MakeBoss();
    Enter(b);
    b->Damage(b->life);
    // The kill changes the boss's kind at once, before its first death tick.
    EXPECT_EQ(b->GetKind(), OBJKIND_NONE);
    int end = 0;
    for (int t = 1; t <= 1000 && !end; ++t) {
        const int r = b->Update();
        b->SyncModel();
        // The death spawns no score items, and the score stays 0 until the last tick.
        EXPECT_EQ(bosstest::CountOf<CObject_ScoreItem>(b), 0);
        DeleteAfter(b);
        if (r == 1) end = t;
        else { EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 0) << t; }
        if (t == 1) { EXPECT_FALSE(b->HasCollision()); }
    }
    EXPECT_EQ(end, 831);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 20000);
    // The spiral's angle and turn are left for the next boss that dies in this run.
    EXPECT_NE(CObject_Boss_01::s_SpiralAngle, 0);
    const float angle = CObject_Boss_01::s_SpiralAngle;
    CObject_Boss_01* second = MakeBoss();
    // The second boss is killed without its entry; after 20 death ticks the shared angle must have
    // grown past where the first death left it.
    second->Damage(second->life);
    for (int t = 0; t < 20; ++t) {
        second->Update();
        DeleteAfter(second);
    }
    EXPECT_GT(CObject_Boss_01::s_SpiralAngle, angle);
    delete second;
    delete b;
}

TEST(Boss, WithoutAWingModelOrATurretPartItStillFightsThroughEveryStage)
{
    // Each omission builds the models again, either without the second wing or without the "Gun1"
    // part.
    for (int omit : {bosstest::OMIT_WING2, bosstest::OMIT_GUN}) {
        auto env = bosstest::MakeEnv(omit);
        CObject_Boss_01* b = MakeBoss();
        ASSERT_NE(b->model, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_NE(b->wingPivots[i], nullptr);
        EXPECT_EQ(b->wings[1] == nullptr, omit == bosstest::OMIT_WING2);
        int bursts = 0;
        // The entry plus one Normal cycle; the bursts are counted only on phase-1 ticks that leave
        // exactly 8 bullets.
        for (int t = 1; t <= 240 + 4490; ++t) {
            const int phase = b->phase;
            b->Update();
            b->SyncModel();
            if (phase == 1 && bosstest::CountOf<CObject_Bullet>(b) == 8) ++bursts;
            DeleteAfter(b);
        }
        EXPECT_EQ(bursts, 7);
        // The life is brought down in steps, to 400, then 100, then 0, so the boss runs through
        // each stage in turn.
        b->Damage(b->life - 400);
        for (int t = 0; t < 300; ++t) {
            b->Update();
            b->SyncModel();
            DeleteAfter(b);
        }
        b->Damage(300);
        for (int t = 0; t < 60; ++t) {
            b->Update();
            DeleteAfter(b);
        }
        b->Damage(b->life);
        int end = 0;
        for (int t = 1; t <= 1000 && !end; ++t) {
            if (b->Update() == 1) end = t;
            DeleteAfter(b);
        }
        // With a part missing, the death still takes 831 ticks, as it does for the whole boss.
        EXPECT_EQ(end, 831);
        delete b;
    }
}

}  // namespace
