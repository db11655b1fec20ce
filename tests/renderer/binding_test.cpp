// The renderer binding against stand-in libraries: where it looks, what it logs, what stays loaded.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>

#include "sr_ErrorLog.h"
#include "sr_RendererBinding.h"

#ifndef FAKE_PLUGIN_DIR
#error FAKE_PLUGIN_DIR must name the folder of the stand-in libraries
#endif

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// Each case runs in a fresh working folder; the library (when any) sits only in its Plug-in folder.
class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/talvik-binding-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        EnableErrorLog();
    }
    void TearDown() override {
        Unload();
        (void)chdir(oldCwd_.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void Install(const char* variant) {
        ASSERT_EQ(mkdir("Plug-in", 0755), 0);
        ASSERT_TRUE(CopyFile(std::string(FAKE_PLUGIN_DIR) + "/" + variant + ".so", "Plug-in/sr_Canvas3D_DX9.so"));
    }
    std::string Log() { return ReadFile(dir_ + "/ErrorLog.txt"); }
    bool StillLoaded() {
        std::string path = dir_ + "/Plug-in/sr_Canvas3D_DX9.so";
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }
    // A library that the binding left loaded (after a success, or without its export) would be found
    // again by its bare name in a later case: each case ends with it unloaded.
    void Unload() {
        const std::string path = dir_ + "/Plug-in/sr_Canvas3D_DX9.so";
        for (int i = 0; i < 8; ++i) {
            void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (!h) return;
            dlclose(h);
            dlclose(h);  // the binding's own reference
        }
        ADD_FAILURE() << "the stand-in library does not unload";
    }
    bool Destroyed() { return access((dir_ + "/destroyed.txt").c_str(), F_OK) == 0; }

    std::string dir_, oldCwd_;
};

TEST_F(Binding, LibraryOnlyInPluginFolderLoadsSilently) {
    Install("fake_good");
    testing::internal::CaptureStderr();
    for (std::uint32_t vsync : {0u, 1u}) {
        sr_Canvas3D* r = CreateCanvas3D_DX9(nullptr, 640, 480, vsync);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetObjectCount(), static_cast<int>(vsync));   // the flag reached Create3D unchanged
        EXPECT_EQ(r->GetWidth(), 640);
        EXPECT_EQ(r->GetHeight(), 480);
        EXPECT_NE(r->GetPluginModule(), nullptr);
        delete r;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing on the terminal either";
    EXPECT_TRUE(StillLoaded());
    EXPECT_EQ(Log(), "");
}

TEST_F(Binding, NoLibraryAnywhere) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateCanvas3D_DX9(nullptr, 640, 480, 0), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = Log();
    EXPECT_NE(log.find("\tCreateCanvas3D_DX9::DLLが利用できません -> sr_Canvas3D_DX9.so\r\n"), std::string::npos) << log;
    // The terminal gets the places looked in, then the log's own line.
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string where = "render_binding_tests: cannot load the renderer plug-in sr_Canvas3D_DX9.so: looked beside the program in " +
                              self + ", in the working folder " + dir_ + ", in the system's library path and in " + dir_ + "/Plug-in (";
    EXPECT_EQ(err.rfind(where, 0), 0u) << err;
    EXPECT_NE(err.find(")\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\tCreateCanvas3D_DX9::DLLが利用できません -> sr_Canvas3D_DX9.so\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// One line per failure, and whether the library is unloaded afterwards.
TEST_F(Binding, FailuresLogAndUnload) {
    struct Case {
        const char* variant;
        const char* line;
        bool staysLoaded;
        bool rendererDestroyed;
    };
    const Case cases[] = {
        {"fake_nullfactory", "\tCreateCanvas3D_DX9::D3Dのインスタンス作成に失敗\r\n", false, false},
        {"fake_createfails", "\tCreateCanvas3D_DX9::D3Dのインスタンス初期化に失敗\r\n", false, true},
        {"fake_noexport", "\tCreateCanvas3D_DX9::DLLの構造が不正です -> sr_Canvas3D_DX9.so\r\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // A folder of its own for each variant, so no library is found loaded from an earlier one.
        TearDown();
        SetUp();
        Install(c.variant);
        EXPECT_EQ(CreateCanvas3D_DX9(nullptr, 320, 240, 1), nullptr);
        const std::string log = Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(StillLoaded(), c.staysLoaded);
        EXPECT_EQ(Destroyed(), c.rendererDestroyed);
    }
}

}  // namespace
