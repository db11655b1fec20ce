// The boss: the flyby in the background and the fight with its three stages and death.
#include "CObject_Boss.h"
#include "CExplosion.h"
#include "CObject_EnemyGroup2.h"
#include "CStatus.h"
#include "GameCollision.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Random.h"

#include <cmath>
#include <cstdio>
#include <new>

// Shared by every boss instance: Die adds a random offset to the spiral angle and redraws the turn
// sign (+1 or -1) after each spiral phase, so consecutive spirals start at different angles and
// may run in either direction.
float CObject_Boss_01::s_SpiralAngle = 0.0f;
float CObject_Boss_01::s_SpiralTurn = 1.0f;

namespace {

constexpr float DEG = ENEMY_DEG;
constexpr double PI = 3.14159265358979323846;

// One entry per wing: pivot 0 sits at (+2.025, -1.51875), 1 at (-x, -z), 2 at (-x, +z), 3 at (+x,
// +z); wings 0 and 3 rest rolled -60 degrees, 1 and 2 rolled +60.
const float kWingRoll[4] = {-60.0f, 60.0f, 60.0f, -60.0f};
const float kPivotX[4] = {1.5f * 1.35f, -1.5f * 1.35f, -1.5f * 1.35f, 1.5f * 1.35f};
const float kPivotZ[4] = {-1.125f * 1.35f, -1.125f * 1.35f, 1.125f * 1.35f, 1.125f * 1.35f};

// Body, pivots and wings.  A wing whose model cannot be made leaves its pivot empty; a
// pivot that cannot be made takes no wing (the wing is dropped).  False without a body.
bool BuildBoss(CObject_Enemy* boss, sr_Object3D* wings[4], sr_Object3D* pivots[4])
{
    // Without a body the function returns false at once, and both constructors then leave the
    // object with no model, no pose and no life.
    boss->model = CObject_Base::GetModel("Data\\Model\\Boss_01.sto");
    if (!boss->model) {
        WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
        return false;
    }
    sr_Canvas3D* renderer = CObject_Base::s_pRenderer;
    for (int i = 0; i < 4; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "Data\\Model\\Boss_01_wing%d.sto", i + 1);
        sr_Object3D* wing = CObject_Base::GetModel(file);
        if (wing) wing->SetRotation(0, 0, kWingRoll[i] * DEG);
        sr_GroupDesc group;
        // With no renderer no pivot can be made; any wing loaded for that slot is deleted, so both
        // array entries end up null.
        sr_Object3D* pivot = renderer ? renderer->CreateObject(&group) : nullptr;
        if (pivot) {
            pivot->Move(kPivotX[i], 0, kPivotZ[i]);
            if (wing) pivot->AddChild(wing);
            // Each wing hangs under its pivot and each pivot under the body, so wings follow the
            // body; the arrays keep pointers to these children for later animation.
            boss->model->AddChild(pivot);
        } else if (wing) {
            wing->Delete();
            wing = nullptr;
        }
        wings[i] = wing;
        pivots[i] = pivot;
    }
    return true;
}

sr_Vector BodyWorldPosition(CObject_Enemy* e)
{
    // Falls back to the logical position when there is no model.
    sr_Vector w(e->position);
    if (e->model) e->model->GetWorldPosition(&w);
    return w;
}

float R5()
{
    // sr_rand() % 1000 - 500 spans -500..499, so the result runs from -2.5 to 2.495 in steps of
    // 0.005.
    return static_cast<float>(sr_rand() % 1000 - 500) * 0.005f;
}

// A point near (0, y, 4): x drawn first, then z.
sr_Vector NearCentre(float y)
{
    sr_Vector p;
    p.x = R5();
    p.y = y;
    p.z = 4 + R5();
    return p;
}

void Spawn(CObject_Base* maker, CObject_Base* made) { EnemySpawn(maker, made); }

}  // namespace

