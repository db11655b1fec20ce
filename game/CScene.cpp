// Scene base of the game.
#include "CScene.h"
#include "sr_Canvas3D.h"
#include "sr_Input.h"
#include "sr_SoundOut.h"
#include "sr_Window.h"

#include <cstring>
#include <string>

sr_Canvas3D* CScene::s_pRenderer = nullptr;
unsigned char CScene::s_Button[32] = {};
unsigned char CScene::s_ButtonPrev[32] = {};
int CScene::s_CaptionDetails = 0;
int CScene::s_MusicKind = 0;
sr_SoundOut* CScene::s_pMusic = nullptr;
sr_Input* CScene::s_pInput = nullptr;
sr_Window* CScene::s_pMainWindow = nullptr;

CScene::CScene() {}
CScene::~CScene() {}

std::int32_t CScene::Update() { return 1; }
void CScene::EndTick() {}

void CScene::BeginTick()
{
    // The previous state is copied before sampling so that IsPress can detect the tick a button
    // goes down. Without an input mapper every button reads as released.
    for (int i = 0; i < 32; ++i) {
        s_ButtonPrev[i] = s_Button[i];
        s_Button[i] = s_pInput ? static_cast<unsigned char>(s_pInput->IsPressed(i) & 0xFF) : 0;
    }
}

void CScene::Draw()
{
    // The caption is shown only when the settings flag is on and both a renderer and a window
    // exist.
    if (!s_CaptionDetails || !s_pRenderer || !s_pMainWindow) return;
    s_pMainWindow->SetTitle("=Talvik=   FPS:%d  Model:%d", static_cast<int>(sr_Scene::ShownFps),
                            s_pRenderer->GetObjectCount());
}

int CScene::PlayBgm(int track)
{
    if (s_pMusic) {
        s_pMusic->Release();
        s_pMusic = nullptr;
    }
    // Track 6 ignores s_MusicKind and always uses sound type 1.
    if (track == 6) {
        s_pMusic = CreateSoundOut(1, "Data\\BGM\\Talvik_Ranking.wav");
        if (s_pMusic) s_pMusic->Play(0x0FFFFFFF);
        return 1;
    }
    // All three tables are indexed by s_MusicKind: folder, file extension and sound-output type.
    static const char* const kFolders[4] = {"Dummy\\", "midi\\", "wma\\", "pcm\\"};
    static const char* const kExtensions[4] = {"", ".mid", ".wma", ".wav"};
    static const int kTypes[4] = {-1, 0, 3, 1};
    static const char* const kTracks[6] = {
        nullptr,
        "Talvik_end of Pellin",
        "TalviK_Let be action begin",
        "Talvik_attack satellite of tulip",
        "morva_clear",
        "Talvik_end",
    };
    std::string name = "Data\\BGM\\";
    int kind = s_MusicKind;
    if (kind >= 0 && kind <= 3) name += kFolders[kind];
    // Track 0 only stops the music, since the old music was already released above.
    if (track == 0) return 1;
    if (track >= 1 && track <= 5) name += kTracks[track];
    // An out-of-range kind plays nothing, and kind 0 builds a name but never plays it.
    if (kind < 0 || kind > 3) return 1;
    name += kExtensions[kind];
    if (kind == 0) return 1;
    s_pMusic = CreateSoundOut(kTypes[kind], name.c_str());
    if (s_pMusic) s_pMusic->Play(0x0FFFFFFF);
    return 1;
}

// Only the renderer pointer is dropped here; the renderer itself is not deleted.
void CScene::ResetShared()
{
    if (s_pMusic) {
        s_pMusic->Release();
        s_pMusic = nullptr;
    }
    s_pRenderer = nullptr;
    std::memset(s_Button, 0, sizeof s_Button);
    std::memset(s_ButtonPrev, 0, sizeof s_ButtonPrev);
    s_CaptionDetails = 0;
    s_MusicKind = 0;
    s_pInput = nullptr;
    s_pMainWindow = nullptr;
}
