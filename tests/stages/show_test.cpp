// A headless run of the whole stage with the generated data on the offscreen GL device:
// the enemy tests' autopilot flies a ship that the test keeps shielded, and one
// screenshot is written in each of the ten stage scenes, at a moment where its set
// piece stands (the caption, the dusk, the red sky, the stars, the mid-boss, the earth,
// the white-out).  The stage must run through every scene in order to the ending.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Autopilot.h"
#include "CObject_Player.h"
#include "CScene_Play.h"
#include "GameTestEnv.h"
#include "pf_time.h"
#include "sr_Canvas3D.h"
#include "sr_Random.h"

namespace fs = std::filesystem;

namespace {

// Share of the pixels of a 32-bit bitmap file that are not black.
double LitShare(const std::string& path)
{
    std::string bmp = gametest::ReadFile(path);
    if (bmp.size() < 54) return -1;
    const size_t offset = static_cast<unsigned char>(bmp[10]) | static_cast<unsigned char>(bmp[11]) << 8;
    size_t lit = 0, total = 0;
    for (size_t o = offset; o + 4 <= bmp.size(); o += 4, ++total)
        if (bmp[o] || bmp[o + 1] || bmp[o + 2]) ++lit;
    return total ? static_cast<double>(lit) / total : -1;
}

TEST(StagesShow, OneScreenshotPerSceneThroughTheWholeStage)
{
    const char* runDir = std::getenv("TALVIK_RUN_DIR");
    if (!runDir || !fs::exists(std::string(runDir) + "/Data/Map/Stage_01.psq") ||
        !fs::exists(std::string(runDir) + "/Data/Model/Map"))
        GTEST_SKIP() << "the generated Data folder is not there";
    gametest::Env env(true, true);
    sr_Canvas3D* r = env.Renderer();
    if (!r) GTEST_SKIP() << "no GL device";
    const std::string out = env.StartDir() + "/show_stages";
    fs::create_directories(out);

    // Ticks into each scene (counted by the test: scene 8 holds its own count at 0).
    const std::map<int, int> moment = {{1, 300}, {2, 200}, {3, 520}, {4, 260}, {5, 300},
                                       {6, 170}, {7, 100}, {8, 150}, {9, 300}, {10, 640}};
    pf::SetManualClock(0x2A);
    sr_srand(1);
    CScene_Play* scene = new CScene_Play(nullptr, 0);
    std::map<int, int> sceneStart;
    std::map<int, std::string> shots;
    int endTick = 0;
    for (int t = 1; t <= 40000; ++t) {
        if (CObject_Player* p = CObject_Base::s_pPlayer)
            if (p->invulnerable < 100) p->SetInvincible(200);
        scene->BeginTick();
        autopilot::Steer(scene, t);
        const int result = scene->Update();
        scene->EndTick();
        if (result != 0) {
            endTick = t;
            break;
        }
        const int s = scene->stageScene;
        if (!sceneStart.count(s)) sceneStart[s] = t;
        auto m = moment.find(s);
        if (m != moment.end() && t - sceneStart[s] == m->second) {
            char name[64];
            std::snprintf(name, sizeof name, "/scene%02d.bmp", s);
            scene->Draw();
            r->Render();
            r->BltFromBackBuffer();
            r->SaveBMP((out + name).c_str());
            r->Present();
            shots[s] = out + name;
        }
    }
    EXPECT_TRUE(scene->endingMade) << "the ending follows scene 10";
    delete scene;
    pf::SetRealClock();

    std::printf("stage over on tick %d; scenes began on ticks:", endTick);
    for (const auto& s : sceneStart) std::printf(" %d:%d", s.first, s.second);
    std::printf("\n");
    int previous = 0;
    for (const auto& s : sceneStart) {
        EXPECT_EQ(s.first, previous + 1) << "the scenes run in order";
        previous = s.first;
    }
    EXPECT_EQ(previous, 11);
    ASSERT_EQ(shots.size(), 10u);
    for (const auto& s : shots) EXPECT_GT(LitShare(s.second), 0.05) << s.second << " shows mostly black";
}

}  // namespace
