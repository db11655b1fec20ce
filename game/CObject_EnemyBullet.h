// The enemies' projectiles: the small bullet, the big bullet, the homing missile and
// the beam.  Bullets, big bullets and lasers (kind 8) test the player themselves, cost
// it a life on contact and give it a graze when they pass close by, once each; the
// missile (kind 2, like an enemy) is hit by the player's shots and kills by contact.
#pragma once
#include "CObject_Base.h"
#include "sr_Material.h"

// Bullet: a 1.2 x 1.2 sprite; (sin yaw, cos yaw) is its (x, z) direction of flight.
class CObject_Bullet : public CObject_Base {
public:
    CObject_Bullet(const sr_Vector& start, const sr_Vector& direction, float speed, int cell);
    int Update() override;
    int GetKind() override { return OBJKIND_ENEMYSHOT; }

    sr_Vector velocity;
    int updates = 0;
    unsigned char grazed = 0;
};

// Big bullet: a 2 x 2 sprite; (-sin yaw, -cos yaw) is its direction of flight.
class CObject_BigBullet : public CObject_Base {
public:
    CObject_BigBullet(const sr_Vector& start, const sr_Vector& direction, float speed);
    int Update() override;
    int GetKind() override { return OBJKIND_ENEMYSHOT; }

    sr_Vector velocity;
    unsigned char grazed = 0;
};

// Homing missile: speeds up to 0.3, homes on a point 1.5 ahead of the player for its
// first 89 updates and smokes every second update.  One hit destroys it.
class CObject_Missile : public CObject_Base {
public:
    CObject_Missile(const sr_Vector& start, const sr_Vector& direction, float speed);
    int Update() override;
    int Damage(int n) override;
    int GetKind() override { return OBJKIND_ENEMY; }

    sr_Vector velocity;
    int updates = 0;
    unsigned char flag = 0;
};

// Laser: a beam `width` wide running 20 units ahead of its start point; only its rear
// part hurts.  Grazed, it bends, rises out of the field and turns toward heading 0.
class CObject_Laser : public CObject_Base {
public:
    CObject_Laser(const sr_Vector& start, const sr_Vector& direction, float speed, int cell, float width);
    int Update() override;
    int GetKind() override { return OBJKIND_ENEMYSHOT; }

    sr_Vector velocity;
    int updates = 0;
    unsigned char grazed = 0;
    sr_Material material;
};
