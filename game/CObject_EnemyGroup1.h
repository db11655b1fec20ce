// The first group of the stage's enemies: types 1, 2, 101, 3 and 102 of the stage
// script.  Each is built at its spawn point, moves to its own start and flies its
// pattern; killed, it runs one of the death sequences and then pays its score and
// drops its score items.  Side is -1 for a spawn point left of the middle, else +1.
#pragma once
#include "CObject_Enemy.h"

// Type 1: glides in from above, aims twin shots and sweeping streams, dives out.
class CObject_Enemy_01 : public CObject_Enemy {
public:
    CObject_Enemy_01(sr_Vector& spawn, int unused);
    ~CObject_Enemy_01() override {}
    int Act() override;
    int Die() override;
};

// Type 2: glides in nose first, pauses, then backs away firing fans of big bullets.
class CObject_Enemy_02 : public CObject_Enemy {
public:
    CObject_Enemy_02(sr_Vector& spawn, int unused);
    ~CObject_Enemy_02() override {}
    int Act() override;
    int Die() override;
};

// Type 101: rolls in from a corner, circles four times firing ahead, rolls out.
class CObject_Enemy_d01 : public CObject_Enemy {
public:
    CObject_Enemy_d01(sr_Vector& spawn, int unused);
    ~CObject_Enemy_d01() override {}
    int Act() override;
    int Die() override;
    int side = 1;
};

// Type 3: crosses from the other side, swoops at the player with its rear guns, leaves.
class CObject_Enemy_03 : public CObject_Enemy {
public:
    CObject_Enemy_03(sr_Vector& spawn, int unused);
    ~CObject_Enemy_03() override {}
    int Act() override;
    int Die() override;
    int side = 1;
    sr_Vector acceleration;
};

// Type 102: crosses the field rolled, firing opening pairs, rolls out.
class CObject_Enemy_d02 : public CObject_Enemy {
public:
    CObject_Enemy_d02(sr_Vector& spawn, int unused);
    ~CObject_Enemy_d02() override {}
    int Act() override;
    int Die() override;
    int side = 1;
};
