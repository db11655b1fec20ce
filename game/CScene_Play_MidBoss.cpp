// The mid-boss that stage scene 6 sends in.
#include "CScene_Next.h"

// Until the mid-boss class is part of the program, scene 6 makes nothing.
CObject_Base* CreateMidBoss(sr_Vector* position)
{
    (void)position;
    return nullptr;
}
