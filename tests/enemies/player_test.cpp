// The player: movement and bank, the two shot schedules, the homing-laser release
// rule, graze caps, a hit with its entry flight and the box after invulnerability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "CObject_Player.h"
#include "CObject_PlayerShots.h"
#include "CObject_World.h"
#include "CStatus.h"
#include "EnemyTestEnv.h"
#include "GameCollision.h"
#include "sr_Object3D.h"

namespace {

using enemytest::DeleteAfter;

// Indices into env->input.
enum { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3, SHOT1 = 4, SHOT2 = 5, SLOW = 7 };

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<enemytest::Env>();
        env->MakeWorld();
        p = env->player;
        ASSERT_NE(p, nullptr);
    }
    void Hold(std::initializer_list<int> buttons)
    {
        // Every input is cleared first, so only the listed buttons are down for the next updates.
        std::fill(std::begin(env->input), std::end(env->input), 0);
        for (int b : buttons) env->input[b] = 1;
    }
    // Shots made by one update of the player, as rounded angles in degrees, sorted.
    std::vector<int> ShotsOfOneTick()
    {
        p->Update();
        std::vector<int> angles;
        for (sr_List* n = p->GetNext(); n; n = n->GetNext()) {
            if (auto* s = dynamic_cast<CObject_PlayerShot*>(n))
                angles.push_back(static_cast<int>(std::lround(s->rotation.y / 0.0174532925)));
        }
        DeleteAfter(p);
        std::sort(angles.begin(), angles.end());
        return angles;
    }
    std::unique_ptr<enemytest::Env> env;
    CObject_Player* p = nullptr;
};

TEST_F(PlayerTest, MovesAtItsSpeedWithinItsBoundsAndBanks)
{
    struct Case {
        float x, z;
        std::vector<int> hold;
        float x1, z1;
    } cases[] = {
        {13.9f, 0, {RIGHT}, 14, 0},
        {13.8f, 0, {RIGHT, SLOW}, 14, 0},            // the bound is tested with the full step
        {0, 0, {RIGHT, UP}, 0.25f * 0.707107f, 0.25f * 0.707107f},
        {0, 0, {RIGHT, UP, SLOW}, 0.125f * 0.707107f, 0.125f * 0.707107f},
        {0, 0, {LEFT, SLOW}, -0.125f, 0},
        {-13.9f, 0, {LEFT}, -14, 0},
        {0, 9.0f, {UP}, 0, 9.1f},
        {0, -9.3f, {DOWN}, 0, -9.4f},
        {0, 0, {LEFT, RIGHT}, 0, 0},
    };
    for (const Case& c : cases) {
        p->position.Set(c.x, 0, c.z);
        p->rotation.z = 0;
        std::fill(std::begin(env->input), std::end(env->input), 0);
        for (int b : c.hold) env->input[b] = 1;
        p->Update();
        EXPECT_FLOAT_EQ(p->position.x, c.x1) << c.x << "," << c.z;
        EXPECT_FLOAT_EQ(p->position.z, c.z1) << c.x << "," << c.z;
        DeleteAfter(p);
    }
    p->position.Set(-10, 0, 0);
    p->rotation.z = 0;
    Hold({RIGHT});
    p->Update();
    // Banking starts at -0.125 per update while moving right and is capped at -π/4. After 21
    // updates it stays at the cap.
    EXPECT_FLOAT_EQ(p->rotation.z, -0.125f);
    for (int i = 0; i < 20; ++i) p->Update();
    EXPECT_FLOAT_EQ(p->rotation.z, -3.14159265f / 4);
}

TEST_F(PlayerTest, ShotOneScheduleOverEightyTicks)
{
    Hold({SHOT1});
    std::map<int, std::vector<int>> seen;
    int total = 0;
    // Keys are tick indices from 0. With SHOT1 held, ticks 40, 45 and 60 repeat ticks 0, 5 and 20,
    // for 48 shots in 80 ticks.
    for (int c = 0; c < 80; ++c) {
        seen[c] = ShotsOfOneTick();
        total += static_cast<int>(seen[c].size());
    }
    EXPECT_EQ(total, 48);
    EXPECT_EQ(seen[0], (std::vector<int>{0, 0}));
    EXPECT_EQ(seen[1], (std::vector<int>{}));
    EXPECT_EQ(seen[5], (std::vector<int>{-1, 0, 0, 1}));
    EXPECT_EQ(seen[20], (std::vector<int>{-4, 0, 0, 4}));
    EXPECT_EQ(seen[25], (std::vector<int>{0, 0}));
    EXPECT_EQ(seen[40], (std::vector<int>{0, 0}));
    EXPECT_EQ(seen[45], (std::vector<int>{-1, 0, 0, 1}));
    EXPECT_EQ(seen[60], (std::vector<int>{-4, 0, 0, 4}));
    EXPECT_EQ(p->shotMode, 1);
}

