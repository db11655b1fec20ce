// Effects, score items and the score display: lifetimes, last alphas, random draws,
// pickup values and the digits.
#include <gtest/gtest.h>

#include <cmath>

#include "CExplosion.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CStatus.h"
#include "GameTestEnv.h"
#include "sr_Object3D.h"
#include "sr_Random.h"

namespace {

class EffectTest : public ::testing::Test {
protected:
    // Each test gets the recording renderer unless it clears it, as the test without a renderer
    // does.
    void SetUp() override { CObject_Base::s_pRenderer = env.Renderer(); }
    gametest::Env env;
};

// Runs updates until the object asks to go; returns how many it took (at most limit).
int UpdatesUntilDone(CObject_Base* o, int limit)
{
    // It returns the 1-based number of the update that returned 1, or -1 if none did within limit.
    for (int i = 1; i <= limit; ++i) {
        if (o->Update() == 1) return i;
    }
    return -1;
}

// This needs a model, so callers check model before using it.
float Alpha(CObject_Base* o) { return o->model->Material.Alpha; }

TEST_F(EffectTest, FireShowsItsCellsRowByRowAndEndsOnUpdate45)
{
    sr_Vector pos(1, 0, 2);
    CExplosion_Fire fire(pos);
    ASSERT_NE(fire.model, nullptr);
    EXPECT_EQ(fire.GetKind(), 4);
    sr_Vector uv;
    // Each row is {updates so far, cell column, cell row}, with cells 64 units wide in a 192-unit
    // sheet, making a 3 x 3 grid. The values fit cell (n - 1) / 5, with column cell % 3 and row
    // cell / 3. For example, after update 16 the cell is 3, giving column 0, row 1; after update
    // 44 it is 8, giving column 2, row 2.
    const int expect[][3] = {{1, 0, 0}, {5, 0, 0}, {6, 1, 0}, {11, 2, 0}, {16, 0, 1}, {31, 0, 2}, {44, 2, 2}};
    int done = 0;
    for (const auto& e : expect) {
        while (done < e[0]) {
            EXPECT_EQ(fire.Update(), 0);
            ++done;
        }
        fire.model->GetUV(0, &uv);
        EXPECT_FLOAT_EQ(uv.x, 64.0f * e[1] / 192) << "update " << e[0];
        EXPECT_FLOAT_EQ(uv.y, 64.0f * e[2] / 192) << "update " << e[0];
    }
    EXPECT_EQ(fire.Update(), 1) << "the 45th update ends it";
    EXPECT_FLOAT_EQ(Alpha(&fire), 0.75f);
}

TEST_F(EffectTest, RingKeepsItsAlphaForHalfItsLifeAndGrowsToSize)
{
    sr_Vector pos, rot;
    CExplosion_Ring ring(pos, rot, 2.0f, 120);
    ASSERT_NE(ring.model, nullptr);
    // Sixty-one updates keep the alpha at 0.3, and the 62nd starts the fade. The rest end it on
    // update 120, with the scale at 119/120 of the size 2.
    for (int i = 1; i <= 61; ++i) ring.Update();
    EXPECT_FLOAT_EQ(Alpha(&ring), 0.3f);
    ring.Update();
    EXPECT_LT(Alpha(&ring), 0.3f);
    int more = UpdatesUntilDone(&ring, 200);
    EXPECT_EQ(62 + more, 120);
    EXPECT_NEAR(ring.model->Scale.x, 119.0f / 120 * 2, 1e-5);

    // An odd lifetime halves downward: ticks 7 fades from the fifth update (n = 4 > 3).
    CExplosion_Ring odd(pos, rot, 1.0f, 7);
    for (int i = 1; i <= 4; ++i) odd.Update();
    EXPECT_FLOAT_EQ(Alpha(&odd), 0.3f);
    odd.Update();
    EXPECT_NEAR(Alpha(&odd), 0.3 - 1 / 10.5, 1e-6);
}

TEST_F(EffectTest, SmokeGrowsAndFades)
{
    sr_Vector pos(0, 0, 0);
    CExplosion_Smoke smoke(pos, 1.5f);
    ASSERT_NE(smoke.model, nullptr);
    smoke.Update();
    EXPECT_FLOAT_EQ(smoke.model->Scale.x, 0.0f);
    // The end values fit scale n/30 and alpha 0.5 x (1 - n/30), with n = 0 on the first update. On
    // the 30th update, n = 29 gives scale 29/30 and alpha 1/60.
    EXPECT_FLOAT_EQ(Alpha(&smoke), 0.5f);
    EXPECT_EQ(UpdatesUntilDone(&smoke, 100), 29);
    EXPECT_NEAR(smoke.model->Scale.x, 29.0f / 30, 1e-6);
    EXPECT_NEAR(Alpha(&smoke), 1.0f / 60, 1e-6);
}

TEST_F(EffectTest, LineBurstDrawsThreePerStripAndEndsWithoutALastChange)
{
    sr_Vector pos(0, 0, 0);
    unsigned before = sr_randState();
    CExplosion_06 burst(pos, 3.0f, 5, 64);
    // With five strips at three draws per strip, there are 15 draws in the constructor and 15 in
    // each of the first 63 updates.
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(before, 15));
    EXPECT_EQ(burst.stripCount, 5);
    for (int n = 1; n <= 63; ++n) {
        unsigned s = sr_randState();
        ASSERT_EQ(burst.Update(), 0);
        ASSERT_EQ(sr_randState(), gametest::AdvanceRandom(s, 15)) << "update " << n;
    }
    float alpha = burst.strips[0]->Material.Alpha;
    // At update 63 the alpha is 0.3 x (1 - 63/64), about 0.0047. The 64th update ends the effect
    // without drawing or changing the alpha.
    EXPECT_NEAR(alpha, 0.3 * (1 - 63.0 / 64), 1e-6);
    EXPECT_NEAR(burst.strips[4]->Scale.x, 1 + 6.3, 1e-5);
    unsigned s = sr_randState();
    EXPECT_EQ(burst.Update(), 1);
    EXPECT_EQ(sr_randState(), s) << "no draws on the last update";
    EXPECT_FLOAT_EQ(burst.strips[0]->Material.Alpha, alpha);

