// The stage's timeline on scripts of waits and scene changes only: when each stage
// scene begins and ends, the one mid-boss, the captions, fog and clear colour at the
// ticks the set pieces give them, the ending after scene 10; and the bad inputs: scene
// changes in scenes that end by themselves, and missing map models.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CObject_MidBoss.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "GameTestEnv.h"
#include "StageSpy.h"
#include "pf_time.h"
#include "sr_Object3D.h"

namespace {

// The caption strip that a piece shows, from the top of its texture coordinates.
int StripOf(sr_Object3D* piece)
{
    sr_Vector uv;
    piece->GetUV(0, &uv);
    return static_cast<int>(std::lround(uv.y / 0.1647)) + 1;
}

struct CaptionEvent {
    int tick;
    int strip;   // 0: the caption is gone
    int zmode;
    bool operator==(const CaptionEvent&) const = default;
};

std::ostream& operator<<(std::ostream& o, const CaptionEvent& e)
{
    return o << "{tick " << e.tick << ", strip " << e.strip << ", zmode " << e.zmode << "}";
}

// What a run saw, tick by tick.
struct RunLog {
    std::map<int, int> sceneStart;        // stage scene -> first tick on which it is the current one after Update
    int scene4Build = 0;                  // the tick on which scene 4 built its shaft
    std::vector<CaptionEvent> captions;
    std::set<CObject_Base*> midBosses;
    int midBossTick = 0;
    int endTick = 0;
    bool endingMade = false;
};

class StageTimeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        spy = std::make_unique<stagetest::Spy>(env.Renderer());
        CScene::s_pRenderer = spy.get();
        pf::SetManualClock(7);
    }
    void TearDown() override
    {
        delete scene;
        scene = nullptr;
        CScene::s_pRenderer = env.Renderer();
        pf::SetRealClock();
    }

    void WriteModels(bool mapModels)
    {
        env.WriteStageFixture();
        if (!mapModels) std::filesystem::remove_all("Data/Model/Map");
        else
            for (const char* name : {"stage1_01_y90", "stage1_01l_y90", "stage1_01r_y90", "stage1_elevator2",
                                     "earth_01", "earth_02", "earth_03"})
                gametest::WriteBoxModel(std::string("Data/Model/Map/") + name + ".sto", 100, 10, 100);
        gametest::WriteBoxModel("Data/Model/enemy_y01.sto", 100, 30, 100);
    }
    void Start(const std::string& script)
    {
        gametest::WriteFile("Data/Map/Stage_01.psq", script);
        scene = new CScene_Play(nullptr, 0);
    }

    // One tick; the ship is kept alive so that no continue screen stops the stage.
    int Tick(int t)
    {
        if (CObject_Player* p = CObject_Base::s_pPlayer) p->life = 3;
        scene->BeginTick();
        for (int i = 0; i < 32; ++i) CScene::s_Button[i] = 0;
        const int result = scene->Update();
        scene->EndTick();
        if (!run.sceneStart.count(scene->stageScene)) run.sceneStart[scene->stageScene] = t;
        if (scene->stageScene == 4 && scene->sceneTicks == 1 && !run.scene4Build) run.scene4Build = t;
        // The last piece: made with the others, the last to be taken down.
        sr_Object3D* piece = scene->captionPieces[9];
        if (piece != lastCaption) {
            if (piece) run.captions.push_back({t, StripOf(piece), piece->ZMode});
            else run.captions.push_back({t, 0, 0});
            lastCaption = piece;
        }
        if (scene->world)
            for (sr_List* n = scene->world->GetNext(); n; n = n->GetNext())
                if (auto* m = dynamic_cast<CObject_Enemy_y01*>(n))
                    if (run.midBosses.insert(m).second && !run.midBossTick) run.midBossTick = t;
        return result;
    }
    // Ticks until the scene finishes (or the limit); `at` runs after the given ticks.
    void RunUntilEnd(int limit, const std::map<int, std::function<void()>>& at = {})
    {
        for (int t = 1; t <= limit; ++t) {
            const int result = Tick(t);
            if (auto it = at.find(t); it != at.end()) it->second();
            if (result != 0) {
                run.endTick = t;
                run.endingMade = scene->endingMade;
                return;
            }
        }
    }

    gametest::Env env;
    std::unique_ptr<stagetest::Spy> spy;
    CScene_Play* scene = nullptr;
    RunLog run;
    sr_Object3D* lastCaption = nullptr;
};

