// Enemies of the second group: types 4, 104, 105, 106, 201 and 202.
#include "CObject_EnemyGroup2.h"
#include "CExplosion.h"
#include "CObject_EnemyBullet.h"
#include "CObject_Player.h"
#include "GameCollision.h"
#include "sr_ErrorLog.h"
#include "sr_Object3D.h"
#include "sr_Random.h"

#include <cmath>
#include <new>

// ---------------------------------------------------------------- shared helpers

sr_CollisionShape* EnemyScaledBox(sr_Object3D* model, float minX, float maxX, float minZ)
{
    // A null model gives null shapes. Only lo.x, hi.x and lo.z are scaled; hi.z and both y bounds
    // stay. Bounds of -4 to 4 in z with minZ 0.75 become -3 to 4.
    if (!model) return nullptr;
    sr_Vector lo, hi;
    model->GetBoundsMin(&lo);
    model->GetBoundsMax(&hi);
    lo.x *= minX;
    hi.x *= maxX;
    lo.z *= minZ;
    // Allocated with nothrow, so a failed allocation also leaves shapes null.
    return new (std::nothrow) sr_CollisionBox(&lo, &hi);
}

bool EnemySetUpScaled(CObject_Enemy* e, const char* file, int lifeNormal, int lifeHard, float minX, float maxX,
                      float minZ)
{
    e->model = CObject_Base::GetModel(file);
    if (!e->model) {
        WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
        return false;
    }
    e->shapes = EnemyScaledBox(e->model, minX, maxX, minZ);
    // Any nonzero difficulty takes the hard life.
    e->life = CObject_Base::s_Difficulty ? lifeHard : lifeNormal;
    return true;
}

float EnemyScatter()
{
    // For sr_rand() % 1000 in 0 to 999, the shifted value runs from -500 to 499, and the scale of
    // 1/300 gives about -1.67 to +1.66.
    return static_cast<float>(sr_rand() % 1000 - 500) * 0.0033333334f;
}

bool EnemyPlayerPosition(sr_Vector* out)
{
    // On false, out is left untouched, so callers pre-fill it; type 4 falls back to the origin.
    CObject_Player* p = CObject_Base::s_pPlayer;
    if (!p || !p->model) return false;
    p->model->GetWorldPosition(out);
    return true;
}

void EnemyMove(CObject_Enemy* e)
{
    e->position.AddAssign(e->velocity);
}

