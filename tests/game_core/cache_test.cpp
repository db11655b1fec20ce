// Model and sound caches on a temporary Data folder with fixture models and a wave.
#include <gtest/gtest.h>

#include <string>

#include "CObject_Base.h"
#include "GameTestEnv.h"
#include "sr_Object3D.h"
#include "sr_SoundOut.h"

namespace {

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp writes two models, one in a subfolder with an upper-case extension. It also writes
        // a text file beside them and beside the wave, so each scan meets a file that is not of
        // its kind.
        gametest::WriteBoxModel("Data/Model/Ship.sto", 100, 50, 100);
        gametest::WriteBoxModel("Data/Model/Rocks/Rock_1.STO", 200, 200, 200);
        gametest::WriteFile("Data/Model/readme.txt", "not a model\r\n");
        gametest::WriteWave("Data/SE/Bell.wav");
        gametest::WriteFile("Data/SE/notes.txt", "not a sound");
    }
    gametest::Env env;
};

TEST_F(CacheTest, ModelsAreFoundWithoutRegardToCaseAndEveryCallMakesANewObject)
{
    // GetModel needs a renderer; the next test shows it returns null without one.
    CObject_Base::s_pRenderer = env.Renderer();
    CObject_Base::RebuildModelCache("Data\\Model");
    // Every file below the folder is an entry, whatever its extension; the subfolder is scanned.
    EXPECT_EQ(CObject_Base::GetModelCacheCount(), 3);
    // The file that is no model is named in the log, once.
    std::string log = gametest::ErrorLog();
    const std::string line = "CObject_Base::モデルファイルを読み込めません -> Data\\Model\\readme.txt";
    size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos);
    EXPECT_EQ(log.find("Ship.sto"), std::string::npos);

    // Both spellings hit one entry, yet each call returns a distinct object. Every object must
    // therefore be deleted by the caller, as done below.
    sr_Object3D* a = CObject_Base::GetModel("DATA\\MODEL\\SHIP.STO");
    sr_Object3D* b = CObject_Base::GetModel("Data\\Model\\ship.sto");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetVertexCount(), 8);
    sr_Vector hi;
    a->GetBoundsMax(&hi);
    // The box written with half size 100 has its top corner at x 1.0 after scaling.
    EXPECT_FLOAT_EQ(hi.x, 1.0f) << "models are scaled by 0.01";

    sr_Object3D* rock = CObject_Base::GetModel("data\\model\\rocks\\rock_1.sto");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(CObject_Base::GetModelCacheCount(), 3) << "a hit loads nothing";

    // A miss loads the named file on demand and keeps the entry.
    sr_Object3D* extra = CObject_Base::GetModel("Data\\Model\\Later.sto");
    EXPECT_EQ(CObject_Base::GetModelCacheCount(), 4);
    if (extra) extra->Delete();

    a->Delete();
    b->Delete();
    rock->Delete();
    CObject_Base::ClearModelCache();
    EXPECT_EQ(CObject_Base::GetModelCacheCount(), 0);
}

TEST_F(CacheTest, NoModelBeforeARendererIsSet)
{
    CObject_Base::s_pRenderer = nullptr;
    EXPECT_EQ(CObject_Base::GetModel("Data\\Model\\Ship.sto"), nullptr);
    EXPECT_EQ(CObject_Base::GetModelCacheCount(), 0) << "nothing is loaded either";
    EXPECT_EQ(CObject_Base::GetModel(nullptr), nullptr);
}

TEST_F(CacheTest, SoundsPlayByNameAndAnUnknownNamePlaysNothing)
{
    // Under type 1 the cached Bell plays and PlaySound returns 1. The Env had set -1.
    SetDefaultSoundOutType(1);
    CObject_Base::LoadSoundCache("Data\\SE");
    EXPECT_EQ(CObject_Base::GetSoundCacheCount(), 1) << "only wave files directly in the folder";
    EXPECT_EQ(CObject_Base::PlaySound("Data\\Se\\BELL.wav", 1), 1);
    EXPECT_EQ(CObject_Base::PlaySound("Data\\SE\\Missing.wav", 1), 0);
    EXPECT_EQ(CObject_Base::PlaySound(nullptr, 1), 0);

    // With no effect output every entry stands without a sound.
    SetDefaultSoundOutType(-1);
    // Loading again replaces the cache rather than adding to it, so the count stays 1.
    CObject_Base::LoadSoundCache("Data\\SE");
    EXPECT_EQ(CObject_Base::GetSoundCacheCount(), 1);
    EXPECT_EQ(CObject_Base::PlaySound("Data\\SE\\Bell.wav", 1), 0);
    CObject_Base::ClearSoundCache();
    EXPECT_EQ(CObject_Base::GetSoundCacheCount(), 0);
}

TEST_F(CacheTest, MissingFoldersLeaveTheCachesEmpty)
{
    CObject_Base::s_pRenderer = env.Renderer();
    // The default Env made only Data/Model, Data/SE and Data/Map, so this folder is absent.
    CObject_Base::RebuildModelCache("Data\\NoSuchFolder");
    EXPECT_EQ(CObject_Base::GetModelCacheCount(), 0);
    CObject_Base::LoadSoundCache("Data\\NoSuchFolder");
    EXPECT_EQ(CObject_Base::GetSoundCacheCount(), 0);
}

}  // namespace
