// The mid-boss CObject_Enemy_y01.
#include "CObject_MidBoss.h"
#include "CObject_EnemyGroup2.h"
#include "CObject_Player.h"
#include "GameCollision.h"
#include "sr_Object3D.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// DEG turns the degree counts used below into the angle unit that std::sin, the Fire calls and the
// rotations take.
constexpr float DEG = ENEMY_DEG;

// Eases the velocity's x toward the player's x.
bool Track(CObject_Enemy* e)
{
    // Returns false without leaving a trace when there is no player ship, so callers can skip the
    // sway too.
    sr_Vector p;
    if (!EnemyPlayerPosition(&p)) return false;
    // Velocity x keeps 88% of itself each tick and gains 0.25% of the x gap, so a gap of 4 adds
    // 0.01 a tick and the pull fades as the boss lines up.
    e->velocity.x = e->velocity.x * 0.88f + (p.x - e->position.x) * 0.0025f;
    return true;
}

void Sway(CObject_Enemy* e)
{
    // The offset is applied to position directly, outside velocity; its amplitude doubles from 0.1
    // to 0.2 once the counter reaches 45.
    e->position.x -= std::sin(4 * e->counter * DEG) * (e->counter < 45 ? 0.1f : 0.2f);
}

}  // namespace

CObject_Enemy_y01::CObject_Enemy_y01(sr_Vector* spawn, int)
{
    // Life 342 on normal, 512 on hard; if the model cannot be made the constructor stops here and
    // the spawn position is never applied.
    if (!EnemySetUpScaled(this, "Data\\Model\\enemy_y01.sto", 342, 512, 1, 1, 0.75f)) return;
    if (spawn) position.Assign(*spawn);
    // Phase 0 then multiplies the -0.5 z velocity by 0.964 before each move, so the 100 entry
    // ticks carry it about 13 units toward -z before it stops.
    position.z += 20;
    velocity.Set(0, 0, -0.5f);
    SyncModel();
}

