// Enemy base and the first group of enemies: fire schedules, lifetimes and death
// sequences by type and difficulty with the player parked at its start, the life bar,
// Fire's muzzle and direction, steering, and an enemy whose model is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CObject_Enemy.h"
#include "CObject_EnemyBullet.h"
#include "CObject_EnemyGroup1.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "EnemyTestEnv.h"
#include "sr_Object3D.h"
#include "sr_Random.h"

namespace {

using enemytest::CountAfter;
using enemytest::DeleteAfter;

// One arithmetic run of update numbers: first, first + step, and so on, count values in all.
struct Segment {
    int first, step, count;
};

// The expected behaviour of one enemy type at one difficulty. Both table tests read it, with
// update numbers counted from 1 after spawning.
struct Row {
    int type;
    int difficulty;
    std::vector<Segment> fire;   // update numbers on which the enemy fires
    int perFire;                 // projectiles made on each of them
    int lifetime;                // update on which Act returns 1 (0: at least 461, see type 2)
    // Updates after the overkilling Damage until Update returns 1, counting that last update.
    int deathTicks;
    // The rise of the status score on the last dying update, which pays nothing before it.
    int score;
    // Number of CObject_ScoreItem objects linked after the enemy on that last update.
    int items;
    bool light;                  // light sequence: model gone after 31 dying ticks
};

// Keeps segment order and adds no sorting or deduplication, so {101, 60, 2}, {221, 12, 3} expands
// to 101, 161, 221, 233, 245. The fire list of a row must therefore be written in rising order,
// because it is compared with the firing updates in the order they happened.
std::vector<int> Expand(const std::vector<Segment>& segs)
{
    std::vector<int> out;
    for (const Segment& s : segs)
        for (int i = 0; i < s.count; ++i) out.push_back(s.first + i * s.step);
    return out;
}

// Ten rows: types 1, 2, 101, 3 and 102, each at difficulty 0 and 1. Type 2 has lifetime 0, so only
// a lower bound of 461 updates is checked for it.
const Row kRows[] = {
    {1, 0, {{101, 60, 2}, {221, 12, 3}, {341, 12, 3}, {461, 12, 3}, {521, 60, 2}}, 2, 761, 33, 1024, 8, false},
    {1, 1, {{101, 40, 3}, {221, 6, 5}, {341, 6, 5}, {461, 6, 5}, {521, 40, 3}}, 2, 761, 33, 1024, 8, false},
    {2, 0, {{161, 20, 2}, {221, 20, 4}, {321, 20, 4}, {421, 20, 2}}, 6, 0, 32, 1530, 7, false},
    {2, 1, {{161, 10, 4}, {211, 10, 4}, {261, 10, 4}, {311, 10, 4}, {361, 10, 4}, {411, 10, 4}}, 6, 0, 32, 1530, 7, false},
    {101, 0, {{81, 20, 18}}, 1, 561, 32, 512, 4, true},
    {101, 1, {{81, 10, 36}}, 1, 561, 32, 512, 4, true},
    {3, 0, {{40, 1, 2}}, 2, 221, 32, 860, 5, true},
    {3, 1, {{40, 1, 2}, {71, 1, 1}}, 2, 221, 32, 860, 5, true},
    {102, 0, {{71, 30, 2}}, 2, 281, 32, 640, 4, true},
    {102, 1, {{71, 20, 3}}, 2, 281, 32, 640, 4, true},
};

class EnemyTableTest : public ::testing::TestWithParam<Row> {
protected:
    // The difficulty must be set before Spawn. The start test below shows that life is fixed when
    // CreateEnemy runs, so setting it later would not change the enemy.
    void SetUp() override
    {
        env = std::make_unique<enemytest::Env>();
        env->MakeWorld();
        ASSERT_NE(env->player, nullptr);
        CObject_Base::SetDifficulty(GetParam().difficulty);
    }
    // CreateEnemy returns a CObject_Base pointer. The cast relies on every table type yielding an
    // enemy; an unknown type yields nullptr, as type 7 does further down.
    CObject_Enemy* Spawn(float x, float z)
    {
        sr_Vector p(x, 0, z);
        return static_cast<CObject_Enemy*>(CreateEnemy(GetParam().type, &p));
    }
    std::unique_ptr<enemytest::Env> env;
};

TEST_P(EnemyTableTest, FiresOnTheTicksOfItsPatternAndLeavesWithoutPaying)
{
    const Row& row = GetParam();
    CObject_Enemy* e = Spawn(3, 2);
    ASSERT_NE(e, nullptr);
    std::vector<int> fired;
    int lifetime = 0;
    // Runs until the first update that returns 1, with 2000 updates as a cap, so a type that never
    // leaves ends with lifetime 0.
    for (int t = 1; t <= 2000 && !lifetime; ++t) {
        int r = e->Update();
        e->SyncModel();
        // DeleteAfter clears the list behind the enemy on each firing update. A nonzero count
        // therefore means projectiles made by this update alone.
        int made = CountAfter(e);
        if (made) {
            EXPECT_EQ(made, row.perFire) << "update " << t;
            for (sr_List* n = e->GetNext(); n; n = n->GetNext()) {
                CObject_Base* o = static_cast<CObject_Base*>(n);
                EXPECT_EQ(o->GetKind(), OBJKIND_ENEMYSHOT);
                // Type 2 is expected to fire big bullets and every other type plain bullets, all
                // of kind OBJKIND_ENEMYSHOT.
                if (row.type == 2) { EXPECT_NE(dynamic_cast<CObject_BigBullet*>(o), nullptr); }
                else { EXPECT_NE(dynamic_cast<CObject_Bullet*>(o), nullptr); }
            }
            fired.push_back(t);
            DeleteAfter(e);
        }
        if (r == 1) lifetime = t;
    }
    EXPECT_EQ(fired, Expand(row.fire));
    if (row.lifetime) { EXPECT_EQ(lifetime, row.lifetime); }
    else { EXPECT_GE(lifetime, 461); }
    // Leaving when its lifetime runs out pays no score, unlike the kill in the next test.
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 0);
    delete e;
}

