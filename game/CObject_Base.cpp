// Game object base: shared behaviour, collision tests and the game-wide values.
#include "CObject_Base.h"
#include "CObject_Player.h"
#include "CStatus.h"
#include "sr_Object3D.h"
#include "sr_CollisionShape.h"

#include <cstring>

sr_Canvas3D* CObject_Base::s_pRenderer = nullptr;
CObject_Player* CObject_Base::s_pPlayer = nullptr;
CStatus* CObject_Base::s_pStatus = nullptr;
int CObject_Base::s_Difficulty = 0;
unsigned char CObject_Base::s_FallbackInput[32] = {};
unsigned char CObject_Base::s_FallbackInputPrev[32] = {};
// The input pointers start on the zero-filled fallback arrays, so s_pInput and s_pInputPrev are
// never null even before anything points them elsewhere.
unsigned char* CObject_Base::s_pInput = CObject_Base::s_FallbackInput;
unsigned char* CObject_Base::s_pInputPrev = CObject_Base::s_FallbackInputPrev;

CObject_Base::CObject_Base() {}

CObject_Base::~CObject_Base()
{
    // The shape chain is deleted from its head and the model is deleted, and both pointers are
    // cleared, so an object owns both until it is destroyed.
    if (shapes) {
        shapes->DeleteFromHere();
        shapes = nullptr;
    }
    if (model) {
        model->Delete();
        model = nullptr;
    }
}

// Both list-value hooks refuse with -1: a game object is only ever a node.
int CObject_Base::AddValue(sr_ListValue) { return -1; }
int CObject_Base::AppendValue(sr_ListValue) { return -1; }

int CObject_Base::Damage(int) { return 0; }
int CObject_Base::Graze() { return 0; }
// Collision is reported purely by whether a shape chain exists; an object whose shapes failed to
// allocate drops out of every test.
bool CObject_Base::HasCollision() { return shapes != nullptr; }
int CObject_Base::GetKind() { return OBJKIND_NONE; }

void CObject_Base::SyncModel()
{
    if (!model) return;
    model->SetWorldPosition(position.x, position.y, position.z);
    model->SetRotation(rotation.x, rotation.y, rotation.z);
}

void CObject_Base::PlaceShapes()
{
    for (sr_CollisionShape* s = shapes; s; s = s->GetNext()) {
        s->SetPosition(&position);
        s->SetRotation(&rotation);
    }
}

// Returns the first list object whose kind shares a bit with mask and whose shapes intersect this
// object's shapes. A mask of exactly OBJKIND_PLAYER skips the walk and tests s_pPlayer alone; a
// mask that combines the player bit with others walks the list.
CObject_Base* CObject_Base::CollideWith(int mask)
{
    if (mask == OBJKIND_PLAYER) {
        // The player is reached directly: the list is not walked.
        if (!s_pPlayer) return nullptr;
        PlaceShapes();
        CObject_Base* player = s_pPlayer;
        return player->HitTest(shapes) ? player : nullptr;
    }
    for (sr_List* node = GetHead(); node; node = node->GetNext()) {
        CObject_Base* target = static_cast<CObject_Base*>(node);
        if ((target->GetKind() & mask) == 0) continue;
        PlaceShapes();
        if (target->HitTest(shapes)) return target;
    }
    return nullptr;
}

// Places its own shapes at its pose, then tries every own shape against every shape in other and
// stops at the first Intersect result of 1. The other chain is taken where it already sits, which
// is why CollideWith places this object's shapes before handing them over. An empty own chain or a
// null other gives false.
bool CObject_Base::HitTest(sr_CollisionShape* other)
{
    if (!other) return false;
    for (sr_CollisionShape* s = shapes; s; s = s->GetNext()) {
        s->SetPosition(&position);
        s->SetRotation(&rotation);
        for (sr_CollisionShape* u = other; u; u = u->GetNext()) {
            if (s->Intersect(u) == 1) return true;
        }
    }
    return false;
}

sr_Object3D* CObject_Base::GetPlayerModel()
{
    CObject_Player* p = s_pPlayer;
    // Null while there is no player, while its life is 0 or below, or during its entry flight.
    if (!p || p->life <= 0 || p->InEntryFlight()) return nullptr;
    return p->model;
}

// Clamps to the two levels: -3 gives 0, 5 gives 1, 0 and 1 pass through.
void CObject_Base::SetDifficulty(int d)
{
    if (d < 0) s_Difficulty = 0;
    else s_Difficulty = d < 1 ? d : 1;
}

void CObject_Base::ResetGameWide()
{
    // The caches are emptied before the pointers are reset, so nothing loaded under the old
    // renderer survives.
    ClearModelCache();
    ClearSoundCache();
    s_pRenderer = nullptr;
    s_pPlayer = nullptr;
    s_pStatus = nullptr;
    s_Difficulty = 0;
    std::memset(s_FallbackInput, 0, sizeof s_FallbackInput);
    std::memset(s_FallbackInputPrev, 0, sizeof s_FallbackInputPrev);
    s_pInput = s_FallbackInput;
    s_pInputPrev = s_FallbackInputPrev;
}
