/*
 * Helpers for the game-core tests. They write raw bytes, a box model through the model writer and
 * a short wave file, and they replay the random generator's step. Env moves the process into a
 * fresh temporary folder for one test. Its constructor builds the Data tree, either as empty
 * folders or as a link to the run folder's generated Data, and resets the seed, the script state
 * and the sound output. When asked, it also links the renderer plug-in, creates a 640 x 480 window
 * and the renderer, and publishes the renderer as CScene::s_pRenderer. The destructor resets the
 * shared state, destroys the renderer and the window, returns to the start folder and removes the
 * temporary one. The file helpers take relative paths, so while an Env is alive they write into
 * its temporary folder.
 */
#include "GameTestEnv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CObject_Base.h"
#include "CScene.h"
#include "CScene_Play.h"
#include "pf_window.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_Random.h"
#include "sr_RendererBinding.h"
#include "sr_ScriptState.h"
#include "sr_SoundOut.h"
#include "sr_StoWriter.h"

namespace fs = std::filesystem;

namespace gametest {

unsigned AdvanceRandom(unsigned state, int draws)
{
    // Each draw is one linear congruential step that wraps modulo 2^32, as unsigned arithmetic
    // does. The tests compare sr_randState() against this value to count how many draws a call
    // made; for example, AdvanceRandom(s, 15) is the state fifteen draws later.
    for (int i = 0; i < draws; ++i) state = state * 214013u + 2531011u;
    return state;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::path p(path);
    // Parent folders are made first, so a path such as Data/Model/Map/x.sto works in an empty
    // tree. An empty bytes string still creates an empty file.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The path is relative, so this reads the log of whatever folder is current, which is the
// temporary one while an Env is alive.
std::string ErrorLog() { return ReadFile("ErrorLog.txt"); }

void WriteBoxModel(const std::string& path, float hx, float hy, float hz)
{
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    sr_StoFile file;
    file.materials.push_back(sr_StoMaterial{});
    sr_StoMesh mesh;
    mesh.name = "box";
    for (int i = 0; i < 8; ++i) {
        sr_StoVertex v;
        // Bit 0 of the index picks the sign of x, bit 1 the sign of y and bit 2 the sign of z. For
        // example, vertex 5 (binary 101) is (hx, -hy, hz).
        v.x = (i & 1) ? hx : -hx;
        v.y = (i & 2) ? hy : -hy;
        v.z = (i & 4) ? hz : -hz;
        mesh.vertices.push_back(v);
    }
    // There are two triangles per box side, twelve in all, each indexing the eight corners built
    // above.
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) mesh.faces.push_back({f[0], f[1], f[2]});
    mesh.palette.push_back(12);
    file.meshes.push_back(mesh);
    std::string error;
    // An ASSERT inside a void helper returns only from this helper. The calling test goes on
    // running but is marked failed.
    ASSERT_EQ(sr_StoWrite(path.c_str(), file, &error), 1) << error;
}

void WriteWave(const std::string& path)
{
    const int samples = 441;
    std::string w;
    // These write little-endian values, as the RIFF/WAVE format requires.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { w.push_back(static_cast<char>(v)); w.push_back(static_cast<char>(v >> 8)); };
    w += "RIFF";
    // The RIFF chunk size is 36 header bytes after this field plus the sample data: 36 + 441 x 2 =
    // 918.
    u32(36 + samples * 2);
    w += "WAVEfmt ";
    u32(16);
    // The fields are PCM tag 1, one channel, 22050 samples/s, 44100 bytes/s and 2-byte frames of
    // 16 bits, so the 441 samples last 0.02 s.
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    w += "data";
    u32(samples * 2);
    // This is a sawtooth that repeats every 20 samples and runs from -5000 to 4500. Negative
    // values are stored as two's complement by the cast.
    for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 20 - 10) * 500));
    WriteFile(path, w);
}

