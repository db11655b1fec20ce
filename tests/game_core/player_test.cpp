// The player's ship: movement and bounds, bank, graze and charge, hits with the entry
// flight and invulnerability; the boost flame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CObject_Player.h"
#include "CObject_World.h"
#include "CStatus.h"
#include "GameTestEnv.h"
#include "sr_Object3D.h"

namespace {

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.WriteStageFixture();
        world = new CObject_World;
        world->PreloadTextures(env.Renderer());
        // The player reads its buttons through these two arrays, so Step drives the player by
        // writing into them.
        world->SetInputState(cur, prev);
        player = world->CreatePlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->model, nullptr);
    }
    void TearDown() override
    {
        // The tail is read again after each Delete until only the world itself is left; then the
        // world is deleted.
        for (sr_List* tail = world->GetTail(); tail != world; tail = world->GetTail()) tail->Delete();
        delete world;
    }
    // One update of the player with the given buttons (0 left, 1 right, 2 up, 3 down, 4/5 shots, 7 slow).
    int Step(std::initializer_list<int> buttons)
    {
        // cur is copied into prev before it is cleared, so a button held across two Steps is seen
        // as held, not newly pressed.
        std::memcpy(prev, cur, sizeof cur);
        std::memset(cur, 0, sizeof cur);
        for (int b : buttons) cur[b] = 1;
        return player->Update();
    }
    gametest::Env env;
    CObject_World* world = nullptr;
    CObject_Player* player = nullptr;
    unsigned char cur[32] = {};
    unsigned char prev[32] = {};
};

TEST_F(PlayerTest, MovesAQuarterUnitATickWithinItsBounds)
{
    struct Case { float x, z; std::initializer_list<int> buttons; float ex, ez; };
    // A diagonal step is 0.25 on each axis scaled by 0.707107. Button 7 halves the step: 0.25
    // becomes 0.125.
    const float d = 0.25f * 0.707107f;
    const Case cases[] = {
        {0, 0, {1}, 0.25f, 0},
        {0, 0, {0, 7}, -0.125f, 0},
        {0, 0, {1, 2}, d, d},
        {0, 0, {1, 2, 7}, d * 0.5f, d * 0.5f},
        {13.9f, 0, {1}, 14, 0},
        {13.8f, 0, {1, 7}, 14, 0},      // the bound is tested with the full step
        {-13.9f, 0, {0}, -14, 0},
        {0, 9.0f, {2}, 0, 9.1f},
        {0, -9.3f, {3}, 0, -9.4f},
        {14, 0, {1, 2}, 14, 0.25f},     // against the wall the other axis is no diagonal
    };
    // Traced bounds: 13.9 + 0.25 = 14.15 clamps to 14 in x, 9.0 + 0.25 clamps to 9.1 in z, and
    // -9.3 - 0.25 clamps to -9.4 in z.
    for (const Case& c : cases) {
        player->position.Set(c.x, 0, c.z);
        // The rotation is reset so that one case's bank does not carry into the next case's step.
        player->rotation.Set(0, 0, 0);
        Step(c.buttons);
        EXPECT_NEAR(player->position.x, c.ex, 1e-6) << "from " << c.x << ", " << c.z;
        EXPECT_NEAR(player->position.z, c.ez, 1e-6) << "from " << c.x << ", " << c.z;
    }
}

TEST_F(PlayerTest, BanksWithTheSidewaysStepUpToAQuarterPi)
{
    Step({1});
    EXPECT_FLOAT_EQ(player->rotation.z, -0.125f);
    // 21 steps of 0.25 reach x = 5.25, well inside the 14 bound, and the bank holds at -π/4.
    for (int i = 0; i < 20; ++i) Step({1});   // still far from the wall
    EXPECT_FLOAT_EQ(player->rotation.z, -3.14159265f / 4);
}

TEST_F(PlayerTest, GrazeFillsTheChargeUpToTheGaugeAndScores)
{
    // Each row is charge, gauge and expected charge. A graze adds 20 and caps at the gauge: 190 +
    // 20 stops at 200, 10 + 20 stops at 15, and 0 + 20 gives 20.
    const int table[][3] = {{190, 200, 200}, {10, 15, 15}, {0, 100, 20}};
    for (const auto& t : table) {
        CObject_Base::s_pStatus->ClearScore();
        player->charge = t[0];
        player->gauge = t[1];
        EXPECT_EQ(player->Graze(), 1);
        EXPECT_EQ(player->charge, t[2]);
        EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), 25);
    }
}

TEST_F(PlayerTest, BothShotButtonsSpendTheChargeAndTheGaugeRefills)
{
    player->gauge = 100;
    player->charge = 40;
    // Pressing shots 4 and 5 together spends the whole charge of 40.
    Step({4, 5});
    EXPECT_EQ(player->charge, 0);
    EXPECT_EQ(player->gauge, 61) << "100 - 40, then one more for the tick";
    // The charge wears off by one every 15 ticks.
    player->charge = 5;
    int start = player->tickCount;
    while ((player->tickCount + 1) % 15 != 0) Step({});
    Step({});
    EXPECT_EQ(player->charge, 4);
    EXPECT_GT(player->tickCount, start);
}