// ---------------------------------------------------------------- flyby

CObject_Boss_01Flyby::CObject_Boss_01Flyby(sr_Vector*, int)
{
    // If the body cannot be built the flyby keeps its defaults.
    if (!BuildBoss(this, wings, wingPivots)) return;
    position.Set(10, -30, 40);
    life = 1000;
    rotation.Set(0, 0, -60 * DEG);
    SyncModel();
}

// Each tick it yaws 0.2 degrees, moves 0.04 toward -z and rises 0.005; from z = 40 it passes -35
// after 1876 ticks and then returns 1.
int CObject_Boss_01Flyby::Act()
{
    rotation.y += 0.2f * DEG;
    position.z -= 0.04f;
    position.y += 0.005f;
    return position.z < -35 ? 1 : 0;
}

// ---------------------------------------------------------------- the fight

CObject_Boss_01::CObject_Boss_01(sr_Vector*, int)
{
    if (!BuildBoss(this, wings, wingPivots)) return;
    position.Set(12, 12, -10);
    // 2316 life on normal, 3596 on hard; since Act switches at 500 and 150, stage 1 absorbs 1816
    // damage on normal and 3096 on hard.
    life = s_Difficulty ? 3596 : 2316;
    sr_Vector lo(-2, -2, -2), hi(2, 2, 2);
    // With nothrow allocation shapes can stay null, in which case HasCollision is false.
    shapes = new (std::nothrow) sr_CollisionBox(&lo, &hi);
    rotation.Set(0, 0, 0);
    // stage2Phase 0 makes the first stage-2 tick reset the counter that stage 1 was still using.
    stage2Phase = 0;
    breakTicks = 0;
    SyncModel();
}

int CObject_Boss_01::GetKind()
{
    // Once life is used up the boss reports no kind, so collision masks stop selecting it during
    // its death.
    return life > 0 ? OBJKIND_ENEMY : OBJKIND_NONE;
}

int CObject_Boss_01::Act()
{
    // Stages are chosen by remaining life alone: above 500 stage 1, from 151 to 500 the wings
    // break off while stage 2 runs, and 150 or less is the final stage.
    if (life > 500) return AttackStage1();
    if (life > 150) {
        BreakOffWings();
        AttackStage2();
        return 0;
    }
    FinalStage();
    return 0;
}

