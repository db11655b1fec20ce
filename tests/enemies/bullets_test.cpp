// Enemy bullets, big bullets, missiles and lasers: leaving the field before the hit test,
// grazing once per projectile and hitting afterwards, vanishing while the player is out of
// play, missile speed, homing limit, smoke and shooting down, the laser's bend and climb.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CExplosion.h"
#include "CObject_EnemyBullet.h"
#include "CObject_Player.h"
#include "CObject_PlayerShots.h"
#include "CObject_World.h"
#include "CStatus.h"
#include "EnemyTestEnv.h"
#include "GameCollision.h"
#include "sr_Object3D.h"

namespace {

using enemytest::CountAfter;
using enemytest::DeleteAfter;

class BulletsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<enemytest::Env>();
        env->MakeWorld();
        p = env->player;
        ASSERT_NE(p, nullptr);
        p->gauge = 200;
    }
    void PlacePlayer(float x, float z)
    {
        p->position.Set(x, 0, z);
        p->SyncModel();
    }
    std::unique_ptr<enemytest::Env> env;
    CObject_Player* p = nullptr;
};

TEST_F(BulletsTest, ABulletLeavingTheFieldIsRemovedBeforeItsHitTest)
{
    PlacePlayer(20.05f, 0);
    auto* b = new CObject_Bullet(sr_Vector(19.9f, 0, 0), sr_Vector(1, 0, 0), 0.2f, 1);
    EXPECT_EQ(b->Update(), 1);
    EXPECT_EQ(p->life, 3);
    EXPECT_EQ(p->charge, 0) << "no graze either";
    DeleteAfter(b);
    delete b;
}

TEST_F(BulletsTest, EachKindGrazesOnceAndCanStillHitLater)
{
    struct Case {
        const char* name;
        float distance;   // inside the graze distance, outside the boxes
        CObject_Base* (*make)(const sr_Vector&);
    } cases[] = {
        {"bullet", 1.9f, [](const sr_Vector& s) -> CObject_Base* { return new CObject_Bullet(s, sr_Vector(0, 0, 1), 0.0001f, 1); }},
        {"big bullet", 2.4f, [](const sr_Vector& s) -> CObject_Base* { return new CObject_BigBullet(s, sr_Vector(0, 0, 1), 0.0001f); }},
    };
    for (const Case& c : cases) {
        PlacePlayer(0, -7);
        p->charge = 0;
        const int score = CObject_Base::s_pStatus->GetScore();
        CObject_Base* b = c.make(sr_Vector(c.distance, 0, -7));
        EXPECT_EQ(b->Update(), 0) << c.name;
        EXPECT_EQ(p->charge, 20) << c.name;
        EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), score + 25) << c.name;
        EXPECT_EQ(b->Update(), 0) << c.name;
        EXPECT_EQ(p->charge, 20) << c.name << " grazes only once";
        // Now onto the ship.
        b->position.Set(0, 0, -7);
        EXPECT_EQ(b->Update(), 1) << c.name;
        EXPECT_EQ(p->life, 2) << c.name;
        DeleteAfter(b);
        delete b;
        DeleteAfter(p);
        p->life = 3;
        p->entry = 0;
        p->invulnerable = 0;
        p->shapes = nullptr;
        p->SetInvincible(1);
        p->Update();   // the cube box comes back
        DeleteAfter(p);
    }
}

TEST_F(BulletsTest, ABulletThatHitsDoesNotGraze)
{
    PlacePlayer(0, -7);
    auto* b = new CObject_Bullet(sr_Vector(0, 0, -7.1f), sr_Vector(0, 0, 1), 0.1f, 1);
    EXPECT_EQ(b->Update(), 1);
    EXPECT_EQ(p->life, 2);
    EXPECT_EQ(p->charge, 0);
    DeleteAfter(b);
    delete b;
}

