// Base of every enemy, the mid-boss and the boss: a game object with a tick counter
// and a phase for the enemy's own state machine, a velocity and a life bar that is
// shown from the first hit on.  Each tick a living enemy runs Act; once its life is
// gone the wreck sinks and tumbles and Die runs the death sequence, which starts at
// phase 0, counter 0.  An enemy with yaw h faces (-sin h, 0, -cos h).
#pragma once
#include "CObject_Base.h"

class CObject_Enemy : public CObject_Base {
public:
    CObject_Enemy();
    ~CObject_Enemy() override;

    int Update() override;
    int Damage(int n) override;
    int GetKind() override { return OBJKIND_ENEMY; }

    // One tick of the living enemy: 0 keeps it, 1 removes it at once (it has left).
    virtual int Act() = 0;
    // One tick of the death sequence: 0 while it runs, 1 when it is over.
    virtual int Die() = 0;

    // Fires one enemy bullet: type 1 bullet, 2 big bullet, 3 missile, 4 laser of
    // width 1, 5 laser of width 2; any other type makes nothing.  The muzzle is given
    // in the enemy's own frame; the shot flies along the heading turned by -angle.
    void Fire(int type, float muzzleX, float muzzleZ, float angle, float speed, int cell);
    // Turns the yaw by `percent` per cent of the shorter arc toward the player.
    void TurnTowardPlayer(float percent);
    // Velocity x and z along the heading (y unchanged).
    void SetVelocityFromYaw(float speed);

    int counter = 0;
    int phase = 0;
    unsigned char flag = 0;
    sr_Vector velocity;
    sr_Vector lifeBarOffset;
    sr_Object3D* lifeBar = nullptr;
};

// ---- helpers shared by the enemy classes' death sequences and fire patterns ----

// Appends `made` behind `maker` (the tail of the world) when it was made.
void EnemySpawn(CObject_Base* maker, CObject_Base* made);
// A copy of `p` with x and then z moved by (R % 1000 - 500) / 300 (two draws, x first).
sr_Vector EnemyScatterPoint(const sr_Vector& p);
// A rotation whose z, then y, then x are each R % 360 degrees (three draws, z first).
sr_Vector EnemyRandomRotation();
// Deletes the object's collision shapes and clears the pointer.
void EnemyDeleteShapes(CObject_Base* object);
// Deletes the object's model and clears the pointer.
void EnemyDeleteModel(CObject_Base* object);
// Last tick of a death sequence: the score (when the score display exists) and
// `items` score items at the object's position; returns 1.
int EnemyFinishDeath(CObject_Base* object, int score, int items);
// A collision box from the bounds of the model's own mesh (children do not count);
// null without a model.
sr_CollisionShape* EnemyBoxFromModel(sr_Object3D* model);

// Degrees to radians with the program's single-precision constant.
constexpr float ENEMY_DEG = 0.0174532925199433f;