namespace {

constexpr float DEG = ENEMY_DEG;
constexpr float HALF_PI = 1.5707963267948966f;

// x and z are scattered independently, each by up to about 1.67.
sr_Vector Scatter(const sr_Vector& p)
{
    sr_Vector s(p);
    s.x += EnemyScatter();
    s.z += EnemyScatter();
    return s;
}

void SmokeAndFire(CObject_Enemy* e)
{
    // Timing matches the caller's 30-tick phase: 8 smoke puffs at counters 0 to 28 and 6 fire
    // bursts at 12 to 27.
    if (e->counter % 4 == 0) EnemySpawn(e, new (std::nothrow) CExplosion_Smoke(Scatter(e->position), 2.0f));
    if (e->counter > 10 && e->counter % 3 == 0)
        EnemySpawn(e, new (std::nothrow) CExplosion_Fire(Scatter(e->position)));
}

// The small death sequence (32 ticks) of types 4, 104, 201 and 202; length 0 makes no
// strip explosion.
int SmallDeath(CObject_Enemy* e, float length, float ringSize, int ringTicks, int score, int items)
{
    // One step per call over 32 ticks; ring size and lifetime vary by type (4 and 32 for type 4, 8
    // and 20 for the others).
    switch (e->phase) {
    case 0:
        EnemyDeleteShapes(e);
        e->phase = 1;
        e->counter = 0;
        if (length > 0) EnemySpawn(e, new (std::nothrow) CExplosion_06(e->position, length, 16, 64));
        EnemySpawn(e, new (std::nothrow) CExplosion_Ring(e->position, sr_Vector(0.1f, 0, 0), ringSize, ringTicks));
        return 0;
    case 1:
        SmokeAndFire(e);
        if (++e->counter == 30) {
            // Deleting the model at the end of the smoke also takes type 201's pods; that Die
            // clears its pod pointers once model is null.
            EnemyDeleteModel(e);
            e->phase = 2;
            e->counter = 0;
        }
        return 0;
    default:
        for (int i = 0; i < 8; ++i) EnemySpawn(e, new (std::nothrow) CExplosion_Shard(e->position, 1.0f));
        return EnemyFinishDeath(e, score, items);
    }
}

// The large death sequence (33 ticks) of types 105 and 106; the model stays to the end.
int LargeDeath(CObject_Enemy* e, int items)
{
    // The score is fixed at 12345 for both users; only the item count differs (10 or 11).
    switch (e->phase) {
    case 0:
        EnemyDeleteShapes(e);
        e->phase = 1;
        e->counter = 0;
        EnemySpawn(e, new (std::nothrow) CExplosion_06(e->position, 3.5f, 32, 64));
        return 0;
    case 1:
        SmokeAndFire(e);
        if (e->counter % 3 == 0) {
            sr_Vector rot = EnemyRandomRotation();
            // Rings come every 3 ticks, 10 in all, sized 30 to 165.
            EnemySpawn(e, new (std::nothrow) CExplosion_Ring(e->position, rot, 30.0f + 5 * e->counter, 120));
        }
        if (++e->counter == 30) {
            e->phase = 2;
            e->counter = 0;
        }
        return 0;
    case 2:
        for (int i = 0; i < 54; ++i) EnemySpawn(e, new (std::nothrow) CExplosion_Spark(e->position, 1.0f));
        for (int i = 0; i < 16; ++i) EnemySpawn(e, new (std::nothrow) CExplosion_Shard(e->position, 0.8f));
        e->phase = 3;
        e->counter = 0;
        return 0;
    default:
        return EnemyFinishDeath(e, 12345, items);
    }
}

void NextPhase(CObject_Enemy* e)
{
    e->phase += 1;
    e->counter = 0;
}

// Entry from the far side of the field: 20 further out, gliding in at 0.5 a tick.
void EnterFromFar(CObject_Enemy* e, const sr_Vector& spawn)
{
    // With the 0.978 decay of these types over about 100 ticks, this head start is nearly used up
    // by the glide.
    e->position.Assign(spawn);
    e->position.z += 20;
    e->velocity.Set(0, 0, -0.5f);
}

// Entry from the side: 22 outside, banked and pitched, sliding inward.
int EnterFromSide(CObject_Enemy* e, const sr_Vector& spawn)
{
    // Side comes from the spawn's x (x = 0 counts as +1). The craft starts 22 toward the opposite
    // side and moves 0.55 × side, i.e. back toward the spawn.
    const int side = spawn.x < 0 ? -1 : 1;
    e->position.Assign(spawn);
    e->position.x -= 22.0f * side;
    e->rotation.y = 60 * DEG * side;
    e->rotation.x = 45 * DEG;
    e->velocity.x = 0.55f * side;
    e->lifeBarOffset.z -= 1;
    return side;
}

// Phase 0 of types 201 and 202: the slide coasts to a stop while the craft levels out.
void SideGlide(CObject_Enemy* e, int side)
{
    // 0.55 / 0.00611111 is 90, so the slide reaches zero just as phase 0's 90 ticks end, after
    // about 24.5 units; the craft comes to rest about 2.5 past the spawn x.
    e->velocity.x -= 0.00611111f * side;
    // Levelling starts at counter 16, turning yaw and pitch toward 0 by 2 a tick for the remaining
    // 74 ticks.
    if (e->counter >= 16) {
        e->rotation.y = static_cast<float>(TurnToward(e->rotation.y, 0, 2));
        e->rotation.x = static_cast<float>(TurnToward(e->rotation.x, 0, 2));
    }
}

// Leaving toward the far side along the heading, faster each tick (types 105 and 106).
int LeaveForward(CObject_Enemy* e)
{
    // The speed grows by 0.01 a tick, as in type 1's exit, but the z step is added here where the
    // Heading helper would subtract. Returns 1 on the 121st call.
    e->rotation.y = static_cast<float>(TurnToward(e->rotation.y, GetDirection(0, 0, 0, 10) - HALF_PI, 1.0));
    const float s = e->counter * 0.01f;
    ++e->counter;
    e->position.x -= s * std::sin(e->rotation.y);
    e->position.z += s * std::cos(e->rotation.y);
    return e->counter > 120 ? 1 : 0;
}

// Leaving sideways and up the field (types 201 and 202).
int LeaveSideways(CObject_Enemy* e, int side)
{
    // Speeds up each tick by twice the glide's deceleration sideways and 0.011 in z; the caller's
    // EnemyMove applies it. After 121 ticks the x speed is about 1.48.
    e->velocity.x += 0.0122222f * side;
    e->velocity.z += 0.011f;
    ++e->counter;
    return e->counter > 120 ? 1 : 0;
}

// Weave of types 105 and 106 (the sign differs).
float Weave(int counter)
{
    // The amplitude doubles at counter 45, from 1/18 to 1/9. Each phase restarts the counter, so
    // phases 2 and 3 both begin with the small amplitude.
    return std::sin(2 * counter * DEG) * (counter < 45 ? 1.0f / 18 : 1.0f / 9);
}

sr_Vector Heading(float h)
{
    // Heading 0 points along -z; heading 180 units points along +z.
    return sr_Vector(-std::sin(h), 0, -std::cos(h));
}

sr_Vector Offset(const sr_Vector& p, float x)
{
    sr_Vector o(p);
    o.x += x;
    return o;
}

}  // namespace

