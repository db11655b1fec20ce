// The object world: head of the one list that holds every object of a stage.
// It updates every object once per tick, destroys those that ask for it, counts
// the enemies, owns the score display's creation, fills and empties the caches,
// keeps the preloaded textures and makes the player.
#pragma once
#include "CObject_Base.h"

class CObject_World : public CObject_Base {
public:
    CObject_World();
    ~CObject_World() override;

    int Update() override;

    void PreloadTextures(sr_Canvas3D* renderer);
    void SetInputState(unsigned char* current, unsigned char* previous);
    CObject_Player* CreatePlayer();
    int GetScore();
    int GetEnemyCount() const { return enemyCount; }

    sr_Object3D* textureHolders[10] = {};
    int enemyCount = 0;
};