// "wait n" costs n + 1 ticks: the command's own tick and n empty ones.
const char* kScript =
    "wait 600\r\n"        // scene 1 ends by itself at tick 512
    "stg_nextscene\r\n"   // tick 602: 2 -> 3
    "wait 1250\r\n"
    "stg_nextscene\r\n"   // tick 1854: 3 -> 4, which ends by itself
    "wait 2100\r\n"
    "stg_nextscene\r\n"   // tick 3956: 5 -> 6
    "wait 100\r\n"
    "stg_nextscene\r\n"   // tick 4058: 6 -> 7, which ends by itself after 121 ticks
    "wait 300\r\n"
    "stg_nextscene\r\n"   // tick 4360: 8 -> 9
    "wait 100\r\n"
    "stg_nextscene\r\n"   // tick 4462: 9 -> 10, which ends the stage by itself after 1101 ticks
    ":idle\r\n"
    "wait 600\r\n"
    "goto idle\r\n";

TEST_F(StageTimeline, EachSceneEndsAtItsTickAndTheEndingFollowsSceneTen)
{
    WriteModels(true);
    Start(kScript);
    std::map<int, std::function<void()>> at;
    // Scene 6, c = 80: the ship is shielded for 450 ticks (less the world's own count of this tick).
    at[3957 + 80] = [&] { EXPECT_GE(CObject_Base::s_pPlayer->invulnerable, 449); };
    // Scene 10, c = 575: the ship explodes and the objects read no button any more.
    at[4463 + 574] = [&] { EXPECT_NE(CObject_Base::s_pPlayer->model, nullptr); };
    at[4463 + 575] = [&] {
        EXPECT_EQ(CObject_Base::s_pPlayer->model, nullptr);
        EXPECT_EQ(CObject_Base::s_pInput, CObject_Base::s_FallbackInput);
    };
    RunUntilEnd(8000, at);

    ASSERT_GT(run.scene4Build, 1855);
    EXPECT_LT(run.scene4Build, 1855 + 120) << "a middle-row tile reaches the limit within a few tile widths";
    const std::map<int, int> expected = {
        {1, 1}, {2, 512}, {3, 602}, {4, 1854}, {5, run.scene4Build + 400}, {6, 3956},
        {7, 4058}, {8, 4058 + 121}, {9, 4360}, {10, 4462}, {11, 4462 + 1101}};
    EXPECT_EQ(run.sceneStart, expected);
    EXPECT_EQ(run.endTick, 4462 + 1102) << "the ending is made on the tick after scene 10 ends";
    EXPECT_TRUE(run.endingMade);

    EXPECT_EQ(run.midBosses.size(), 1u) << "exactly one mid-boss";
    EXPECT_EQ(run.midBossTick, 3957) << "on scene 6's first tick";

    const int s5 = run.scene4Build + 401;
    const std::vector<CaptionEvent> captions = {
        {513, 1, 2},          // scene 2, c = 0, tested only
        {602, 0, 0},          // taken down by the scene change
        {603 + 200, 2, 0},    // scene 3, c = 200
        {603 + 200 + 388, 0, 0},  // the animation takes the last piece down at its count 390
        {s5, 3, 0},           // scene 5, c = 0
        {s5 + 388, 0, 0},
        {4179, 4, 0},         // made on scene 7's last tick, plays in scene 8
        {4360, 0, 0},         // scene 9's change takes it down early
        {4361, 5, 0},         // scene 9, c = 0
        {4462, 0, 0},         // and scene 10's change takes it down
    };
    EXPECT_EQ(run.captions, captions);
}