namespace {
pf::LRESULT TestWindowProc(pf::HWND h, pf::UINT m, pf::WPARAM w, pf::LPARAM l)
{
    return pf::DefWindowProcA(h, m, w, l);
}
}  // namespace

Env::Env(bool gl, bool realData, bool withRenderer)
{
    char cwd[4096];
    // The start folder is kept for the destructor and for StartDir; if getcwd fails it falls back
    // to ".".
    oldCwd_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    char tmpl[] = "/tmp/talvik_game_XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure the Env stays in the start folder and gets
    // neither window nor renderer.
    char* made = mkdtemp(tmpl);
    if (!made) {
        ADD_FAILURE() << "no temporary folder";
        return;
    }
    dir_ = made;
    if (chdir(dir_.c_str()) != 0) ADD_FAILURE() << "chdir";
    const char* run = std::getenv("TALVIK_RUN_DIR");
    // If realData is asked for but TALVIK_RUN_DIR is unset, the code falls back to the empty
    // folders below.
    if (realData && run) {
        std::string data = std::string(run) + "/Data";
        if (symlink(data.c_str(), "Data") != 0) ADD_FAILURE() << "symlink Data";
    } else {
        fs::create_directories("Data/Model");
        fs::create_directories("Data/SE");
        fs::create_directories("Data/Map");
    }
    EnableErrorLog();
    // Seed 1 and fresh script state give every test the same random sequence from the start.
    sr_srand(1);
    sr_ScriptResetProgramState();
    // Sound output kind -1 is the default here; the cache test shows that cached sounds play
    // nothing under it.
    SetDefaultSoundOutType(-1);

    // Without a renderer, no plug-in is linked and no window is made. The root-scene test relies
    // on this to see the renderer binding fail.
    if (!withRenderer) return;
    if (run) {
        std::string so = std::string(run) + "/sr_Canvas3D_DX9.so";
        if (symlink(so.c_str(), "sr_Canvas3D_DX9.so") != 0) ADD_FAILURE() << "symlink";
    }
    // This selects the device the plug-in drives: the GL device, or the recording one.
    setenv("PF_D3D9_DEVICE", gl ? "gl" : "record", 1);

    pf::WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = TestWindowProc;
    cls.lpszClassName = "GameCoreTest";
    // The registration result is not checked, so creation goes on whatever RegisterClassExA
    // returns.
    pf::RegisterClassExA(&cls);
    window_ = pf::CreateWindowExA(0, "GameCoreTest", "test", pf::WS_OVERLAPPED, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!window_) {
        ADD_FAILURE() << "no window";
        return;
    }
    renderer_ = CreateCanvas3D_DX9(window_, 640, 480, 0);
    if (!renderer_) ADD_FAILURE() << "no renderer: " << ErrorLog();
    // The renderer is published even when it is null, so a failed creation leaves the scenes with
    // no renderer rather than an old one.
    CScene::s_pRenderer = renderer_;
}

Env::~Env()
{
    // The game-wide, scene-shared and script state is reset first, so the next test's Env starts
    // with none of it. The renderer is destroyed only after that.
    CScene_Play::ResetShared();
    CObject_Base::ResetGameWide();
    CScene::ResetShared();
    sr_ScriptResetProgramState();
    if (renderer_) delete renderer_;
    renderer_ = nullptr;
    if (window_) pf::DestroyWindow(window_);
    window_ = nullptr;
    // The code returns to the start folder before removing the temporary one; otherwise the
    // process would be left in a deleted folder.
    if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(dir_, ec);
    }
}

void Env::WriteStageFixture()
{
    // The fixture is ship and shield boxes plus four large flat boxes for the stage's road and
    // side models.
    WriteBoxModel("Data/Model/player_001.sto", 40, 20, 40);
    WriteBoxModel("Data/Model/player_shield.sto", 60, 5, 60);
    for (const char* name : {"stage1_road", "stage1_road2", "stage1_01l", "stage1_01r"})
        WriteBoxModel(std::string("Data/Model/Map/") + name + ".sto", 1000, 10, 1000);
}

}  // namespace gametest
