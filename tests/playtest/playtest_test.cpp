// The game as a player sees it, with the generated data, the GL device and the scene light
// the program makes at start: the shielded autopilot flies the whole stage with a
// screenshot every 400 ticks (denser in the opening flight and up
// the elevator shaft), the title, the ending's credits and the ranking are shown for a
// while, and the unshielded autopilot is flown into the continue screen.  The pictures
// are for looking at; the test checks that none of them is a black screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Autopilot.h"
#include "CObject_Boss.h"
#include "CObject_MidBoss.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Ending.h"
#include "CScene_Play.h"
#include "CScene_Ranking.h"
#include "CScene_Title.h"
#include "EnemyTestEnv.h"
#include "pf_time.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Random.h"

namespace fs = std::filesystem;

namespace {

double LitShare(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::vector<unsigned char> b;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    if (b.size() < 54) return -1;
    size_t off = b[10] | b[11] << 8 | b[12] << 16 | static_cast<size_t>(b[13]) << 24;
    size_t lit = 0, total = 0;
    for (size_t o = off; o + 4 <= b.size(); o += 4, ++total)
        if (b[o] > 8 || b[o + 1] > 8 || b[o + 2] > 8) ++lit;
    return total ? static_cast<double>(lit) / total : -1;
}

class Shooter {
public:
    Shooter(sr_Canvas3D* r, std::string dir) : r_(r), dir_(std::move(dir)) {}
    void Shot(sr_Scene* scene, const std::string& name)
    {
        scene->Draw();
        r_->Render();
        r_->BltFromBackBuffer();
        const std::string path = dir_ + "/" + name + ".bmp";
        r_->SaveBMP(path.c_str());
        r_->Present();
        paths.push_back(path);
    }
    std::vector<std::string> paths;

private:
    sr_Canvas3D* r_;
    std::string dir_;
};

// The light the program registers once at start (direction, white diffuse, grey ambient).
sr_Object3D* MakeSceneLight(sr_Canvas3D* r)
{
    sr_LightDesc light;
    light.Position.Set(0.0f, 0.0f, 0.0f);
    light.Direction.Set(1.0f, -2.0f, 1.0f);
    light.Material.SetDiffuse(1.0f, 1.0f, 1.0f);
    light.Material.SetAmbient(0.3f, 0.3f, 0.3f);
    light.Material.SetSpecular(1.0f, 1.0f, 1.0f);
    return r->CreateObject(&light);
}

void FlyStage(Shooter& shots, bool shielded, int maxTicks, int every, const char* prefix)
{
    pf::SetManualClock(0x2A);
    sr_srand(1);
    CObject_Boss_01::s_SpiralAngle = 0;
    CObject_Boss_01::s_SpiralTurn = 1;
    CScene_Play* scene = new CScene_Play(nullptr, 0);
    int shown = 0;
    for (int t = 1; t <= maxTicks; ++t) {
        if (shielded)
            if (CObject_Player* p = CObject_Base::s_pPlayer)
                if (p->invulnerable < 100) p->SetInvincible(200);
        scene->BeginTick();
        autopilot::Steer(scene, t);
        if (!shielded && scene->continueState == 1) {
            CScene::s_Button[autopilot::SHOT1] = 0;  // stay on the continue screen
        }
        const int result = scene->Update();
        scene->EndTick();
        char name[64];
        if (t % every == 0 || (t < 700 && t % 60 == 0) || (scene->stageScene == 4 && t % 40 == 0)) {
            std::snprintf(name, sizeof name, "%s_t%05d_s%d", prefix, t, scene->stageScene);
            shots.Shot(scene, name);
        }
        if (!shielded && scene->continueState == 1) {
            if (++shown % 60 == 30) {
                std::snprintf(name, sizeof name, "%s_continue_t%05d", prefix, t);
                shots.Shot(scene, name);
            }
            if (shown > 200) break;
        }
        if (result != 0) break;
    }
    delete scene;
    CScene_Play::ResetShared();
    CObject_Base::ResetGameWide();
    pf::SetRealClock();
}

template <class Scene>
void ShowScene(Shooter& shots, Scene* scene, int ticks, int every, const char* prefix, int pressAt = -1)
{
    for (int t = 1; t <= ticks; ++t) {
        scene->BeginTick();
        for (int i = 0; i < 8; ++i) CScene::s_Button[i] = 0;
        if (pressAt > 0 && t >= pressAt && (t - pressAt) % 40 == 0) CScene::s_Button[autopilot::DOWN] = 1;
        scene->Update();
        scene->EndTick();
        if (t % every == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_t%04d", prefix, t);
            shots.Shot(scene, name);
        }
    }
    delete scene;
}

TEST(Playtest, ScreenshotsOfTheStageTitleContinueAndRanking)
{
    const char* run = std::getenv("TALVIK_RUN_DIR");
    if (!run || !fs::exists(std::string(run) + "/Data/Map/Stage_01.psq"))
        GTEST_SKIP() << "the generated Data folder is not there";
    enemytest::Env env(true, true);
    if (!env.Renderer()) GTEST_SKIP() << "no GL device";
    // The ranking writes its table into Data\System: this run's Data links every folder of
    // the run folder's Data but holds a copy of System, so the shared folder stays as made.
    fs::remove("Data");
    fs::create_directory("Data");
    for (const auto& e : fs::directory_iterator(std::string(run) + "/Data")) {
        if (e.path().filename() == "System")
            fs::copy(e.path(), "Data/System", fs::copy_options::recursive);
        else
            fs::create_directory_symlink(e.path(), fs::path("Data") / e.path().filename());
    }
    const std::string dir = env.StartDir() + "/playtest";
    fs::create_directories(dir);
    sr_Object3D* light = MakeSceneLight(env.Renderer());
    Shooter shots(env.Renderer(), dir);

    ShowScene(shots, new CScene_Title(), 600, 100, "title", 300);
    FlyStage(shots, true, 40000, 400, "stage");
    FlyStage(shots, false, 40000, 100000, "dying");
    ShowScene(shots, new CScene_Ending(123456, 1), 1500, 150, "ending");
    ShowScene(shots, new CScene_Ranking(123456, 1), 400, 80, "ranking");

    for (const std::string& p : shots.paths) EXPECT_GT(LitShare(p), 0.01) << p << " is a black screen";
    if (light) light->Delete();
}

}  // namespace
