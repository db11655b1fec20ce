// The root scene: settings into the running configuration, the renderer binding and
// its failure, the key bindings, the sound kinds and the first scene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "CScene_Begin.h"
#include "CScene_Play.h"
#include "CSettings.h"
#include "GameStatics.h"
#include "GameTestEnv.h"
#include "file_faults.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_SoundOut.h"

namespace {

int CountCodes(int button)
{
    int n = 0;
    for (sr_List* node = g_Input.GetBinding(button); node; node = node->GetNext()) ++n;
    return n;
}

TEST(BeginWithoutRenderer, TheRootLogsAndFinishes)
{
    // The plug-in cannot be found: this program has not loaded it yet (this case runs first)
    // and the working folder has none.
    gametest::Env env(false, false, false);
    g_Input.ClearAll();
    CSettings s;
    s.SetByte(CSettings::kScreenMode, 4);
    s.SetByte(CSettings::kMusicOutput, 3);
    gametest::WriteFile("Data/System/config.dat", "");
    ASSERT_EQ(s.Save("Data\\System\\config.dat"), 1);
    CScene_Begin* root = new CScene_Begin("demo.rep");
    EXPECT_EQ(CScene::s_pRenderer, nullptr);
    EXPECT_NE(gametest::ErrorLog().find("CScene_Begin::Direct3D の初期化に失敗しました。"), std::string::npos);
    EXPECT_EQ(CScene::s_MusicKind, 0);
    EXPECT_EQ(CountCodes(4), 0) << "no key bindings";
    EXPECT_EQ(root->GetNext(), nullptr) << "no first scene";
    EXPECT_EQ(root->Update(), 1);
    delete root;
}

class BeginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Input.ClearAll();
        gametest::WriteWave("Data/SE/Bell.wav");
    }
    void TearDown() override { g_Input.ClearAll(); }

    void WriteSettings(int screen, int skip, int effect, int music, int details, int precision,
                       unsigned shot1 = 0, unsigned slow1 = 0)
    {
        CSettings s;
        s.SetByte(CSettings::kScreenMode, screen);
        s.SetByte(CSettings::kSkipFrames, skip);
        s.SetByte(CSettings::kEffectOutput, effect);
        s.SetByte(CSettings::kMusicOutput, music);
        s.SetByte(CSettings::kCaptionDetails, details);
        s.SetByte(CSettings::kTexturePrecision, precision);
        s.SetWord(CSettings::kPadShot1, static_cast<std::uint16_t>(shot1));
        s.SetWord(CSettings::kPadSlow1, static_cast<std::uint16_t>(slow1));
        gametest::WriteFile("Data/System/config.dat", "");
        ASSERT_EQ(s.Save("Data\\System\\config.dat"), 1);
    }
    static int Codes(int button) { return CountCodes(button); }
    gametest::Env env;
};

TEST_F(BeginTest, SettingsBecomeTheRunningConfiguration)
{
    struct Case { int screen, skip, effect, music, details; int width, height; bool effects; };
    const Case cases[] = {
        {5, 3, 1, 3, 1, 320, 240, true},    // window 320 x 240, own mixer
        {4, 0, 0, 0, 0, 640, 480, false},   // window 640 x 480, no effects
        {9, 6, 1, 1, 0, 640, 480, true},    // an unknown screen mode is a 640 x 480 window
    };
    for (const Case& c : cases) {
        g_Input.ClearAll();
        WriteSettings(c.screen, c.skip, c.effect, c.music, c.details, 2);
        CScene_Begin* root = new CScene_Begin("");
        ASSERT_NE(CScene::s_pRenderer, nullptr) << gametest::ErrorLog();
        pf::RECT rc{};
        pf::GetClientRect(g_MainWindow.GetHandle(), &rc);
        EXPECT_EQ(rc.right - rc.left, c.width) << "screen mode " << c.screen;
        EXPECT_EQ(rc.bottom - rc.top, c.height) << "screen mode " << c.screen;
        EXPECT_EQ(sr_Scene::SkipLimit, c.skip);
        EXPECT_EQ(CScene::s_MusicKind, c.music);
        EXPECT_EQ(CScene::s_CaptionDetails, c.details);
        sr_SoundOut* bell = CreateDefaultSoundOut("Data\\SE\\Bell.wav");
        EXPECT_EQ(bell != nullptr, c.effects) << "effect output " << c.effect;
        if (bell) bell->Release();
        // Without a command line the first scene is the title (whatever CreateTitleScene makes).
        EXPECT_EQ(dynamic_cast<CScene_Play*>(root->GetNext()), nullptr);
        delete root;
        EXPECT_EQ(CScene::s_pRenderer, nullptr) << "the root destroys the renderer";
    }
}

TEST(GameSettings, APipeOrAFolderAsTheSettingsFileReadsAsNoFile)
{
    using namespace filefaults;
    gametest::Env env(false, false, false);
    gametest::WriteFile("Data/System/.keep", "");
    for (Odd kind : {Odd::Fifo, Odd::Folder}) {
        ASSERT_TRUE(MakeOdd(kind, "Data/System/config.dat"));
        // At once, in a child with its own time-out; then every field is 0, as without the file.
        int r = RunChild([] {
            CSettings s;
            if (s.Load() != -1) return 1;
            for (int i = 0; i < 256; ++i)
                if (s.Byte(i) != 0) return 2;
            return 0;
        }, 5);
        EXPECT_EQ(r, 0) << OddName(kind);
        // Nor is it replaced by a save.
        CSettings s;
        EXPECT_EQ(s.Save(), -1);
        EXPECT_TRUE(IsOdd(kind, "Data/System/config.dat"));
    }
}

TEST_F(BeginTest, ButtonsAreBoundToKeysAndPadCodes)
{
    WriteSettings(4, 0, 0, 0, 0, 2, 0xFF05, 0);
    CScene_Begin* root = new CScene_Begin("");
    EXPECT_EQ(Codes(0), 2);   // Left and the first joystick's left
    EXPECT_EQ(Codes(4), 2);   // Z and the settings' shot 1
    EXPECT_EQ(Codes(5), 2);   // X and a code 0 (no second shot code)
    EXPECT_EQ(Codes(7), 2);   // Shift and slow 1 (0); slow 2, 0 again, is refused as a duplicate
    EXPECT_EQ(Codes(8), 2);   // Esc and the word at 47 (0)
    EXPECT_EQ(Codes(9), 0);
    EXPECT_EQ(static_cast<unsigned>(g_Input.GetBinding(4)->GetNext()->GetValue()), 0xFF05u);
    delete root;
}

TEST_F(BeginTest, ACommandLineStartsItsReplay)
{
    WriteSettings(4, 0, 0, 0, 0, 2);
    gametest::WriteFile("Data/Map/Stage_01.psq", ":h\r\nwait 9\r\ngoto h\r\n");
    gametest::WriteFile("demo.rep", std::string("\x05\x01\x05\x05", 4));
    CScene_Begin* root = new CScene_Begin("demo.rep");
    EXPECT_NE(dynamic_cast<CScene_Play*>(root->GetNext()), nullptr);
    delete root;
}

}  // namespace
