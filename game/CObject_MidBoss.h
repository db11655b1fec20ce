// The stage's mid-boss: made once by the sixth set piece at the origin, it enters from
// the far side, shadows the player behind a barrage of lasers, chases the player with
// crossing fans, returns to (0, 0, 5) and spins a spiral there until it is worn down,
// then fights on with aimed fans until it is destroyed.  Beaten, it pays nothing and
// flies off under a burst of boost flames; it counts as an enemy until it is gone.
#pragma once
#include "CObject_Enemy.h"

class CObject_Enemy_y01 : public CObject_Enemy {
public:
    CObject_Enemy_y01(sr_Vector* position, int unused);
    ~CObject_Enemy_y01() override {}
    int Act() override;   // always 0: the mid-boss never leaves on its own
    int Die() override;   // the flight off, 1 on its 120th tick
};