    before = sr_randState();
    // With zero strips the constructor draws nothing, and the model has no child strips.
    CExplosion_06 empty(pos, 3.0f, 0, 10);
    EXPECT_EQ(sr_randState(), before);
    ASSERT_NE(empty.model, nullptr);
    EXPECT_EQ(empty.model->FirstChild, nullptr);
}

TEST_F(EffectTest, SparkAndShardLiveOneHundredEightyUpdates)
{
    sr_Vector pos(1, 2, 3);
    unsigned before = sr_randState();
    CExplosion_Spark spark(pos, 0.5f);
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(before, 3));
    ASSERT_NE(spark.model, nullptr);
    ASSERT_NE(spark.glow, nullptr);
    spark.Update();
    // Until the first shift only the head moves: the ribbon starts as a fan.
    sr_Vector v0, v2;
    spark.model->GetVertex(0, &v0);
    spark.model->GetVertex(2, &v2);
    EXPECT_NEAR(v2.x, 0.09 * 0.8, 1e-6);
    EXPECT_NEAR(v2.z, 0.0, 1e-6);
    EXPECT_NEAR(v0.x, spark.trail[0].x + 0.081, 1e-6);
    // That is 1 + 179 = 180 updates in all, ending with alpha 0.6/180.
    EXPECT_EQ(UpdatesUntilDone(&spark, 300), 179);
    EXPECT_NEAR(Alpha(&spark), 0.6 / 180, 1e-6);

    before = sr_randState();
    CExplosion_Shard shard(pos, 0.5f);
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(before, 3));
    // The shard gets 178 updates here. Its 179th update still draws three and returns 0, and the
    // 180th ends it, the same lifetime as the spark.
    for (int n = 1; n < 179; ++n) shard.Update();
    before = sr_randState();
    EXPECT_EQ(shard.Update(), 0);
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(before, 3));
    EXPECT_NEAR(Alpha(&shard), 0.4 / 180, 1e-6);
    EXPECT_EQ(shard.Update(), 1);
}

