// Enemies of the first group: types 1, 2, 101, 3 and 102.
#include "CObject_EnemyGroup1.h"
#include "CExplosion.h"
#include "CObject_EnemyBullet.h"
#include "GameCollision.h"
#include "sr_ErrorLog.h"
#include "sr_Object3D.h"

#include <cmath>
#include <new>

namespace {

// Model, box and life; false when the model cannot be made (the enemy then stays at
// the origin with life 0 and dies on its first update).
bool SetUp(CObject_Enemy* e, const char* file, int lifeNormal, int lifeHard)
{
    // The model is loaded before anything else because the collision box is built from it; on a
    // null model nothing else is set, and the constructor's early return also skips placing and
    // syncing the model.
    e->model = CObject_Base::GetModel(file);
    if (!e->model) {
        WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
        return false;
    }
    e->shapes = EnemyBoxFromModel(e->model);
    // Any nonzero s_Difficulty selects the hard life, so every difficulty above 0 counts as hard
    // here.
    e->life = CObject_Base::s_Difficulty ? lifeHard : lifeNormal;
    return true;
}

int SideOf(const sr_Vector& spawn)
{
    // A spawn exactly at x = 0 counts as the right side, giving +1.
    return spawn.x < 0 ? -1 : 1;
}

// Smoke and fire on scatter points, as every sequence's phase 1 makes them.
void SmokeAndFire(CObject_Enemy* e)
{
    // Reads the counter before the caller increments it; over a 30-tick phase (counters 0 to 29)
    // this gives 8 smoke puffs at 0, 4, …, 28 and 6 fire bursts at 12, 15, …, 27.
    if (e->counter % 4 == 0)
        EnemySpawn(e, new (std::nothrow) CExplosion_Smoke(EnemyScatterPoint(e->position), 2.0f));
    if (e->counter > 10 && e->counter % 3 == 0)
        EnemySpawn(e, new (std::nothrow) CExplosion_Fire(EnemyScatterPoint(e->position)));
}

// The light death sequence (32 ticks) of types 101, 3 and 102.
int LightDeath(CObject_Enemy* e, int score, int items)
{
    // Runs 1 + 30 + 1 ticks: phase 0 drops the shapes and starts the strip and flat ring, phase 1
    // smokes for 30 ticks, and the default step pays out. Each call does exactly one step.
    switch (e->phase) {
    case 0:
        EnemyDeleteShapes(e);
        e->phase = 1;
        e->counter = 0;
        EnemySpawn(e, new (std::nothrow) CExplosion_06(e->position, 1.5f, 16, 64));
        EnemySpawn(e, new (std::nothrow) CExplosion_Ring(e->position, sr_Vector(0.1f, 0, 0), 8.0f, 20));
        return 0;
    case 1:
        SmokeAndFire(e);
        if (++e->counter == 30) {
            // The model goes at the end of the smoke phase, so the final shards burst at the
            // position with no body drawn.
            EnemyDeleteModel(e);
            e->phase = 2;
            e->counter = 0;
        }
        return 0;
    default:
        // Eight shards, then the score and item count go to EnemyFinishDeath, whose result is
        // returned unchanged.
        for (int i = 0; i < 8; ++i) EnemySpawn(e, new (std::nothrow) CExplosion_Shard(e->position, 1.0f));
        return EnemyFinishDeath(e, score, items);
    }
}

// Copies p and shifts only x and z; y is kept.
sr_Vector Offset(const sr_Vector& p, float x, float z)
{
    sr_Vector o(p);
    o.x += x;
    o.z += z;
    return o;
}

void NextPhase(CObject_Enemy* e)
{
    // Zeroing the counter lets every phase's timing tests start from 0.
    e->phase += 1;
    e->counter = 0;
}

void MoveByVelocity(CObject_Enemy* e)
{
    // Called after the phase switch, so the velocity a phase sets is used for that same tick's
    // move.
    e->position.x += e->velocity.x;
    e->position.y += e->velocity.y;
    e->position.z += e->velocity.z;
}

}  // namespace

// ---------------------------------------------------------------- type 1

