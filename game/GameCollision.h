// Collision shapes as the game objects use them.
#pragma once
#include "sr_CollisionShape.h"
#define GAME_HAS_COLLISION_SHAPES 1
