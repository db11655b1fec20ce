// The stage's boss, one body with four wings hung on invisible pivots, in two roles:
// CObject_Boss_01Flyby passes slowly far below the field as scenery and cannot be hit;
// CObject_Boss_01 is the fight.  Above 500 life the intact boss makes its entry and then
// repeats its attack cycle (turret, rings of big bullets, missiles, crosses, wing
// lasers); from 500 down to 151 its wings break off and it weaves across the field
// firing its turret; at 150 and below it eases to a point and sprays bullets; with its
// life gone it is no longer an enemy and burns for 830 ticks before it pays 20000.
#pragma once
#include "CObject_Enemy.h"

class CObject_Boss_01Flyby : public CObject_Enemy {
public:
    CObject_Boss_01Flyby(sr_Vector* position, int unused);
    ~CObject_Boss_01Flyby() override {}
    int Act() override;
    int Die() override { return 1; }

    sr_Object3D* wings[4] = {};
    sr_Object3D* wingPivots[4] = {};
};

class CObject_Boss_01 : public CObject_Enemy {
public:
    CObject_Boss_01(sr_Vector* position, int unused);
    ~CObject_Boss_01() override {}
    int GetKind() override;   // an enemy while it lives, nothing once its life is gone
    int Act() override;       // always 0
    int Die() override;       // the 831-tick death, 1 on its last tick

    int AttackStage1();
    int AttackStage2();
    // The gun turret "Gun1": turns toward the player when aiming, fires a burst of eight.
    int FireGun(bool fire, bool aim);

    sr_Object3D* wings[4] = {};        // a wing that has broken off is null
    sr_Object3D* wingPivots[4] = {};
    int stage2Phase = 0;
    int breakTicks = 0;

    // The death's rotation, taken on its first tick.
    sr_Vector deathRotation;
    bool deathStarted = false;

    // Where the death spiral starts: kept for the whole run of the program and shared
    // by every boss that dies in it.
    static float s_SpiralAngle;
    static float s_SpiralTurn;

private:
    void BreakOffWings();
    void FinalStage();
    void SpinParts();
};
