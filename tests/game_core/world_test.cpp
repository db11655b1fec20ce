// Object world: update order, deletion, appends during the walk, enemy counting,
// collision tests between kinds, the difficulty clamp and the game-wide values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CObject_Player.h"
#include "CObject_World.h"
#include "CStatus.h"
#include "GameTestEnv.h"
#include "sr_CollisionShape.h"
#include "sr_Object3D.h"

namespace {

// Test object for the world's walk. Each Update logs the name, runs the optional onUpdate hook and
// returns the fixed result. The destructor logs "~" plus the name, so the log shows both the
// update order and the moment of each deletion. The log vector must outlive every probe, which is
// why each test destroys its world before log goes out of scope.
struct Probe : CObject_Base {
    Probe(std::vector<std::string>* log, std::string name, int kind = 0, int result = 0)
        : log(log), name(std::move(name)), kind(kind), result(result) {}
    ~Probe() override { log->push_back("~" + name); }
    int Update() override {
        log->push_back(name);
        if (onUpdate) onUpdate(this);
        return result;
    }
    int GetKind() override { return kind; }
    // Gives the probe a cube collision box from -h to h on each axis around its own origin. The
    // tests below show that the box follows the probe's position and rotation.
    void SetBox(float h) {
        sr_Vector lo(-h, -h, -h), hi(h, h, h);
        shapes = new sr_CollisionBox(&lo, &hi);
    }
    std::vector<std::string>* log;
    std::string name;
    int kind;
    int result;
    std::function<void(Probe*)> onUpdate;
};

// Deletes nodes from the tail until only the world is left, then deletes the world itself. The
// tail is fetched again on each pass because Delete takes the node out of the list. The loop
// condition treats the world as the tail of an otherwise empty list.
void DestroyWorld(CObject_World* world)
{
    for (sr_List* tail = world->GetTail(); tail != world; tail = world->GetTail()) tail->Delete();
    delete world;
}

class WorldTest : public ::testing::Test {
protected:
    gametest::Env env;
};

// Results 1 and -1 remove the object, and the log puts each removal right after that object's own
// update, before the next object runs. Results 0 and 2 keep it. The world's own Update returns 0
// here.
TEST_F(WorldTest, UpdatesInListOrderAndDeletesOnOneAndMinusOne)
{
    std::vector<std::string> log;
    CObject_World* world = new CObject_World;
    ASSERT_NE(CObject_Base::s_pStatus, nullptr);
    EXPECT_EQ(world->GetNext(), CObject_Base::s_pStatus) << "the score display comes first after the world";
    world->PreloadTextures(env.Renderer());
    world->Append(new Probe(&log, "A", 0, 0));
    world->Append(new Probe(&log, "B", 0, 1));
    world->Append(new Probe(&log, "C", 0, -1));
    world->Append(new Probe(&log, "D", 0, 2));   // any other result keeps the object

    EXPECT_EQ(world->Update(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "~B", "C", "~C", "D"}));
    log.clear();
    world->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(world->GetCount(), 4);   // world, display, A, D
    log.clear();
    DestroyWorld(world);
}

// The expected logs require the walk to take each node's successor before calling its Update. T
// was already M's successor. fromM became T's successor before T ran, and fromT was appended
// before fromM ran.
TEST_F(WorldTest, ObjectAppendedByANodeThatIsNotTheTailIsUpdatedThisTick)
{
    std::vector<std::string> log;
    CObject_World* world = new CObject_World;
    Probe* middle = new Probe(&log, "M");
    Probe* tail = new Probe(&log, "T");
    world->Append(middle);
    world->Append(tail);
    bool madeByMiddle = false, madeByTail = false;
    // Each hook appends only once, so the second Update shows the list as it settled after the
    // first.
    middle->onUpdate = [&](Probe* self) {
        if (!madeByMiddle) { madeByMiddle = true; self->Append(new Probe(&log, "fromM")); }
    };
    tail->onUpdate = [&](Probe* self) {
        if (!madeByTail) { madeByTail = true; self->Append(new Probe(&log, "fromT")); }
    };
    world->Update();
    // M is followed by T, so fromM is reached in this walk; T is then followed by fromM,
    // so fromT (appended behind fromM) is reached as well.
    EXPECT_EQ(log, (std::vector<std::string>{"M", "T", "fromM", "fromT"}));
    log.clear();
    world->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"M", "T", "fromM", "fromT"}));
    log.clear();
    DestroyWorld(world);
}

// T's successor is read before T appends E, so E first runs on the next Update.
TEST_F(WorldTest, EffectAppendedByTheTailWaitsForTheNextTick)
{
    std::vector<std::string> log;
    CObject_World* world = new CObject_World;
    Probe* tail = new Probe(&log, "T");
    world->Append(tail);
    bool made = false;
    tail->onUpdate = [&](Probe* self) {
        if (!made) { made = true; self->Append(new Probe(&log, "E")); }
    };
    world->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"T"}));
    log.clear();
    world->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"T", "E"}));
    log.clear();
    DestroyWorld(world);
}

