// Makers of the player's shots (CObject_PlayerShot) and homing lasers
// (CObject_HomingLaser).  Until those classes are part of the program the player
// fires nothing; a source file that defines them takes this file's place.
#include "CObject_Player.h"

CObject_Base* CreatePlayerShot(const sr_Vector& position, float angle, int cell)
{
    (void)position;
    (void)angle;
    (void)cell;
    return nullptr;
}

CObject_Base* CreateHomingLaser(const sr_Vector& position, float heading)
{
    (void)position;
    (void)heading;
    return nullptr;
}