TEST_F(EffectTest, ShotSparkTravelsFiveUnitsInTwentyUpdates)
{
    sr_Vector pos(0, 0, 0);
    unsigned before = sr_randState();
    CEffect_ShotSpark spark(pos);
    // The constructor makes one draw. The distance is measured in x and z only, so any movement in
    // y is ignored.
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(before, 1));
    EXPECT_EQ(spark.GetKind(), 0);
    EXPECT_EQ(UpdatesUntilDone(&spark, 100), 20);
    EXPECT_NEAR(Alpha(&spark), 0.05, 1e-6);
    EXPECT_NEAR(std::hypot(spark.position.x, spark.position.z), 5.0, 1e-4);
}

TEST_F(EffectTest, MuzzleFlashFadesInAndOut)
{
    sr_Vector pos(0, 0, 0);
    // With 3 ticks, the alpha goes 0, 1, 0 over the three updates.
    CEffect_02 three(pos, 0.5f, 3);
    float alphas[3];
    for (float& a : alphas) {
        three.Update();
        a = Alpha(&three);
    }
    EXPECT_FLOAT_EQ(alphas[0], 0);
    EXPECT_FLOAT_EQ(alphas[1], 1);
    EXPECT_FLOAT_EQ(alphas[2], 0);

    CEffect_02 shrinking(pos, 3.0f, 60);
    // With n counted from 0, updates n = 0..20 shrink a size-3 flash to scale 0. The scale keeps
    // falling past zero and reaches -1.95 on the last update.
    for (int i = 0; i <= 20; ++i) shrinking.Update();
    EXPECT_NEAR(shrinking.model->Scale.x, 0.0, 1e-6);
    for (int i = 21; i < 59; ++i) EXPECT_EQ(shrinking.Update(), 0);
    EXPECT_EQ(shrinking.Update(), 1) << "the update with n = 59 is the last";
    EXPECT_NEAR(shrinking.model->Scale.x, -1.95, 1e-5);

    // Zero ticks ends on the first update instead of never ending.
    CEffect_02 zero(pos, 1.0f, 0);
    EXPECT_EQ(zero.Update(), 1) << "ticks 0 counts as 1";
}

TEST_F(EffectTest, EffectsWithoutARendererStillEndOnTime)
{
    // Without a renderer no model is made and each effect logs a line. The update counts stay the
    // same as in the rendered case.
    CObject_Base::s_pRenderer = nullptr;
    sr_Vector pos, rot;
    CExplosion_Fire fire(pos);
    CExplosion_06 burst(pos, 1.0f, 4, 10);
    CEffect_02 flash(pos, 1.0f, 3);
    EXPECT_EQ(fire.model, nullptr);
    EXPECT_EQ(UpdatesUntilDone(&fire, 100), 45);
    EXPECT_EQ(UpdatesUntilDone(&burst, 100), 10);
    EXPECT_EQ(UpdatesUntilDone(&flash, 100), 3);
    std::string log = gametest::ErrorLog();
    EXPECT_NE(log.find("CObject_???::モデル生成に失敗"), std::string::npos);
    EXPECT_NE(log.find("CExplosion_06::モデル生成に失敗"), std::string::npos);
    EXPECT_NE(log.find("CEffect_02::モデル生成に失敗"), std::string::npos);
}

// ---------------------------------------------------------------- score display

std::string ShownDigits(CStatus& status)
{
    std::string s;
    // Each digit's first UV corner is matched against the font glyphs for '0' to '9'. A digit that
    // matches none adds nothing, so a wrong glyph shortens the string.
    for (sr_Object3D* d : status.digits) {
        sr_Vector uv;
        d->GetUV(0, &uv);
        for (int digit = 0; digit <= 9; ++digit) {
            float u[4], v[4];
            GetFontGlyphUV('0' + digit, u, v);
            if (std::fabs(u[0] - uv.x) < 1e-6 && std::fabs(v[0] - uv.y) < 1e-6) {
                s += static_cast<char>('0' + digit);
                break;
            }
        }
    }
    return s;
}

