// Stage set pieces: scene 1's timing, random draws, build and blanked input; the caption.
#include <gtest/gtest.h>

#include <cmath>

#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "GameTestEnv.h"
#include "pf_time.h"
#include "sr_Object3D.h"
#include "sr_Random.h"

namespace {

// Runs one frame the way these tests need it. BeginTick comes first, then bit i of buttons is
// written into button slot i, so the test's buttons replace whatever BeginTick sampled. The
// scene's Update result is returned. For example, buttons = 2 sets only slot 1.
int Tick(CScene_Play* scene, unsigned buttons = 0)
{
    scene->BeginTick();
    for (int i = 0; i < 32; ++i) CScene::s_Button[i] = (buttons >> i) & 1;
    return scene->Update();
}

class StageOneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.WriteStageFixture();
        // The stage script is a label, a wait and a jump back to the label, so it is an endless
        // loop of waits.
        gametest::WriteFile("Data/Map/Stage_01.psq", ":h\r\nwait 5000\r\ngoto h\r\n");
        pf::SetManualClock(7);
        // The scene is built only after the fixture files and the manual clock are in place.
        // TearDown deletes it before the real clock comes back.
        scene = new CScene_Play(nullptr, 0);
    }
    void TearDown() override
    {
        delete scene;
        pf::SetRealClock();
    }
    gametest::Env env;
    CScene_Play* scene = nullptr;
};

TEST_F(StageOneTest, EndsOnItsOwnAtTick512AfterExactly240Draws)
{
    ASSERT_EQ(Tick(scene), 0);
    // The random state is taken after the first tick, so the 240 draws checked below are the ones
    // made in ticks 2 to 512.
    const unsigned afterFirst = sr_randState();
    int ticks = 1;
    // The 1000-tick cap ends the loop if scene 1 never finishes. The count includes the first
    // tick.
    while (scene->stageScene == 1 && ticks < 1000) {
        ASSERT_EQ(Tick(scene), 0);
        ++ticks;
    }
    EXPECT_EQ(ticks, 512);
    EXPECT_EQ(scene->stageScene, 2);
    EXPECT_EQ(scene->sceneTicks, 0) << "set to 0 on the last tick, not raised";
    EXPECT_EQ(sr_randState(), gametest::AdvanceRandom(afterFirst, 240));
    // The scroll has slowed from -239/120 by 0.988 per tick over the climb.
    EXPECT_NEAR(scene->pieceVectors[1].z, -239.0 / 120 * std::pow(0.988, 120), 1e-4);
    EXPECT_FLOAT_EQ(scene->pieceVectors[2].y, 20.0f) << "the camera ends in the top view";
}

TEST_F(StageOneTest, BuildsTheRoadFieldsAndCloudsOnItsFirstTick)
{
    // The scene's first tick runs no set piece, as the input test below shows, so the build
    // happens on the second call.
    Tick(scene);
    Tick(scene);
    ASSERT_NE(scene->backgroundRig, nullptr);
    ASSERT_NE(scene->backgroundGroup, nullptr);
    EXPECT_EQ(scene->backgroundGroup->Parent, scene->backgroundRig);
    for (int i = 0; i < 36; ++i) {
        ASSERT_NE(scene->tileGrid[i], nullptr) << i;
        ASSERT_NE(scene->overlayGrid[i], nullptr) << i;
        EXPECT_EQ(scene->tileGrid[i]->Parent, scene->backgroundGroup);
        EXPECT_EQ(scene->overlayGrid[i]->Visible, 0);
        EXPECT_EQ(scene->overlayGrid[i]->ZMode, 2);
        // Road tiles (column 0) carry the light overlay.
        bool road = i % 6 == 2;
        EXPECT_EQ(scene->tileGrid[i]->FirstChild != nullptr, road) << i;
    }
    // Columns and rows are 20 apart. Tile 0 sits at x = -40. Overlay 35 is in column 5 and row 5,
    // so it sits at x = -40 + 5 * 20 = 60 and z = -60 + 5 * 20 = 40.
    sr_Vector p;
    // Row 0 is built at z = -60, below the wrap limit, so the scroll of the same tick
    // moves it 120 forward; row 1 at z = -40 stays.
    scene->tileGrid[0]->GetPosition(&p);
    EXPECT_FLOAT_EQ(p.x, -40);
    EXPECT_FLOAT_EQ(p.z, 60);
    scene->tileGrid[6]->GetPosition(&p);
    EXPECT_FLOAT_EQ(p.z, -40);
    scene->overlayGrid[35]->GetPosition(&p);
    EXPECT_FLOAT_EQ(p.x, 60);
    EXPECT_FLOAT_EQ(p.y, 25);
    EXPECT_FLOAT_EQ(p.z, 40);
    scene->backgroundGroup->GetPosition(&p);
    EXPECT_FLOAT_EQ(p.y, -1);
}