// ---------------------------------------------------------------- type 4

CObject_Enemy_04::CObject_Enemy_04(sr_Vector& spawn, int)
{
    // Life 3 in both modes; scale factors of 1 leave the box at the model's bounds.
    if (!EnemySetUpScaled(this, "Data\\Model\\Enemy_04.sto", 3, 3, 1, 1, 1)) return;
    EnterFromFar(this, spawn);
    SyncModel();
}

int CObject_Enemy_04::Act()
{
    switch (phase) {
    case 0:
        velocity.z *= 0.978f;
        if (++counter == 100) {
            NextPhase(this);
            velocity.z = 0;
        }
        break;
    default: {
        // Stays at the origin when there is no player or player model.
        sr_Vector p(0, 0, 0);
        EnemyPlayerPosition(&p);
        const float dx = p.x - position.x;
        const float dz = p.z - position.z;
        const double target = GetDirection(0, 0, dx, -dz) - HALF_PI;
        if (phase == 1) {
            // The turn step is counter × 0.25, from 0 up to 29.75, so the aim tightens over the
            // 120 ticks. It ends with a single shot at 0.15, or 0.3 on hard.
            rotation.y = static_cast<float>(TurnToward(rotation.y, target, counter * 0.25));
            if (++counter == 120) {
                NextPhase(this);
                Fire(1, 0, 0, 0, s_Difficulty ? 0.3f : 0.15f, 1);
            }
        } else {
            // The turn step is 1, plus 5 per difficulty step. The craft drifts sideways by 0.01 a
            // tick and accelerates along +z by 0.005 a tick.
            rotation.y = static_cast<float>(TurnToward(rotation.y, target, 1 + 5 * s_Difficulty));
            // The craft compares its x with the x of the vector to the player.
            velocity.x += position.x >= dx ? 0.01f : -0.01f;
            velocity.z += 0.005f;
            ++counter;
            // Leaves after 301 ticks of this phase or once z passes 15, whichever comes first.
            if (counter > 300 || position.z > 15) return 1;
        }
        break;
    }
    }
    EnemyMove(this);
    return 0;
}

