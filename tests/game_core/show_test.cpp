// A headless run of the play scene with the generated data on the offscreen GL device:
// from tick 1 through stage scene 1 into scene 2, with screenshots of the descent, the
// orbit and the top view, and a per-tick digest of the game's state that must come out
// the same on a second run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "GameTestEnv.h"
#include "pf_time.h"
#include "sr_Canvas3D.h"
#include "sr_Random.h"

namespace fs = std::filesystem;

namespace {

struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T> void Add(const T& v) { Add(&v, sizeof v); }
};

std::uint64_t StateDigest(CScene_Play* scene)
{
    Digest d;
    d.Add(sr_randState());
    d.Add(scene->stageScene);
    d.Add(scene->sceneTicks);
    d.Add(scene->pieceVectors[1].z);
    if (scene->world) {
        for (sr_List* n = scene->world; n; n = n->GetNext()) {
            CObject_Base* o = static_cast<CObject_Base*>(n);
            d.Add(o->GetKind());
            d.Add(o->position.x);
            d.Add(o->position.y);
            d.Add(o->position.z);
            d.Add(o->life);
        }
        d.Add(scene->world->GetScore());
    }
    return d.h;
}

// Share of pixels of a 32-bit bitmap file that are not black.
double LitShare(const std::string& path)
{
    std::string bmp = gametest::ReadFile(path);
    if (bmp.size() < 54) return -1;
    auto u32 = [&](size_t o) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[o])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[o + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[o + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[o + 3])) << 24;
    };
    size_t offset = u32(10);
    size_t lit = 0, total = 0;
    for (size_t o = offset; o + 4 <= bmp.size(); o += 4, ++total) {
        if (bmp[o] || bmp[o + 1] || bmp[o + 2]) ++lit;
    }
    return total ? static_cast<double>(lit) / total : -1;
}

class ShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* run = std::getenv("TALVIK_RUN_DIR");
        if (!run || !fs::exists(std::string(run) + "/Data/Map/Stage_01.psq") ||
            !fs::exists(std::string(run) + "/Data/Model/Map"))
            GTEST_SKIP() << "the generated Data folder is not there";
        env = std::make_unique<gametest::Env>(true, true);
        if (!env->Renderer()) GTEST_SKIP() << "no GL device";
    }
    void TearDown() override { env.reset(); }

    // One run of `ticks` ticks; screenshots at the ticks asked for (0 = none).
    std::vector<std::uint64_t> Run(int ticks, const std::vector<std::pair<int, std::string>>& shots)
    {
        std::vector<std::uint64_t> digests;
        pf::SetManualClock(0x2A);
        sr_srand(1);
        CScene_Play* scene = new CScene_Play(nullptr, 0);
        sr_Canvas3D* r = env->Renderer();
        for (int t = 1; t <= ticks; ++t) {
            scene->BeginTick();
            EXPECT_EQ(scene->Update(), 0) << "tick " << t;
            scene->EndTick();
            scene->Draw();
            digests.push_back(StateDigest(scene));
            // Frames are drawn every tenth tick and on the screenshot ticks, the same in every run.
            if (t % 10 != 0 && t != 60 && t != 140 && t != 300 && t != 450 && t != 530 && t != 640) continue;
            r->Render();
            for (const auto& s : shots) {
                if (s.first != t) continue;
                r->BltFromBackBuffer();
                r->SaveBMP(s.second.c_str());
            }
            r->Present();
        }
        delete scene;
        CScene_Play::ResetShared();
        CObject_Base::ResetGameWide();
        pf::SetRealClock();
        return digests;
    }

    std::unique_ptr<gametest::Env> env;
};

TEST_F(ShowTest, StageSceneOneIntoSceneTwoWithScreenshotsAndTheSameDigestTwice)
{
    const std::string out = env->StartDir() + "/show";
    fs::create_directories(out);
    const std::vector<std::pair<int, std::string>> shots = {
        {60, out + "/tick060_descent.bmp"},
        {140, out + "/tick140_descent.bmp"},
        {300, out + "/tick300_orbit.bmp"},
        {450, out + "/tick450_climb.bmp"},
        {530, out + "/tick530_top.bmp"},
        {640, out + "/tick640_scene2.bmp"},
    };
    const int ticks = 660;
    std::vector<std::uint64_t> first = Run(ticks, shots);
    ASSERT_EQ(first.size(), static_cast<size_t>(ticks));
    for (const auto& s : shots) {
        double lit = LitShare(s.second);
        EXPECT_GT(lit, 0.02) << s.second << " shows mostly black";
    }
    std::vector<std::uint64_t> second = Run(ticks, {});
    ASSERT_EQ(second.size(), first.size());
    for (int t = 0; t < ticks; ++t) ASSERT_EQ(first[t], second[t]) << "digest differs at tick " << t + 1;
}

}  // namespace