CObject_Enemy_01::CObject_Enemy_01(sr_Vector& spawn, int)
{
    // On a failed set up the spawn is never applied and SyncModel is not called.
    if (!SetUp(this, "Data\\Model\\Enemy_01.sto", 25, 40)) return;
    position.Assign(spawn);
    position.z += 20;
    velocity.Set(0, 0, -0.5f);
    SyncModel();
}

int CObject_Enemy_01::Act()
{
    const bool hard = s_Difficulty != 0;
    switch (phase) {
    case 0:
        // Decay of 0.978 per tick for 100 ticks: speed falls from 0.5 to about 0.054 before it is
        // zeroed, and the craft covers roughly 19.8 units of the 20-unit head start.
        velocity.z *= 0.978f;
        if (++counter == 100) {
            velocity.Set(0, 0, 0);
            NextPhase(this);
        }
        break;
    case 1:
    case 3:
        // Phases 1 and 3 last 120 ticks each: normal fires pairs at counters 0 and 60, and hard
        // fires at 0, 40 and 80, since 20, 60 and 100 give counter % 40 == 20.
        if (!hard ? counter % 60 == 0 : (counter % 20 == 0 && counter % 40 < 20)) {
            const float s = hard ? 0.2f : 0.13f;
            Fire(1, -0.9f, -2.4f, 0, s, 1);
            Fire(1, 0.9f, -2.4f, 0, s, 1);
        }
        TurnTowardPlayer(3);
        if (++counter == 120) NextPhase(this);
        break;
    case 2:
        // Phase 2 lasts 300 ticks, and only counters 0 to 24 of each 120-tick window fire: normal
        // fires at 0, 12 and 24 (9 pairs in all), hard every 6 ticks (15 pairs).
        if (!hard ? (counter % 12 == 0 && counter % 120 <= 24) : (counter % 6 == 0 && counter % 120 <= 24)) {
            // k folds the counter so each burst sweeps again: normal k takes 0, 12, 24 in every
            // window (angles 0, 36, 72 units), hard k takes 0 to 24 in steps of 6; the two guns
            // fan out mirrored.
            const int k = hard ? counter % 30 : counter % 40;
            const float s = hard ? 0.2f : 0.15f;
            Fire(1, -0.9f, -2.4f, -3 * k * ENEMY_DEG, s, 1);
            Fire(1, 0.9f, -2.4f, 3 * k * ENEMY_DEG, s, 1);
        }
        TurnTowardPlayer(2.5f);
        if (++counter == 300) NextPhase(this);
        break;
    default: {
        // The exit speed s grows by 0.01 a tick from 0. The counter passes 120 on the 121st exit
        // tick, and by then the craft has moved 0.01 × (0 + 1 + … + 120) = 72.6 units along its
        // heading.
        rotation.y = static_cast<float>(TurnToward(rotation.y, 0, 1));
        const float s = counter * 0.01f;
        ++counter;
        position.x -= std::sin(rotation.y) * s;
        position.z -= std::cos(rotation.y) * s;
        if (counter > 120) return 1;
        break;
    }
    }
    // In the exit phase velocity is still zero from phase 0, so only the direct position change
    // above moves the craft.
    MoveByVelocity(this);
    return 0;
}

int CObject_Enemy_01::Die()
{
    // Heavy sequence: the strip explosion, then 30 ticks of smoke, fire and a random ring every 3
    // ticks (10 rings, sized 30 + 5 × counter, from 30 to 165), one burst of 54 sparks and 16
    // shards, then payout. The model is not deleted here.
    switch (phase) {
    case 0:
        EnemyDeleteShapes(this);
        phase = 1;
        counter = 0;
        EnemySpawn(this, new (std::nothrow) CExplosion_06(position, 3.5f, 32, 64));
        return 0;
    case 1:
        SmokeAndFire(this);
        if (counter % 3 == 0) {
            sr_Vector rot = EnemyRandomRotation();
            EnemySpawn(this, new (std::nothrow) CExplosion_Ring(position, rot, 30.0f + 5 * counter, 120));
        }
        if (++counter == 30) NextPhase(this);
        return 0;
    case 2:
        for (int i = 0; i < 54; ++i) EnemySpawn(this, new (std::nothrow) CExplosion_Spark(position, 1.0f));
        for (int i = 0; i < 16; ++i) EnemySpawn(this, new (std::nothrow) CExplosion_Shard(position, 0.8f));
        NextPhase(this);
        return 0;
    default:
        return EnemyFinishDeath(this, 1024, 8);
    }
}

