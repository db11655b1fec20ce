// Second group of enemies by type and difficulty: the ticks and sizes of their volleys,
// when they leave, their death sequences with score and items; the entries, the pods'
// recoil of type 201, the ring of type 202, and enemies whose model is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "BossTestEnv.h"
#include "CObject_Enemy.h"
#include "CObject_EnemyBullet.h"
#include "CObject_EnemyGroup2.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "sr_Object3D.h"

namespace {

using enemytest::CountAfter;
using enemytest::DeleteAfter;

// Bursts of one weapon: on update first, first + step and so on, count times in all.
struct Volley {
    int first, step, count;  // updates first, first + step, ...
    int shots;               // objects made on each of them
};

struct Row {
    int type;
    int difficulty;
    float spawnZ;
    std::vector<Volley> fire;
    // The number of the last update of its death, on which the score is paid.
    int lifetime;  // update on which Act returns 1 (0: type 4, by its path)
    int deathTicks;
    int score;
    int items;
};

// Turns the volleys into one (update, shots) pair per burst. Type 105 Normal's {121, 80, 2, 2}
// gives (121, 2) and (201, 2).
std::vector<std::pair<int, int>> Expand(const std::vector<Volley>& vs)
{
    std::vector<std::pair<int, int>> out;
    for (const Volley& v : vs)
        for (int i = 0; i < v.count; ++i) out.push_back({v.first + i * v.step, v.shots});
    return out;
}

// The rows give each type's firing, lifetime, death length, score and item count, for Normal (0)
// and Hard (1).
const Row kRows[] = {
    {4, 0, 2, {{220, 1, 1, 1}}, 0, 32, 127, 1},
    {4, 1, 2, {{220, 1, 1, 1}}, 0, 32, 127, 1},
    {104, 0, 2, {{101, 1, 1, 2}}, 500, 32, 460, 3},
    {104, 1, 2, {{101, 1, 1, 2}}, 500, 32, 460, 3},
    {105, 0, 2, {{121, 80, 2, 2}, {281, 89, 3, 8}, {461, 89, 3, 8}}, 761, 33, 12345, 10},
    {105, 1, 2, {{121, 20, 8, 1}, {281, 60, 6, 12}}, 761, 33, 12345, 10},
    {106, 0, 10, {{101, 10, 4, 1}, {181, 10, 4, 1}, {261, 90, 4, 14}}, 741, 33, 12345, 11},
    {106, 1, 10, {{101, 4, 10, 1}, {181, 4, 10, 1}, {261, 80, 3, 14}, {301, 80, 2, 12}, {441, 80, 3, 14},
                  {481, 80, 2, 12}}, 741, 33, 12345, 11},
    {201, 0, 2, {{91, 40, 2, 4}, {191, 20, 2, 1}}, 391, 32, 921, 5},
    {201, 1, 2, {{91, 40, 2, 6}, {111, 1, 1, 4}, {191, 20, 3, 1}}, 391, 32, 921, 5},
    {202, 0, 2, {{61, 20, 2, 2}, {91, 40, 3, 2}}, 451, 32, 612, 3},
    {202, 1, 2, {{51, 10, 4, 2}, {91, 20, 6, 2}}, 451, 32, 612, 3},
};

class Group2Table : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        env = bosstest::MakeEnv();
        ASSERT_NE(env->player, nullptr);
        // The difficulty is set before Spawn, so the enemy is built with it.
        CObject_Base::SetDifficulty(GetParam().difficulty);
    }
    CObject_Enemy* Spawn()
    {
        sr_Vector p(3, 0, GetParam().spawnZ);
        return static_cast<CObject_Enemy*>(CreateEnemy(GetParam().type, &p));
    }
    std::unique_ptr<enemytest::Env> env;
};

TEST_P(Group2Table, FiresOnItsTicksAndLeavesWithoutPaying)
{
    const Row& row = GetParam();
    CObject_Enemy* e = Spawn();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->model, nullptr);
    std::vector<std::pair<int, int>> fired;
    int lifetime = 0;
    for (int t = 1; t <= 2000 && !lifetime; ++t) {
        const int r = e->Update();
        e->SyncModel();
        // Records each tick that spawned something, and how many objects it spawned. Only such
        // ticks clear their spawns.
        if (const int made = CountAfter(e)) {
            fired.push_back({t, made});
            DeleteAfter(e);
        }
        if (r == 1) lifetime = t;
    }
    std::vector<std::pair<int, int>> expected = Expand(row.fire);
    // Sorted because volleys can interleave: type 106 Hard fires on 261, 341 and 421 and also on
    // 301 and 381.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fired, expected);
    if (row.lifetime) {
        EXPECT_EQ(lifetime, row.lifetime);
    } else {
        // Type 4 has no fixed lifetime; its exit must come between update 221 and update 521.
        EXPECT_GT(lifetime, 220);
        EXPECT_LE(lifetime, 521);
    }
    // An enemy that leaves alive pays nothing.
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 0);
    delete e;
}

