// Collision shapes as the game objects use them.
#pragma once
#if __has_include("sr_CollisionShape.h")
#include "sr_CollisionShape.h"
#define GAME_HAS_COLLISION_SHAPES 1
#else
#define GAME_HAS_COLLISION_SHAPES 0
class sr_CollisionShape;
#endif
