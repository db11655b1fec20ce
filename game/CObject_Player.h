// The player's ship: moves with logical buttons 0 to 3, fires two patterns of shots,
// releases homing lasers when both shot buttons are pressed, grazes enemy bullets to
// fill its charge, and shows a head-up display with the gauge, the shot label and the
// life icons.  Three lives; a lost life brings the ship back in on an entry flight
// with 300 ticks of invulnerability and three spinning shields.
#pragma once
#include "CObject_Base.h"
#include "sr_Material.h"

class CObject_Player : public CObject_Base {
public:
    CObject_Player();
    ~CObject_Player() override;

    int Update() override;
    int Damage(int n) override;
    int Graze() override;
    int GetKind() override { return OBJKIND_PLAYER; }

    int Explode();
    int SetInvincible(int ticks);

    bool InEntryFlight() const { return entry > 0; }

    int tickCount = 0;
    int gauge = 0;
    int charge = 0;
    sr_Object3D* hud = nullptr;
    sr_Object3D* cells[10] = {};
    sr_Object3D* lifeIcons[5] = {};
    sr_Material shieldMaterial;
    sr_Object3D* shields[3] = {};
    int invulnerable = 0;
    int shotMode = 0;
    float cellU[4] = {};
    float cellV[4] = {};
    sr_Object3D* label = nullptr;
    int entry = 0;

private:
    void Burst();
    void SetModeImage(int mode);
};

// The boost flame that the mid-boss leaves when it flies off: a streak that grows,
// fades within 20 ticks and moves 0.5 a tick along its heading for 120 ticks.
class CEffect_03 : public CObject_Base {
public:
    CEffect_03(const sr_Vector* position, float yaw);
    ~CEffect_03() override;
    int Update() override;

    int tickCount = 0;
    sr_Material material;
    int duration = 120;
};

// Makers of the player's shots and homing lasers; null while those classes are not
// part of the program or memory is short.
CObject_Base* CreatePlayerShot(const sr_Vector& position, float angle, int cell);
CObject_Base* CreateHomingLaser(const sr_Vector& position, float heading);