TEST_F(BulletsTest, ABulletHitsWhenItsBoxOverlapsTheShipsBox)
{
    // Ship box x +-0.23, z +-0.2; bullet box x +-0.15, z +-0.6 (flying along z).
    const struct {
        float dx, dz;
        bool hit;
    } cases[] = {{0, 0, true}, {0.37f, 0, true}, {0.39f, 0, false}, {0, 0.79f, true}, {0, -0.81f, false},
                 {0.37f, 0.79f, true}, {0.39f, 0.79f, false}};
    for (const auto& c : cases) {
        PlacePlayer(0, -7);
        p->life = 3;
        p->entry = 0;
        p->invulnerable = 0;
        p->rotation.z = 0;
        if (p->shapes) p->shapes->DeleteFromHere();
        sr_Vector lo(-0.23f, -0.25f, -0.2f), hi(0.23f, 0.25f, 0.2f);
        p->shapes = new sr_CollisionBox(&lo, &hi);
        auto* b = new CObject_Bullet(sr_Vector(c.dx, 0, -7 + c.dz), sr_Vector(0, 0, 1), 1e-6f, 1);
        EXPECT_EQ(b->Update(), c.hit ? 1 : 0) << c.dx << "," << c.dz;
        EXPECT_EQ(p->life, c.hit ? 2 : 3) << c.dx << "," << c.dz;
        DeleteAfter(b);
        delete b;
        DeleteAfter(p);
    }
}

TEST_F(BulletsTest, ProjectilesWithoutAModelAreStillWellFormed)
{
    PlacePlayer(1.0f, 0);
    sr_Canvas3D* renderer = CObject_Base::s_pRenderer;
    CObject_Base::s_pRenderer = nullptr;   // the renderer makes nothing
    auto* b = new CObject_Bullet(sr_Vector(5, 0, 5), sr_Vector(0, 0, -1), 0.2f, 1);
    auto* m = new CObject_Missile(sr_Vector(5, 0, 5), sr_Vector(0, 0, -1), 0.2f);
    auto* l = new CObject_Laser(sr_Vector(5, 0, 5), sr_Vector(0, 0, -1), 0.2f, 1, 1.0f);
    sr_Vector at(0, 0, -7), dir(0, 0, 0);
    auto* s = new CObject_PlayerShot(&at, 0, 3);
    auto* h = new CObject_HomingLaser(&at, &dir);
    CObject_Base::s_pRenderer = renderer;
    for (CObject_Base* o : {static_cast<CObject_Base*>(b), static_cast<CObject_Base*>(m), static_cast<CObject_Base*>(l)}) {
        EXPECT_EQ(o->model, nullptr);
        EXPECT_FALSE(o->HasCollision());
        EXPECT_FLOAT_EQ(o->position.x, 0);
        EXPECT_EQ(o->life, 0);
    }
    EXPECT_FLOAT_EQ(b->velocity.z, 0);
    EXPECT_EQ(b->updates, 0);
    // The bullet stays at the origin and is grazed there by the ship 1 unit away.
    EXPECT_EQ(b->Update(), 0);
    EXPECT_EQ(p->charge, 20);
    EXPECT_EQ(m->Update(), 1) << "a missile without a model is gone at once";
    EXPECT_EQ(s->Update(), 1) << "so are the player's shot and laser";
    EXPECT_EQ(h->Update(), 1);
    for (CObject_Base* o : {static_cast<CObject_Base*>(b), static_cast<CObject_Base*>(m), static_cast<CObject_Base*>(l),
                            static_cast<CObject_Base*>(s), static_cast<CObject_Base*>(h)}) {
        DeleteAfter(o);
        delete o;
    }
}

TEST_F(BulletsTest, BulletsVanishWhileThePlayerFliesIn)
{
    PlacePlayer(0, -7);
    p->Damage(0);
    p->Update();
    auto* b = new CObject_Bullet(sr_Vector(5, 0, 5), sr_Vector(0, 0, -1), 0.1f, 1);
    EXPECT_EQ(b->Update(), 1);
    EXPECT_NE(dynamic_cast<CEffect_02*>(b->GetNext()), nullptr) << "the muzzle flash still shows";
    DeleteAfter(b);
    delete b;
    auto* big = new CObject_BigBullet(sr_Vector(5, 0, 5), sr_Vector(0, 0, -1), 0.1f);
    EXPECT_EQ(big->Update(), 1);
    delete big;
}