TEST_F(StageTimeline, FogAndClearColourFollowTheScenes)
{
    WriteModels(true);
    Start(kScript);
    const sr_Vector dusk(0.75f, 0.5647059f, 0.25882354f);
    auto fogIs = [&](double k, const char* when) {
        EXPECT_NEAR(spy->fogColor.x, dusk.x * k, 1e-5) << when;
        EXPECT_NEAR(spy->fogColor.y, dusk.y * k, 1e-5) << when;
        EXPECT_NEAR(spy->fogColor.z, dusk.z * k, 1e-5) << when;
        EXPECT_EQ(spy->clearColor, spy->fogColor.ToColor()) << when;
    };
    std::map<int, std::function<void()>> at;
    at[603 + 200] = [&] { EXPECT_FLOAT_EQ(spy->fogColor.x, -1) << "scene 3 tints from c = 201"; };
    at[603 + 201] = [&] { fogIs(1.0 / 799, "scene 3, c = 201"); };
    at[603 + 999] = [&] { fogIs(799.0 / 799, "scene 3, c = 999"); };
    at[603 + 1000] = [&] { fogIs(799.0 / 799, "scene 3 keeps the colour from c = 1000"); };
    RunUntilEnd(3955, at);   // up to the end of scene 5
    ASSERT_EQ(run.endTick, 0);
    const int s5 = run.sceneStart.at(5);
    const int ticks5 = 3955 - s5;   // scene 5 ran c = 0 .. ticks5 - 1 on the ticks after s5
    ASSERT_GT(ticks5, 1200);
    // The fog opened from c = 601 to c = 1199 and stays; the dusk fades by 0.99755 a tick.
    EXPECT_NEAR(spy->fogStart, 599.0 / 3 + 30, 1e-6);
    EXPECT_NEAR(spy->fogEnd, 599.0 / 3 + 80, 1e-6);
    EXPECT_NEAR(spy->fogColor.x, 0.75 * std::pow(0.99755, ticks5), 1e-4);
    EXPECT_EQ(spy->clearColor, spy->fogColor.ToColor());
    EXPECT_EQ(spy->fogOn, 1);
}

TEST_F(StageTimeline, FogRangeOpensInSceneFiveFromTick601)
{
    WriteModels(true);
    Start(kScript);
    RunUntilEnd(3955, {});
    const int s5 = run.sceneStart.at(5);
    delete scene;
    scene = nullptr;
    // A second run stopped at the ticks around the opening.
    CObject_Base::ResetGameWide();
    CScene_Play::ResetShared();
    CScene::s_pRenderer = spy.get();
    run = RunLog{};
    lastCaption = nullptr;
    Start(kScript);
    std::map<int, std::function<void()>> at;
    // Scene 5's c = 0 runs on the tick after the one that ended scene 4.
    at[s5 + 601] = [&] { EXPECT_NE(spy->fogStart, 30 + 1.0 / 3) << "not yet at c = 600"; };
    at[s5 + 602] = [&] {
        EXPECT_NEAR(spy->fogStart, 30 + 1.0 / 3, 1e-9);
        EXPECT_NEAR(spy->fogEnd, 80 + 1.0 / 3, 1e-9);
    };
    at[s5 + 1200] = [&] { EXPECT_NEAR(spy->fogStart, 30 + 599.0 / 3, 1e-9); };
    at[s5 + 1201] = [&] { EXPECT_NEAR(spy->fogStart, 30 + 599.0 / 3, 1e-9) << "stays from c = 1200"; };
    RunUntilEnd(s5 + 1201, at);
}

TEST_F(StageTimeline, FogIsOffFromSceneSevenAndTheClearColourTurnsWhiteAtTheEnd)
{
    WriteModels(true);
    Start(kScript);
    std::map<int, std::function<void()>> at;
    at[4058] = [&] { EXPECT_EQ(spy->fogOn, 1); };
    at[4059] = [&] { EXPECT_EQ(spy->fogOn, 0) << "scene 7's first tick"; };
    at[4462 + 1100] = [&] { EXPECT_NE(spy->clearColor, 0xFFFFFFu); };
    at[4462 + 1101] = [&] { EXPECT_EQ(spy->clearColor, 0xFFFFFFu); };
    RunUntilEnd(8000, at);
    EXPECT_EQ(spy->fogOn, 0) << "no later scene turns the fog on again";
    EXPECT_TRUE(run.endingMade);
}

