// The player's weapons: the straight sprite shot that hits the first enemy it
// touches for 1, and the homing laser, a glowing ribbon that flies for up to 300
// updates, turns toward the nearest enemy and hits it for 3.  Both end on their
// first hit.
#pragma once
#include "CObject_Base.h"

// A shot with angle a flies along (sin a, 0, cos a): angle 0 is up the field.
class CObject_PlayerShot : public CObject_Base {
public:
    CObject_PlayerShot(const sr_Vector* position, float angle, int cell);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }

    sr_Vector velocity;
};

// The laser flies along (cos yaw, 0, -sin yaw), yaw being direction.y: 270 degrees
// is up the field.  Trail step k is the displacement from trail point k-1 to k
// (step 0 always zero); heading k is the yaw when point k was laid.
class CObject_HomingLaser : public CObject_Base {
public:
    enum { TRAIL = 30 };

    CObject_HomingLaser(const sr_Vector* position, const sr_Vector* direction);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }

    int tickCount = 0;
    sr_Vector trail[TRAIL];
    float headings[TRAIL] = {};
    sr_Vector direction;

    // The ribbon's 60 vertices from the trail: half-width and angle offset.
    void BuildRibbon(sr_Vector* out, float halfWidth, float offset) const;
};
