// The built plug-in: its eight exports, the text buffer rule, the factory's renderer, and its isolation from the
// game's statics (its own error-log switch stays off).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_ObjectDesc.h"

namespace {

using TextFn = int (*)(char*, unsigned);
using IntFn = int (*)();
using ValueFn = int (*)(std::uint32_t);
using Factory = sr_Canvas3D* (*)();

// The plug-in is opened once per suite with RTLD_LOCAL and its handle is shared by every case
// here.
class Exports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lib = dlopen(RENDER_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    template <typename F>
    static F Get(const char* name) {
        // Casts the looked-up symbol to the given function type; a name the library does not
        // export gives null.
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    static void* lib;
};
void* Exports::lib = nullptr;

TEST_F(Exports, EightFunctionsAndNothingElse) {
    for (const char* name : {"get_explain", "get_type", "plug_in", "get_copy", "get_version", "initialize", "release",
                             "new_instance"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The framework copies inside stay inside.
    for (const char* name : {"_Z13WriteErrorLogPKcS0_S0_", "_Z14EnableErrorLogv", "_ZN7sr_List8GetCountEv",
                             "_ZN9sr_Vector6LengthEv", "_ZN2pf15Direct3DCreate9Ej"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
}

TEST_F(Exports, TextBuffersNeedOneByteMore) {
    struct Case {
        const char* fn;
        const char* text;
    } fns[] = {{"get_version", "1.0"}, {"get_explain", "DirectX9 Plug-in"}};
    for (const Case& f : fns) {
        TextFn fn = Get<TextFn>(f.fn);
        // For "1.0", need is 3 + 2 = 5: sizes 0, 1 and 4 give -1 with the buffer untouched, while
        // 5 and 64 give 1.
        const unsigned need = static_cast<unsigned>(std::strlen(f.text)) + 2;
        for (unsigned size : {0u, 1u, need - 1, need, 64u}) {
            char buf[80];
            // The '#' fill shows whether the function wrote anything at all.
            std::memset(buf, '#', sizeof buf);
            const int r = fn(buf, size);
            if (size >= need) {
                EXPECT_EQ(r, 1) << f.fn << " " << size;
                EXPECT_STREQ(buf, f.text);
            } else {
                EXPECT_EQ(r, -1) << f.fn << " " << size;
                EXPECT_EQ(buf[0], '#');   // untouched
            }
        }
    }
    char copy[200];
    ASSERT_EQ(Get<TextFn>("get_copy")(copy, sizeof copy), 1);
    EXPECT_NE(std::strchr(copy, '\n'), nullptr);   // two lines
    EXPECT_EQ(Get<IntFn>("get_type")(), 0);
    // plug_in, initialize and release each return 1 for every argument tried.
    for (const char* name : {"plug_in", "initialize", "release"})
        for (std::uint32_t v : {0u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(Get<ValueFn>(name)(v), 1);
}

// The factory's renderer has type 2000, no objects and no module handle, unlike one made through
// the binding.
TEST_F(Exports, FactoryRendererIsItsOwn) {
    sr_Canvas3D* r = Get<Factory>("new_instance")();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetType(), 2000);
    EXPECT_EQ(r->GetObjectCount(), 0);
    EXPECT_EQ(r->GetPluginModule(), nullptr);
    sr_Vector v = r->Reserved35(1);
    EXPECT_EQ(v.x + v.y + v.z + v.w, 0);
    // With the game's log switched on, the plug-in's failure line still goes nowhere: its switch is its own.
    char tmpl[] = "/tmp/talvik-exports-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);
    // Switches on the log in the game's copy of the error-log code, the copy this test links.
    EnableErrorLog();
    ASSERT_EQ(r->Create3D(nullptr, 64, 48, 0), 1);
    // A descriptor whose model kind is 2, which the plug-in's CreateObject refuses with null.
    struct Kind2 : sr_ObjectDesc {
        int GetModelKind() override { return 2; }
    } bad;
    EXPECT_EQ(r->CreateObject(&bad), nullptr);
    EXPECT_EQ(access("ErrorLog.txt", F_OK), -1);
    // The game's own call does create the file, which shows its switch was on while the plug-in
    // wrote nothing.
    WriteErrorLog("test", "the game's own line", "ErrorLog.txt");
    EXPECT_EQ(access("ErrorLog.txt", F_OK), 0);
    delete r;
    // The old working folder is restored before the temporary folder is removed.
    ASSERT_EQ(chdir(cwd), 0);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

}  // namespace