TEST_P(Group2Table, KilledItRunsItsDeathThenPaysOnce)
{
    const Row& row = GetParam();
    CObject_Enemy* e = Spawn();
    ASSERT_NE(e, nullptr);
    // Five updates come first, so that the enemy already takes hits when it is killed.
    for (int t = 0; t < 5; ++t) e->Update();
    DeleteAfter(e);
    ASSERT_TRUE(e->HasCollision());
    e->Damage(e->life);
    // A kill restarts phase and counter at 0 for the death sequence, and the enemy keeps its kind.
    EXPECT_EQ(e->phase, 0);
    EXPECT_EQ(e->counter, 0);
    EXPECT_EQ(e->GetKind(), OBJKIND_ENEMY);
    int ticks = 0;
    int items = 0;
    for (int t = 1; t <= 100; ++t) {
        const int r = e->Update();
        if (t == 1) { EXPECT_FALSE(e->HasCollision()); }
        if (r != 1) { EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 0) << "tick " << t; }
        // The score items are summed over every death tick.
        items += bosstest::CountOf<CObject_ScoreItem>(e);
        DeleteAfter(e);
        if (r == 1) {
            ticks = t;
            break;
        }
    }
    EXPECT_EQ(ticks, row.deathTicks);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), row.score);
    EXPECT_EQ(items, row.items);
    delete e;
}

INSTANTIATE_TEST_SUITE_P(TypesAndDifficulties, Group2Table, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // The test names carry the type and the difficulty, e.g.
                             // "Type105Hard".
                             return "Type" + std::to_string(info.param.type) +
                                    (info.param.difficulty ? "Hard" : "Normal");
                         });

class Group2 : public ::testing::Test {
protected:
    void SetUp() override { env = bosstest::MakeEnv(); }
    std::unique_ptr<enemytest::Env> env;
};

TEST_F(Group2, Type4EntersFromTheFarSideAndComesToRest)
{
    sr_Vector p(0, 0, 5);
    CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(4, &p));
    ASSERT_NE(e, nullptr);
    // Asked for at z = 5, type 4 starts at z = 25, flying at −0.5 a tick.
    EXPECT_FLOAT_EQ(e->position.z, 25);
    EXPECT_FLOAT_EQ(e->velocity.z, -0.5f);
    for (int t = 0; t < 100; ++t) e->Update();
    // After 100 updates it has stopped near its requested depth.
    EXPECT_NEAR(e->position.z, 5.23f, 0.01f);
    EXPECT_EQ(e->velocity.z, 0);
    DeleteAfter(e);
    delete e;
}

TEST_F(Group2, SideCraftFromTheMiddleCountAsTheRightHandCase)
{
    for (int type : {201, 202}) {
        for (float x : {0.0f, -0.5f}) {
            sr_Vector p(x, 0, 2);
            CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(type, &p));
            ASSERT_NE(e, nullptr);
            // Only x < 0 selects the left side, so x = 0 is treated like a point to the right.
            const float side = x < 0 ? -1.0f : 1.0f;
            // The craft starts 22 units out on its own side: from x = 0 at −22, from x = −0.5 at
            // 21.5.
            EXPECT_FLOAT_EQ(e->position.x, x - 22 * side) << type;
            EXPECT_FLOAT_EQ(e->rotation.y, 60 * ENEMY_DEG * side) << type;
            EXPECT_FLOAT_EQ(e->rotation.x, 45 * ENEMY_DEG) << type;
            // The x velocity has the sign of side, the same sign as its heading of 60 units of
            // ENEMY_DEG.
            EXPECT_FLOAT_EQ(e->velocity.x, 0.55f * side) << type;
            EXPECT_FLOAT_EQ(e->lifeBarOffset.z, -3) << type;
            delete e;
        }
    }
}

