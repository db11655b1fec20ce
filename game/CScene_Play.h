// The play scene: runs the stage.  Each tick it records or plays back one input
// byte, runs the continue screen or checks the player, runs the set piece of the
// current stage scene, scrolls the background, updates the object world, tilts the
// background after the player and steps the stage script by at most one command.
#pragma once
#include <cstdint>
#include "CScene.h"
#include "sr_Vector.h"
#include "sr_Material.h"
#include "sr_Script.h"
#include "CScene_Next.h"

class sr_Object3D;
class CObject_World;
class CObject_Base;

class CScene_Play : public CScene {
public:
    enum { REPLAY_SIZE = 25600 };

    // replayFile: a replay to play back, or null to play and record a new game.
    CScene_Play(const char* replayFile, int difficulty);
    ~CScene_Play() override;

    std::int32_t Update() override;

    // A render object made from a model file through the model cache; null without a world.
    sr_Object3D* LoadModel(const char* file);

    // Set pieces, one tick each (there is none for stage scene 8).
    int StageScene1();
    int StageScene2();
    int StageScene3();
    int StageScene4();
    int StageScene5();
    int StageScene6();
    int StageScene7();
    int StageScene9();
    int StageScene10();

    // Builds the stage caption from strip s of the caption texture.
    void MakeCaption(int strip, int zmode);

    // ---- fields, in the scene's order ----
    sr_Vector pieceVectors[6];
    sr_Material pieceMaterials[5];
    sr_Script script;
    CObject_World* world = nullptr;
    int continueState = 0;     // 0 playing, 1 continue screen, -1 continue refused
    int continueChoice = 0;    // 0 continue, 1 end
    sr_Object3D* continueBackdrop = nullptr;
    sr_Object3D* continueCaption = nullptr;
    sr_Object3D* continueYes = nullptr;
    sr_Object3D* continueNo = nullptr;
    int logId = 0;
    unsigned char endingMade = 0;
    int continueDelay = 0;
    int sceneTicks = 0;
    int stageScene = 0;
    int waitTicks = 0;
    int waitForEnemies = 0;
    sr_Object3D* backgroundGroup = nullptr;
    // replay record
    unsigned char* replay = nullptr;
    unsigned char recording = 1;
    std::uint32_t replaySize = 0;
    std::uint32_t replayPos = 2;
    sr_Object3D* backgroundRig = nullptr;
    sr_Object3D* tileGrid[36] = {};
    sr_Object3D* overlayGrid[36] = {};
    sr_Object3D* sideRow[5] = {};
    sr_Object3D* captionPieces[10] = {};
    int captionTicks = 0;
    sr_Object3D* pieceObject1 = nullptr;
    sr_Object3D* pieceObject2 = nullptr;
    sr_Object3D* pieceObject3 = nullptr;
    sr_Object3D* farObjects[10] = {};
    float wrapX = 0;
    float wrapZ = 0;
    sr_Object3D* pieceObject4 = nullptr;
    sr_Object3D* pieceRow[5] = {};

    sr_Vector& scrollVelocity() { return pieceVectors[1]; }
    // The last shake offset of stage scene 1, undone on the following tick.
    float shakeA = 0;
    float shakeB = 0;

    // ---- program-wide values of the play scene ----
    static sr_Vector s_Tilt;               // background tilt, zero from the first tilt on
    static bool s_TiltMade;
    static sr_Object3D* s_pReplayBoard;    // the board shown while a replay plays
    // (its material is g_ReplayBoardMaterial, one of the game's static objects)
    static int s_LogCount;
    // Puts the tilt back to unmade and deletes the replay board (tests, between cases).
    static void ResetShared();

private:
    int ReplayStep();
    void ReplayBoardStep();
    void BuildContinueScreen();
    int ContinueMenu();
    void ScrollBackgroundWith(bool cloudChanged);
    void AnimateCaption();
    void TiltBackground();
    int ScriptStep();
    void AddEnemy(int type, float x, float z);
};

// The enemy factory of the stage script: null for a type that names no class of the
// program, or when memory is short.
CObject_Base* CreateEnemy(int type, sr_Vector* position);
