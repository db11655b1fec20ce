// The whole stage headless with the generated data: the enemy tests' autopilot flies a
// ship that the test keeps shielded every tick (a switch of this test alone) and shoots
// through the stage.  Every enemy type of the script is destroyed at least once, the
// mid-boss and the boss die, the ending follows, screenshots show the mid-boss and each
// boss phase, and a second run gives the same per-tick digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "Autopilot.h"
#include "CObject_Boss.h"
#include "CObject_MidBoss.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "EnemyTestEnv.h"
#include "pf_time.h"
#include "sr_Canvas3D.h"
#include "sr_Random.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    std::vector<std::uint64_t> digests;
    std::set<std::string> killed;   // classes of the enemies that began dying
    std::map<std::string, int> shots;  // screenshot name -> tick
    int endTick = 0;
    int lastScene = 0;
    bool midBossDied = false;
    bool bossDied = false;
    bool endingMade = false;
};

// Screenshot moments: the mid-boss by phase, the boss by phase and by stage.
std::string Moment(CObject_Base* o)
{
    if (auto* m = dynamic_cast<CObject_Enemy_y01*>(o))
        return m->life > 0 ? "midboss_phase" + std::to_string(m->phase) : "midboss_flight";
    if (auto* b = dynamic_cast<CObject_Boss_01*>(o)) {
        if (b->life > 500) return "boss_phase" + std::to_string(b->phase);
        if (b->life > 150) return "boss_breakdown" + std::to_string(b->stage2Phase >= 3 ? 3 : b->stage2Phase);
        if (b->life > 0) return "boss_final";
        return "boss_death";
    }
    return "";
}

RunResult RunStage(sr_Canvas3D* r, const std::string& shotDir)
{
    RunResult out;
    pf::SetManualClock(0x2A);
    sr_srand(1);
    // Each run plays as the first game of a fresh program (the boss's death spiral
    // otherwise starts where the last run's boss left it).
    CObject_Boss_01::s_SpiralAngle = 0;
    CObject_Boss_01::s_SpiralTurn = 1;
    CScene_Play* scene = new CScene_Play(nullptr, 0);
    std::map<std::string, int> seen;  // moment -> ticks seen
    for (int t = 1; t <= 40000; ++t) {
        if (CObject_Player* p = CObject_Base::s_pPlayer)
            if (p->invulnerable < 100) p->SetInvincible(200);
        scene->BeginTick();
        autopilot::Steer(scene, t);
        // The guns stay quiet while a boss has phases left to be seen: the mid-boss until
        // its spiral has been shown, the boss until its first cycle has run to its lasers.
        if (scene->world) {
            for (sr_List* l = scene->world->GetNext(); l; l = l->GetNext()) {
                CObject_Base* o = static_cast<CObject_Base*>(l);
                const bool mid = dynamic_cast<CObject_Enemy_y01*>(o) && seen["midboss_phase5"] < 90;
                const bool boss = dynamic_cast<CObject_Boss_01*>(o) && seen["boss_phase6"] < 90;
                if ((mid || boss) && o->life > 0) {
                    CScene::s_Button[autopilot::SHOT1] = 0;
                    CScene::s_Button[autopilot::SHOT2] = 0;
                }
            }
        }
        const int result = scene->Update();
        scene->EndTick();
        out.digests.push_back(autopilot::StateDigest(scene));
        out.lastScene = scene->stageScene;
        if (scene->world) {
            for (sr_List* l = scene->world->GetNext(); l; l = l->GetNext()) {
                auto* e = dynamic_cast<CObject_Enemy*>(l);
                if (!e) continue;
                if (e->life <= 0 && e->phase == 1 && e->counter == 0) out.killed.insert(typeid(*e).name());
                if (auto* b = dynamic_cast<CObject_Boss_01*>(e); b && b->life <= 0) {
                    out.bossDied = true;
                    out.killed.insert(typeid(*e).name());
                }
                if (dynamic_cast<CObject_Enemy_y01*>(e) && e->life <= 0) {
                    out.midBossDied = true;
                    out.killed.insert(typeid(*e).name());
                }
                const std::string m = Moment(e);
                // The 90th tick of each moment, so that the moment has built up on screen.
                const int at = (m == "midboss_phase6" || m == "boss_final") ? 20
                               : (m == "boss_breakdown1" || m == "boss_breakdown2") ? 40 : 90;
                if (!m.empty() && ++seen[m] == at && r && !shotDir.empty()) {
                    out.shots[m] = t;
                    scene->Draw();
                    r->Render();
                    r->BltFromBackBuffer();
                    r->SaveBMP((shotDir + "/" + m + ".bmp").c_str());
                    r->Present();
                }
            }
        }
        if (result != 0) {
            out.endTick = t;
            out.endingMade = scene->endingMade || scene->GetNext() != nullptr;
            break;
        }
    }
    delete scene;
    CScene_Play::ResetShared();
    CObject_Base::ResetGameWide();
    pf::SetRealClock();
    return out;
}

TEST(BossesShow, ShieldedAutopilotClearsTheWholeStageTheSameWayTwice)
{
    const char* run = std::getenv("TALVIK_RUN_DIR");
    if (!run || !fs::exists(std::string(run) + "/Data/Map/Stage_01.psq") ||
        !fs::exists(std::string(run) + "/Data/Model/Boss_01.sto"))
        GTEST_SKIP() << "the generated Data folder is not there";
    enemytest::Env env(true, true);
    if (!env.Renderer()) GTEST_SKIP() << "no GL device";
    const std::string dir = env.StartDir() + "/show_bosses";
    fs::create_directories(dir);
    RunResult first = RunStage(env.Renderer(), dir);
    std::printf("stage over on tick %d in scene %d; classes destroyed:", first.endTick, first.lastScene);
    for (const std::string& k : first.killed) std::printf(" %s", k.c_str());
    std::printf("\n");
    for (const auto& s : first.shots) std::printf("  %s.bmp at tick %d\n", s.first.c_str(), s.second);
    EXPECT_TRUE(first.midBossDied);
    EXPECT_TRUE(first.bossDied);
    EXPECT_TRUE(first.endingMade);
    EXPECT_GT(first.endTick, 0);
    const char* expected[] = {typeid(CObject_Enemy_y01).name(), typeid(CObject_Boss_01).name()};
    for (const char* k : expected) EXPECT_TRUE(first.killed.count(k)) << k;
    EXPECT_GE(first.killed.size(), 13u);  // eleven scripted types, the mid-boss and the boss
    for (const char* m : {"midboss_phase0", "midboss_phase1", "midboss_phase2", "midboss_phase3", "midboss_phase5",
                          "midboss_flight", "boss_phase0", "boss_phase1", "boss_phase2", "boss_phase3", "boss_phase4",
                          "boss_phase5", "boss_phase6", "boss_breakdown1", "boss_breakdown3", "boss_final",
                          "boss_death"})
        EXPECT_TRUE(first.shots.count(m)) << m;

    RunResult second = RunStage(nullptr, "");
    ASSERT_EQ(second.digests.size(), first.digests.size());
    for (size_t i = 0; i < first.digests.size(); ++i)
        ASSERT_EQ(second.digests[i], first.digests[i]) << "tick " << i + 1;
}

}  // namespace
