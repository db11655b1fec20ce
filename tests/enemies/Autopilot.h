// Scripted input for headless stage runs: an autopilot that follows the nearest enemy
// across the field, steps aside from bullets close ahead, keeps shot 1 held (let go one
// tick in 16, which also confirms the continue screen), adds shot 2 now and then for a
// homing volley; and a digest of the game's state per tick.  Both depend only on the
// game's state and the tick number, so two runs of the same game agree tick by tick.
#pragma once
#include <cmath>
#include <cstdint>

#include "CObject_Base.h"
#include "CObject_Enemy.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene.h"
#include "CScene_Play.h"
#include "CStatus.h"
#include "sr_Random.h"

namespace autopilot {

enum { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3, SHOT1 = 4, SHOT2 = 5 };

// Writes this tick's buttons over what the input mapper sampled.
inline void Steer(CScene_Play* scene, int tick)
{
    unsigned char* b = CScene::s_Button;
    for (int i = 0; i < 8; ++i) b[i] = 0;
    b[SHOT1] = tick % 16 != 0;
    if (tick % 240 == 120) b[SHOT2] = 1;
    CObject_Player* p = CObject_Base::s_pPlayer;
    if (!p || !scene->world) return;
    float targetX = 0;
    float best = 1e9f;
    float dodge = 0;
    for (sr_List* n = scene->world->GetNext(); n; n = n->GetNext()) {
        CObject_Base* o = static_cast<CObject_Base*>(n);
        const int kind = o->GetKind();
        const float dx = o->position.x - p->position.x;
        const float dz = o->position.z - p->position.z;
        if (kind == OBJKIND_ENEMY && o->HasCollision() && std::fabs(o->position.z) < 11) {
            const float d = std::fabs(dx) + 0.2f * std::fabs(dz);
            if (d < best) {
                best = d;
                targetX = o->position.x;
            }
        } else if (kind == OBJKIND_ENEMYSHOT && dz > -0.5f && dz < 3.0f && std::fabs(dx) < 0.9f) {
            dodge += dx > 0 ? -1.0f : 1.0f;
        }
    }
    float want = dodge != 0 ? (dodge > 0 ? 1.0f : -1.0f) : targetX - p->position.x;
    if (want > 0.3f) b[RIGHT] = 1;
    if (want < -0.3f) b[LEFT] = 1;
    if (p->position.z < -6.5f) b[UP] = 1;
    if (p->position.z > -5.5f) b[DOWN] = 1;
}

struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const void* v, size_t n)
    {
        const unsigned char* c = static_cast<const unsigned char*>(v);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    template <typename T> void Add(const T& v) { Add(&v, sizeof v); }
};

inline std::uint64_t StateDigest(CScene_Play* scene)
{
    Digest d;
    d.Add(sr_randState());
    d.Add(scene->stageScene);
    d.Add(scene->sceneTicks);
    if (scene->world) {
        for (sr_List* n = scene->world; n; n = n->GetNext()) {
            CObject_Base* o = static_cast<CObject_Base*>(n);
            d.Add(o->GetKind());
            d.Add(o->position.x);
            d.Add(o->position.y);
            d.Add(o->position.z);
            d.Add(o->rotation.y);
            d.Add(o->life);
        }
        d.Add(scene->world->GetScore());
    }
    return d.h;
}

// Enemies that began dying in the last tick: the first dying tick leaves phase 1, counter 0.
inline int NewWrecks(CScene_Play* scene)
{
    int n = 0;
    if (!scene->world) return 0;
    for (sr_List* l = scene->world->GetNext(); l; l = l->GetNext()) {
        auto* e = dynamic_cast<CObject_Enemy*>(l);
        if (e && e->life <= 0 && e->phase == 1 && e->counter == 0) ++n;
    }
    return n;
}

}  // namespace autopilot