TEST_P(EnemyTableTest, KilledItRunsItsDeathSequenceThenPaysScoreAndItems)
{
    const Row& row = GetParam();
    CObject_Enemy* e = Spawn(3, 2);
    ASSERT_NE(e, nullptr);
    // Five updates first, so the enemy has had its first update (where maxLife is taken, as the
    // life bar test shows). DeleteAfter then drops any shots already made.
    for (int t = 0; t < 5; ++t) e->Update();
    DeleteAfter(e);
    EXPECT_EQ(e->GetKind(), OBJKIND_ENEMY);
    // Damage above the remaining life must start the death sequence with counter and phase both at
    // 0.
    e->Damage(e->life + 2);   // overkill
    EXPECT_EQ(e->counter, 0);
    EXPECT_EQ(e->phase, 0);
    const int before = CObject_Base::s_pStatus->GetScore();
    int ticks = 0, items = 0;
    for (int t = 1; t <= 100; ++t) {
        int r = e->Update();
        e->SyncModel();
        if (t == 1) { EXPECT_FALSE(e->HasCollision()) << "a wreck cannot be hit"; }
        EXPECT_EQ(e->GetKind(), OBJKIND_ENEMY) << "kind 2 through the death sequence";
        // Light rows keep the model through dying update 30 and lose it on update 31.
        if (row.light && t == 30) { EXPECT_NE(e->model, nullptr); }
        if (row.light && t == 31) { EXPECT_EQ(e->model, nullptr); }
        if (r == 1) {
            ticks = t;
            for (sr_List* n = e->GetNext(); n; n = n->GetNext())
                if (dynamic_cast<CObject_ScoreItem*>(n)) ++items;
            break;
        }
        EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), before) << "paid before the last tick";
        // Smoke and other effects made on each dying update are cleared. The score items counted
        // at the end are therefore only those made on the final update.
        DeleteAfter(e);
    }
    EXPECT_EQ(ticks, row.deathTicks);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore() - before, row.score);
    EXPECT_EQ(items, row.items);
    DeleteAfter(e);
    delete e;
}