TEST_F(PlayerTest, ShotTwoScheduleOverEightyTicks)
{
    Hold({SHOT2});
    std::map<int, std::vector<int>> seen;
    int total = 0;
    // With SHOT2 held, ticks 20 and 70 repeat ticks 0 and 30, tick 35 fires nothing, and 44 shots
    // come out in 80 ticks.
    for (int c = 0; c < 80; ++c) {
        seen[c] = ShotsOfOneTick();
        total += static_cast<int>(seen[c].size());
    }
    EXPECT_EQ(total, 44);
    EXPECT_EQ(seen[0], (std::vector<int>{-5, 0, 0, 5}));
    EXPECT_EQ(seen[5], (std::vector<int>{-10, 10}));
    EXPECT_EQ(seen[15], (std::vector<int>{-30, 30}));
    EXPECT_EQ(seen[20], (std::vector<int>{-5, 0, 0, 5}));
    EXPECT_EQ(seen[30], (std::vector<int>{-20, -5, 5, 20}));
    EXPECT_EQ(seen[35], (std::vector<int>{}));
    EXPECT_EQ(seen[70], (std::vector<int>{-20, -5, 5, 20}));
    EXPECT_EQ(p->shotMode, 2);
}

TEST_F(PlayerTest, StraightShotsLeaveTheGunsBesideTheShip)
{
    p->position.Set(2, 0, -3);
    Hold({SHOT1});
    p->Update();
    std::vector<float> xs;
    for (sr_List* n = p->GetNext(); n; n = n->GetNext()) {
        auto* s = static_cast<CObject_PlayerShot*>(n);
        xs.push_back(s->position.x);
        // The straight pair leaves 0.5 to each side of the ship and 0.5 toward -z from it.
        EXPECT_FLOAT_EQ(s->position.z, -3.5f);
    }
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_FLOAT_EQ(xs[0], 1.5f);
    EXPECT_FLOAT_EQ(xs[1], 2.5f);
}

TEST_F(PlayerTest, AddingTheSecondButtonReleasesLasersByTheCharge)
{
    struct Case {
        int charge;
        std::vector<int> headings;
    } cases[] = {
        {40, {255, 270, 285}},
        {1, {270}},
        {200, {}},   // 19 lasers, checked by count below
    };
    for (const Case& c : cases) {
        p->gauge = 200;
        Hold({SHOT1});
        p->Update();
        DeleteAfter(p);
        p->charge = c.charge;
        Hold({SHOT1, SHOT2});
        p->Update();
        std::vector<int> headings;
        for (sr_List* n = p->GetNext(); n; n = n->GetNext()) {
            auto* l = dynamic_cast<CObject_HomingLaser*>(n);
            ASSERT_NE(l, nullptr);
            headings.push_back(static_cast<int>(std::lround(l->direction.y / 0.0174532925)));
        }
        std::sort(headings.begin(), headings.end());
        if (c.charge == 200) { EXPECT_EQ(headings.size(), 19u); }
        else { EXPECT_EQ(headings, c.headings); }
        EXPECT_EQ(p->charge, 0);
        // The gauge ends at 200 - charge + 1, so charge 40 leaves 161.
        EXPECT_EQ(p->gauge, 200 - c.charge + 1);
        DeleteAfter(p);
    }
    // Holding both on: no more lasers, and the charge keeps being spent.
    p->charge = 30;
    p->Update();
    EXPECT_EQ(enemytest::CountAfter(p), 0);
    EXPECT_EQ(p->charge, 0);
    // Both pressed at once from no button: nothing fired, the charge spent.
    Hold({});
    p->Update();
    p->gauge = 100;
    p->charge = 60;
    Hold({SHOT1, SHOT2});
    p->Update();
    EXPECT_EQ(enemytest::CountAfter(p), 0);
    EXPECT_EQ(p->charge, 0);
    // 100 - 60 + 1 = 41: the gauge is charged as in a release even though no laser is made.
    EXPECT_EQ(p->gauge, 41);
}

