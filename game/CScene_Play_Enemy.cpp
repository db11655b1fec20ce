// The enemy factory of the stage script: the type number of stg_addenemy and
// stg_addenemyrand selects the class.  A type that names no class of the program
// makes nothing (the script command still uses up its tick).
//
//   type  class                  type  class
//   1     CObject_Enemy_01       104   CObject_Enemy_d04
//   2     CObject_Enemy_02       105   CObject_Enemy_d05
//   3     CObject_Enemy_03       106   CObject_Enemy_d06
//   4     CObject_Enemy_04       201   CObject_Enemy_h01
//   101   CObject_Enemy_d01      202   CObject_Enemy_h02
//   102   CObject_Enemy_d02      900   CObject_Boss_01Flyby
//                                901   CObject_Boss_01
// Each is constructed with the spawn position and a second argument 0; the classes
// are added here as they become part of the program.
#include "CScene_Play.h"
#include "CObject_Base.h"
#include "CObject_EnemyGroup1.h"
#include "CObject_EnemyGroup2.h"
#include "CObject_Boss.h"

#include <new>

CObject_Base* CreateEnemy(int type, sr_Vector* position)
{
    if (!position) return nullptr;
    sr_Vector& p = *position;
    switch (type) {
    case 1: return new (std::nothrow) CObject_Enemy_01(p, 0);
    case 2: return new (std::nothrow) CObject_Enemy_02(p, 0);
    case 3: return new (std::nothrow) CObject_Enemy_03(p, 0);
    case 101: return new (std::nothrow) CObject_Enemy_d01(p, 0);
    case 102: return new (std::nothrow) CObject_Enemy_d02(p, 0);
    case 4: return new (std::nothrow) CObject_Enemy_04(p, 0);
    case 104: return new (std::nothrow) CObject_Enemy_d04(p, 0);
    case 105: return new (std::nothrow) CObject_Enemy_d05(p, 0);
    case 106: return new (std::nothrow) CObject_Enemy_d06(p, 0);
    case 201: return new (std::nothrow) CObject_Enemy_h01(p, 0);
    case 202: return new (std::nothrow) CObject_Enemy_h02(p, 0);
    case 900: return new (std::nothrow) CObject_Boss_01Flyby(&p, 0);
    case 901: return new (std::nothrow) CObject_Boss_01(&p, 0);
    default:
        return nullptr;
    }
}