// ---------------------------------------------------------------- type 2

CObject_Enemy_02::CObject_Enemy_02(sr_Vector& spawn, int)
{
    if (!SetUp(this, "Data\\Model\\Enemy_02.sto", 20, 30)) return;
    position.Assign(spawn);
    position.z += 20;
    velocity.Set(0, 0, -0.5f);
    // Heading 180 units turns it round relative to type 1, which keeps heading 0.
    rotation.y = 180 * ENEMY_DEG;
    SyncModel();
}

int CObject_Enemy_02::Act()
{
    const bool hard = s_Difficulty != 0;
    switch (phase) {
    case 0:
        velocity.z *= 0.978f;
        if (++counter == 100) {
            velocity.Set(0, 0, 0);
            NextPhase(this);
        }
        break;
    case 1:
        // A 60-tick pause at rest, since phase 0 zeroed the velocity.
        if (++counter == 60) NextPhase(this);
        break;
    case 2: {
        // Gains 0.005 along +z each tick from rest, so velocity.z is 0.005 × (counter + 1). This
        // speed carries into the last phase, which only checks |z| against 15.
        velocity.z += 0.005f;
        // Normal fires every 20 ticks except where counter % 50 exceeds 30 (40, 140, 240), giving
        // 12 volleys of 6; hard fires every 10 ticks with the same filter, giving 24 volleys.
        if (counter % (hard ? 10 : 20) == 0 && counter % 50 <= 30) {
            // Mirrored pairs about heading 0, which points along -z; the hard fan is narrower (±35
            // against ±55) but fires twice as often.
            static const int kNormal[6] = {5, -5, 30, -30, 55, -55};
            static const int kHard[6] = {5, -5, 20, -20, 35, -35};
            const int* angles = hard ? kHard : kNormal;
            for (int i = 0; i < 6; ++i) {
                const float a = angles[i] * ENEMY_DEG;
                sr_Vector dir(-std::sin(a), 0, -std::cos(a));
                // Spawned at the body centre at speed 0.15 in both modes, not through Fire.
                EnemySpawn(this, new (std::nothrow) CObject_BigBullet(position, dir, 0.15f));
            }
        }
        if (++counter == 300) NextPhase(this);
        break;
    }
    default:
        if (std::fabs(position.z) > 15) return 1;
        break;
    }
    MoveByVelocity(this);
    return 0;
}

int CObject_Enemy_02::Die()
{
    switch (phase) {
    case 0:
        EnemyDeleteShapes(this);
        phase = 1;
        counter = 0;
        EnemySpawn(this, new (std::nothrow) CExplosion_06(position, 4.5f, 32, 64));
        return 0;
    case 1: {
        // Three flat rings at fixed offsets appear at counters 0, 6 and 12 with sizes 6, 7 and 8.
        // Every 5 ticks (6 times) a random ring and one spark are added.
        const sr_Vector flat(0.1f, 0, 0);
        if (counter == 0) EnemySpawn(this, new (std::nothrow) CExplosion_Ring(Offset(position, 3, 1), flat, 6.0f, 20));
        if (counter == 6) EnemySpawn(this, new (std::nothrow) CExplosion_Ring(Offset(position, -1, -3), flat, 7.0f, 20));
        if (counter == 12) EnemySpawn(this, new (std::nothrow) CExplosion_Ring(Offset(position, 2, 0), flat, 8.0f, 20));
        SmokeAndFire(this);
        if (counter % 5 == 0) {
            sr_Vector rot = EnemyRandomRotation();
            EnemySpawn(this, new (std::nothrow) CExplosion_Ring(position, rot, 30.0f + 5 * counter, 120));
            EnemySpawn(this, new (std::nothrow) CExplosion_Spark(position, 1.0f));
        }
        // On the 30th tick it moves on and bursts 20 sparks and 16 shards; the next call adds 16
        // larger shards and pays 1530 score and 7 items. The model is kept to the end.
        if (++counter == 30) {
            NextPhase(this);
            for (int i = 0; i < 20; ++i) EnemySpawn(this, new (std::nothrow) CExplosion_Spark(position, 1.0f));
            for (int i = 0; i < 16; ++i) EnemySpawn(this, new (std::nothrow) CExplosion_Shard(position, 0.8f));
        }
        return 0;
    }
    default:
        for (int i = 0; i < 16; ++i) EnemySpawn(this, new (std::nothrow) CExplosion_Shard(position, 1.0f));
        return EnemyFinishDeath(this, 1530, 7);
    }
}