INSTANTIATE_TEST_SUITE_P(FirstGroup, EnemyTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) {
                             // Gives names such as type101_hard and type3_normal; each type and
                             // difficulty pair appears once, so the names are unique.
                             return "type" + std::to_string(i.param.type) + (i.param.difficulty ? "_hard" : "_normal");
                         });

class EnemyBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<enemytest::Env>();
        env->MakeWorld();
    }
    std::unique_ptr<enemytest::Env> env;
};

// A requested spawn position (x, z) and the expected start position and yaw in degrees.
struct StartCase {
    int type;
    float x, z;
    float startX, startZ, yawDeg;
};

TEST_F(EnemyBaseTest, EachTypeStartsAtItsOffsetWithTheLifeOfTheDifficulty)
{
    // Types start away from the request. Type 1 at (3, 2) starts at (3, 22). Type 101 at x -3
    // starts at -27 with yaw -45, and at x 3 it is mirrored to 27 with yaw 45. Type 3 moves to the
    // opposite side: x 5 gives -15.
    const StartCase cases[] = {
        {1, 3, 2, 3, 22, 0},      {2, 3, 2, 3, 22, 180},      {101, -3, 2, -27, 26, -45},
        {101, 3, 2, 27, 26, 45},  {3, 5, 2, -15, 2, 180},     {3, -5, 2, 15, 2, 180},
        {102, 3, 2, 11, 14, 45},  {102, -3, 2, -11, 14, -45},
    };
    for (const StartCase& c : cases) {
        sr_Vector p(c.x, 0, c.z);
        CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(c.type, &p));
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->position.x, c.startX) << c.type;
        EXPECT_FLOAT_EQ(e->position.z, c.startZ) << c.type;
        EXPECT_NEAR(e->rotation.y, c.yawDeg * ENEMY_DEG, 1e-6) << c.type;
        EXPECT_TRUE(e->HasCollision());
        delete e;
    }
    // Each entry is type, life at difficulty 0, life at difficulty 1.
    const int lives[][3] = {{1, 25, 40}, {2, 20, 30}, {101, 5, 5}, {3, 10, 10}, {102, 7, 10}};
    for (int d = 0; d < 2; ++d) {
        CObject_Base::SetDifficulty(d);
        for (const auto& l : lives) {
            sr_Vector p(1, 0, 1);
            CObject_Base* e = CreateEnemy(l[0], &p);
            EXPECT_EQ(e->life, l[1 + d]) << l[0];
            delete e;
        }
    }
    sr_Vector p(0, 0, 0);
    // A type with no enemy behind it gives nullptr.
    EXPECT_EQ(CreateEnemy(7, &p), nullptr);
}

TEST_F(EnemyBaseTest, LifeBarShowsFromTheFirstHitAndHidesOnTheKillingOne)
{
    sr_Vector p(0, 0, 0);
    CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(1, &p));
    ASSERT_NE(e->lifeBar, nullptr);
    EXPECT_FALSE(e->lifeBar->IsVisible());
    // A hit before the first update finds no maximum life: the bar shows full.
    e->Damage(1);
    sr_Vector v;
    e->lifeBar->GetVertex(2, &v);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_TRUE(e->lifeBar->IsVisible());
    e->Update();
    // The first Update records maxLife from the current life, which is 24 after the earlier hit,
    // not 25.
    EXPECT_EQ(e->maxLife, 24);
    e->Damage(1);   // 23 of 24
    e->lifeBar->GetVertex(2, &v);
    // The bar runs in x from -1 to 2 * life / maxLife - 1. Vertices 2 and 3 form the moving right
    // edge, and 23 / 24 puts it at about 0.9167. Vertex 0 stays at -1.
    EXPECT_NEAR(v.x, 2 * 23.0 / 24 - 1, 1e-6);
    e->lifeBar->GetVertex(3, &v);
    EXPECT_NEAR(v.x, 2 * 23.0 / 24 - 1, 1e-6);
    e->lifeBar->GetVertex(0, &v);
    EXPECT_FLOAT_EQ(v.x, -1.0f);
    EXPECT_GT(e->lifeBar->Material.Emissive.x, 0.2f) << "tinted toward red";
    // 30 exceeds the remaining 23, so this hit kills, and the killing hit hides the bar.
    e->Damage(30);
    EXPECT_FALSE(e->lifeBar->IsVisible());
    delete e;

    // The bar of an enemy with a first update follows the model: 25 -> 24 gives 1.92.
    CObject_Enemy* f = static_cast<CObject_Enemy*>(CreateEnemy(1, &p));
    f->Update();
    f->SyncModel();
    f->Damage(1);
    f->lifeBar->GetVertex(2, &v);
    // With maxLife 25 from the first update, life 24 puts the edge at 2 * 24 / 25 - 1 = 0.92,
    // which is 1.92 from the left end.
    EXPECT_NEAR(v.x - (-1.0f), 1.92, 1e-5);
    f->Update();
    sr_Vector bar, body;
    f->lifeBar->GetWorldPosition(&bar);
    f->model->GetWorldPosition(&body);
    // After the next update the bar sits at offset (1, -2) in x and z from the model's world
    // position.
    EXPECT_NEAR(bar.x - body.x, 1, 1e-5);
    EXPECT_NEAR(bar.z - body.z, -2, 1e-5);
    DeleteAfter(f);
    delete f;
}

