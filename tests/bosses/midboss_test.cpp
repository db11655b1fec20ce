// The mid-boss: its timed phases and the laser barrage, the chase's volleys by
// difficulty, the life thresholds that end the spiral, homing without a player, and the
// flight off (flames, heading, no score) during which it still counts as an enemy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BossTestEnv.h"
#include "CObject_EnemyBullet.h"
#include "CObject_MidBoss.h"
#include "CObject_Player.h"
#include "CStatus.h"

namespace {

using enemytest::CountAfter;
using enemytest::DeleteAfter;

CObject_Enemy_y01* MakeMidBoss()
{
    sr_Vector origin(0, 0, 0);
    return new CObject_Enemy_y01(&origin, 0);
}

TEST(MidBoss, EntersTrailsLasersBrakesAndChasesOnItsTicks)
{
    auto env = bosstest::MakeEnv();
    CObject_Enemy_y01* m = MakeMidBoss();
    ASSERT_NE(m->model, nullptr);
    // Built at the origin, the mid-boss starts at z = 20.
    EXPECT_FLOAT_EQ(m->position.z, 20);
    EXPECT_EQ(m->life, 342);
    std::vector<int> phaseAt;  // update on which each phase began
    int lasers = 0, firstVolley = 0;
    int last = 0;
    for (int t = 1; t <= 1100; ++t) {
        // Update never returns 1 here; the mid-boss does not leave in these 1100 updates.
        EXPECT_EQ(m->Update(), 0);
        m->SyncModel();
        const int n = bosstest::CountOf<CObject_Laser>(m);
        if (n && !firstVolley) {
            firstVolley = t;
            // The first laser volley is 6 lasers, on the update after phase 1 begins.
            EXPECT_EQ(n, 6);
        }
        lasers += n;
        DeleteAfter(m);
        if (m->phase != last) {
            phaseAt.push_back(t);
            last = m->phase;
        }
    }
    // Phases begin on updates 100, 340, 460 and 1060.
    EXPECT_EQ(phaseAt, (std::vector<int>{100, 340, 460, 1060}));
    EXPECT_EQ(firstVolley, 101);
    // 720 lasers, which is 120 volleys of 6.
    EXPECT_EQ(lasers, 120 * 6);
    delete m;
}

struct ChaseRow {
    int difficulty;
    std::vector<std::pair<int, int>> volleys;  // (counter, bullets)
};

TEST(MidBoss, ChaseFiresCrossingFansOnItsCountersByDifficulty)
{
    const ChaseRow rows[] = {
        {0, {{0, 8}, {160, 8}, {240, 8}, {320, 8}, {400, 8}, {480, 8}, {560, 8}}},
        {1, {{0, 12}, {120, 10}, {160, 12}, {200, 10}, {240, 12}, {280, 10}, {320, 12}, {360, 10}, {400, 12},
             {440, 10}, {480, 12}, {520, 10}, {560, 12}}},
    };
    for (const ChaseRow& row : rows) {
        auto env = bosstest::MakeEnv();
        CObject_Base::SetDifficulty(row.difficulty);
        CObject_Enemy_y01* m = MakeMidBoss();
        // The chase (phase 3) is started directly at counter 0, with the mid-boss held still.
        m->phase = 3;
        m->counter = 0;
        m->velocity.Set(0, 0, 0);
        std::vector<std::pair<int, int>> seen;
        for (int c = 0; c < 600; ++c) {
            m->Update();
            // Each counter that spawned bullets is recorded with their number. Normal fires 8
            // every 80 counters from 160, Hard fires 12 on each multiple of 80 and 10 on the odd
            // multiples of 40.
            if (const int n = bosstest::CountOf<CObject_Bullet>(m)) seen.push_back({c, n});
            DeleteAfter(m);
        }
        EXPECT_EQ(seen, row.volleys) << "difficulty " << row.difficulty;
        // After 600 counters the chase has given way to phase 4.
        EXPECT_EQ(m->phase, 4);
        delete m;
    }
}

TEST(MidBoss, WornBelowTheThresholdEarlyItFiresOneSpiralVolleyThenStandsItsGround)
{
    auto env = bosstest::MakeEnv();
    CObject_Enemy_y01* m = MakeMidBoss();
    m->phase = 3;
    m->counter = 0;
    // Leaves 50 of the 342 life.
    m->Damage(342 - 50);
    int arrival = 0, stand = 0;
    for (int t = 1; t <= 4000 && !stand; ++t) {
        const int before = m->phase;
        m->Update();
        m->SyncModel();
        // Arrival is the update that moves phase 4 into phase 5.
        if (before == 4 && m->phase == 5) arrival = t;
        if (before == 5) {
            stand = t;
            // Worn down this far, the mid-boss leaves the spiral on the first update after it
            // arrives. That update fires one volley and restarts the counter.
            EXPECT_EQ(m->phase, 6);
            EXPECT_EQ(bosstest::CountOf<CObject_Bullet>(m), 4);  // one Normal spiral volley
            EXPECT_EQ(m->counter, 0);
        }
        DeleteAfter(m);
    }
    EXPECT_EQ(stand, arrival + 1);
    // The chase alone lasts 600 updates, so arrival comes later than that.
    EXPECT_GT(arrival, 600);
    delete m;
}

TEST(MidBoss, HardSpiralLastsUntil413LifeAreTakenOff)
{
    auto env = bosstest::MakeEnv();
    CObject_Base::SetDifficulty(1);
    CObject_Enemy_y01* m = MakeMidBoss();
    EXPECT_EQ(m->life, 512);
    m->phase = 5;
    m->counter = 0;
    for (int t = 0; t < 50; ++t) m->Update();
    // 412 taken leaves 100 life, and the spiral goes on; one more point, 99 left, ends it.
    m->Damage(412);
    m->Update();
    EXPECT_EQ(m->phase, 5);
    m->Damage(1);
    m->Update();
    EXPECT_EQ(m->phase, 6);
    DeleteAfter(m);
    delete m;
}

TEST(MidBoss, WithoutAPlayerItNeverFindsItsWayBackButTurnsToHeadingZero)
{
    auto env = bosstest::MakeEnv(bosstest::OMIT_NONE, false);
    CObject_Enemy_y01* m = MakeMidBoss();
    m->phase = 4;
    m->rotation.y = 1.0f;
    for (int t = 0; t < 600; ++t) m->Update();
    // With no player, the mid-boss never leaves phase 4, while its heading turns from 1.0 to 0.
    EXPECT_EQ(m->phase, 4);
    EXPECT_NEAR(m->rotation.y, 0, 1e-6);
    DeleteAfter(m);
    delete m;
}

TEST(MidBoss, BeatenItFliesOffUnderTwoFlameBurstsStillCountingAsAnEnemyAndPaysNothing)
{
    auto env = bosstest::MakeEnv();
    CObject_Enemy_y01* m = MakeMidBoss();
    // The mid-boss runs in the world so that the world's enemy count can be checked.
    env->world->Append(m);
    for (int t = 0; t < 10; ++t) env->world->Update();
    EXPECT_EQ(env->world->GetEnemyCount(), 1);
    m->Damage(m->life);
    int flames = 0;
    std::vector<int> burstTicks;
    for (int t = 1; t <= 119; ++t) {
        ASSERT_EQ(m->Update(), 0) << t;
        EXPECT_EQ(m->GetKind(), OBJKIND_ENEMY);
        EXPECT_FALSE(m->HasCollision());
        // The heading turns 7.5 units of ENEMY_DEG on each update, starting from 0 on update 1,
        // until it reaches −60 on update 9.
        const float expected = t <= 8 ? -7.5f * (t - 1) * ENEMY_DEG : -60 * ENEMY_DEG;
        EXPECT_FLOAT_EQ(m->rotation.y, expected) << t;
        EXPECT_EQ(m->position.y, 0);
        const int n = bosstest::CountOf<CEffect_03>(m);
        if (n) burstTicks.push_back(t);
        flames += n;
        DeleteAfter(m);
    }
    // Flame bursts come on updates 1 and 9, 74 flame effects in all.
    EXPECT_EQ(burstTicks, (std::vector<int>{1, 9}));
    EXPECT_EQ(flames, 74);
    // The 120th update ends the flight, and it pays neither score nor items.
    EXPECT_EQ(m->Update(), 1);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 0);
    EXPECT_EQ(bosstest::CountOf<CObject_ScoreItem>(m), 0);
    m->Delete();
}

TEST(MidBoss, TheWorldCountsItUntilItsFlightIsOver)
{
    auto env = bosstest::MakeEnv();
    CObject_Enemy_y01* m = MakeMidBoss();
    env->world->Append(m);
    env->world->Update();
    m->Damage(m->life);
    int last = 0;
    for (int t = 1; t <= 200; ++t) {
        env->world->Update();
        // The last update on which the world still counts an enemy.
        if (env->world->GetEnemyCount()) last = t;
    }
    // Counted before its update on each of the 120 ticks of the flight, gone after.
    EXPECT_EQ(last, 120);
}

}  // namespace