// ---------------------------------------------------------------- type 101

CObject_Enemy_d01::CObject_Enemy_d01(sr_Vector& spawn, int)
{
    if (!SetUp(this, "Data\\Model\\Enemy_d01.sto", 5, 5)) return;
    position.Assign(spawn);
    // Starts 24 out toward its own side and 24 along z, yawed 45 × side units.
    side = SideOf(spawn);
    position.x += 24.0f * side;
    position.z += 24;
    rotation.y = 45 * side * ENEMY_DEG;
    SyncModel();
}

int CObject_Enemy_d01::Act()
{
    switch (phase) {
    case 0:
        rotation.z += 16 * ENEMY_DEG;
        if (++counter == 80) NextPhase(this);
        break;
    case 1:
        if (s_Difficulty == 0) {
            // Over the 360-tick phase, normal fires 18 shots (every 20 ticks) at 0.25, and hard
            // fires 36 (every 10) at 0.3.
            if (counter % 20 == 0) Fire(1, 0, -1.5f, 0, 0.25f, 1);
        } else {
            if (counter % 10 == 0) Fire(1, 0, -1.5f, 0, 0.3f, 1);
        }
        // 4 × side units a tick for 360 ticks gives 1440 units of yaw in all.
        rotation.y += 4 * side * ENEMY_DEG;
        if (++counter == 360) NextPhase(this);
        break;
    default:
        rotation.z += 16 * ENEMY_DEG;
        // Leaves on the 121st tick of the roll-out.
        if (++counter > 120) return 1;
        break;
    }
    // Runs after every phase, the rolls included, so the velocity is set from yaw with 0.3 before
    // each move.
    SetVelocityFromYaw(0.3f);
    MoveByVelocity(this);
    return 0;
}

int CObject_Enemy_d01::Die() { return LightDeath(this, 512, 4); }

// ---------------------------------------------------------------- type 3

CObject_Enemy_03::CObject_Enemy_03(sr_Vector& spawn, int)
{
    if (!SetUp(this, "Data\\Model\\enemy_03.sto", 10, 10)) return;
    position.Assign(spawn);
    side = SideOf(spawn);
    // Starts 20 toward the opposite side (x -= 20 × side), facing heading 180.
    position.x -= 20.0f * side;
    rotation.y = 180 * ENEMY_DEG;
    SyncModel();
}