TEST_F(EffectTest, ScoreDisplayShowsNineDigitsAndRollsTowardTheTotal)
{
    CStatus status;
    EXPECT_EQ(status.Update(), 0);
    ASSERT_NE(status.model, nullptr);
    for (sr_Object3D* d : status.digits) ASSERT_NE(d, nullptr);
    // AddScore returns the new total. The shown value then rolls toward it, one per update for
    // this gap of 1024.
    EXPECT_EQ(status.AddScore(1024), 1024);
    status.Update();
    EXPECT_EQ(ShownDigits(status), "000001024");
    EXPECT_EQ(status.GetRolled(), 1u);
    for (int i = 0; i < 1023; ++i) status.Update();
    EXPECT_EQ(status.GetRolled(), 1024u);

    // Steps by the size of the gap.
    struct { int add; unsigned step; } steps[] = {
        {12000, 11}, {120000, 111}, {1200000, 1111}, {12000000, 11111}};
    // The step grows with the gap: 12000 gives 11 and 120000 gives 111. After each check the total
    // is reset to the rolled value, so the next gap is exactly s.add.
    for (const auto& s : steps) {
        unsigned rolled = status.GetRolled();
        status.AddScore(s.add);
        status.Update();
        EXPECT_EQ(status.GetRolled() - rolled, s.step) << "gap " << s.add;
        status.ClearScore();
        status.AddScore(static_cast<int>(status.GetRolled()));
    }
    status.ClearScore();
    // 1234567890 has ten digits, and the display drops the leading 1.
    status.AddScore(1234567890);
    status.Update();
    EXPECT_EQ(ShownDigits(status), "234567890") << "only the last nine digits";
}

TEST_F(EffectTest, ScoreItemRisesFallsAndPaysByCharge)
{
    env.WriteStageFixture();
    CObject_World* world = new CObject_World;
    world->PreloadTextures(env.Renderer());
    // The items pay into CObject_Base::s_pStatus, which must exist after CreatePlayer.
    CObject_Player* player = world->CreatePlayer();
    ASSERT_NE(player, nullptr);
    player->SyncModel();
    ASSERT_NE(CObject_Base::s_pStatus, nullptr);

    // Far from the ship: it rises while its z speed lasts (25 updates from 0.5), then falls off.
    sr_Vector far(10, 0, 0);
    unsigned before = sr_randState();
    CObject_ScoreItem item(&far);
    // The constructor makes two draws. Its own speed is then overridden by hand, so the number of
    // rising updates is fixed.
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(before, 2));
    item.velocity.z = 0.5f;
    int rising = 0;
    float last = item.position.z;
    while (item.Update() == 0) {
        if (item.position.z > last) ++rising;
        last = item.position.z;
    }
    EXPECT_EQ(rising, 25);
    EXPECT_LE(item.position.z, -15.0f);

    // These are charge to score pairs, which fit 100 + 5 x charge; for example, charge 37 gives
    // 285.
    const int table[][2] = {{0, 100}, {37, 285}, {200, 1100}};
    for (const auto& t : table) {
        CObject_Base::s_pStatus->ClearScore();
        player->charge = t[0];
        sr_Vector near(0, 0, -7);
        // Placed at z -7 with no speed, the item is picked up on its first update, which returns
        // 1.
        CObject_ScoreItem pick(&near);
        pick.velocity.Set(0, 0, 0);
        EXPECT_EQ(pick.Update(), 1);
        EXPECT_EQ(CObject_Base::s_pStatus->GetScore(), t[1]) << "charge " << t[0];
    }

    // Not collected while the ship flies in.
    player->Damage(0);
    sr_Vector near(0, 0, -7);
    CObject_ScoreItem missed(&near);
    missed.velocity.Set(0, 0, 0);
    EXPECT_EQ(missed.Update(), 0);

    // Nodes are deleted from the tail until the world is empty, and only then is the world itself
    // deleted.
    for (sr_List* tail = world->GetTail(); tail != world; tail = world->GetTail()) tail->Delete();
    delete world;
}

}  // namespace