TEST_F(StageTimeline, PiecesStandWhereTheScenesPutThem)
{
    WriteModels(true);
    Start(kScript);
    constexpr double kDeg = 3.14159265358979323846 / 180;
    std::map<int, std::function<void()>> at;
    float lastPitch = 0;
    for (int t = 513; t < 602; ++t)
        at[t] = [&, t] {
            const float pitch = scene->pieceVectors[4].x;
            EXPECT_GT(pitch, lastPitch) << "scene 2 tilts toward 45 degrees, tick " << t;
            EXPECT_LT(pitch, 45 * kDeg);
            lastPitch = pitch;
        };
    // Scene 4: the shaft, the red sky and five rings on the build tick.
    auto build = [&] {
        sr_Vector p0, pj;
        ASSERT_NE(scene->sideRow[0], nullptr);
        scene->sideRow[0]->GetPosition(&p0);
        for (int j = 1; j < 5; ++j) {
            ASSERT_NE(scene->sideRow[j], nullptr);
            scene->sideRow[j]->GetPosition(&pj);
            EXPECT_FLOAT_EQ(pj.y - p0.y, 48.0f * j);
            EXPECT_EQ(scene->sideRow[j]->Parent, scene->backgroundGroup);
        }
        ASSERT_NE(scene->pieceObject4, nullptr);
        EXPECT_EQ(scene->pieceObject4->ZMode, 0);
        for (sr_Object3D* o : scene->pieceRow) {
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->ZMode, 0);
            EXPECT_EQ(o->Parent, nullptr);
        }
        EXPECT_FLOAT_EQ(scene->pieceMaterials[2].GetAlpha(), 0);
    };
    bool built = false;
    std::function<void()> watch4 = [&] {
        if (!built && scene->stageScene == 4 && scene->sceneTicks == 1) {
            built = true;
            build();
        }
        if (scene->stageScene == 4 && scene->sceneTicks == 400) {
            EXPECT_NEAR(scene->pieceMaterials[2].GetAlpha(), 0.9 * (1 - 164.0 / 165), 1e-6);
        }
    };
    for (int t = 1855; t < 2600; ++t) at[t] = watch4;
    // Scene 7: the earth group's travel and swing over its 121 ticks.
    at[4179] = [&] {
        ASSERT_NE(scene->pieceObject2, nullptr);
        sr_Vector p;
        scene->pieceObject2->GetPosition(&p);
        EXPECT_NEAR(p.x, -60 + 121 * 0.49, 1e-3);
        EXPECT_NEAR(p.z, -60 + 121 * 0.5, 1e-3);
        sr_Vector rot;
        scene->pieceObject2->GetRotation(&rot);
        EXPECT_NEAR(rot.y, 0, 1e-6);
        EXPECT_NEAR(rot.z, -30 * kDeg, 1e-6);
        for (int i = 0; i < 10; ++i) {
            ASSERT_NE(scene->farObjects[i], nullptr);
            EXPECT_EQ(scene->farObjects[i]->Parent, scene->pieceObject2);
        }
        EXPECT_EQ(scene->pieceObject3->Parent, scene->pieceObject2);
        for (sr_Object3D* o : scene->sideRow) EXPECT_EQ(o, nullptr) << "the shaft goes at the end of scene 7";
        EXPECT_FLOAT_EQ(scene->wrapX, -1200);
        EXPECT_FLOAT_EQ(scene->wrapZ, -1200);
    };
    // Scene 9 speeds the stream up by 0.005 a tick, its first tick included (ticks 4361
    // to 4462); scene 10 fades to white.
    float z8 = 0;
    at[4360] = [&] { z8 = scene->pieceVectors[1].z; };
    at[4462] = [&] { EXPECT_NEAR(scene->pieceVectors[1].z, z8 + 102 * 0.005, 1e-4); };
    at[4463 + 680] = [&] { EXPECT_FLOAT_EQ(scene->pieceMaterials[2].GetAlpha(), 1.0f); };
    RunUntilEnd(8000, at);
    EXPECT_TRUE(built);
}

// ---------------------------------------------------------------- bad input

TEST_F(StageTimeline, WithoutMapModelsSceneFourBuildsAtOnceAndTheStageStillEnds)
{
    WriteModels(false);
    Start(kScript);
    RunUntilEnd(8000);
    EXPECT_EQ(run.scene4Build, 1855) << "no tile can ever come: the shaft's scene starts on its first tick";
    EXPECT_EQ(run.sceneStart.at(5), 1855 + 400);
    EXPECT_EQ(run.sceneStart.at(11), 4462 + 1101);
    EXPECT_TRUE(run.endingMade);
    EXPECT_EQ(run.midBosses.size(), 1u);
}