int CObject_Enemy_03::Act()
{
    switch (phase) {
    case 0: {
        // The acceleration is itself smoothed: it keeps 0.588765 of its value and then gets the
        // new push. A steady push p settles at p / 0.411235, about 2.43 p.
        acceleration.x *= 0.588765f;
        acceleration.z *= 0.588765f;
        // Both divisions are real: the turn rate grows and the push fades smoothly
        // over the 40 ticks of the approach.
        TurnTowardPlayer(static_cast<float>(2 + 2 * counter / 3.0));
        // At counter 0, s = 0.1 + 300/600 = 0.6 and the turn rate is 2; at counter 39, s is about
        // 0.535 and the turn rate is 28.
        const double s = 0.1 + (300 - counter) / 600.0;
        // A constant drift of 0.01 × side in x and 0.01 in z, plus a push of 0.02 × s along the
        // heading, whose forward direction is (-sin, -cos).
        acceleration.x += static_cast<float>(0.01 * side - 0.02 * s * std::sin(rotation.y));
        acceleration.z += static_cast<float>(0.01 - 0.02 * s * std::cos(rotation.y));
        if (++counter == 40) {
            NextPhase(this);
            // The parting pair is faster by 0.05 for each difficulty step.
            const float v = 0.3f + 0.05f * s_Difficulty;
            Fire(1, -0.2f, 1.5f, 0, v, 1);
            Fire(1, 0.2f, 1.5f, 0, v, 1);
        }
        break;
    }
    case 1:
        // Within the 60-tick phase, normal fires one splayed pair at counter 0 and hard fires at 0
        // and 30; the normal speed (0.35) is the higher one.
        if (s_Difficulty == 0 ? counter % 60 == 0 : counter % 30 == 0) {
            const float v = s_Difficulty == 0 ? 0.35f : 0.3f;
            Fire(1, -1, 1.5f, -25 * ENEMY_DEG, v, 1);
            Fire(1, 1, 1.5f, 25 * ENEMY_DEG, v, 1);
        }
        acceleration.x *= 0.588765f;
        acceleration.z *= 0.588765f;
        acceleration.x -= 0.01f * std::sin(rotation.y);
        acceleration.z -= 0.01f * std::cos(rotation.y);
        if (++counter == 60) NextPhase(this);
        break;
    default:
        // Stronger damping (0.288765) and a doubled push along the heading, while the yaw turns
        // toward 0 by 1 a tick.
        acceleration.x *= 0.288765f;
        acceleration.z *= 0.288765f;
        rotation.y = static_cast<float>(TurnToward(rotation.y, 0, 1));
        acceleration.x -= 0.02f * std::sin(rotation.y);
        acceleration.z -= 0.02f * std::cos(rotation.y);
        if (++counter > 120) return 1;
        break;
    }
    // Velocity keeps 0.88765 and adds the acceleration, so it settles near acceleration / 0.11235,
    // about 8.9 times. A steady 0.01 push therefore gives roughly 0.0243 acceleration and about
    // 0.22 speed.
    velocity.x *= 0.88765f;
    velocity.y *= 0.88765f;
    velocity.z *= 0.88765f;
    velocity.x += acceleration.x;
    velocity.y += acceleration.y;
    velocity.z += acceleration.z;
    MoveByVelocity(this);
    return 0;
}

int CObject_Enemy_03::Die() { return LightDeath(this, 860, 5); }

// ---------------------------------------------------------------- type 102

CObject_Enemy_d02::CObject_Enemy_d02(sr_Vector& spawn, int)
{
    if (!SetUp(this, "Data\\Model\\Enemy_d02.sto", 7, 10)) return;
    position.Assign(spawn);
    side = SideOf(spawn);
    // Starts 8 toward its side and 12 along z, yawed 45 × side units.
    position.x += 8.0f * side;
    position.z += 12;
    rotation.y = 45 * side * ENEMY_DEG;
    SyncModel();
}

int CObject_Enemy_d02::Act()
{
    switch (phase) {
    case 0:
        // Assigned rather than added, so the roll holds at -45 throughout the entry.
        rotation.z = -45 * ENEMY_DEG;
        if (++counter == 70) NextPhase(this);
        break;
    case 1:
        if (s_Difficulty == 0) {
            // Normal fires pairs at ±40 at counters 0 and 30; hard fires at ±20 at 0, 20 and 40.
            // All shots start at the body centre with speed 0.2.
            if (counter % 30 == 0 && counter <= 40) {
                Fire(1, 0, 0, 40 * ENEMY_DEG, 0.2f, 1);
                Fire(1, 0, 0, -40 * ENEMY_DEG, 0.2f, 1);
            }
        } else if (counter % 20 == 0 && counter <= 40) {
            Fire(1, 0, 0, 20 * ENEMY_DEG, 0.2f, 1);
            Fire(1, 0, 0, -20 * ENEMY_DEG, 0.2f, 1);
        }
        rotation.z += 1 * ENEMY_DEG;
        // Over the 90-tick phase the roll grows 90 units and the yaw turns 90 units against the
        // side.
        rotation.y -= side * 1 * ENEMY_DEG;
        if (++counter == 90) NextPhase(this);
        break;
    default:
        rotation.z += 16 * ENEMY_DEG;
        if (++counter > 120) return 1;
        break;
    }
    // Every phase ends here, so the velocity is set from yaw with 0.2 each tick.
    SetVelocityFromYaw(0.2f);
    MoveByVelocity(this);
    return 0;
}

int CObject_Enemy_d02::Die() { return LightDeath(this, 640, 4); }
