// Enemy bullets, big bullets, missiles and lasers: leaving the field before the hit test,
// grazing once per projectile and hitting afterwards, vanishing while the player is out of
// play, missile speed, homing limit, smoke and shooting down, the laser's bend and climb.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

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
        float hitX, hitZ; // a place on the ship where a corner of the box lies inside the ship's box
        CObject_Base* (*make)(const sr_Vector&);
    } cases[] = {
        {"bullet", 1.9f, 0, 0.6f, [](const sr_Vector& s) -> CObject_Base* { return new CObject_Bullet(s, sr_Vector(0, 0, 1), 0.0001f, 1); }},
        {"big bullet", 2.4f, 0.1f, 0.6f, [](const sr_Vector& s) -> CObject_Base* { return new CObject_BigBullet(s, sr_Vector(0, 0, 1), 0.0001f); }},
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
        b->position.Set(c.hitX, 0, -7 + c.hitZ);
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
    // One step brings it 0.6 behind the ship's centre: its front corners lie in the ship's box.
    auto* b = new CObject_Bullet(sr_Vector(0, 0, -7.7f), sr_Vector(0, 0, 1), 0.1f, 1);
    EXPECT_EQ(b->Update(), 1);
    EXPECT_EQ(p->life, 2);
    EXPECT_EQ(p->charge, 0);
    DeleteAfter(b);
    delete b;
}

// The ship's box tests the corners of the projectile's box: a hit needs one of those corners
// inside the ship's box (bounds included).
class ShipBoxTest : public BulletsTest {
protected:
    // The ship at the origin, alive, with the box it starts with (x +-0.23, y +-0.25, z +-0.2)
    // or the cube it has after a respawn (+-0.25), banked by `bank`.
    void ReadyShip(bool cube, float bank)
    {
        PlacePlayer(0, 0);
        p->life = 3;
        p->entry = 0;
        p->invulnerable = 0;
        p->rotation.z = bank;
        if (p->shapes) p->shapes->DeleteFromHere();
        const float hx = cube ? 0.25f : 0.23f, hz = cube ? 0.25f : 0.2f;
        sr_Vector lo(-hx, -0.25f, -hz), hi(hx, 0.25f, hz);
        p->shapes = new sr_CollisionBox(&lo, &hi);
    }
};

TEST_F(ShipBoxTest, AProjectileHitsWhenACornerOfItsBoxLiesInTheShipsBox)
{
    // Bullet box x +-0.15, z +-0.6; big bullet x +-0.25, z +-0.6; laser x +-0.1, y -2.25 to 0.25,
    // z +-1.6; all flying along z.
    enum { BULLET, BIG, LASER };
    const struct {
        int kind;
        float dx, dz;
        bool hit;
        const char* why;
    } cases[] = {
        {BULLET, 0, 0.6f, true, "0.6 ahead: the rear corners lie on the ship's centre line"},
        {BULLET, 0, -0.6f, true, "0.6 behind"},
        {BULLET, 0, 0.41f, true, "rear corners just inside the ship's front"},
        {BULLET, 0, 0.79f, true, "rear corners just inside the ship's rear"},
        {BULLET, 0, 0.39f, false, "every corner beyond the ship's front and rear"},
        {BULLET, 0, 0.81f, false, "wholly ahead"},
        {BULLET, 0.37f, 0.6f, true, "the inner corners just inside the ship's side"},
        {BULLET, 0.39f, 0.6f, false, "the inner corners outside the ship's side"},
        {BULLET, 0, 0, false, "centred: the boxes cross like a plus sign, no corner inside"},
        {BIG, 0, 0, false, "centred: the big bullet's box wholly contains the ship's"},
        {BIG, 0, 0.6f, false, "wider than the ship: its corners lie outside the ship's sides"},
        {BIG, 0.1f, 0.6f, true, "moved aside, one side's corners come inside"},
        {LASER, 0, 1.6f, true, "1.6 ahead: the beam's rear corners on the ship's centre line"},
        {LASER, 0, 0, false, "centred: the beam's box reaches past the ship at both ends"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ReadyShip(false, 0);
        const sr_Vector at(c.dx, 0, c.dz), along(0, 0, 1);
        CObject_Base* b;
        if (c.kind == BIG) b = new CObject_BigBullet(at, along, 1e-6f);
        else if (c.kind == LASER) b = new CObject_Laser(at, along, 1e-6f, 1, 1.0f);
        else b = new CObject_Bullet(at, along, 1e-6f, 1);
        EXPECT_EQ(b->Update(), c.hit ? 1 : 0);
        EXPECT_EQ(p->life, c.hit ? 2 : 3);
        DeleteAfter(b);
        delete b;
        DeleteAfter(p);
    }
}

TEST_F(ShipBoxTest, StraightPassesAtTheGamesSpeedsAreCaught)
{
    // Bullets and big bullets at their top speeds in the game, fired from ahead straight down the
    // field at a ship that stands still, from starting points spread over one step.  (A laser
    // coming head-on is grazed 2.2 before the ship and turns away.)
    struct Kind {
        const char* name;
        float speed;
        float dx;   // aside of the ship's centre line
        CObject_Base* (*make)(const sr_Vector&, float);
    } kinds[] = {
        {"bullet", 0.3f, 0, [](const sr_Vector& s, float v) -> CObject_Base* { return new CObject_Bullet(s, sr_Vector(0, 0, -1), v, 1); }},
        {"big bullet", 0.15f, 0.1f, [](const sr_Vector& s, float v) -> CObject_Base* { return new CObject_BigBullet(s, sr_Vector(0, 0, -1), v); }},
    };
    for (const Kind& k : kinds) {
        for (bool cube : {false, true}) {
            for (float bank : {0.0f, 0.3f}) {
                for (int phase = 0; phase < 8; ++phase) {
                    SCOPED_TRACE(std::string(k.name) + (cube ? ", cube box" : ", first box") + ", bank " +
                                 std::to_string(bank) + ", phase " + std::to_string(phase));
                    ReadyShip(cube, bank);
                    CObject_Base* b = k.make(sr_Vector(k.dx, 0, 6 + k.speed * phase / 8), k.speed);
                    int ticks = 0;
                    while (b->Update() == 0 && ++ticks < 200) DeleteAfter(b);
                    EXPECT_EQ(p->life, 2) << "the pass was not caught";
                    EXPECT_LT(b->position.z, 2.5f) << "hit on its way past the ship, not before";
                    DeleteAfter(b);
                    delete b;
                    DeleteAfter(p);
                }
            }
        }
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