int CObject_Boss_01::AttackStage1()
{
    const bool hard = s_Difficulty != 0;
    // T sets the length of phases 5 and 6; hard mode doubles it from 800 to 1600 ticks.
    const int T = hard ? 1600 : 800;
    const int c = counter;
    int length = 0;
    // phase steps 0..6 and then wraps to 1, so the entry phase runs only once.
    switch (phase) {
    case 0:  // entry
        position.y -= 0.05f;
        position.z = -11 * std::cos(c * DEG);
        // (270 * c) / 240 is integer division, so the x swing moves in whole degrees: c = 100
        // gives 112 degrees and c = 239 gives 268.
        position.x = 12 * std::cos(((270 * c) / 240) * DEG);
        rotation.y += 3 * DEG;
        // From tick 211 the wings roll by (2c - 480) degrees: -58 at c = 211, -2 at c = 239, so
        // wings 0 and 3 ease from their -60 rest toward 0 and wings 1 and 2 mirror them.
        if (c > 210) {
            const float roll = (2 * c - 480) * DEG;
            for (int i = 0; i < 4; ++i)
                if (wings[i]) wings[i]->SetRotation(0, 0, (i == 0 || i == 3) ? roll : -roll);
        }
        length = 240;
        break;
    case 1:  // turret
        rotation.y += 1 * DEG;
        // The turret aims every tick but fires only on the last tick of each 90-tick cycle (60 on
        // hard).
        FireGun(c % (hard ? 60 : 90) == 59, true);
        length = 600;
        break;
    case 2:  // rings
        if (c < 180) {
            // During the first 180 ticks the spin speeds up from 1 to about 6.97 degrees per tick,
            // and the wings roll by c/2 whole degrees, up to 89.
            rotation.y += (1 + c * 0.033333335f) * DEG;
            const float roll = (c / 2) * DEG;
            for (int i = 0; i < 4; ++i)
                if (wings[i]) wings[i]->SetRotation(0, 0, (i == 0 || i == 3) ? roll : -roll);
        } else {
            // After tick 180 the spin slows by 0.004 degrees per tick, from 6 down to 0.004 at
            // tick 1679.
            rotation.y += (6 - (c - 180) * 0.004f) * DEG;
            if (c % (hard ? 14 : 25) == 0) {
                // Fire is called while the heading is stepped in 30-degree increments, and the
                // heading is then restored, so the volley does not turn the boss.
                const sr_Vector saved(rotation);
                for (int k = 0; k < 15; ++k) {
                    rotation.y += 30 * DEG;
                    Fire(2, 0, -2.5f, 0, 0.2f, 1);
                }
                rotation.Assign(saved);
            }
            for (int i = 0; i < 4; ++i)
                if (wings[i]) wings[i]->RotateZ(((i == 0 || i == 3) ? -0.1f : 0.1f) * DEG);
        }
        // After tick 1200 the turret fires as well, every 200 ticks (100 on hard).
        if (c > 1200) FireGun(c % (hard ? 100 : 200) == 0, true);
        length = 1680;
        break;
    case 3:  // settle
        // Yaw and every remaining wing's roll are turned back toward 0 over the 240 ticks of this
        // phase.
        rotation.y = static_cast<float>(TurnToward(rotation.y, 0, 2));
        for (int i = 0; i < 4; ++i) {
            if (!wings[i]) continue;
            sr_Vector r;
            wings[i]->GetRotation(&r);
            r.z = static_cast<float>(TurnToward(r.z, 0, 2));
            wings[i]->SetRotationVector(&r);
        }
        length = 240;
        break;
    case 4:  // missiles
        if (c % (hard ? 20 : 40) == 0) {
            // The launch point lies on a circle of radius 2.5 at angle a = 2c degrees: c = 90
            // gives a = 180 and an offset of (0, 2.5).
            const float a = 2 * c * DEG;
            Fire(3, -2.5f * std::sin(a), -2.5f * std::cos(a), -a, 0.2f, 1);
        }
        length = 370;
        break;
    case 5:  // crosses
        if (c >= 120) {
            // The target heading alternates by 120-tick block: +120 degrees for c 120..239, -120
            // for c 240..359, and so on.
            const double target = ((c / 120) % 2 == 1 ? 120 : -120) * DEG;
            rotation.y = static_cast<float>(TurnToward(rotation.y, target, 4));
            // During the first 80 ticks of each block, four shots go out 90 degrees apart; the net
            // +270 - 270 leaves the heading as it was.
            if (c % (hard ? 5 : 8) == 0 && c % 120 < 80) {
                Fire(2, 0, -2.5f, 180 * DEG, 0.2f, 1);
                rotation.y += 90 * DEG;
                Fire(2, 0, -2.5f, 180 * DEG, 0.2f, 1);
                rotation.y += 90 * DEG;
                Fire(2, 0, -2.5f, 180 * DEG, 0.2f, 1);
                rotation.y += 90 * DEG;
                Fire(2, 0, -2.5f, 180 * DEG, 0.2f, 1);
                rotation.y -= 270 * DEG;
            }
        }
        length = T;
        break;
    // Phase 6 lands here. Each tick serves one wing slot (c % 4), so each wing fires a pair of
    // lasers every fourth tick.
    default: {  // wing lasers
        sr_Vector p;
        const int i = c % 4;
        if (EnemyPlayerPosition(&p) && wingPivots[i]) {
            sr_Vector w;
            // A broken-off wing leaves its pivot in place, and that pivot then serves as the
            // muzzle.
            if (wings[i]) wings[i]->GetWorldPosition(&w);
            else wingPivots[i]->GetWorldPosition(&w);
            sr_Vector l;
            wingPivots[i]->GetPosition(&l);
            l.MulAssign(2);
            // 1.5 pi minus the direction to the player turns it into the boss's yaw convention,
            // matching FireGun.
            const double a = 1.5 * PI - GetDirection(w.x, w.z, p.x, p.z);
            const float d = static_cast<float>(rotation.y - a);
            // Half the spread narrows as the phase runs: on normal it is 189 degrees at c = 0 and
            // 19 degrees at c = T (14 on hard).
            const float s = (static_cast<float>(170 * (T - c)) / T + (hard ? 14 : 19)) * DEG;
            Fire(5, l.x, l.z, d + s, 0.6f, 1);
            Fire(5, l.x, l.z, d - s, 0.6f, 1);
        }
        rotation.y += 1 * DEG;
        FireGun(c % 60 == 59, true);
        length = T;
        break;
    }
    }
    if (++counter == length) {
        // Phase 6 wraps back to the turret phase 1 rather than to the entry phase 0.
        phase = phase == 6 ? 1 : phase + 1;
        counter = 0;
    }
    return 0;
}