TEST_F(PlayerTest, GrazeFillsTheChargeUpToTheGauge)
{
    // Each entry is charge before, gauge, charge after. A graze adds 20, capped at the gauge, so
    // 190 becomes 200, 10 becomes 15 and 0 becomes 20. Each graze scores 25.
    const int cases[][3] = {{190, 200, 200}, {10, 15, 15}, {0, 200, 20}};
    for (const auto& c : cases) {
        p->charge = c[0];
        p->gauge = c[1];
        const int score = CObject_Base::s_pStatus->GetScore();
        p->Graze();
        EXPECT_EQ(p->charge, c[2]);
        EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), score + 25);
    }
    // The charge drains by one every 15 ticks.
    p->charge = 10;
    // Resetting tickCount puts 30 updates on two 15-tick drain points: 10 becomes 8.
    p->tickCount = 0;
    for (int i = 0; i < 30; ++i) p->Update();
    EXPECT_EQ(p->charge, 8);
}

TEST_F(PlayerTest, AHitFliesTheShipBackInAndItIsHittableAgainAfterThreeHundredTicks)
{
    p->Update();
    ASSERT_TRUE(p->HasCollision());
    // A hit costs one of three lives, removes collision and empties the charge.
    p->Damage(1);
    EXPECT_EQ(p->life, 2);
    EXPECT_FALSE(p->HasCollision());
    EXPECT_EQ(p->charge, 0);
    DeleteAfter(p);   // the burst
    Hold({RIGHT, SHOT1});
    for (int t = 1; t <= 300; ++t) {
        p->Update();
        p->SyncModel();
        EXPECT_EQ(enemytest::CountAfter(p), 0) << "no shot during the flight, update " << t;
        DeleteAfter(p);
        // For 60 updates the ship is parked at y -100 with no player model. On update 61 it
        // reappears at y 5.8. It lands at y 0 by update 119, and the model returns on update 120.
        if (t <= 60) {
            EXPECT_FLOAT_EQ(p->position.y, -100) << t;
            EXPECT_EQ(CObject_Base::GetPlayerModel(), nullptr);
        }
        if (t == 61) {
            EXPECT_NEAR(p->position.y, 5.8, 1e-5);
            // The path starts near z -15.8, but the movement bounds of the same tick hold the
            // ship at the bottom edge until the path comes above it.
            EXPECT_FLOAT_EQ(p->position.z, -9.4f);
        }
        if (t == 119) {
            EXPECT_NEAR(p->position.y, 0, 1e-6);
            EXPECT_NEAR(p->position.z, -6 - 10 * (1.0 / 60) * std::cos(265.5 * 3.14159265358979 / 180), 1e-4);
            EXPECT_FLOAT_EQ(p->position.x, 0);
        }
        if (t == 120) {
            EXPECT_NE(CObject_Base::GetPlayerModel(), nullptr);
            Hold({});
        }
        // Collision stays off until update 300 even though RIGHT and SHOT1 are held during the
        // flight.
        if (t < 300) { EXPECT_FALSE(p->HasCollision()) << t; }
    }
    ASSERT_TRUE(p->HasCollision());
#if GAME_HAS_COLLISION_SHAPES
    auto* box = static_cast<sr_CollisionBox*>(p->shapes);
    EXPECT_FLOAT_EQ(box->Minimum.z, -0.25f);
    EXPECT_FLOAT_EQ(box->Maximum.x, 0.25f);
#endif
    // Damage(0) costs no life, and after the flight entry reads 1.
    p->Damage(0);
    EXPECT_EQ(p->life, 2) << "Damage(0) costs no life";
    EXPECT_EQ(p->entry, 1);
    p->Damage(1);
    p->Damage(1);
    DeleteAfter(p);
    EXPECT_EQ(p->life, 0);
    // Two more hits leave life 0, and the next Update returns 1.
    EXPECT_EQ(p->Update(), 1);
}

}  // namespace