TEST_F(EnemyBaseTest, FireTurnsTheMuzzleAndTheShotByTheHeading)
{
    sr_Vector p(2, 0, 3);
    CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(1, &p));
    e->position.Set(2, 0, 3);
    // Fire takes the shot type, a muzzle offset in the enemy's frame, an angle added to the
    // heading, and a speed. Both the offset and the direction of flight are turned by the yaw.
    struct Case {
        float yawDeg, mx, mz, angleDeg;
        float px, pz;   // muzzle offset in the world
        float dx, dz;   // direction of flight
    } cases[] = {
        {0, 0, -1.5f, 0, 0, -1.5f, 0, -1},
        {90, 0, -1.5f, 0, -1.5f, 0, -1, 0},
        {0, 0.9f, -2.4f, 30, 0.9f, -2.4f, 0.5f, -0.8660254f},
        {180, 0, 1.5f, 0, 0, -1.5f, 0, 1},
    };
    for (const Case& c : cases) {
        e->rotation.y = c.yawDeg * ENEMY_DEG;
        e->Fire(1, c.mx, c.mz, c.angleDeg * ENEMY_DEG, 0.5f, 1);
        ASSERT_EQ(CountAfter(e), 1);
        CObject_Bullet* b = dynamic_cast<CObject_Bullet*>(e->GetNext());
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->position.x, 2 + c.px, 1e-5) << c.yawDeg;
        EXPECT_NEAR(b->position.z, 3 + c.pz, 1e-5) << c.yawDeg;
        EXPECT_NEAR(b->velocity.x, 0.5 * c.dx, 1e-5) << c.yawDeg;
        EXPECT_NEAR(b->velocity.z, 0.5 * c.dz, 1e-5) << c.yawDeg;
        DeleteAfter(e);
    }
    // Types 0, 6 and -1 create nothing, so only 1 to 5 make a projectile.
    const int types[][2] = {{0, 0}, {6, 0}, {-1, 0}};
    for (const auto& t : types) {
        e->Fire(t[0], 0, 0, 0, 0.2f, 1);
        EXPECT_EQ(CountAfter(e), 0) << t[0];
    }
    e->Fire(2, 0, 0, 0, 0.2f, 1);
    e->Fire(3, 0, 0, 0, 0.2f, 1);
    e->Fire(4, 0, 0, 0, 0.2f, 1);
    e->Fire(5, 0, 0, 0, 0.2f, 1);
    // New shots are linked behind earlier ones, so the list follows the order of the calls: type 2
    // is a big bullet, 3 a missile, and 4 and 5 are lasers.
    sr_List* n = e->GetNext();
    EXPECT_NE(dynamic_cast<CObject_BigBullet*>(n), nullptr);
    EXPECT_NE(dynamic_cast<CObject_Missile*>(n = n->GetNext()), nullptr);
    EXPECT_NE(dynamic_cast<CObject_Laser*>(n = n->GetNext()), nullptr);
    EXPECT_NE(dynamic_cast<CObject_Laser*>(n = n->GetNext()), nullptr);
    DeleteAfter(e);
    delete e;
}