TEST_F(BulletsTest, AMissileSpeedsUpHomesUntilUpdate89AndSmokesEverySecondUpdate)
{
    PlacePlayer(0, -7);
    auto* m = new CObject_Missile(sr_Vector(8, 0, 8), sr_Vector(0, 0, -1), 0.5f);
    EXPECT_EQ(m->GetKind(), OBJKIND_ENEMY);
    float lastYaw = m->rotation.y;
    for (int t = 1; t <= 120; ++t) {
        const float x = m->position.x, z = m->position.z;
        ASSERT_EQ(m->Update(), 0) << t;
        const double step = std::hypot(m->position.x - x, m->position.z - z);
        EXPECT_NEAR(step, std::min(t * 0.2 / 30, 0.3), 1e-5) << t;
        const int smoke = CountAfter(m);
        EXPECT_EQ(smoke, t % 2 == 0 ? 1 : 0) << t;
        DeleteAfter(m);
        if (t >= 90) { EXPECT_FLOAT_EQ(m->rotation.y, lastYaw) << "no homing from update 90, " << t; }
        else if (t > 1) { EXPECT_NE(m->rotation.y, lastYaw) << t; }
        lastYaw = m->rotation.y;
        // Keep it in the field: bring it back near the start when it strays.
        if (std::fabs(m->position.z) > 12 || std::fabs(m->position.x) > 16) m->position.Set(8, 0, 8);
    }
    // Shot down: one hit of any size takes its one life; one more move, then it is removed.
    m->Damage(3);
    EXPECT_EQ(m->life, 0);
    EXPECT_NE(dynamic_cast<CExplosion_Fire*>(m->GetNext()), nullptr);
    DeleteAfter(m);
    const float z = m->position.z;
    EXPECT_EQ(m->Update(), 1);
    EXPECT_NE(m->position.z, z);
    DeleteAfter(m);
    delete m;
}

TEST_F(BulletsTest, AGrazedLaserBendsClimbsAndLeavesAboveThirty)
{
    PlacePlayer(0, -7);
    auto* l = new CObject_Laser(sr_Vector(1.5f, 0, -7), sr_Vector(0, 0, -1), 0.0001f, 1, 2.0f);
    sr_Vector v;
    l->model->GetVertex(0, &v);
    EXPECT_FLOAT_EQ(v.z, 20) << "the beam runs 20 ahead";
    EXPECT_EQ(l->Update(), 0);
    EXPECT_EQ(p->charge, 20);
    // Board corners: 0 and 3 at the far end (z 20), 1 and 2 at the near end (z 0).
    const float expect[4][3] = {{-1.34f, 20, 6}, {-0.64f, 0, 0}, {0.64f, 0, 0}, {1.34f, 20, 6}};
    for (int i = 0; i < 4; ++i) {
        l->model->GetVertex(i, &v);
        EXPECT_NEAR(v.x, expect[i][0], 1e-5) << i;
        EXPECT_NEAR(v.y, expect[i][1], 1e-5) << i;
        EXPECT_NEAR(v.z, expect[i][2], 1e-5) << i;
    }
    EXPECT_FLOAT_EQ(l->velocity.y, 0.2f);
    EXPECT_NEAR(std::hypot(l->velocity.x, l->velocity.z), 0.6, 1e-5);
    EXPECT_GT(l->velocity.x, 0) << "deflected away from the ship";
    int removed = 0;
    for (int t = 2; t <= 400 && !removed; ++t) {
        // Keep x and z inside the field so that only the height ends the flight.
        l->position.x = 0;
        l->position.z = 0;
        if (l->Update() == 1) removed = t;
        DeleteAfter(l);
    }
    EXPECT_EQ(removed, 151);   // y passes 30 after 150 more updates of 0.2
    EXPECT_GT(l->position.y, 30);
    EXPECT_EQ(p->charge, 20) << "grazed once";
    DeleteAfter(l);
    delete l;
}

}  // namespace