// A 0.8 strip and a ring of size 4 lasting 32 ticks, then 127 score and 1 item.
int CObject_Enemy_04::Die() { return SmallDeath(this, 0.8f, 4.0f, 32, 127, 1); }

// ---------------------------------------------------------------- type 104

CObject_Enemy_d04::CObject_Enemy_d04(sr_Vector& spawn, int)
{
    if (!EnemySetUpScaled(this, "Data\\Model\\Enemy_d04.sto", 8, 8, 1, 1, 1)) return;
    EnterFromFar(this, spawn);
    SyncModel();
}

int CObject_Enemy_d04::Act()
{
    switch (phase) {
    case 0:
        TurnTowardPlayer(5);
        // Each tick the speed becomes 0.978 v + 0.002, so from 0.5 it sinks toward the fixed point
        // 0.002 / 0.022 ≈ 0.091 while the craft turns toward the player.
        SetVelocityFromYaw(static_cast<float>(velocity.Length() * 0.978 + 0.002));
        if (++counter == 100) NextPhase(this);
        break;
    case 1:
        TurnTowardPlayer(5);
        // Growth of 0.1% a tick compounds to about ×1.22 over the 200 ticks.
        SetVelocityFromYaw(static_cast<float>(velocity.Length() * 1.001));
        // Forcing velocity.z non-negative keeps the craft from moving toward -z in this phase.
        if (velocity.z < 0) velocity.z = -velocity.z;
        // Counter 0 is the only multiple of 200 in the phase, so one pair fires at its start.
        if (counter % 200 == 0) {
            if (s_Difficulty) {
                Fire(1, 1.0f, -1.0f, 0, 0.2f, 1);
                Fire(1, -1.0f, -1.0f, 0, 0.2f, 1);
            } else {
                Fire(1, 0.4f, -1.0f, 0, 0.1f, 1);
                Fire(1, -0.4f, -1.0f, 0, 0.1f, 1);
            }
        }
        if (++counter == 200) NextPhase(this);
        break;
    default:
        // Keeps phase 1's last velocity and leaves on exactly the 200th tick.
        if (++counter == 200) return 1;
        break;
    }
    EnemyMove(this);
    return 0;
}

// A 1.5 strip, a ring of size 8 lasting 20 ticks, then 460 score and 3 items.
int CObject_Enemy_d04::Die() { return SmallDeath(this, 1.5f, 8.0f, 20, 460, 3); }

// ---------------------------------------------------------------- type 105

CObject_Enemy_d05::CObject_Enemy_d05(sr_Vector& spawn, int)
{
    // The box keeps the model's x bounds and halves the minimum z bound.
    if (!EnemySetUpScaled(this, "Data\\Model\\Enemy_d05.sto", 164, 256, 1, 1, 0.5f)) return;
    EnterFromFar(this, spawn);
    SyncModel();
}

