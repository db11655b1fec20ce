// The second group of the stage's enemies: types 4, 104, 105, 106, 201 and 202 of the
// stage script.  Types 4 and 104 are small fighters, 105 and 106 large gunships with a
// long death, 201 and 202 cross in from the side (201 with two missile pods, 202 with
// a spinning ring).  Killed, each runs its death sequence and then pays its score and
// drops its score items; one that leaves the field pays nothing.
#pragma once
#include "CObject_Enemy.h"

// Type 4: glides in, aims for two seconds, fires one bullet and drifts off upward.
class CObject_Enemy_04 : public CObject_Enemy {
public:
    CObject_Enemy_04(sr_Vector& spawn, int unused);
    ~CObject_Enemy_04() override {}
    int Act() override;
    int Die() override;
};

// Type 104: homes in while it slows, fires one pair, then flies on away from the player.
class CObject_Enemy_d04 : public CObject_Enemy {
public:
    CObject_Enemy_d04(sr_Vector& spawn, int unused);
    ~CObject_Enemy_d04() override {}
    int Act() override;
    int Die() override;
};

// Type 105: somersaults in, fires aimed pairs, weaves firing fans of big bullets, leaves.
class CObject_Enemy_d05 : public CObject_Enemy {
public:
    CObject_Enemy_d05(sr_Vector& spawn, int unused);
    ~CObject_Enemy_d05() override {}
    int Act() override;
    int Die() override;
};

// Type 106: homes in, sprays a random stream, weaves firing fan volleys with recoil, leaves.
class CObject_Enemy_d06 : public CObject_Enemy {
public:
    CObject_Enemy_d06(sr_Vector& spawn, int unused);
    ~CObject_Enemy_d06() override {}
    int Act() override;
    int Die() override;
};

// Type 201: slides in from the side, fires crossing bullets, then missiles from its pods.
class CObject_Enemy_h01 : public CObject_Enemy {
public:
    CObject_Enemy_h01(sr_Vector& spawn, int unused);
    ~CObject_Enemy_h01() override {}
    int Act() override;
    int Die() override;

    int side = 1;
    sr_Object3D* podLeft = nullptr;    // children of the body model
    sr_Object3D* podRight = nullptr;
    float podLeftKick = 0;             // the pods' recoil along their local z
    float podRightKick = 0;
};

// Type 202: slides in from the side firing slow pairs, spins its ring while it fires wide
// pairs that narrow, and leaves.
class CObject_Enemy_h02 : public CObject_Enemy {
public:
    CObject_Enemy_h02(sr_Vector& spawn, int unused);
    ~CObject_Enemy_h02() override {}
    int Act() override;
    int Die() override;

    int side = 1;
};

// ---- helpers shared by the second group, the mid-boss and the boss ----

// Makes a collision box from the bounds of the model's own mesh with the minimum x,
// the maximum x and the minimum z scaled as given; null without a model.
sr_CollisionShape* EnemyScaledBox(sr_Object3D* model, float minX, float maxX, float minZ);
// Model, scaled box and life by difficulty; false (with the log line) when the model
// cannot be made, in which case nothing else is set.
bool EnemySetUpScaled(CObject_Enemy* e, const char* file, int lifeNormal, int lifeHard, float minX, float maxX,
                      float minZ);
// One scatter offset: (R % 1000 - 500) * 0.0033333334 in single precision (one draw).
float EnemyScatter();
// The player's world position when there is a player with a ship to aim at.
bool EnemyPlayerPosition(sr_Vector* out);
// position += velocity (all four components).
void EnemyMove(CObject_Enemy* e);