// Optionally turns the Gun1 part toward the player, then fires 8 shots along the gun's world
// heading: a pair at 0, singles at -40 and +40, a pair at 180, and singles at 140 and 220. Always
// returns 1.
int CObject_Boss_01::FireGun(bool fire, bool aim)
{
    // Without a turret part the burst leaves from the body along the boss's heading.
    sr_Object3D* gun = model ? model->Find("Gun1") : nullptr;
    // Without a Gun1 part the boss's own rotation is used as the gun heading.
    sr_Vector worldRot(rotation);
    if (gun) gun->GetWorldRotation(&worldRot);
    sr_Vector p;
    if (gun && aim && EnemyPlayerPosition(&p)) {
        sr_Vector r;
        gun->GetRotation(&r);
        const double target = 1.5 * PI - GetDirection(position.x, position.z, p.x, p.z);
        // Only the difference between the turned and the current world yaw is added to the gun's
        // local yaw, so the aim is corrected in the gun's parent frame.
        const double t = TurnToward(worldRot.y, target, 30);
        r.y = static_cast<float>(r.y + (t - worldRot.y));
        gun->SetRotationVector(&r);
        gun->GetWorldRotation(&worldRot);
    }
    if (fire) {
        // The heading is borrowed for the volley and restored afterwards, because the shots take
        // their directions from it.
        const sr_Vector saved(rotation);
        rotation.x = worldRot.x;
        rotation.y = worldRot.y;
        rotation.z = worldRot.z;
        Fire(1, 0.3f, -1.2f, 0, 0.1f, 0);
        Fire(1, -0.3f, -1.2f, 0, 0.1f, 0);
        rotation.y -= 40 * DEG;
        Fire(1, 0, -1.2f, 0, 0.1f, 0);
        rotation.y += 80 * DEG;
        Fire(1, 0, -1.2f, 0, 0.1f, 0);
        rotation.y += 140 * DEG;
        Fire(1, 0.3f, -1.2f, 0, 0.1f, 0);
        Fire(1, -0.3f, -1.2f, 0, 0.1f, 0);
        rotation.y -= 40 * DEG;
        Fire(1, 0, -1.2f, 0, 0.1f, 0);
        rotation.y += 80 * DEG;
        Fire(1, 0, -1.2f, 0, 0.1f, 0);
        rotation.Assign(saved);
    }
    return 1;
}

// ---------------------------------------------------------------- breakdown