int CObject_Enemy_y01::Act()
{
    const bool hard = s_Difficulty != 0;
    switch (phase) {
    case 0:  // entry
        Track(this);
        velocity.z *= 0.964f;
        if (++counter == 100) {
            velocity.Set(0, 0, 0);
            phase = 1;
            counter = 0;
        }
        break;
    case 1:  // laser barrage
        // The sway follows the tracking pull only when a player exists.
        if (Track(this)) Sway(this);
        // On even ticks, six type-5 shots whose second argument is 0.2*i minus or plus 0.3, giving
        // -0.5, -0.3, -0.1 and 0.1, 0.3, 0.5; that is 120 volleys over the 240 ticks.
        if (counter % 2 == 0) {
            for (int i = -1; i <= 1; ++i) {
                Fire(5, 0.2f * i - 0.3f, -2.4f, 0, 0.5f, 1);
                Fire(5, 0.2f * i + 0.3f, -2.4f, 0, 0.5f, 1);
            }
        }
        if (++counter == 240) {
            phase = 2;
            counter = 0;
        }
        break;
    case 2:  // brake
        // Scaling by 0.88 a tick leaves about 2e-7 of the speed after 120 ticks, and the zeroing
        // then removes the rest.
        velocity.MulAssign(0.88);
        if (++counter == 120) {
            phase = 3;
            counter = 0;
            velocity.Set(0, 0, 0);
        }
        break;
    case 3:  // chase
        // The turn value grows from 0.5 to about 4.49 and the speed from 0 to 0.599 over the 600
        // chase ticks.
        TurnTowardPlayer(counter * 0.0066666668f + 0.5f);
        SetVelocityFromYaw(counter * 0.001f);
        if (!hard) {
            // Normal fires at counter 0, 160, 240, 320, 400, 480 and 560 (80 fails the distance
            // test), each volley two straight shots and a fan at 25, 75 and 125 on both sides.
            if (counter % 80 == 0 && std::abs(70 - counter) > 60) {
                Fire(1, -0.5f, -1.5f, 0, 0.15f, 0);
                Fire(1, 0.5f, -1.5f, 0, 0.15f, 0);
                for (int a = 25; a <= 125; a += 50) {
                    Fire(1, -0.5f, -1.5f, a * DEG, 0.1f, 0);
                    Fire(1, 0.5f, -1.5f, -a * DEG, 0.1f, 0);
                }
            }
        } else if (counter % 40 == 0 && std::abs(70 - counter) > 30) {
            if (counter % 80 == 0) {
                Fire(1, -0.5f, -1.5f, 0, 0.15f, 0);
                Fire(1, 0.5f, -1.5f, 0, 0.15f, 0);
            }
            for (int a = 25; a <= 125; a += 25) {
                Fire(1, -0.5f, -1.5f, a * DEG, 0.15f, 0);
                Fire(1, 0.5f, -1.5f, -a * DEG, 0.15f, 0);
            }
        }
        if (++counter == 600) {
            phase = 4;
            counter = 0;
            velocity.Set(0, 0, 0);
        }
        break;
    case 4: {  // back to (0, 0, 5)
        sr_Vector p;
        // Without a player the boss holds its place and only levels its yaw.
        if (EnemyPlayerPosition(&p)) {
            velocity.MulAssign(0.88);
            sr_Vector home(0, 0, 5);
            sr_Vector to(home.x - position.x, home.y - position.y, home.z - position.z, home.w - position.w);
            // Velocity keeps 88% and gains 0.2% of the gap to (0, 0, 5), a damped pull that ends
            // the phase within 1 unit of home.
            velocity.AddAssign(to.Mul(0.002));
            sr_Vector d(position.x - home.x, position.y - home.y, position.z - home.z, position.w - home.w);
            if (d.Length() < 1.0) {
                phase = 5;
                counter = 0;
                velocity.Set(0, 0, 0);
            }
        }
        rotation.y = static_cast<float>(TurnToward(rotation.y, 0, 5));
        break;
    }
    case 5:  // spiral until worn down
        // Spins 3.1 DEG a tick; normal fires four shots every 12 ticks (15 and 30 each side), hard
        // six every 6 ticks (15, 30, 45).
        rotation.y += 3.1f * DEG;
        if (!hard) {
            if (counter % 12 == 0) {
                for (int a = 15; a <= 30; a += 15) {
                    Fire(1, -0.5f, -1.5f, a * DEG, 0.12f, 0);
                    Fire(1, 0.5f, -1.5f, -a * DEG, 0.12f, 0);
                }
            }
        } else if (counter % 6 == 0) {
            for (int a = 15; a <= 45; a += 15) {
                Fire(1, -0.5f, -1.5f, a * DEG, 0.15f, 0);
                Fire(1, 0.5f, -1.5f, -a * DEG, 0.15f, 0);
            }
        }
        ++counter;
        // The only way out of the spiral is damage: below 60 life (100 on hard) it moves to the
        // last stand.
        if (life < (hard ? 100 : 60)) {
            phase = 6;
            counter = 0;
            velocity.Set(0, 0, 0);
        }
        break;
    default:  // last stand
        // counter never resets here, so the turn value keeps growing from 5.5.
        TurnTowardPlayer(counter * 0.0066666668f + 5.5f);
        // Every 60 ticks: a straight pair from plus and minus 0.7, then a fan at 40 and 60
        // (normal) or 30 to 75 in steps of 15 (hard) on each side.
        if (counter % 60 == 0) {
            Fire(1, -0.7f, -1.5f, 0, 0.15f, 0);
            Fire(1, 0.7f, -1.5f, 0, 0.15f, 0);
            if (!hard) {
                for (int a = 40; a <= 60; a += 20) {
                    Fire(1, -0.5f, -1.5f, a * DEG, 0.12f, 0);
                    Fire(1, 0.5f, -1.5f, -a * DEG, 0.12f, 0);
                }
            } else {
                for (int a = 30; a <= 75; a += 15) {
                    Fire(1, -0.5f, -1.5f, a * DEG, 0.15f, 0);
                    Fire(1, 0.5f, -1.5f, -a * DEG, 0.15f, 0);
                }
            }
        }
        if (Track(this)) Sway(this);
        ++counter;
        break;
    }
    // Every phase ends with position += velocity, including the phases that move position
    // themselves.
    EnemyMove(this);
    return 0;
}

int CObject_Enemy_y01::Die()
{
    const int c = counter;
    // Yaw sweeps by -7.5 DEG a tick and stops at -60 DEG from tick 8, while the plane is forced
    // flat at y 0.
    rotation.y = c < 8 ? -7.5f * c * DEG : -60 * DEG;
    position.y = 0;
    rotation.x = 0;
    rotation.z = 0;
    // Speed grows 0.025 a tick, from 0.3 to 3.275 at tick 119, moving against the sine and cosine
    // of the yaw.
    const float s = 0.3f + 0.025f * c;
    position.x -= s * std::sin(rotation.y);
    position.z -= s * std::cos(rotation.y);
    velocity.Set(0, 0, 0);
    // Two bursts, at ticks 0 and 8, each 37 flames: one straight back and 18 pairs spread 0 to 85
    // DEG either side.
    if (c == 0 || c == 8) {
        EnemySpawn(this, new (std::nothrow) CEffect_03(&position, rotation.y));
        for (int e = 0; e < 90; e += 5) {
            EnemySpawn(this, new (std::nothrow) CEffect_03(&position, rotation.y + e * DEG));
            EnemySpawn(this, new (std::nothrow) CEffect_03(&position, rotation.y - e * DEG));
        }
        PlaySound("Data\\Se\\Boost.wav", 1);
    }
    // Dropping the shapes keeps the fleeing boss out of collisions for its whole flight.
    if (shapes) EnemyDeleteShapes(this);
    ++counter;
    return counter >= 120 ? 1 : 0;
}
