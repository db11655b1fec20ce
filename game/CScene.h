// Scene base of the game: input sampling before every tick, the caption with the
// frame rate after every pass, and the music chooser.  It also holds the state the
// scenes share: the renderer, the sampled logical buttons, the caption flag, the
// music-output kind and the current music.
#pragma once
#include <cstdint>
#include "sr_Scene.h"

class sr_Canvas3D;
class sr_Input;
class sr_SoundOut;
class sr_Window;

class CScene : public sr_Scene {
public:
    CScene();
    ~CScene() override;

    std::int32_t Update() override;   // finished at once
    void Draw() override;             // caption with the frame rate
    void BeginTick() override;        // samples logical buttons 0..31
    void EndTick() override;

    // Stops the current music and starts the track (0 only stops; 6 is the
    // ranking music, always through the wave mixer).  Returns 1.
    static int PlayBgm(int track);

    // True on the tick a logical button went down.
    static bool IsPress(int button) { return s_Button[button] && !s_ButtonPrev[button]; }

    // ---- state shared by every scene ----
    static sr_Canvas3D* s_pRenderer;      // the one renderer (owned by the root scene)
    static unsigned char s_Button[32];    // logical buttons of this tick
    static unsigned char s_ButtonPrev[32];// logical buttons of the tick before
    static int s_CaptionDetails;          // settings byte 7
    static int s_MusicKind;               // 0 none, 1 MIDI, 2 media control, 3 wave mixer
    static sr_SoundOut* s_pMusic;         // the music now playing
    static sr_Input* s_pInput;            // the game's input mapper
    static sr_Window* s_pMainWindow;      // the window whose caption shows the details

    // Puts the shared state back to program start (releasing the music); the game
    // never calls it, tests do between cases.
    static void ResetShared();
};