void CObject_Boss_01::BreakOffWings()
{
    // One more wing starts falling every 3 ticks: breakTicks 0..2 gives 0 wings, 3..5 gives 1, and
    // from 12 on all 4 fall.
    const int n = breakTicks > 12 ? 4 : breakTicks / 3;
    ++breakTicks;
    for (int i = 0; i < n; ++i) {
        if (!wings[i] || !wingPivots[i]) continue;
        sr_Vector p;
        wingPivots[i]->GetPosition(&p);
        // The pivot, which carries its wing, drifts outward by 0.3 in x, down by 0.4 and outward
        // by 0.1 in z each tick.
        wingPivots[i]->Move(p.x < 0 ? -0.3f : 0.3f, -0.4f, 0);
        wingPivots[i]->Move(0, 0, p.z < 0 ? -0.1f : 0.1f);
        wings[i]->RotateZ(((i == 0 || i == 3) ? 0.1f : -0.1f) * DEG);
        // The height test uses the pivot's local y from before this tick's move, except on every
        // tenth tick, when the wing's world y replaces it.
        float height = p.y;
        // counter here is the one that AttackStage2 advances, so the smoke-and-fire puffs follow
        // its 10-tick rhythm.
        if (counter % 10 == 0) {
            sr_Vector w;
            wings[i]->GetWorldPosition(&w);
            Spawn(this, new (std::nothrow) CExplosion_Smoke(w, 2.0f));
            w.x += EnemyScatter();
            w.z += EnemyScatter();
            Spawn(this, new (std::nothrow) CExplosion_Fire(w));
            height = w.y;
        }
        // A wing that falls below -20 bursts into strips, 32 sparks and two rings, then is
        // deleted; its pivot stays attached to the body.
        if (height < -20) {
            sr_Vector w;
            wings[i]->GetWorldPosition(&w);
            Spawn(this, new (std::nothrow) CExplosion_06(w, 6.5f, 64, 64));
            for (int k = 0; k < 32; ++k) Spawn(this, new (std::nothrow) CExplosion_Spark(w, 1.0f));
            Spawn(this, new (std::nothrow) CExplosion_Ring(w, sr_Vector(0, 0, 0), 30, 120));
            sr_Vector rot;
            rot.z = (sr_rand() % 180) * DEG;
            rot.y = (sr_rand() % 180) * DEG;
            rot.x = (sr_rand() % 180) * DEG;
            Spawn(this, new (std::nothrow) CExplosion_Ring(w, rot, 80, 120));
            wings[i]->Delete();
            // Clearing the slot makes later ticks, the laser code and FireGun's fallback skip this
            // wing.
            wings[i] = nullptr;
        }
    }
}

void CObject_Boss_01::SpinParts()
{
    if (!model) return;
    // Parts are looked up by name on every call; a missing part is simply not spun.
    if (sr_Object3D* ring = model->Find("Ring")) {
        ring->RotateX(1 * DEG);
        ring->RotateY(2 * DEG);
        ring->RotateZ(3 * DEG);
    }
    if (sr_Object3D* ring2 = model->Find("Ring2")) {
        ring2->RotateX(3 * DEG);
        ring2->RotateY(2 * DEG);
        ring2->RotateZ(1 * DEG);
    }
}

