// Scene base: input sampling, the caption with the frame rate, the music chooser.
#include <gtest/gtest.h>

#include <cstring>

#include "CScene.h"
#include "GameTestEnv.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_Canvas3D.h"
#include "sr_Input.h"
#include "sr_SoundOut.h"
#include "sr_Window.h"

namespace {

class SceneBaseTest : public ::testing::Test {
protected:
    gametest::Env env;
};

// Pump translates and dispatches pending messages so injected keys reach the key state before
// BeginTick samples it.
void Pump()
{
    pf::MSG msg;
    while (pf::PeekMessageA(&msg, nullptr, 0, 0, pf::PM_REMOVE)) {
        pf::TranslateMessage(&msg);
        pf::DispatchMessageA(&msg);
    }
}

TEST_F(SceneBaseTest, BeginTickSamplesThirtyTwoButtonsIntoCurrentAndPrevious)
{
    sr_Input input;
    input.Bind(0, pf::VK_LEFT);
    input.Bind(4, 'Z');
    CScene::s_pInput = &input;
    CScene scene;
    // Every slot is filled with 1, so after the first BeginTick s_ButtonPrev holds these stale
    // ones.
    std::memset(CScene::s_Button, 1, sizeof CScene::s_Button);   // stale values are replaced

    pf::InjectKey('Z', true);
    Pump();
    if (!(pf::GetAsyncKeyState('Z') & 0x8000)) GTEST_SKIP() << "no injected keyboard";
    scene.BeginTick();
    EXPECT_EQ(CScene::s_Button[4], 1);
    EXPECT_EQ(CScene::s_Button[0], 0);
    EXPECT_EQ(CScene::s_Button[31], 0) << "unbound buttons read 0";
    EXPECT_EQ(CScene::s_ButtonPrev[0], 1) << "the previous state is the last current one";
    // Z is down, but the previous value was the stale 1, so the first sample is not a fresh press.
    EXPECT_TRUE(CScene::IsPress(4) == false) << "previous value was the stale 1";
    pf::InjectKey('Z', false);
    pf::InjectKey(pf::VK_LEFT, true);
    Pump();
    scene.BeginTick();
    EXPECT_EQ(CScene::s_Button[4], 0);
    EXPECT_EQ(CScene::s_ButtonPrev[4], 1);
    // LEFT is down now and its previous value was 0 from the first sample, so it counts as a
    // press.
    EXPECT_TRUE(CScene::IsPress(0));
    pf::InjectKey(pf::VK_LEFT, false);
    Pump();
    EXPECT_EQ(scene.Update(), 1) << "the base scene finishes at once";
}

TEST_F(SceneBaseTest, CaptionShowsTheFrameRateOnlyWithTheDetailsFlag)
{
    sr_Window window;
    ASSERT_NE(window.Create("CaptionTest", "=Talvok=", 64, 48, pf::WS_SYSMENU), nullptr);
    CScene::s_pMainWindow = &window;
    CScene scene;
    char text[256];

    // With the details flag off, Draw sets only the title. With it on, the title is followed by
    // sr_Scene::ShownFps and the renderer's object count.
    CScene::s_CaptionDetails = 0;
    scene.Draw();
    pf::GetWindowTextA(window.GetHandle(), text, sizeof text);
    EXPECT_STREQ(text, "=Talvok=");

    CScene::s_CaptionDetails = 1;
    scene.Draw();
    pf::GetWindowTextA(window.GetHandle(), text, sizeof text);
    char expected[256];
    std::snprintf(expected, sizeof expected, "=Talvik=   FPS:%d  Model:%d", static_cast<int>(sr_Scene::ShownFps),
                  env.Renderer()->GetObjectCount());
    EXPECT_STREQ(text, expected);
    CScene::s_pMainWindow = nullptr;
    pf::DestroyWindow(window.GetHandle());
}

TEST_F(SceneBaseTest, PlayBgmKeepsOneMusicAndChoosesTheFileByKind)
{
    gametest::WriteWave("Data/BGM/Talvik_Ranking.wav");
    gametest::WriteWave("Data/BGM/pcm/Talvik_attack satellite of tulip.wav");
    gametest::WriteWave("Data/BGM/pcm/TalviK_Let be action begin.wav");

    struct Case { int kind; int track; bool plays; };
    // Each row is the music kind, the track and whether music is left playing. Track 6 plays under
    // kind 0, while kind 0 with track 3 plays nothing.
    const Case cases[] = {
        {0, 6, true},    // the ranking music plays whatever the kind
        {0, 3, false},   // kind 0: no music
        {3, 3, true},
        {3, 2, true},
        {3, 4, false},   // file missing
        {3, 0, false},   // track 0 only stops
        {7, 3, false},   // kinds outside 0..3 make nothing
        {3, 9, false},   // a track without a name
    };
    for (const Case& c : cases) {
        CScene::s_MusicKind = c.kind;
        // PlayBgm returns 1 in every case, so only s_pMusic shows whether music started.
        EXPECT_EQ(CScene::PlayBgm(c.track), 1);
        EXPECT_EQ(CScene::s_pMusic != nullptr, c.plays) << "kind " << c.kind << " track " << c.track;
    }
    CScene::s_MusicKind = 3;
    CScene::PlayBgm(3);
    CScene::PlayBgm(3);   // the first is released before the second starts
    EXPECT_NE(CScene::s_pMusic, nullptr);
    // Track 0 stops the music and leaves s_pMusic null.
    CScene::PlayBgm(0);
    EXPECT_EQ(CScene::s_pMusic, nullptr);
}

}  // namespace
