// Shared set-up of the enemy tests: a temporary working folder with fixture models
// (boxes), an offscreen window with the real renderer plug-in on the recording device
// (or the GL device), an object world with its score display and the player, and the
// game-wide state reset afterwards.
#pragma once
#include <string>

#include "pf_types.h"

class sr_Canvas3D;
class sr_List;
class CObject_World;
class CObject_Player;

namespace enemytest {

// Writes an STOv3 model of one box mesh with the given half sizes in world units.
void WriteBox(const std::string& path, float hx, float hy, float hz);

class Env {
public:
    // gl: the GL device on the offscreen driver.  realData: the run folder's generated Data.
    explicit Env(bool gl = false, bool realData = false);
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    // Object world (score display first) on the renderer, with the player parked at its
    // start and its model placed there.  The world is destroyed by the Env.
    CObject_World* MakeWorld(bool withPlayer = true);
    sr_Canvas3D* Renderer() const { return renderer_; }
    const std::string& StartDir() const { return oldCwd_; }
    CObject_World* world = nullptr;
    CObject_Player* player = nullptr;
    unsigned char input[32] = {};
    unsigned char inputPrev[32] = {};

private:
    std::string dir_;
    std::string oldCwd_;
    pf::HWND window_ = nullptr;
    sr_Canvas3D* renderer_ = nullptr;
};

// Deletes every node after `head` (objects a test made to be counted).
void DeleteAfter(sr_List* head);
// Number of nodes after `head`.
int CountAfter(sr_List* head);

}  // namespace enemytest
