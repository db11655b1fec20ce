/*
 * Builds and tears down the enemy tests' environment. The constructor moves into a fresh temporary
 * folder, links in the run folder's Data or writes box models in its place, resets the random seed
 * and script state, and opens a 640x480 window with the renderer plug-in on the device the caller
 * picks. MakeWorld then builds the object world on that renderer, sharing the Env's input arrays.
 * The destructor deletes the world's objects, resets the game-wide state, returns to the starting
 * folder and removes the temporary one.
 */
#include "EnemyTestEnv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "CObject_Base.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene.h"
#include "CScene_Play.h"
#include "pf_window.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_Object3D.h"
#include "sr_Random.h"
#include "sr_RendererBinding.h"
#include "sr_ScriptState.h"
#include "sr_SoundOut.h"
#include "sr_StoWriter.h"

namespace fs = std::filesystem;

namespace enemytest {

void WriteBox(const std::string& path, float hx, float hy, float hz)
{
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    sr_StoFile file;
    file.materials.push_back(sr_StoMaterial{});
    sr_StoMesh mesh;
    mesh.name = "hull";
    for (int i = 0; i < 8; ++i) {
        sr_StoVertex v;
        // Bit 0 of i picks the x sign, bit 1 y and bit 2 z, so i = 5 gives (hx, -hy, hz); each
        // coordinate is stored at 100 times the given size.
        v.x = ((i & 1) ? hx : -hx) * 100;
        v.y = ((i & 2) ? hy : -hy) * 100;
        v.z = ((i & 4) ? hz : -hz) * 100;
        mesh.vertices.push_back(v);
    }
    // Twelve triangles over the eight corners, two for each side of the box.
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) mesh.faces.push_back({f[0], f[1], f[2]});
    mesh.palette.push_back(12);
    file.meshes.push_back(mesh);
    std::string error;
    // ASSERT_EQ in a void helper returns only from WriteBox on failure, not from the calling test.
    ASSERT_EQ(sr_StoWrite(path.c_str(), file, &error), 1) << error;
}

// Deletes whatever node follows head until none does; head itself stays in place.
void DeleteAfter(sr_List* head)
{
    while (head->GetNext()) head->GetNext()->Delete();
}

int CountAfter(sr_List* head)
{
    int n = 0;
    for (sr_List* p = head->GetNext(); p; p = p->GetNext()) ++n;
    return n;
}

namespace {
pf::LRESULT WindowProc(pf::HWND h, pf::UINT m, pf::WPARAM w, pf::LPARAM l)
{
    return pf::DefWindowProcA(h, m, w, l);
}
}  // namespace

Env::Env(bool gl, bool realData)
{
    char cwd[4096];
    // Falls back to "." if getcwd fails; the destructor changes back to this folder.
    oldCwd_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/talvik_enemies_XXXXXX";
    char* made = mkdtemp(tmpl);
    if (!made) {
        ADD_FAILURE() << "no temporary folder";
        return;
    }
    dir_ = made;
    if (chdir(dir_.c_str()) != 0) ADD_FAILURE() << "chdir";
    const char* run = std::getenv("TALVIK_RUN_DIR");
    // With realData but no TALVIK_RUN_DIR set, the fixture boxes are written instead.
    if (realData && run) {
        std::string data = std::string(run) + "/Data";
        if (symlink(data.c_str(), "Data") != 0) ADD_FAILURE() << "symlink Data";
    } else {
        fs::create_directories("Data/SE");
        fs::create_directories("Data/Map");
        WriteBox("Data/Model/player_001.sto", 0.6f, 0.3f, 0.7f);
        WriteBox("Data/Model/player_shield.sto", 1.1f, 0.05f, 1.1f);
        WriteBox("Data/Model/Enemy_01.sto", 1.3f, 0.5f, 2.5f);
        WriteBox("Data/Model/Enemy_02.sto", 1.5f, 0.5f, 1.75f);
        WriteBox("Data/Model/Enemy_d01.sto", 0.8f, 0.5f, 1.0f);
        WriteBox("Data/Model/enemy_03.sto", 1.1f, 0.5f, 1.5f);
        WriteBox("Data/Model/Enemy_d02.sto", 0.8f, 0.5f, 0.9f);
    }
    EnableErrorLog();
    // The fixed seed starts every test on the same random sequence.
    sr_srand(1);
    sr_ScriptResetProgramState();
    SetDefaultSoundOutType(-1);
    if (run) {
        std::string so = std::string(run) + "/sr_Canvas3D_DX9.so";
        if (symlink(so.c_str(), "sr_Canvas3D_DX9.so") != 0) ADD_FAILURE() << "symlink plug-in";
    }
    // Read by the plug-in's device: "gl" for the offscreen GL driver, otherwise the recording
    // device.
    setenv("PF_D3D9_DEVICE", gl ? "gl" : "record", 1);
    pf::WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = WindowProc;
    cls.lpszClassName = "EnemyTest";
    pf::RegisterClassExA(&cls);
    window_ = pf::CreateWindowExA(0, "EnemyTest", "test", pf::WS_OVERLAPPED, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!window_) {
        ADD_FAILURE() << "no window";
        return;
    }
    renderer_ = CreateCanvas3D_DX9(window_, 640, 480, 0);
    if (!renderer_) ADD_FAILURE() << "no renderer";
    // Shared with the scenes, so every Env replaces the previous renderer there.
    CScene::s_pRenderer = renderer_;
}

CObject_World* Env::MakeWorld(bool withPlayer)
{
    world = new CObject_World;
    world->PreloadTextures(renderer_);
    world->SetInputState(input, inputPrev);
    if (withPlayer) {
        player = world->CreatePlayer();
        if (player) player->SyncModel();
    }
    return world;
}

Env::~Env()
{
    if (world) {
        // Objects linked after the world go first, then the world node itself.
        DeleteAfter(world);
        delete world;
        world = nullptr;
    }
    CScene_Play::ResetShared();
    CObject_Base::ResetGameWide();
    CScene::ResetShared();
    sr_ScriptResetProgramState();
    delete renderer_;
    renderer_ = nullptr;
    if (window_) pf::DestroyWindow(window_);
    // The start folder is restored before the temporary folder is removed.
    if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

}  // namespace enemytest
