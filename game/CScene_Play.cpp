// The play scene: construction, the tick, the continue screen, scrolling, the
// caption animation, the background tilt, the stage script and the replay record.
#include "CScene_Play.h"
#include "GameStatics.h"
#include "CObject_World.h"
#include "CObject_Player.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_Polygon.h"
#include "sr_ErrorLog.h"
#include "sr_File.h"
#include "sr_Random.h"
#include "pf_file.h"
#include "pf_startfolder.h"
#include "pf_time.h"
#include "pf_window.h"
#include "pf_vk.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Shared by every play scene of the run. The tilt carries over from one play scene to the next
// until ResetShared clears it. Each playback scene deletes the replay board and makes it again.
sr_Vector CScene_Play::s_Tilt;
bool CScene_Play::s_TiltMade = false;
sr_Object3D* CScene_Play::s_pReplayBoard = nullptr;
// Counts the play scenes constructed; each scene's number pairs its start line and end line in the
// error log.
int CScene_Play::s_LogCount = 0;

namespace {
constexpr double kPi = 3.14159265358979323846;

// Deletes through the object's own Delete and nulls the caller's pointer, so a later call on the
// same field (as the destructor makes after the scene code) does nothing.
void DeleteObject(sr_Object3D*& o)
{
    if (o) {
        o->Delete();
        o = nullptr;
    }
}

// The game just played is not kept: one line on the terminal names the file and the reason.
void SayTheReplayCannotBeWritten(const char* name, int error)
{
    pf::TerminalLine(("cannot write the replay " + pf::FullPath(name) + ": " + std::strerror(error)).c_str());
}
}  // namespace

void CScene_Play::ResetShared()
{
    s_Tilt.Set4(0, 0, 0, 0);
    s_TiltMade = false;
    DeleteObject(s_pReplayBoard);
}

CScene_Play::CScene_Play(const char* replayFile, int difficulty)
{
    logId = ++s_LogCount;
    char line[64];
    std::snprintf(line, sizeof line, "実行開始(%d)", logId);
    WriteErrorLog("CScenePlay", line, "ErrorLog.txt");

    // Replay record: seed and difficulty, then one input byte per tick.
    replay = new (std::nothrow) unsigned char[REPLAY_SIZE];
    // The buffer is zeroed, so bytes past what is recorded or read stay 0. Byte 0 takes the low
    // eight bits of pf::timeGetTime as the seed and byte 1 the difficulty, so the input bytes
    // start at 2.
    if (replay) {
        std::memset(replay, 0, REPLAY_SIZE);
        replay[0] = static_cast<unsigned char>(pf::timeGetTime() & 0xFF);
        replay[1] = static_cast<unsigned char>(difficulty & 0xFF);
    }
    // replayPos starts past the two header bytes in both modes; replaySize only matters in
    // playback, where it stops reading at the file's length.
    replaySize = 0;
    replayPos = 2;
    if (!replayFile) {
        recording = 1;
    } else {
        {
            // The file's bytes overwrite the fresh header, so the seed and difficulty come from
            // the recording. Transfer is given REPLAY_SIZE as its limit, while replaySize keeps
            // the file length (a negative size counts as empty).
            sr_FileReader file(replayFile);
            if (file.IsValid() && replay) {
                std::int32_t size = file.GetSize();
                replaySize = size > 0 ? static_cast<std::uint32_t>(size) : 0;
                file.Transfer(replay, REPLAY_SIZE);
            }
        }
        recording = 0;
        // Only a playback builds the replay board; it starts hidden, and ReplayBoardStep shows it
        // once stage scene 2 begins and pulses its alpha.
        sr_Canvas3D* r = s_pRenderer;
        if (r) {
            sr_Polygon_Board board(10.0, 3.0);
            DeleteObject(s_pReplayBoard);
            s_pReplayBoard = r->CreateObject(&board);
            if (s_pReplayBoard) {
                s_pReplayBoard->Move(9, 0, 9);
                s_pReplayBoard->SetVisible(0);
                s_pReplayBoard->SetZMode(0);
                g_ReplayBoardMaterial.SetEmissive(1, 1, 1);
                g_ReplayBoardMaterial.SetAlpha(0.5f);
                g_ReplayBoardMaterial.SetBlendMode(1);
                g_ReplayBoardMaterial.SetTextureEx("Data\\Texture\\replay_board.bmp", 0);
                s_pReplayBoard->SetMaterial(&g_ReplayBoardMaterial);
            }
        }
    }

    // Scrolling pieces that pass these limits jump 120 units the other way (see
    // ScrollBackgroundWith); stage scenes 3 and 7 move the limits.
    wrapX = -60.0f;
    wrapZ = -40.0f;
    // Seeding from the header byte makes a playback start from the same random sequence the
    // recording did; without a buffer the seed is 0.
    sr_srand(replay ? replay[0] : 0);
    script.Load("Data\\Map\\Stage_01.psq");

    // The fog starts with a zero range; stage scene 1 opens it over its first 150 ticks.
    if (sr_Canvas3D* r = s_pRenderer) {
        r->EnableFog(1);
        r->SetFogRange(0, 0);
        r->SetClearColor(0);
    }

    // Without a world the scene still runs its set pieces and script, but LoadModel and AddEnemy
    // make nothing and the player check is skipped.
    world = new (std::nothrow) CObject_World;
    if (world) {
        world->PreloadTextures(s_pRenderer);
        world->SetInputState(s_Button, s_ButtonPrev);
        world->CreatePlayer();
        CObject_Base::SetDifficulty(replay ? replay[1] : difficulty);
        PlayBgm(2);
    }
}