// The count is taken before the objects update. E1 and E2 are both counted on the tick in which E1
// removes itself, which leaves 1 on the next tick. Enemy shots are not counted.
TEST_F(WorldTest, EnemyCountIsTakenBeforeEachUpdate)
{
    std::vector<std::string> log;
    CObject_World* world = new CObject_World;
    world->Update();
    EXPECT_EQ(world->GetEnemyCount(), 0) << "the world and the display are no enemies";
    world->Append(new Probe(&log, "E1", OBJKIND_ENEMY, 1));   // gone in its first update
    world->Append(new Probe(&log, "E2", OBJKIND_ENEMY, 0));
    world->Append(new Probe(&log, "S", OBJKIND_ENEMYSHOT, 0));
    world->Update();
    EXPECT_EQ(world->GetEnemyCount(), 2);
    world->Update();
    EXPECT_EQ(world->GetEnemyCount(), 1);
    log.clear();
    DestroyWorld(world);
}

// The caller's own shapes are tested against each candidate's shapes. The first object of the
// requested kind, in list order, that touches is returned. A caller without shapes hits nothing.
TEST_F(WorldTest, CollisionTestsAreOneSidedAndSelectByKind)
{
    std::vector<std::string> log;
    CObject_World* world = new CObject_World;
    Probe* caller = new Probe(&log, "caller", OBJKIND_PLAYERSHOT);
    Probe* big = new Probe(&log, "big", OBJKIND_ENEMY);
    Probe* small = new Probe(&log, "small", OBJKIND_ENEMY);
    Probe* bullet = new Probe(&log, "bullet", OBJKIND_ENEMYSHOT);
    world->Append(caller);
    world->Append(big);
    world->Append(small);
    world->Append(bullet);

    // No shapes on the caller: nothing is hit even where an enemy overlaps.
    big->SetBox(2.0f);
    EXPECT_EQ(caller->CollideWith(OBJKIND_ENEMY), nullptr);

    // A small caller inside a big target hits it; the big one as caller does not hit the small one.
    caller->SetBox(0.5f);
    EXPECT_EQ(caller->CollideWith(OBJKIND_ENEMY), big);
    small->SetBox(0.5f);
    big->position.Set(10, 0, 0);
    small->position.Set(10, 0, 0);
    EXPECT_EQ(big->CollideWith(OBJKIND_ENEMY), big) << "the walk includes the caller itself";
    // The only enemy shot has no shapes, so nothing can be hit.
    EXPECT_EQ(small->CollideWith(OBJKIND_ENEMYSHOT), nullptr);

    // First match in list order wins.
    caller->position.Set(10, 0, 0);
    EXPECT_EQ(caller->CollideWith(OBJKIND_ENEMY), big);
    // A kind that no shape-bearing object has.
    EXPECT_EQ(caller->CollideWith(OBJKIND_ENEMYSHOT), nullptr);
    // HitTest with no other object returns false.
    EXPECT_FALSE(small->HitTest(nullptr));

    // Mask 1 goes straight to the game-wide player: none set, none hit.
    ASSERT_EQ(CObject_Base::s_pPlayer, nullptr);
    EXPECT_EQ(caller->CollideWith(OBJKIND_PLAYER), nullptr);
    log.clear();
    DestroyWorld(world);
}

// Box a reaches x = ±3 but only z = ±0.5, and box b reaches z = ±3.1 but only x = ±0.6. They
// overlap like a cross, yet no corner of either lies inside the other, and that counts as no
// contact.
TEST_F(WorldTest, CrossingBoxesWithNoCornerInsideDoNotTouch)
{
    std::vector<std::string> log;
    CObject_World* world = new CObject_World;
    Probe* a = new Probe(&log, "a", OBJKIND_PLAYERSHOT);
    Probe* b = new Probe(&log, "b", OBJKIND_ENEMY);
    world->Append(a);
    world->Append(b);
    sr_Vector alo(-3, -0.5f, -0.5f), ahi(3, 0.5f, 0.5f);
    sr_Vector blo(-0.6f, -0.6f, -3.1f), bhi(0.6f, 0.6f, 3.1f);
    a->shapes = new sr_CollisionBox(&alo, &ahi);
    b->shapes = new sr_CollisionBox(&blo, &bhi);
    EXPECT_EQ(a->CollideWith(OBJKIND_ENEMY), nullptr);
    // Turned by 90 degrees the first box lies inside the second.
    a->rotation.Set(0, 1.5707964f, 0);
    EXPECT_EQ(a->CollideWith(OBJKIND_ENEMY), b);
    log.clear();
    DestroyWorld(world);
}