TEST_F(Group2, Type201PodsRecoilOnLaunchAndSlideHome)
{
    sr_Vector p(3, 0, 2);
    auto* e = static_cast<CObject_Enemy_h01*>(CreateEnemy(201, &p));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->podLeft, nullptr);
    // Both pods are children of the hull model, so their positions are relative to it.
    ASSERT_EQ(e->podLeft->Parent, e->model);
    ASSERT_EQ(e->podRight->Parent, e->model);
    std::vector<float> left, right;
    for (int t = 1; t <= 230; ++t) {
        e->Update();
        if (t == 191) { EXPECT_EQ(bosstest::CountOf<CObject_Missile>(e), 1); }
        DeleteAfter(e);
        sr_Vector l, r;
        e->podLeft->GetPosition(&l);
        e->podRight->GetPosition(&r);
        // The left pod is sampled from the launch on update 191, the right one from update 211, 20
        // updates later.
        if (t >= 191) left.push_back(l.z);
        if (t >= 211) right.push_back(r.z);
        // Before the launch the left pod stays at z = 0.
        if (t < 191) { EXPECT_EQ(l.z, 0) << t; }
    }
    for (int k = 0; k < 10; ++k) {
        // On launch a pod jumps to z = 1, then slides back 0.1 on each update.
        EXPECT_NEAR(left[k], 1.0f - 0.1f * k, 1e-5f) << k;
        EXPECT_NEAR(right[k], 1.0f - 0.1f * k, 1e-5f) << k;
    }
    // The tenth subtraction of 0.1 leaves the pod a hair below 0, where it stays.
    EXPECT_LT(left[10], 0);
    EXPECT_GT(left[10], -1e-6f);
    EXPECT_EQ(left[10], left[19]);
    delete e;
}

TEST_F(Group2, Type202SpinsItsRingUpThenDown)
{
    sr_Vector p(3, 0, 2);
    CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(202, &p));
    ASSERT_NE(e, nullptr);
    sr_Object3D* ring = e->model->Find("Ring");
    ASSERT_NE(ring, nullptr);
    std::vector<float> turn;  // the ring's yaw change on updates 91 to 330
    float last = ring->Yaw;
    for (int t = 1; t <= 330; ++t) {
        e->Update();
        DeleteAfter(e);
        // The change in the ring's yaw on each update since the previous one.
        if (t >= 91) turn.push_back(ring->Yaw - last);
        last = ring->Yaw;
    }
    ASSERT_EQ(turn.size(), 240u);
    // Phase 1 speeds the ring up by one unit every 5 counters (integer division), from 0 up to 23
    // units of ENEMY_DEG per update.
    for (int c = 0; c < 120; ++c) EXPECT_NEAR(turn[c], (c / 5) * ENEMY_DEG, 1e-4f) << "phase 1, counter " << c;
    for (int c = 0; c < 120; ++c)
        EXPECT_NEAR(turn[120 + c], ((120 - c) / 5) * ENEMY_DEG, 1e-4f) << "phase 2, counter " << c;
    delete e;
}

std::string ReadLog()
{
    // The log file is read from the working directory, with no conversion of its bytes.
    std::ifstream in("ErrorLog.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Group2Missing, EnemyWithoutItsModelDiesAtTheOriginOnItsFirstUpdateAndStillPays)
{
    struct Case {
        int omit, type, ticks, score;
    };
    // Each case removes one model the enemy needs. The death length and score are the same as the
    // table's death rows for that type.
    for (const Case& c : {Case{bosstest::OMIT_D05, 105, 33, 12345}, Case{bosstest::OMIT_POD_RIGHT, 201, 32, 921}}) {
        auto env = bosstest::MakeEnv(c.omit);
        sr_Vector p(3, 0, 2);
        CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(c.type, &p));
        ASSERT_NE(e, nullptr);
        // Without its model the enemy starts with 0 life and takes no hits.
        EXPECT_EQ(e->life, 0);
        EXPECT_FALSE(e->HasCollision());
        // The failed model creation must have been written to the log.
        EXPECT_NE(ReadLog().find("CObject_???::モデル生成に失敗"), std::string::npos);
        if (c.type == 201) {
            auto* h = static_cast<CObject_Enemy_h01*>(e);
            EXPECT_EQ(h->podLeft, nullptr);  // the pod that was made is not left unattached
            EXPECT_EQ(h->podRight, nullptr);
        }
        int ticks = 0;
        for (int t = 1; t <= 100 && !ticks; ++t) {
            if (e->Update() == 1) ticks = t;
            DeleteAfter(e);
        }
        EXPECT_EQ(ticks, c.ticks) << c.type;
        EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), c.score) << c.type;
        delete e;
    }
}

}  // namespace