int CObject_Enemy_d05::Act()
{
    const bool hard = s_Difficulty != 0;
    switch (phase) {
    case 0:
        velocity.z *= 0.978f;
        rotation.x -= 6 * DEG;
        // The 120-tick decay leaves about 0.034 speed before zeroing and covers roughly 20.7
        // units, slightly more than the head start. Meanwhile the pitch turns 720 units.
        if (++counter == 120) {
            velocity.Set(0, 0, 0);
            NextPhase(this);
        }
        break;
    case 1:
        // In the 160-tick phase, normal fires both guns at 0 and 80; hard alternates the left gun
        // at 0, 40, 80, 120 and the right at 20, 60, 100, 140.
        if (!hard) {
            if (counter % 80 == 0) {
                Fire(1, -1.5f, -3.4f, 0, 0.3f, 1);
                Fire(1, 1.5f, -3.4f, 0, 0.3f, 1);
            }
        } else {
            if (counter % 40 == 0) Fire(1, -1.5f, -3.4f, 0, 0.3f, 1);
            if (counter % 40 == 20) Fire(1, 1.5f, -3.4f, 0, 0.3f, 1);
        }
        if (++counter == 160) NextPhase(this);
        break;
    case 2:
    case 3:
        position.x += Weave(counter);
        // Normal fires at counters 0, 89 and 178, four shots a side 20 units apart; hard fires at
        // 0, 60 and 120, six a side 12 apart. Both fans span 0 to 60 units, and each gun's muzzle
        // steps 0.2 further out per shot.
        if (counter % (hard ? 60 : 89) == 0) {
            const int n = hard ? 6 : 4;
            const float step = hard ? 12.0f : 20.0f;
            for (int i = 0; i < n; ++i) {
                Fire(2, -1.3f - 0.2f * i, 0.5f, -step * i * DEG, 0.15f, 1);
                Fire(2, 1.3f + 0.2f * i, 0.5f, step * i * DEG, 0.15f, 1);
            }
        }
        if (++counter == 180) NextPhase(this);
        break;
    default:
        if (LeaveForward(this)) return 1;
        break;
    }
    EnemyMove(this);
    return 0;
}

int CObject_Enemy_d05::Die() { return LargeDeath(this, 10); }

// ---------------------------------------------------------------- type 106

CObject_Enemy_d06::CObject_Enemy_d06(sr_Vector& spawn, int)
{
    // The box is 0.75 of the model's x bounds on both sides and of its minimum z.
    if (!EnemySetUpScaled(this, "Data\\Model\\Enemy_d06.sto", 148, 240, 0.75f, 0.75f, 0.75f)) return;
    EnterFromFar(this, spawn);
    SyncModel();
}

int CObject_Enemy_d06::Act()
{
    const bool hard = s_Difficulty != 0;
    switch (phase) {
    case 0:
        TurnTowardPlayer(20);
        // Speed keeps 0.9796 a tick while turning up to 20 toward the player. The phase ends at
        // 100 ticks or as soon as z drops below 3.
        SetVelocityFromYaw(static_cast<float>(velocity.Length() * 0.9796));
        if (++counter == 100 || position.z < 3) NextPhase(this);
        break;
    case 1:
        // ×0.2 a tick all but stops the craft within a few ticks.
        velocity.MulAssign(0.2);
        TurnTowardPlayer(5);
        // Fires only in the first 40 ticks of each 80: normal gives 8 shots in the phase, hard
        // gives 20. The spread is (sr_rand() % 60 - 30) units.
        if (counter % 80 < 40 && counter % (hard ? 4 : 10) == 0)
            Fire(1, 0, -0.4f, (sr_rand() % 60 - 30) * DEG, 0.15f, 1);
        if (++counter == 160) NextPhase(this);
        break;
    case 2:
    case 3:
        velocity.MulAssign(0.2);
        TurnTowardPlayer(5);
        // Normal volleys at 0 and 90; hard at 0, 40, 80, 120 and 160, with the straight pair only
        // at 0, 80 and 160. Each volley's fan is 12 bullets at ±20, ±40 and ±60.
        if (counter % (hard ? 40 : 90) == 0) {
            if (!hard || counter % 80 == 0) {
                const float s = hard ? 0.2f : 0.1f;
                Fire(1, -2.0f, -2.2f, 0, s, 0);
                Fire(1, 2.0f, -2.2f, 0, s, 0);
            }
            for (int a = 20; a <= 60; a += 20) {
                Fire(1, -2.0f, -2.2f, a * DEG, 0.1f, 1);
                Fire(1, -2.0f, -2.2f, -a * DEG, 0.1f, 1);
                Fire(1, 2.0f, -2.2f, a * DEG, 0.1f, 1);
                Fire(1, 2.0f, -2.2f, -a * DEG, 0.1f, 1);
            }
            // Set after the damping, so the full 0.4 kick moves this tick. It then falls ×0.2 a
            // tick, about 0.5 units in all.
            SetVelocityFromYaw(-0.4f);
        }
        // The same weave as type 105 with the opposite sign.
        position.x -= Weave(counter);
        if (++counter == 180) NextPhase(this);
        break;
    default:
        if (LeaveForward(this)) return 1;
        break;
    }
    EnemyMove(this);
    return 0;
}