// Values below 1 give 0, and values of 1 or more give 1. The last call resets the shared static to
// 0 for later tests.
TEST(Difficulty, IsClampedToNormalOrHard)
{
    const int cases[][2] = {{-3, 0}, {0, 0}, {1, 1}, {7, 1}};
    for (const auto& c : cases) {
        CObject_Base::SetDifficulty(c[0]);
        EXPECT_EQ(CObject_Base::s_Difficulty, c[1]) << "SetDifficulty(" << c[0] << ")";
    }
    CObject_Base::SetDifficulty(0);
}

TEST_F(WorldTest, ScoreWithoutDisplayIsMinusOne)
{
    CObject_World* world = new CObject_World;
    ASSERT_NE(CObject_Base::s_pStatus, nullptr);
    // GetScore reads the score held by the display that s_pStatus points at.
    CObject_Base::s_pStatus->AddScore(1024);
    EXPECT_EQ(world->GetScore(), 1024);
    // Deleting the display clears s_pStatus, after which GetScore returns -1.
    CObject_Base::s_pStatus->Delete();
    EXPECT_EQ(CObject_Base::s_pStatus, nullptr);
    EXPECT_EQ(world->GetScore(), -1);
    DestroyWorld(world);
}

// Destroying the first world also removes its display. A second world created afterwards still
// gets no texture holders, so the first world's hold on them is not released when it is destroyed.
TEST_F(WorldTest, OnlyTheFirstWorldHoldsTheTextures)
{
    CObject_World* first = new CObject_World;
    first->PreloadTextures(env.Renderer());
    EXPECT_EQ(CObject_Base::s_pRenderer, env.Renderer());
    for (sr_Object3D* h : first->textureHolders) {
        ASSERT_NE(h, nullptr);
    }
    // The first holder carries the bullet texture with color key 0.
    EXPECT_STREQ(first->textureHolders[0]->Material.TextureName, "Data\\Texture\\Bullet.bmp");
    EXPECT_EQ(first->textureHolders[0]->Material.ColorKey, 0);
    DestroyWorld(first);
    EXPECT_EQ(CObject_Base::s_pStatus, nullptr);

    CObject_World* second = new CObject_World;
    second->PreloadTextures(env.Renderer());
    for (sr_Object3D* h : second->textureHolders) EXPECT_EQ(h, nullptr);
    DestroyWorld(second);
}

// Null pointers switch both shared input pointers to the fallback arrays, which read as 0.
TEST_F(WorldTest, InputStateFallsBackToZeroArrays)
{
    CObject_World* world = new CObject_World;
    // Only cur[0] is 1, which makes it easy to tell the caller's array from the fallback one.
    unsigned char cur[32] = {1}, prev[32] = {};
    world->SetInputState(cur, prev);
    EXPECT_EQ(CObject_Base::s_pInput, cur);
    EXPECT_EQ(CObject_Base::s_pInputPrev, prev);
    world->SetInputState(nullptr, nullptr);
    EXPECT_EQ(CObject_Base::s_pInput, CObject_Base::s_FallbackInput);
    EXPECT_EQ(CObject_Base::s_pInputPrev, CObject_Base::s_FallbackInputPrev);
    EXPECT_EQ(CObject_Base::s_pInput[0], 0);
    DestroyWorld(world);
}

// The fixture written first supplies the ship model. A second CreatePlayer returns the existing
// player without adding a node, and the player starts with 3 lives.
TEST_F(WorldTest, CreatePlayerMakesOnePlayerOnly)
{
    env.WriteStageFixture();
    CObject_World* world = new CObject_World;
    world->PreloadTextures(env.Renderer());
    CObject_Player* p = world->CreatePlayer();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(CObject_Base::s_pPlayer, p);
    int count = world->GetCount();
    EXPECT_EQ(world->CreatePlayer(), p);
    EXPECT_EQ(world->GetCount(), count);
    EXPECT_EQ(p->life, 3);
    EXPECT_EQ(CObject_Base::GetPlayerModel(), p->model);
    p->Damage(0);   // entry flight: the player cannot be aimed at
    EXPECT_EQ(CObject_Base::GetPlayerModel(), nullptr);
    // Destroying the world clears the game-wide player pointer.
    DestroyWorld(world);
    EXPECT_EQ(CObject_Base::s_pPlayer, nullptr);
}

// No stage fixture is written here, so the ship model cannot be made. The failure goes to the
// error log, the player starts with 0 lives and no model is offered for aiming. The next world
// update then removes the player.
TEST_F(WorldTest, PlayerWithoutItsModelIsLoggedAndLeavesAtOnce)
{
    CObject_World* world = new CObject_World;
    world->PreloadTextures(env.Renderer());
    CObject_Player* p = world->CreatePlayer();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->model, nullptr);
    EXPECT_NE(gametest::ErrorLog().find("CObject_Player::モデル生成に失敗"), std::string::npos);
    EXPECT_EQ(p->life, 0);
    EXPECT_EQ(CObject_Base::GetPlayerModel(), nullptr);
    world->Update();
    EXPECT_EQ(CObject_Base::s_pPlayer, nullptr) << "a player without a ship has no lives and is removed";
    DestroyWorld(world);
}

}  // namespace