TEST_F(PlayerTest, HitCostsALifeAndFliesTheShipBackInInvulnerable)
{
    int count = world->GetCount();
    EXPECT_EQ(player->Damage(1), 1);
    EXPECT_EQ(player->life, 2);
    // The world gains 44 objects, 12 fires and 32 sparks. The player's shapes go to null, so it
    // cannot be hit during the flight.
    EXPECT_EQ(world->GetCount(), count + 12 + 32) << "twelve fires and 32 sparks";
    EXPECT_EQ(player->shapes, nullptr);
    EXPECT_FALSE(player->lifeIcons[2]->Visible);
    EXPECT_TRUE(player->lifeIcons[1]->Visible);
    EXPECT_EQ(CObject_Base::GetPlayerModel(), nullptr);

    // Through tick 60 of the flight the ship sits at y = -100, and the held RIGHT does not move
    // it.
    for (int t = 1; t <= 60; ++t) Step({1});
    EXPECT_FLOAT_EQ(player->position.y, -100);
    EXPECT_FLOAT_EQ(player->position.x, 0) << "no input during the flight";
    for (int t = 61; t <= 119; ++t) Step({1});
    EXPECT_FALSE(player->InEntryFlight());
    EXPECT_NEAR(player->position.y, 0, 1e-6);
    EXPECT_NE(CObject_Base::GetPlayerModel(), nullptr);
    // Until the 300th update the shapes stay null and the shield is shown; the update after that
    // ends the invulnerability.
    for (int t = 120; t <= 299; ++t) Step({});
    EXPECT_EQ(player->shapes, nullptr);
    ASSERT_NE(player->shields[0], nullptr);
    EXPECT_TRUE(player->shields[0]->Visible);
    Step({});
    EXPECT_EQ(player->invulnerable, 0);
    EXPECT_NE(player->shapes, nullptr) << "hittable again, with the cube box";
    EXPECT_FALSE(player->shields[0]->Visible);

    player->Damage(1);
    player->Damage(1);
    EXPECT_EQ(player->life, 0);
    // Two more hits use up the last two lives, and the next update returns 1.
    EXPECT_EQ(Step({}), 1) << "no lives left: the world removes the player";
}

TEST_F(PlayerTest, ContinueDamageKeepsTheLives)
{
    // Damage(0) costs no life but still starts the entry flight with 300 ticks of invulnerability.
    player->Damage(0);
    EXPECT_EQ(player->life, 3);
    EXPECT_TRUE(player->InEntryFlight());
    EXPECT_EQ(player->invulnerable, 300);
}

TEST_F(PlayerTest, BoostFlameMovesAlongItsHeadingAndEndsAfter120Updates)
{
    sr_Vector p(1, 0, 2);
    CEffect_03 flame(&p, 0);
    ASSERT_NE(flame.model, nullptr);
    EXPECT_EQ(flame.GetKind(), 0);
    int n = 0;
    while (flame.Update() == 0 && n < 1000) ++n;
    // n counts the 119 updates that returned 0; the 120th update returns 1.
    EXPECT_EQ(n + 1, 120);
    // Traced: z moves 0.5 per update, 2 + 0.5 × 120 = 62. The x scale grows to 119 × 70 / 120 + 1,
    // about 70.42.
    EXPECT_NEAR(flame.position.z, 2 + 0.5 * 120, 1e-3);
    EXPECT_NEAR(flame.position.x, 1, 1e-6);
    EXPECT_NEAR(flame.model->Scale.x, 119 * 70.0 / 120 + 1, 1e-4);
}

}  // namespace

namespace {

TEST_F(PlayerTest, ExplodedShipLeavesNothingToHit)
{
    // Fly the entry until the ship can be hit, then blow it up as the end of the stage does.
    for (int i = 0; i < 400 && !player->HasCollision(); ++i) Step({});
    ASSERT_TRUE(player->HasCollision());
    EXPECT_EQ(player->Explode(), 1);
    EXPECT_EQ(player->model, nullptr);
    EXPECT_FALSE(player->HasCollision());
    Step({});
    EXPECT_FALSE(player->HasCollision());
}

TEST_F(PlayerTest, InvulnerabilityEndingAfterTheExplosionGivesNoShapesBack)
{
    // The ship is blown up while a hit's, a continue's or a set piece's invulnerability still
    // runs; when that ends there is still no ship to hit.
    struct Case { const char* what; int hit; int invincible; int lives; } cases[] = {
        {"hit just before", 1, 0, 2},
        {"continue just before", 0, 0, 3},
        {"set piece's invulnerability", -1, 450, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A hit of -1 stands for the set piece's case, which calls SetInvincible(450) instead of
        // Damage.
        if (c.hit >= 0) player->Damage(c.hit);
        else player->SetInvincible(c.invincible);
        ASSERT_GT(player->invulnerable, 0);
        for (int i = 0; i < 10; ++i) Step({});
        player->Explode();
        // For 500 updates, longer than any of the three invulnerability periods, the exploded ship
        // never gets its shapes back.
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(Step({}), 0);
            ASSERT_FALSE(player->HasCollision()) << "after " << i + 1 << " ticks";
        }
        EXPECT_EQ(player->invulnerable, 0);
        EXPECT_EQ(player->life, c.lives);
        // A fresh player for the next case.
        player->Delete();
        player = world->CreatePlayer();
        ASSERT_NE(player, nullptr);
    }
}

}  // namespace