int CObject_Enemy_d06::Die() { return LargeDeath(this, 11); }

// ---------------------------------------------------------------- type 201

CObject_Enemy_h01::CObject_Enemy_h01(sr_Vector& spawn, int)
{
    model = GetModel("Data\\Model\\enemy_h01.sto");
    podLeft = GetModel("Data\\Model\\enemy_h01_podL.sto");
    podRight = GetModel("Data\\Model\\enemy_h01_podR.sto");
    // Any one failed model aborts the build before the box, life, entry and kicks are set.
    if (!model || !podLeft || !podRight) {
        WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
        // A pod that was made has no body to hang on: it is not left standing at the origin.
        if (podLeft) podLeft->Delete();
        if (podRight) podRight->Delete();
        podLeft = podRight = nullptr;
        return;
    }
    // The pods become children of the body; Die relies on this when it drops the pointers once the
    // body is gone.
    model->AddChild(podLeft);
    model->AddChild(podRight);
    shapes = EnemyScaledBox(model, 1, 1, 0.75f);
    // Set directly, since this type loads three models and bypasses the set up helper.
    life = s_Difficulty ? 25 : 17;
    side = EnterFromSide(this, spawn);
    podLeftKick = 0;
    podRightKick = 0;
    SyncModel();
}

int CObject_Enemy_h01::Act()
{
    const bool hard = s_Difficulty != 0;
    switch (phase) {
    case 0:
        SideGlide(this, side);
        if (++counter == 90) NextPhase(this);
        break;
    case 1:
        // Hard fires at counters 0, 20 and 40: four ±30 shots each time, plus a straight pair at 0
        // and 40 (16 bullets). Normal fires at 0 and 40: the same ±20 pair at two speeds (8
        // bullets).
        if (hard) {
            if (counter % 20 == 0 && counter <= 40) {
                Fire(1, 1.5f, 0, 30 * DEG, 0.15f, 1);
                Fire(1, -1.5f, 0, -30 * DEG, 0.15f, 1);
                Fire(1, 1.5f, 0, -30 * DEG, 0.15f, 1);
                Fire(1, -1.5f, 0, 30 * DEG, 0.15f, 1);
                if (counter % 40 == 0) {
                    Fire(1, 1.5f, 0, 0, 0.2f, 1);
                    Fire(1, -1.5f, 0, 0, 0.2f, 1);
                }
            }
        } else if (counter % 40 == 0 && counter <= 40) {
            Fire(1, 1.5f, 0, 20 * DEG, 0.15f, 1);
            Fire(1, -1.5f, 0, -20 * DEG, 0.15f, 1);
            Fire(1, 1.5f, 0, 20 * DEG, 0.2f, 1);
            Fire(1, -1.5f, 0, -20 * DEG, 0.2f, 1);
        }
        if (++counter == 100) NextPhase(this);
        break;
    case 2:
        // Normal launches a left missile at 0 and a right one at 20; hard adds a second left one
        // at 40. Each leaves 1.5 to its side, turned 40 units outward.
        if (counter % 20 == 0 && counter <= (hard ? 40 : 20)) {
            if (counter % 40 == 0) {
                EnemySpawn(this, new (std::nothrow) CObject_Missile(Offset(position, -1.5f),
                                                                    Heading(rotation.y + 40 * DEG), 0.3f));
                podLeftKick = 1.0f;
            } else {
                EnemySpawn(this, new (std::nothrow) CObject_Missile(Offset(position, 1.5f),
                                                                    Heading(rotation.y - 40 * DEG), 0.3f));
                podRightKick = 1.0f;
            }
        }
        if (++counter == 80) NextPhase(this);
        break;
    default:
        if (LeaveSideways(this, side)) return 1;
        break;
    }
    EnemyMove(this);
    // The pods sit at their recoil along local z and slide home 0.1 a tick.
    sr_Object3D* pods[2] = {podLeft, podRight};
    float* kicks[2] = {&podLeftKick, &podRightKick};
    for (int i = 0; i < 2; ++i) {
        if (!pods[i]) continue;
        sr_Vector p;
        pods[i]->GetPosition(&p);
        pods[i]->Move(0, 0, *kicks[i] - p.z);
        if (*kicks[i] > 0) *kicks[i] -= 0.1f;
    }
    return 0;
}