int CObject_Boss_01::AttackStage2()
{
    const bool hard = s_Difficulty != 0;
    const int c = counter;
    switch (stage2Phase) {
    case 0:
        stage2Phase = 1;
        // The counter left over from stage 1 is reset so that the lurch starts at tick 0.
        counter = 0;
        break;
    case 1:  // lurch
        // Fire is spawned on 9 of every 10 ticks along a sine-shaped path.
        if (c % 10 != 0) {
            sr_Vector w = BodyWorldPosition(this);
            w.x = 2 - 10 * std::sin(1.5f * c * DEG);
            w.z -= c / 3.0f;
            Spawn(this, new (std::nothrow) CExplosion_Fire(w));
        }
        // The step shrinks from 0.2 to 0.0033; over the 60 ticks the boss moves 1830 / 300 = 6.1
        // toward -x. The lurch back uses twice the rate, about 12.2.
        position.x -= (60 - c) * 0.0033333334f;
        if (++counter == 60) {
            stage2Phase = 2;
            counter = 0;
        }
        break;
    case 2:  // lurch back
        if (c % 10 != 0) {
            sr_Vector w = BodyWorldPosition(this);
            const float s = std::sin(1.5f * c * DEG);
            w.x = 10 * s - 6;
            w.z = w.z - c / 3.0f + 6 * s;
            Spawn(this, new (std::nothrow) CExplosion_Fire(w));
        }
        position.x += (60 - c) * 0.0066666668f;
        if (++counter == 60) {
            stage2Phase = 3;
            counter = 0;
        }
        break;
    case 3:  // dips
    case 5:
        position.z -= 0.08f;
        ++counter;
        // Each dip ends once z reaches -2; the next phase is the sweep toward -x after phase 3 and
        // toward +x after phase 5.
        if (position.z <= -2) {
            stage2Phase = stage2Phase == 3 ? 4 : 6;
            counter = 0;
        }
        break;
    default:  // sweeps toward -x (4) and +x (6)
        // Each 60-tick sweep moves 12 in +z and 14.4 in x, firing unaimed volleys every 15 ticks
        // (5 on hard); phases then cycle 3, 4, 5, 6, 3.
        position.z += 0.2f;
        position.x += stage2Phase == 4 ? -0.24f : 0.24f;
        if (c % (hard ? 5 : 15) == 0) FireGun(true, false);
        if (++counter == 60) {
            stage2Phase = stage2Phase == 4 ? 5 : 3;
            counter = 0;
        }
        break;
    }
    // From the first dip on, the rings spin and the body yaws 3 degrees per tick.
    if (stage2Phase >= 3) {
        SpinParts();
        rotation.y += 3 * DEG;
    }
    return 0;
}

void CObject_Boss_01::FinalStage()
{
    // Each tick x shrinks by a factor of 0.987454 toward 0, and z closes about 1.25% of its
    // remaining gap to 4.
    position.x = position.x * 0.987454f;
    position.z = position.z + (4 - position.z) * 0.012546f;
    SpinParts();
    rotation.y += 8 * DEG;
    if (counter % (s_Difficulty ? 2 : 6) == 0) {
        // The angle is drawn in tenths of a degree, from 0 to 359.9.
        const float a = (sr_rand() % 3600) * 0.1f * DEG;
        Fire(1, -2.5f * std::sin(a), -2.5f * std::cos(a), a, 0.1f, 1);
    }
    ++counter;
}

// ---------------------------------------------------------------- death