CScene_Play::~CScene_Play()
{
    char line[64];
    std::snprintf(line, sizeof line, "終了確認(ID=%d)", logId);
    WriteErrorLog("CScenePlay", line, "ErrorLog.txt");

    // The last replay is replaced only by a whole new one; a failure keeps the old file and is said
    // on the terminal (the error log has no line for it).
    if (recording && replay && !pf::ReplaceFileContent("LastPlay.rep", replay, replayPos))
        SayTheReplayCannotBeWritten("LastPlay.rep", errno);
    delete[] replay;
    replay = nullptr;

    // The group is detached first, so deleting the rig leaves the group, which is deleted on its
    // own below together with what it holds.
    if (backgroundRig) {
        if (backgroundGroup) backgroundRig->RemoveChild(backgroundGroup);
        DeleteObject(backgroundRig);
    }
    if (world) {
        // Deletes the world's members from the tail until GetTail returns the world itself, then
        // deletes the world.
        for (sr_List* tail = world->GetTail(); tail != world; tail = world->GetTail()) tail->Delete();
        delete world;
        world = nullptr;
    }
    DeleteObject(backgroundGroup);
    for (sr_Object3D*& o : tileGrid) o = nullptr;      // children of the group, gone with it
    for (sr_Object3D*& o : overlayGrid) o = nullptr;
    for (sr_Object3D*& o : sideRow) o = nullptr;
    // The second piece object is the earth group of scene 7; its segments and glow go with it.
    DeleteObject(pieceObject1);
    DeleteObject(pieceObject2);
    pieceObject3 = nullptr;                               // child of the second
    for (sr_Object3D*& o : farObjects) o = nullptr;
    DeleteObject(pieceObject4);
    for (sr_Object3D*& o : captionPieces) DeleteObject(o);
    for (sr_Object3D*& o : pieceRow) DeleteObject(o);
    DeleteObject(s_pReplayBoard);
    DeleteObject(continueBackdrop);
    DeleteObject(continueCaption);
    DeleteObject(continueYes);
    DeleteObject(continueNo);
    // The music is stopped unless the ending scene has been handed over.
    if (!endingMade) PlayBgm(0);
}

sr_Object3D* CScene_Play::LoadModel(const char* file)
{
    if (!world) return nullptr;
    return CObject_Base::GetModel(file);
}