TEST_F(StageTimeline, SceneFourBuildsAtOnceWhenTheRoadHasNotTurned)
{
    // Scene 3 lasts one tick: the road has not begun to turn, the tiles do not move toward
    // the x limit, and no tile would ever start the shaft.
    WriteModels(true);
    Start("wait 600\r\nstg_nextscene\r\nstg_nextscene\r\n:idle\r\nwait 600\r\ngoto idle\r\n");
    RunUntilEnd(1100);
    EXPECT_EQ(run.sceneStart.at(4), 603);
    EXPECT_EQ(run.scene4Build, 604);
    EXPECT_EQ(run.sceneStart.at(5), 604 + 400);
}

TEST_F(StageTimeline, SceneOneCutShortStillLeavesTheTopView)
{
    WriteModels(true);
    Start("wait 300\r\nstg_nextscene\r\n:idle\r\nwait 600\r\ngoto idle\r\n");
    std::map<int, std::function<void()>> at;
    at[302] = [&] { EXPECT_NE(spy->cameraPos.y, 20) << "scene 1 was cut in its orbit"; };
    at[303] = [&] {
        EXPECT_EQ(scene->stageScene, 2);
        EXPECT_FLOAT_EQ(spy->cameraPos.x, 0);
        EXPECT_FLOAT_EQ(spy->cameraPos.y, 20);
        EXPECT_FLOAT_EQ(spy->cameraPos.z, 0);
        EXPECT_FLOAT_EQ(spy->cameraDir.y, -20);
    };
    RunUntilEnd(303, at);
}

TEST_F(StageTimeline, SceneTwoAfterAWholeSceneOneSetsNoCamera)
{
    WriteModels(true);
    Start(kScript);
    int callsAtEndOfSceneOne = 0;
    RunUntilEnd(520, {{512, [&] { callsAtEndOfSceneOne = spy->cameraCalls; }}});
    EXPECT_EQ(spy->cameraCalls, callsAtEndOfSceneOne);
}

TEST_F(StageTimeline, SceneChangesInScenesThatEndThemselvesLeaveNothingStanding)
{
    WriteModels(true);
    Start("wait 600\r\n"
          "stg_nextscene\r\n"   // 602: 2 -> 3
          "wait 800\r\n"
          "stg_nextscene\r\n"   // 1404: 3 -> 4
          "wait 250\r\n"
          "stg_nextscene\r\n"   // 1656: cuts scene 4 after its build
          "wait 100\r\n"
          "stg_nextscene\r\n"   // 1758: 5 -> 6
          "wait 10\r\n"
          "stg_nextscene\r\n"   // 1770: 6 -> 7
          "wait 10\r\n"
          "stg_nextscene\r\n"   // 1782: cuts scene 7
          "wait 10\r\n"
          "stg_nextscene\r\n"   // 1794: 8 -> 9
          "wait 10\r\n"
          "stg_nextscene\r\n"   // 1806: 9 -> 10
          "wait 20\r\n"
          "stg_nextscene\r\n"   // 1828: cuts scene 10: the stage is over
          ":idle\r\nwait 600\r\ngoto idle\r\n");
    std::map<int, std::function<void()>> at;
    at[1655] = [&] {
        ASSERT_EQ(scene->stageScene, 4);
        ASSERT_GT(run.scene4Build, 0);
        EXPECT_NE(scene->pieceObject4, nullptr);
    };
    at[1657] = [&] {
        EXPECT_EQ(scene->stageScene, 5);
        EXPECT_EQ(scene->pieceObject4, nullptr) << "the red sky goes with the cut scene";
        for (sr_Object3D* o : scene->pieceRow) EXPECT_EQ(o, nullptr);
        EXPECT_FLOAT_EQ(scene->pieceVectors[1].x, 0);
        EXPECT_NE(scene->sideRow[0], nullptr) << "the shaft stays, as after a scene 4 that ends itself";
    };
    at[1783] = [&] {
        EXPECT_EQ(scene->stageScene, 8);
        EXPECT_NE(scene->sideRow[0], nullptr);
    };
    at[1795] = [&] {
        EXPECT_EQ(scene->stageScene, 9);
        for (sr_Object3D* o : scene->sideRow) EXPECT_EQ(o, nullptr) << "the shaft goes when scene 9 begins";
    };
    RunUntilEnd(4000, at);
    EXPECT_EQ(run.sceneStart.at(11), 1828);
    EXPECT_EQ(run.endTick, 1829);
    EXPECT_TRUE(run.endingMade);
    EXPECT_EQ(run.midBosses.size(), 1u);
}

}  // namespace