TEST_F(StageOneTest, NoButtonReachesThePlayerDuringTheFlight)
{
    const unsigned right = 2;
    Tick(scene, right);   // the first tick runs no set piece: the ship moves once
    CObject_Player* player = CObject_Base::s_pPlayer;
    ASSERT_NE(player, nullptr);
    // Slot 1 moves the ship 0.25 along x per tick, as the 0.5 after the flight confirms.
    EXPECT_FLOAT_EQ(player->position.x, 0.25f);
    // Ticks 2 to 512 cover the rest of scene 1, which the first test shows ends on tick 512.
    for (int t = 2; t <= 512; ++t) Tick(scene, right);
    EXPECT_FLOAT_EQ(player->position.x, 0.25f);
    // Tick writes 1 into slot 1 before Update, so a 0 here means the scene cleared it during its
    // update.
    EXPECT_EQ(CScene::s_Button[1], 0);
    Tick(scene, right);
    EXPECT_FLOAT_EQ(player->position.x, 0.5f);
}

TEST_F(StageOneTest, CaptionSlidesInFadesAndIsTakenDownPieceByPiece)
{
    scene->stageScene = 8;   // no set piece: only the caption animation runs
    scene->MakeCaption(2, 0);
    for (sr_Object3D* piece : scene->captionPieces) ASSERT_NE(piece, nullptr);
    sr_Vector uv;
    scene->captionPieces[3]->GetUV(1, &uv);
    EXPECT_FLOAT_EQ(uv.y, 0.3294f);
    // After 253 ticks, pieces 1 to 9 are at rest at x = 8.9 and full scale, with alpha 119/720,
    // and piece 0 is still present.
    for (int n = 1; n <= 253; ++n) Tick(scene);
    sr_Vector p;
    for (int k = 1; k <= 9; ++k) {
        scene->captionPieces[k]->GetPosition(&p);
        EXPECT_NEAR(p.x, 8.9, 1e-4) << "piece " << k;
        EXPECT_FLOAT_EQ(scene->captionPieces[k]->Scale.x, 1.0f);
        EXPECT_NEAR(scene->captionPieces[k]->Material.Alpha, 119.0 / 720, 1e-6);
    }
    EXPECT_FLOAT_EQ(scene->captionPieces[0]->Material.Alpha, 0.0f) << "piece 0 never gets the material again";
    ASSERT_NE(scene->captionPieces[0], nullptr);
    Tick(scene);   // count 255
    EXPECT_EQ(scene->captionPieces[0], nullptr);
    EXPECT_NE(scene->captionPieces[1], nullptr);
    // These 134 ticks take the count from 255 to 389, one short of the last piece's removal.
    for (int n = 255; n < 389; ++n) Tick(scene);
    EXPECT_NE(scene->captionPieces[9], nullptr);
    EXPECT_GT(scene->captionTicks, 0);
    Tick(scene);   // count 390
    EXPECT_EQ(scene->captionPieces[9], nullptr);
    // captionTicks drops back to 0 on the same tick that removes piece 9.
    EXPECT_EQ(scene->captionTicks, 0);
}

}  // namespace