std::int32_t CScene_Play::Update()
{
    // Once the continue is refused or the ending is made, every tick returns 1, as it does at the
    // end of the script or of a replay.
    if (continueState == -1 || endingMade) return 1;
    // The replay step runs first so that the recorded or played-back buttons are in s_Button
    // before the continue screen, the set pieces and the world read them.
    if (ReplayStep() == 1) return 1;
    if (!recording && s_pReplayBoard) ReplayBoardStep();
    if (continueState == 1) return ContinueMenu();

    // F1, a missing player or negative life ends a playback outright; a recorded game builds the
    // continue screen instead, which runs from the next tick.
    if (world) {
        bool f1 = (pf::GetAsyncKeyState(pf::VK_F1) & 0x8000) != 0;
        CObject_Player* player = CObject_Base::s_pPlayer;
        if (f1 || !player || player->life < 0) {
            if (!recording) return 1;
            BuildContinueScreen();
            return 0;
        }
    }
    // Button 8 lies outside the eight bits kept in the replay byte, so it is read live in both
    // modes.
    if (s_Button[8]) return 1;

    // The cloud alpha is sampled before the set piece, so the overlay boards get the cloud
    // material again only on ticks whose set piece changed it.
    float cloudAlpha = pieceMaterials[0].GetAlpha();
    switch (stageScene) {
    case 0: stageScene = 1; break;
    case 1: StageScene1(); break;
    case 2: StageScene2(); break;
    case 3: StageScene3(); break;
    case 4: StageScene4(); break;
    case 5: StageScene5(); break;
    case 6: StageScene6(); break;
    case 7: StageScene7(); break;
    // Scene 8 has no set piece: its tick count is held at 0 and only the script moves it on.
    case 8: sceneTicks = 0; break;
    case 9: StageScene9(); break;
    case 10: StageScene10(); break;
    // Past scene 10, a playback just ends. A recorded game hands over to the ending with its score
    // (-1 without a world) and the header difficulty.
    default:
        if (!recording) return 1;
        {
            int score = world ? world->GetScore() : -1;
            SetNext(CreateEndingScene(score, replay ? replay[1] : 0));
            endingMade = 1;
        }
        return 1;
    }
    bool cloudChanged = pieceMaterials[0].GetAlpha() != cloudAlpha;
    ScrollBackgroundWith(cloudChanged);
    AnimateCaption();
    if (world) {
        world->Update();
        // The tilt needs the player's model and the rig, which stage scene 1 builds on its first
        // tick.
        if (CObject_Base::GetPlayerModel() && backgroundRig) TiltBackground();
    }
    // The script steps last; its 1 (script end) or -1 (error) becomes the tick's result.
    return ScriptStep();
}

// ---------------------------------------------------------------- replay

int CScene_Play::ReplayStep()
{
    if (!replay) return 0;
    // Recording takes bit i from s_Button[i] and XORs the byte with the seed. For example, buttons
    // 0 and 2 down give 0b101 = 5, and with a seed of 0x3C the stored byte is 0x39. Past
    // REPLAY_SIZE nothing more is kept, but play goes on.
    if (recording) {
        if (replayPos < REPLAY_SIZE) {
            unsigned char byte = 0;
            for (int i = 0; i < 8; ++i) byte |= static_cast<unsigned char>((s_Button[i] & 1) << i);
            replay[replayPos] = static_cast<unsigned char>(byte ^ replay[0]);
            ++replayPos;
        }
        return 0;
    }
    // In playback, any live press of buttons 0 to 7 ends the replay, as does reaching the end of
    // the buffer or of the file.
    for (int i = 0; i < 8; ++i) {
        if (s_Button[i]) return 1;   // the controls were touched
    }
    if (replayPos >= REPLAY_SIZE || replayPos >= replaySize) return 1;
    // Bytes are decoded in place, so after the first input byte, replay[replayPos - 1] was already
    // decoded on the previous tick when it fills s_ButtonPrev.
    replay[replayPos] = static_cast<unsigned char>(replay[replayPos] ^ replay[0]);
    unsigned char now = replay[replayPos];
    unsigned char before = replay[replayPos - 1];
    for (int i = 0; i < 8; ++i) {
        s_Button[i] = (now >> i) & 1;
        s_ButtonPrev[i] = (before >> i) & 1;
    }
    ++replayPos;
    return 0;
}

