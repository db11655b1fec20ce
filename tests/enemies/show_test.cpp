// A headless stage run with the generated data on the offscreen GL device, flown by the
// autopilot from the stage's start through the first waves: enemies are destroyed, the
// score rises, items are collected, screenshots at fixed ticks show the ship, enemies,
// bullets and effects, and a second run gives the same per-tick digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Autopilot.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "EnemyTestEnv.h"
#include "pf_time.h"
#include "sr_Canvas3D.h"
#include "sr_Random.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    std::vector<std::uint64_t> digests;
    int wrecks = 0;
    int itemsCollected = 0;
    int score = 0;
    int earned = 0;          // points gained over the run (a continue starts the score again)
    int maxBullets = 0;
    int livesLost = 0;
    int continueTicks = 0;   // ticks without a player (the continue screen)
};

// Share of pixels of a 32-bit bitmap that are not black.
double LitShare(const std::string& path)
{
    // The whole file is read into memory. The function returns -1 when the file will not open or
    // is shorter than the 54-byte BMP header, so the caller's > 0.02 check fails for a missing or
    // broken shot.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::vector<unsigned char> b;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    if (b.size() < 54) return -1;
    // Bytes 10..13 hold the little-endian offset of the pixel data. From there, each 4-byte pixel
    // counts as lit when any of its three colour bytes is non-zero; the fourth byte is ignored.
    size_t off = b[10] | b[11] << 8 | b[12] << 16 | static_cast<size_t>(b[13]) << 24;
    size_t lit = 0, total = 0;
    for (size_t o = off; o + 4 <= b.size(); o += 4, ++total)
        if (b[o] || b[o + 1] || b[o + 2]) ++lit;
    // It also returns -1 when there are no pixels at all, for example when the offset is at or
    // past the end.
    return total ? static_cast<double>(lit) / total : -1;
}

RunResult RunStage(sr_Canvas3D* r, int ticks, const std::map<int, std::string>& shots)
{
    RunResult out;
    // A fixed manual clock and seed 1, set before the scene is built, make both runs start from
    // the same state. The per-tick digest comparison relies on this.
    pf::SetManualClock(0x2A);
    sr_srand(1);
    CScene_Play* scene = new CScene_Play(nullptr, 0);
    // This holds the score items present before the tick, keyed by their list node, with their
    // height z.
    std::map<sr_List*, float> items;
    for (int t = 1; t <= ticks; ++t) {
        items.clear();
        if (scene->world) {
            for (sr_List* l = scene->world->GetNext(); l; l = l->GetNext())
                if (auto* it = dynamic_cast<CObject_ScoreItem*>(l)) items[l] = it->position.z;
        }
        const int scoreBefore = scene->world ? scene->world->GetScore() : 0;
        const CObject_Player* before = CObject_Base::s_pPlayer;
        const int livesBefore = before ? before->life : -1;
        scene->BeginTick();
        autopilot::Steer(scene, t);
        EXPECT_EQ(scene->Update(), 0) << "tick " << t;
        scene->EndTick();
        out.digests.push_back(autopilot::StateDigest(scene));
        out.wrecks += autopilot::NewWrecks(scene);
        // A life counts as lost only if the same player object is still there with fewer lives. A
        // tick where the player is replaced or gone adds nothing here.
        if (before && CObject_Base::s_pPlayer == before && before->life < livesBefore) ++out.livesLost;
        if (!CObject_Base::s_pPlayer) ++out.continueTicks;
        // Only rises are added, so a score reset by a continue does not lower earned.
        if (scene->world && scene->world->GetScore() > scoreBefore) out.earned += scene->world->GetScore() - scoreBefore;
        int bullets = 0;
        if (scene->world) {
            for (sr_List* l = scene->world->GetNext(); l; l = l->GetNext()) {
                // Every node still in the world is erased, so items ends up holding only the score
                // items that left the world during this tick.
                items.erase(l);
                if (static_cast<CObject_Base*>(l)->GetKind() == OBJKIND_ENEMYSHOT) ++bullets;
            }
        }
        for (const auto& i : items)
            if (i.second > -14.5f) ++out.itemsCollected;
        if (bullets > out.maxBullets) out.maxBullets = bullets;
        auto s = shots.find(t);
        // Drawing happens only at the listed ticks and only with a renderer. The second run passes
        // no shots, so equal digests also show that drawing leaves the digested state unchanged.
        if (s != shots.end() && r) {
            scene->Draw();
            r->Render();
            r->BltFromBackBuffer();
            r->SaveBMP(s->second.c_str());
            r->Present();
        }
    }
    out.score = scene->world ? scene->world->GetScore() : -1;
    delete scene;
    // The shared state is reset and the real clock restored, so the second run and later tests
    // start fresh.
    CScene_Play::ResetShared();
    CObject_Base::ResetGameWide();
    pf::SetRealClock();
    return out;
}

TEST(EnemiesShow, AutopilotThroughTheFirstWavesWithScreenshotsAndTheSameDigestTwice)
{
    // Without a generated Data folder in TALVIK_RUN_DIR, the test is skipped rather than failed.
    const char* run = std::getenv("TALVIK_RUN_DIR");
    if (!run || !fs::exists(std::string(run) + "/Data/Map/Stage_01.psq") ||
        !fs::exists(std::string(run) + "/Data/Model/Enemy_d01.sto"))
        GTEST_SKIP() << "the generated Data folder is not there";
    // This Env uses the GL device and links the run folder's Data into the temporary working
    // folder.
    enemytest::Env env(true, true);
    if (!env.Renderer()) GTEST_SKIP() << "no GL device";
    // Screenshots go below the start folder, because the temporary folder is removed when env is
    // destroyed.
    const std::string dir = env.StartDir() + "/show_enemies";
    fs::create_directories(dir);
    std::map<int, std::string> shots;
    for (int t : {620, 760, 1150, 1700, 2300, 3000}) shots[t] = dir + "/tick" + std::to_string(t) + ".bmp";
    const int ticks = 3200;
    RunResult first = RunStage(env.Renderer(), ticks, shots);
    std::printf("wrecks %d, items collected %d, score %d (earned %d), most enemy bullets at once %d, lives lost %d, "
                "ticks on the continue screen %d\n",
                first.wrecks, first.itemsCollected, first.score, first.earned, first.maxBullets, first.livesLost,
                first.continueTicks);
    EXPECT_GE(first.wrecks, 5) << "enemies are destroyed";
    EXPECT_GE(first.itemsCollected, 5) << "items are collected";
    EXPECT_GT(first.earned, 3000) << "the score rises";
    EXPECT_GT(first.maxBullets, 0) << "enemies fire";
    for (const auto& s : shots) EXPECT_GT(LitShare(s.second), 0.02) << s.second << " shows mostly black";
    RunResult second = RunStage(env.Renderer(), ticks, {});
    ASSERT_EQ(second.digests.size(), first.digests.size());
    // The ASSERT stops at the first tick that differs, reported 1-based like the ticks in
    // RunStage.
    for (int t = 0; t < ticks; ++t) ASSERT_EQ(first.digests[t], second.digests[t]) << "digest differs at tick " << t + 1;
}

}  // namespace