TEST_F(EnemyBaseTest, TurnTowardPlayerAimsUnderTheHeadingConvention)
{
    sr_Vector p(0, 0, 0);
    CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(1, &p));
    // The player sits at (0, 0, -7): straight ahead of an enemy at (0, 0, 5) with yaw 0.
    e->position.Set(0, 0, 5);
    e->rotation.y = 0;
    e->TurnTowardPlayer(50);
    // fmod keeps the yaw in [-0.001, 2π - 0.001), so both 0 and a full turn of 2π pass as facing
    // straight ahead.
    EXPECT_NEAR(std::fmod(e->rotation.y + 0.001, 2 * 3.14159265) - 0.001, 0, 1e-5);
    // Player to the enemy's -x: full turn faces (-1, 0, 0), yaw 90 degrees.
    e->position.Set(10, 0, -7);
    e->rotation.y = 0;
    e->TurnTowardPlayer(100);
    EXPECT_NEAR(e->rotation.y, 90 * ENEMY_DEG, 1e-5);
    // The velocity follows the heading convention, where yaw 0 faces -z, so yaw 90 with speed 0.3
    // gives (-0.3, 0, 0).
    e->SetVelocityFromYaw(0.3f);
    EXPECT_NEAR(e->velocity.x, -0.3, 1e-6);
    EXPECT_NEAR(e->velocity.z, 0, 1e-6);
    // Without a player nothing changes.
    delete env->player;
    env->player = nullptr;
    // Deleting the player must also clear s_pPlayer; that null is what TurnTowardPlayer sees.
    ASSERT_EQ(CObject_Base::s_pPlayer, nullptr);
    e->rotation.y = 1;
    e->TurnTowardPlayer(100);
    EXPECT_FLOAT_EQ(e->rotation.y, 1);
    delete e;
}

TEST_F(EnemyBaseTest, TheWreckTumblesOnlyWithAModel)
{
    sr_Vector p(0, 0, 0);
    for (int withModel = 0; withModel < 2; ++withModel) {
        CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(3, &p));
        e->Update();
        e->Damage(100);
        e->Update();   // first dying tick: shapes gone, effects made
        DeleteAfter(e);
        // Forces a dying update in phase 1 with counter 1, after the first dying update has
        // already removed the shapes.
        e->phase = 1;
        e->counter = 1;   // a tick without smoke or fire
        if (!withModel) EnemyDeleteModel(e);
        const float y = e->position.y, z = e->position.z;
        // A change in the random state shows that Update drew random numbers. The wreck falls 0.1
        // in y and z either way, but draws only while it has a model.
        const unsigned before = sr_randState();
        e->Update();
        EXPECT_FLOAT_EQ(e->position.y, y - 0.1f);
        EXPECT_FLOAT_EQ(e->position.z, z - 0.1f);
        EXPECT_EQ(sr_randState() != before, withModel == 1);
        DeleteAfter(e);
        delete e;
    }
}

TEST(EnemyNoModelTest, AnEnemyWhoseModelIsMissingDiesAtTheOriginAndStillPays)
{
    enemytest::Env env;
    // Removing the model file before MakeWorld makes type 102 load without a model. It then starts
    // with life 0, no collision and x 0 instead of the requested 5. It still dies in 32 updates
    // and pays 640, as in its table row.
    std::filesystem::remove("Data/Model/Enemy_d02.sto");
    env.MakeWorld();
    sr_Vector p(5, 0, 5);
    CObject_Enemy* e = static_cast<CObject_Enemy*>(CreateEnemy(102, &p));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->model, nullptr);
    EXPECT_EQ(e->life, 0);
    EXPECT_FALSE(e->HasCollision());
    EXPECT_FLOAT_EQ(e->position.x, 0);
    int ticks = 0;
    for (int t = 1; t <= 40 && !ticks; ++t) {
        if (e->Update() == 1) ticks = t;
    }
    EXPECT_EQ(ticks, 32);
    EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 640);
    DeleteAfter(e);
    delete e;
}

}  // namespace
