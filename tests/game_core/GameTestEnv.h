// Shared set-up of the game-core tests: a temporary working folder with a small Data
// tree, an offscreen window and the real renderer plug-in on it (the recording device
// by default, the GL device when asked), and the game-wide state reset between cases.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pf_types.h"

class sr_Canvas3D;

namespace gametest {

// The random generator's state after `draws` further draws from `state`.
unsigned AdvanceRandom(unsigned state, int draws);

// Writes bytes to a file below the working folder (forward-slash path; folders made).
void WriteFile(const std::string& path, const std::string& bytes);
// Writes an STOv3 model: one box mesh of the given half sizes (file units).
void WriteBoxModel(const std::string& path, float hx, float hy, float hz);
// Writes a short 16-bit mono wave file.
void WriteWave(const std::string& path);
std::string ReadFile(const std::string& path);
// The error log of the working folder.
std::string ErrorLog();

class Env {
public:
    // gl: the GL device on the offscreen driver instead of the recording device.
    // realData: the working folder's Data is the generated one of the run folder.
    // withRenderer false: no window, no plug-in in the working folder, no renderer.
    explicit Env(bool gl = false, bool realData = false, bool withRenderer = true);
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    // The fixture data the play scene needs: ship, shield and stage models.
    void WriteStageFixture();

    const std::string& Dir() const { return dir_; }
    // The working folder the test started in.
    const std::string& StartDir() const { return oldCwd_; }
    sr_Canvas3D* Renderer() const { return renderer_; }
    pf::HWND Window() const { return window_; }

private:
    std::string dir_;
    std::string oldCwd_;
    pf::HWND window_ = nullptr;
    sr_Canvas3D* renderer_ = nullptr;
};

}  // namespace gametest
