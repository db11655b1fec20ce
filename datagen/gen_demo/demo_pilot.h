// The pilot of the title's demo: it looks at the object world after each tick and chooses the
// buttons of the next one. It reads only what the game shows (where every enemy, bullet, missile
// and beam is, its box and how it moves) and flies the ship as a player would, with no help from
// the game: it keeps out of the way of everything that can take a life and lines up under the
// enemy it wants to shoot down.
#pragma once
#include <map>

#include "sr_Vector.h"

class CScene_Play;
class CObject_Base;

namespace demo {

// Logical buttons, as the replay stores them.
enum { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3, SHOT1 = 4, SHOT2 = 5, SLOW = 7, BUTTONS = 8 };

class Pilot {
public:
    // The buttons for the coming tick of the play scene (1 down, 0 up); `tick` counts the
    // scene's ticks from 1.
    void Choose(CScene_Play* scene, int tick, unsigned char buttons[BUTTONS]);

private:
    struct Threat {
        float x, z;      // centre
        float vx, vz;    // movement per tick
        float ux, uz;    // the box's long axis (unit), across it is (uz, -ux)
        float along, across;   // half extents on those axes
        float reach;     // radius of a circle around the box
    };
    // Where everything that can take a life is and how it moves, from the world's list.
    void Gather(CScene_Play* scene);
    // The first tick (1..horizon) at which the ship flying `path` meets a threat; horizon + 1
    // when it meets none. `gap` gets the smallest clearance over the first ticks.
    int FirstContact(const float* px, const float* pz, int horizon, float& gap) const;
    // Where the ship wants to be to shoot the enemy of its choice.
    void Aim(CScene_Play* scene, float& x, float& z) const;

    Threat threats_[512];
    int count_ = 0;
    std::map<const CObject_Base*, sr_Vector> lastSeen_;   // enemies' positions one tick ago
};

}  // namespace demo