int CObject_Boss_01::Die()
{
    // The heading at the moment of death is captured once, and the death motion then turns that
    // copy.
    if (!deathStarted) {
        deathStarted = true;
        deathRotation.Assign(rotation);
    }
    // The collision shapes are removed, so the dying boss can neither hit nor be hit.
    if (shapes) EnemyDeleteShapes(this);
    sr_Vector m(position);
    if (model) model->GetWorldPosition(&m);
    const int c = counter;
    if (phase < 10) {
        if (c % 2 == 0) {
            // On even ticks fire and a small ring are placed along a spiral whose radius grows by
            // 2/3 per tick, reaching about 12.7 at c = 19; s_SpiralTurn sets its direction.
            const float theta = c * s_SpiralTurn * 2.5f * DEG + s_SpiralAngle;
            const float r = c * 2.0f / 3.0f;
            sr_Vector f(m.x + std::sin(theta) * r, m.y, m.z + std::cos(theta) * r);
            Spawn(this, new (std::nothrow) CExplosion_Fire(f));
            Spawn(this, new (std::nothrow) CExplosion_Ring(f, sr_Vector(0, 0, 0), 8, 20));
        }
        if (c % 5 == 0) {
            Spawn(this, new (std::nothrow) CExplosion_Fire(NearCentre(m.y)));
            Spawn(this, new (std::nothrow) CExplosion_Smoke(NearCentre(position.y), 2.0f));
        }
        if (++counter == 20) {
            ++phase;
            counter = 0;
            // The spiral offset adds between 45 and 174.9 degrees. The angle is drawn before the
            // ring is spawned and the turn sign after it, which fixes the order of the random
            // draws.
            s_SpiralAngle += (sr_rand() % 1300 + 450) * 0.1f * DEG;
            Spawn(this, new (std::nothrow) CExplosion_Ring(sr_Vector(0, 0, 4), sr_Vector(0, 0, 0), 20, 20));
            s_SpiralTurn = (sr_rand() % 2 == 1) ? 1.0f : -1.0f;
        }
    } else if (phase == 10) {  // blaze
        if (c % 20 == 0) Spawn(this, new (std::nothrow) CExplosion_Ring(m, sr_Vector(0, 0, 0), 20, 20));
        Spawn(this, new (std::nothrow) CExplosion_Smoke(NearCentre(position.y), 4.0f));
        if (++counter == 300) {
            phase = 11;
            counter = 0;
            PlaySound("Data\\SE\\Bom05.wav", 1);
        }
    } else if (phase == 11) {  // burst
        if (c % 2 == 0) {
            sr_Vector last(position);
            // Twelve fires are placed 30 degrees apart on a circle of radius c/3; the start
            // alternates between 0 and 15 degrees every two ticks, so successive rings interleave.
            for (int e = (c % 4 == 0) ? 0 : 15; e < 360; e += 30) {
                const float a = e * DEG;
                last = sr_Vector(position.x + std::cos(a) * c / 3.0f, position.y, position.z + std::sin(a) * c / 3.0f);
                Spawn(this, new (std::nothrow) CExplosion_Fire(last));
            }
            // The smoke goes at the last fire point, which is at 330 or 345 degrees.
            Spawn(this, new (std::nothrow) CExplosion_Smoke(last, 2.0f));
        }
        Spawn(this, new (std::nothrow) CExplosion_Smoke(NearCentre(position.y), 4.0f));
        if (++counter == 30) {
            phase = 12;
            counter = 0;
        }
    } else if (phase == 12) {
        // A strip burst is spawned every 20 ticks at half the boss's height, three in all.
        if (c % 20 == 0)
            Spawn(this, new (std::nothrow) CExplosion_06(sr_Vector(position.x, position.y * 0.5f, position.z), 1.5f, 32,
                                                         300));
        if (++counter == 60) {
            phase = 13;
            counter = 0;
        }
    } else if (phase == 13) {
        // A silent wait of 240 ticks before the score is paid.
        if (++counter == 240) {
            phase = 14;
            counter = 0;
        }
    } else {
        // 20000 points are added, and 1 asks the world to destroy the boss.
        if (s_pStatus) s_pStatus->AddScore(20000);
        return 1;
    }
    // While the spiral phases run, the boss is held at y = 0 and drifts toward +z; afterwards it
    // rises and drifts while its captured heading turns toward 30 degrees on every axis.
    if (phase < 10) {
        position.y = 0;
        position.z += 0.1f;
    } else {
        deathRotation.y = static_cast<float>(TurnToward(deathRotation.y, 30 * DEG, 0.5));
        deathRotation.x = static_cast<float>(TurnToward(deathRotation.x, 30 * DEG, 0.5));
        deathRotation.z = static_cast<float>(TurnToward(deathRotation.z, 30 * DEG, 0.5));
        position.z += 0.09f;
        position.y += 0.09f;
    }
    // The working rotation is overwritten with the death heading every tick, so nothing else that
    // turns the boss can show.
    rotation.Assign(deathRotation);
    return 0;
}