void CScene_Play::ReplayBoardStep()
{
    if (stageScene == 2 && sceneTicks == 0) s_pReplayBoard->SetVisible(1);
    // The alpha follows a 180-tick sine pulse of the replay position: 0 at position 0, 1 at 90,
    // and back to 0 at 180.
    g_ReplayBoardMaterial.SetAlpha(static_cast<float>(std::sin((replayPos % 180) * kPi / 180.0)));
    s_pReplayBoard->SetMaterial(&g_ReplayBoardMaterial);
}

// ---------------------------------------------------------------- continue screen

void CScene_Play::BuildContinueScreen()
{
    // The backdrop is a half-transparent black sheet. The caption and labels share one texture:
    // the caption uses its top strip (v 0 to 0.325), and ContinueMenu cuts the labels from the
    // rest.
    sr_Canvas3D* r = s_pRenderer;
    if (r) {
        sr_Polygon_Board sheet(64, 48);
        continueBackdrop = r->CreateObject(&sheet);
        if (continueBackdrop) {
            sr_Material black;
            black.SetAlpha(0.5f);
            black.SetBlendMode(1);
            black.SetSpecular(0, 0, 0);
            black.SetDiffuse(0, 0, 0);
            black.SetAmbient(0, 0, 0);
            black.SetEmissive(0, 0, 0);
            continueBackdrop->SetMaterial(&black);
            continueBackdrop->SetZMode(0);
        }
        sr_Material text;
        text.SetEmissive(1, 1, 1);
        text.SetBlendMode(2);
        text.SetTexture("Data\\Texture\\continue.bmp");

        sr_Polygon_Board captionBoard(8.0, 1.1);
        continueCaption = r->CreateObject(&captionBoard);
        if (continueCaption) {
            continueCaption->Move(0, 1.0f, 2.0f);
            float u[4] = {0, 0, 1, 1};
            float v[4] = {0, 0.325f, 0.325f, 0};
            continueCaption->SetUVs(u, v, 0, 4);
            continueCaption->SetMaterial(&text);
            continueCaption->SetZMode(0);
        }
        sr_Polygon_Board labelBoard(3.0, 1.1);
        continueYes = r->CreateObject(&labelBoard);
        if (continueYes) {
            continueYes->Move(0, 1.0f, 0);
            continueYes->SetMaterial(&text);
            continueYes->SetZMode(0);
        }
        continueNo = r->CreateObject(&labelBoard);
        if (continueNo) {
            continueNo->Move(0, 1.0f, -2.0f);
            continueNo->SetMaterial(&text);
            continueNo->SetZMode(0);
        }
    }
    // continueDelay makes the menu ignore the confirm button for its first 60 ticks.
    continueState = 1;
    continueChoice = 0;
    continueDelay = 60;
}