int CObject_Enemy_h01::Die()
{
    // No strip, a ring of size 8 lasting 20 ticks, then 921 score and 5 items.
    const int r = SmallDeath(this, 0, 8.0f, 20, 921, 5);
    if (!model) podLeft = podRight = nullptr;  // deleted with the body
    return r;
}

// ---------------------------------------------------------------- type 202

CObject_Enemy_h02::CObject_Enemy_h02(sr_Vector& spawn, int)
{
    if (!EnemySetUpScaled(this, "Data\\Model\\enemy_h02.sto", 13, 13, 1, 1, 0.75f)) return;
    side = EnterFromSide(this, spawn);
    SyncModel();
}

int CObject_Enemy_h02::Act()
{
    const bool hard = s_Difficulty != 0;
    // Looked up by name each tick; when absent, the spin calls are skipped.
    sr_Object3D* ring = model ? model->Find("Ring") : nullptr;
    switch (phase) {
    case 0:
        SideGlide(this, side);
        // Phase 0 also fires past counter 40: normal at 60 and 80, hard at 50, 60, 70 and 80, all
        // at the slow 0.075.
        if (counter > 40 && counter % (hard ? 10 : 20) == 0) {
            Fire(1, -0.9f, -2.4f, -30 * DEG, 0.075f, 1);
            Fire(1, 0.9f, -2.4f, 30 * DEG, 0.075f, 1);
        }
        if (++counter == 90) NextPhase(this);
        break;
    case 1:
        if (counter % (hard ? 20 : 40) == 0) {
            // The splay narrows with the counter. Normal fires at 0, 40 and 80, with t of 90,
            // about 74.4 and about 58.9 units; hard adds 20, 60 and 100, ending near 51.1.
            const float t = (static_cast<float>(70 * (180 - counter)) * (1.0f / 180) + 20) * DEG;
            EnemySpawn(this, new (std::nothrow) CObject_Bullet(Offset(position, -1.5f), Heading(rotation.y + t), 0.3f, 1));
            EnemySpawn(this, new (std::nothrow) CObject_Bullet(Offset(position, 1.5f), Heading(rotation.y - t), 0.3f, 1));
        }
        // Integer division makes the step grow in stairs: 0 for ticks 0 to 4, then 1, up to 23 at
        // tick 119. Phase 2 runs the stairs back down to 0.
        if (ring) ring->RotateY((counter / 5) * DEG);
        if (++counter == 120) NextPhase(this);
        break;
    case 2:
        if (ring) ring->RotateY(((120 - counter) / 5) * DEG);
        if (++counter == 120) NextPhase(this);
        break;
    default:
        if (LeaveSideways(this, side)) return 1;
        break;
    }
    EnemyMove(this);
    return 0;
}

// No strip, a ring of size 8 lasting 20 ticks, then 612 score and 3 items.
int CObject_Enemy_h02::Die() { return SmallDeath(this, 0, 8.0f, 20, 612, 3); }
