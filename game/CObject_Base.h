// Game object base: every object of a stage (player, shots, bullets, enemies,
// effects, score items, the score display) is one of these, kept in the one list
// whose head is the object world.  The class also holds the game-wide values that
// every object shares and the model and sound caches.
#pragma once
#include "sr_List.h"
#include "sr_Vector.h"

class sr_Object3D;
class sr_Canvas3D;
class sr_CollisionShape;
class CObject_Player;
class CStatus;

// Kind bits (CObject_Base::GetKind) that collision masks select.
enum {
    OBJKIND_NONE = 0,
    OBJKIND_PLAYER = 1,
    OBJKIND_ENEMY = 2,
    OBJKIND_PLAYERSHOT = 4,
    OBJKIND_ENEMYSHOT = 8,
};

class CObject_Base : public sr_List {
public:
    CObject_Base();
    virtual ~CObject_Base();

    // Game objects are payload nodes: they never carry list values.
    int AddValue(sr_ListValue value) override;
    int AppendValue(sr_ListValue value) override;

    // One tick: 0 keeps the object, 1 or -1 asks the world to destroy it.
    virtual int Update() = 0;
    virtual int Damage(int n);
    virtual int Graze();
    virtual CObject_Base* CollideWith(int mask);
    virtual bool HitTest(sr_CollisionShape* other);
    virtual bool HasCollision();
    virtual void SyncModel();
    virtual int GetKind();

    // The player's model when the player can be aimed at, grazed or collected by.
    static sr_Object3D* GetPlayerModel();
    static void SetDifficulty(int d);

    // Model cache (every file below the model folder, keys lowercased).
    static sr_Object3D* GetModel(const char* path);
    static void LoadModelIntoCache(const char* path);
    static void RebuildModelCache(const char* folder);
    static void ScanModelFolder(const char* folder);
    static void ClearModelCache();
    static int GetModelCacheCount();
    // Sound cache (every wave file directly in the sound folder).
    static int PlaySound(const char* path, int count);
    static void LoadSoundCache(const char* folder);
    static void ClearSoundCache();
    static int GetSoundCacheCount();

    // Places this object's shapes at its position and rotation.
    void PlaceShapes();

    sr_Vector position;
    sr_Vector rotation;
    sr_Object3D* model = nullptr;
    int life = 0;
    int maxLife = 0;
    sr_CollisionShape* shapes = nullptr;

    // ---- game-wide values, one each for the program ----
    static sr_Canvas3D* s_pRenderer;       // set by the first world's PreloadTextures
    static CObject_Player* s_pPlayer;      // set by CObject_World::CreatePlayer
    static CStatus* s_pStatus;             // set by the world's constructor
    static int s_Difficulty;               // 0 normal, 1 hard
    static unsigned char* s_pInput;        // logical buttons of this tick (32 bytes)
    static unsigned char* s_pInputPrev;    // logical buttons of the last tick
    static unsigned char s_FallbackInput[32];
    static unsigned char s_FallbackInputPrev[32];

    // Puts every game-wide value back to its program-start state (the caches are
    // emptied too).  The game itself never calls it; tests do between cases.
    static void ResetGameWide();
};

// Angle constants of this module.
constexpr double GAME_PI = 3.14159265358979323846;
constexpr double GAME_PI2 = GAME_PI * 2.0;
constexpr double GAME_DEG = GAME_PI / 180.0;