int CScene_Play::ContinueMenu()
{
    // The highlighted label takes the right half of the texture (u 0.5 to 1) and the other takes
    // the left half; yes and no each have their own band of v.
    float uOn[4] = {0.5f, 0.5f, 1, 1};
    float uOff[4] = {0, 0, 0.5f, 0.5f};
    float vYes[4] = {0.33f, 0.65f, 0.65f, 0.33f};
    float vNo[4] = {0.66f, 0.99f, 0.99f, 0.66f};
    if (continueYes) continueYes->SetUVs(continueChoice == 0 ? uOn : uOff, vYes, 0, 4);
    if (continueNo) continueNo->SetUVs(continueChoice == 1 ? uOn : uOff, vNo, 0, 4);
    if (continueDelay > 0) --continueDelay;
    // Buttons 2 and 3 both flip the choice, even during the delay; only the confirm waits.
    if (IsPress(2) || IsPress(3)) continueChoice ^= 1;
    if (continueDelay <= 0 && IsPress(4)) {
        DeleteObject(continueBackdrop);
        DeleteObject(continueCaption);
        DeleteObject(continueYes);
        DeleteObject(continueNo);
        // Continuing makes a new player and resumes play on the next tick. Refusing hands over to
        // the ranking with score -1 and sets continueState to -1, so every later Update returns 1.
        if (continueChoice == 0) {
            CObject_Player* player = world ? world->CreatePlayer() : nullptr;
            continueState = 0;
            if (player) player->Damage(0);
            return 0;
        }
        SetNext(CreateRankingScene(-1, world && replay ? replay[1] : 0));
        continueState = -1;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- background

void CScene_Play::ScrollBackgroundWith(bool cloudChanged)
{
    // Tiles move by the scroll vector, and overlays move 1.2 times faster. The 6 by 6 grid of
    // 20-unit tiles spans 120 units, so a tile past a limit jumps 120 to the far edge: with wrapZ
    // -40, a tile at z -40.5 lands at 79.5. Anything below y -256 is deleted.
    sr_Vector& v = pieceVectors[1];
    sr_Vector fast = v.Mul(1.2);
    sr_Vector p;
    for (int i = 0; i < 36; ++i) {
        if (sr_Object3D*& t = tileGrid[i]) {
            t->MoveVector(&v);
            t->GetPosition(&p);
            if (p.z < wrapZ) t->Move(0, 0, 120);
            if (p.x < wrapX) t->Move(120, 0, 0);
            if (p.y < -256) DeleteObject(t);
        }
        if (sr_Object3D*& o = overlayGrid[i]) {
            o->MoveVector(&fast);
            if (cloudChanged) o->SetMaterial(&pieceMaterials[0]);
            o->GetPosition(&p);
            if (p.z < wrapZ) o->Move(0, 0, 120);
            // Overlays wrap 20 units further out in x than tiles do.
            if (p.x < wrapX - 20) o->Move(120, 0, 0);
            if (p.y < -256) DeleteObject(o);
        }
    }
    // The shaft pieces wrap like tiles, but since five are stacked 48 apart they also loop upward
    // by 240 when one sinks below -120.
    for (sr_Object3D* s : sideRow) {
        if (!s) continue;
        s->MoveVector(&v);
        s->GetPosition(&p);
        if (p.z < wrapZ) s->Move(0, 0, 120);
        if (p.x < wrapX) s->Move(120, 0, 0);
        if (p.y < -120) s->Move(0, 240, 0);
    }
    // From scene 8, the earth segments stream along z by the scroll's z less 0.2 a tick and loop
    // within a 500-unit span between -250 and 250.
    if (stageScene >= 8) {
        for (sr_Object3D* f : farObjects) {
            if (!f) continue;
            f->Move(0, 0, v.z - 0.2f);
            f->GetPosition(&p);
            if (p.z < -250) f->Move(0, 0, 500);
            if (p.z > 250) f->Move(0, 0, -500);
        }
    }
}

void CScene_Play::AnimateCaption()
{
    // captionTicks counts from 1 (set by MakeCaption), and 0 means there is no caption. Up to tick
    // 119 the alpha grows 1/720 a tick, to about 0.165. Piece i slides 0.1 a tick while k < 10i
    // and shrinks toward scale 1: piece 9 at k 10 gets (1 - 10/119) x 9/4 = 2.06.
    int k = captionTicks;
    if (k <= 0) return;
    if (k < 120) {
        pieceMaterials[1].SetAlpha(static_cast<float>(k * 0.0013888889));
        for (int i = 1; i <= 9; ++i) {
            sr_Object3D* piece = captionPieces[i];
            if (!piece) continue;
            piece->SetMaterial(&pieceMaterials[1]);
            if (k < 10 * i) {
                piece->Move(0.1f, 0, 0);
                double s = (1.0 - k * 0.008403361) * i * 0.25;
                if (s < 1.0) s = 1.0;
                piece->SetScale(static_cast<float>(s));
            }
        }
    }
    ++k;
    captionTicks = k;
    // After tick 240, one piece goes every 15 ticks starting from index 0; at tick 390 all ten are
    // gone and the count drops to 0.
    if (k > 240) {
        int gone = (k - 240) / 15;
        if (gone > 10) gone = 10;
        for (int i = 0; i < gone; ++i) DeleteObject(captionPieces[i]);
        if (!captionPieces[9]) captionTicks = 0;
    }
}

void CScene_Play::TiltBackground()
{
    // s_Tilt is zeroed only the first time, so a later play scene starts from the tilt the
    // previous one left unless ResetShared ran.
    if (!s_TiltMade) {
        s_Tilt.Set4(0, 0, 0, 0);
        s_TiltMade = true;
    }
    sr_Vector& t = s_Tilt;
    sr_Vector p;
    CObject_Base::GetPlayerModel()->GetPosition(&p);
    // Each tick the tilt decays by 0.98765. Then, in scenes 1 and 2 the z angle, and in scenes 3
    // to 6 the x angle, is pulled toward the player's x: with z at 0 and the player at x 30, z
    // becomes 0 x 0.8 + 30/750 = 0.04.
    t.x = static_cast<float>(t.x * 0.98765);
    t.y = static_cast<float>(t.y * 0.98765);
    t.z = static_cast<float>(t.z * 0.98765);
    if (stageScene == 1 || stageScene == 2) {
        t.z = static_cast<float>(t.z * 0.8 + p.x * 0.0013333333);
    } else if (stageScene >= 3 && stageScene <= 6) {
        t.x = static_cast<float>(t.x * 0.8 + p.x * 0.002);
    }
    backgroundRig->SetRotationVector(&t);
    // The rig also shifts opposite the player by 0.4 of its x.
    backgroundRig->SetWorldPosition(static_cast<float>(p.x * -0.4), 0, 0);
}

// ---------------------------------------------------------------- stage script

int CScene_Play::ScriptStep()
{
    // At most one command runs a tick. While the scene waits for the enemy count to reach zero, or
    // for waitTicks to run out, no command is read; without a world the enemy wait ends at once.
    if (waitForEnemies) {
        if (!world || world->enemyCount == 0) waitForEnemies = 0;
        return 0;
    }
    if (waitTicks > 0) {
        --waitTicks;
        return 0;
    }
    sr_ScriptCommand command;
    std::int32_t r = script.GetCommand(&command);
    // GetCommand gives 1 at the script's end; any value other than 0 or 1 is logged and returned
    // as -1.
    if (r == 1) return 1;
    if (r != 0) {
        WriteErrorLog("CScene_Play", "PSQのエラー", "ErrorLog.txt");
        return -1;
    }
    switch (command.code) {
    case SR_CMD_WAIT:
        waitTicks = command.ints[0];
        break;
    case SR_CMD_STG_ADDENEMY:
        AddEnemy(command.ints[0], static_cast<float>(command.reals[0]), static_cast<float>(command.reals[1]));
        break;
    // Advancing the scene drops any caption still shown; the new scene builds its own where it has
    // one.
    case SR_CMD_STG_NEXTSCENE:
        ++stageScene;
        sceneTicks = 0;
        for (sr_Object3D*& o : captionPieces) DeleteObject(o);
        break;
    case SR_CMD_STG_WAITENEMYZERO:
        waitForEnemies = 1;
        break;
    // For a non-negative draw, x falls in -10 to 9.98 and z in 0 to 5.988. For example, a draw of
    // 1234 gives x = (234 - 500) x 0.02 = -5.32.
    case SR_CMD_STG_ADDENEMYRAND: {
        int rx = sr_rand();
        float x = static_cast<float>((rx % 1000 - 500) * 0.02);
        int rz = sr_rand();
        float z = static_cast<float>((rz % 500) * 0.012);
        AddEnemy(command.ints[0], x, z);
        break;
    }
    default:
        break;   // taken and dropped: it still uses up the tick
    }
    return 0;
}

// An enemy that CreateEnemy cannot make (unknown type or no memory) is dropped without a log line.
void CScene_Play::AddEnemy(int type, float x, float z)
{
    if (!world) return;
    sr_Vector position(x, 0, z);
    CObject_Base* enemy = CreateEnemy(type, &position);
    if (enemy) world->Append(enemy);
}
