// Explosion, smoke, spark, shard and flash effects: fire-and-forget game objects.
// A spawner constructs one and appends it to the object list; the effect owns its
// 3-D object and material, animates itself and asks to be destroyed when done.
#pragma once
#include "CObject_Base.h"
#include "sr_Material.h"

// Animated fire explosion with its sound: 3 x 3 cells, 5 ticks each.
class CExplosion_Fire : public CObject_Base {
public:
    explicit CExplosion_Fire(const sr_Vector& pos);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }
    int counter = 0;
};

// Expanding shockwave ring.
class CExplosion_Ring : public CObject_Base {
public:
    CExplosion_Ring(const sr_Vector& pos, const sr_Vector& rot, float size, int ticks);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }
    int counter = 0;
    sr_Material material;
    float size = 0;
    int ticks = 1;
};

// Growing, fading smoke puff.
class CExplosion_Smoke : public CObject_Base {
public:
    CExplosion_Smoke(const sr_Vector& pos, float size);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }
    int counter = 0;
    sr_Material material;
};

// Burst of glowing line strips radiating from a point, growing and tumbling.
class CExplosion_06 : public CObject_Base {
public:
    CExplosion_06(const sr_Vector& pos, float length, int count, int ticks);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }
    int counter = 0;
    sr_Material material;
    int count = 0;
    int ticks = 1;
    int stripCount = 0;           // strips actually made
    sr_Object3D* strips[256] = {};
};

// Spark: a glowing head with a tapering trail.
class CExplosion_Spark : public CObject_Base {
public:
    CExplosion_Spark(const sr_Vector& pos, float speed);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }
    int counter = 0;
    sr_Material material;
    sr_Vector trail[10];
    sr_Vector velocity;
    sr_Object3D* glow = nullptr;
};

// Tumbling translucent triangle shard.
class CExplosion_Shard : public CObject_Base {
public:
    CExplosion_Shard(const sr_Vector& pos, float speed);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }
    int counter = 0;
    sr_Material material;
    sr_Vector velocity;
};

// Thin streak flying out where a player shot hits.
class CEffect_ShotSpark : public CObject_Base {
public:
    explicit CEffect_ShotSpark(const sr_Vector& pos);
    int Update() override;
    int GetKind() override { return OBJKIND_NONE; }
    int counter = 0;
    sr_Material material;
};

// Flash at an enemy gun's muzzle: fades in and out while it shrinks.
class CEffect_02 : public CObject_Base {
public:
    CEffect_02(const sr_Vector& pos, float shrink, int ticks);
    int Update() override;
    int GetKind() override { return OBJKIND_PLAYERSHOT; }
    int counter = 0;
    sr_Material material;
    float shrink = 0;
    int ticks = 1;
};
