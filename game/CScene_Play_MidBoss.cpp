// The mid-boss that stage scene 6 sends in.
#include "CScene_Next.h"
#include "CObject_MidBoss.h"

#include <new>

CObject_Base* CreateMidBoss(sr_Vector* position)
{
    return new (std::nothrow) CObject_Enemy_y01(position, 0);
}
