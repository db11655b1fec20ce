// The object world.
#include "CObject_World.h"
#include "CObject_Player.h"
#include "CStatus.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_Material.h"
#include "sr_ObjectDesc.h"

#include <cstring>
#include <new>

namespace {
// PreloadTextures gives each texture its own holder object, so the texture stays loaded for as
// long as the world does.
const char* const kPreloadedTextures[10] = {
    "Data\\Texture\\Bullet.bmp",
    "Data\\Texture\\exfire_1.bmp",
    "Data\\Texture\\shockwave_1.bmp",
    "Data\\Texture\\font.bmp",
    "Data\\Texture\\system.bmp",
    "Data\\Texture\\catch.bmp",
    "Data\\Texture\\fog.bmp",
    "Data\\Texture\\shield.bmp",
    "Data\\Texture\\effect\\point_light.bmp",
    "Data\\Texture\\effect\\red_line.bmp",
};
}  // namespace

CObject_World::CObject_World()
{
    // A status object is created only when none exists. It is also appended to the world's list so
    // that it gets updated each tick.
    if (!s_pStatus) {
        CStatus* status = new (std::nothrow) CStatus;
        if (status) {
            s_pStatus = status;
            Append(status);
        }
    }
    enemyCount = 0;
    for (sr_Object3D*& h : textureHolders) h = nullptr;
    // SetInputState falls back to these buffers when given null, so a null input reads as no
    // buttons pressed.
    std::memset(s_FallbackInput, 0, sizeof s_FallbackInput);
    std::memset(s_FallbackInputPrev, 0, sizeof s_FallbackInputPrev);
    RebuildModelCache("Data\\Model");
    LoadSoundCache("Data\\SE");
}

CObject_World::~CObject_World()
{
    for (sr_Object3D*& h : textureHolders) {
        if (h) {
            h->Delete();
            h = nullptr;
        }
    }
    if (s_pStatus) {
        // The display's destructor clears the game-wide pointer.
        CStatus* status = s_pStatus;
        status->Delete();
        s_pStatus = nullptr;
    }
    ClearModelCache();
    ClearSoundCache();
}

int CObject_World::Update()
{
    // next is read before the object runs because that object may be deleted in this step.
    sr_List* node = GetHead();
    enemyCount = 0;
    while (node) {
        sr_List* next = node->GetNext();
        CObject_Base* o = static_cast<CObject_Base*>(node);
        // Enemies are counted before they update, so an enemy destroyed this tick is still
        // counted.
        if (o->GetKind() == OBJKIND_ENEMY) ++enemyCount;
        // The world is itself in the list; skipping it prevents it from updating itself
        // recursively.
        if (o != this) {
            int r = o->Update();
            // A result of 1 or -1 destroys the object; any other result syncs its model.
            if (r == 1 || r == -1) delete o;
            else o->SyncModel();
        }
        node = next;
    }
    return 0;
}

void CObject_World::PreloadTextures(sr_Canvas3D* renderer)
{
    // Only the first non-null renderer takes effect. A null call leaves s_pRenderer null, so a
    // later call can still set it.
    if (s_pRenderer) return;
    s_pRenderer = renderer;
    if (!renderer) return;
    sr_GroupDesc group;
    sr_Material material;
    for (int i = 0; i < 10; ++i) {
        textureHolders[i] = renderer->CreateObject(&group);
        if (!textureHolders[i]) continue;
        material.SetTextureEx(kPreloadedTextures[i], 0);
        textureHolders[i]->SetMaterial(&material);
    }
}

void CObject_World::SetInputState(unsigned char* current, unsigned char* previous)
{
    s_pInput = current ? current : s_FallbackInput;
    s_pInputPrev = previous ? previous : s_FallbackInputPrev;
}

CObject_Player* CObject_World::CreatePlayer()
{
    // At most one player is made. If allocation fails, s_pPlayer stays null and the next call
    // tries again.
    if (s_pPlayer) return s_pPlayer;
    CObject_Player* player = new (std::nothrow) CObject_Player;
    s_pPlayer = player;
    if (player) Append(player);
    return player;
}

int CObject_World::GetScore()
{
    // Returns -1 when no status object exists.
    if (!s_pStatus) return -1;
    return s_pStatus->GetScore();
}
