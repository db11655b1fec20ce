// The built plug-in bound the way the game binds it, drawing into a window of the window layer: a frame is
// rendered, presented to the window and read back for a screenshot.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pf_window.h"
#include "sr_ObjectDesc.h"
#include "sr_Object3D.h"
#include "sr_Polygon.h"
#include "sr_RendererBinding.h"

namespace {

pf::LRESULT CALLBACK_Proc(pf::HWND h, pf::UINT m, pf::WPARAM w, pf::LPARAM l) { return pf::DefWindowProcA(h, m, w, l); }

TEST(PluginWindow, BoundRendererDrawsIntoWindow) {
    char tmpl[] = "/tmp/talvik-plugin-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);
    ASSERT_EQ(mkdir("Plug-in", 0755), 0);
    ASSERT_EQ(symlink(RENDER_PLUGIN_PATH, "Plug-in/sr_Canvas3D_DX9.so"), 0);

    pf::WNDCLASSEXA cls = {};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = CALLBACK_Proc;
    cls.lpszClassName = "RendererTestWindow";
    ASSERT_NE(pf::RegisterClassExA(&cls), 0);
    pf::HWND wnd = pf::CreateWindowExA(0, "RendererTestWindow", "renderer", pf::WS_POPUP, 0, 0, 320, 240, nullptr,
                                       nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    pf::ShowWindow(wnd, pf::SW_SHOW);

    sr_Canvas3D* r = CreateCanvas3D_DX9(wnd, 320, 240, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->GetPluginModule(), nullptr);
    r->SetClearColor(0x00336699);
    sr_Vector eye(0, 20, 0), dir(0, -20, 0);
    r->SetCamera(&eye, &dir, 0);
    sr_Polygon_Board b(6, 6);
    sr_Object3D* board = r->CreateObject(&b);
    ASSERT_NE(board, nullptr);
    sr_Material m;
    m.SetDiffuse(0, 0, 0);
    m.SetEmissive(1, 1, 0);
    board->SetMaterial(&m);
    EXPECT_EQ(r->Render(), 1);
    EXPECT_EQ(r->Present(), 0);
    EXPECT_EQ(r->BltFromBackBuffer(), 0);
    EXPECT_EQ(r->GetPixel(5, 5), 0x00336699u);
    EXPECT_EQ(r->GetPixel(160, 120), 0x00FFFF00u);
    EXPECT_EQ(r->SaveBMP("shot.bmp"), 1);
    struct stat st;
    ASSERT_EQ(stat("shot.bmp", &st), 0);
    EXPECT_EQ(st.st_size, 70 + 320 * 240 * 4);
    // The game's order: the renderer goes first, its objects after it.
    delete r;
    board->Delete();
    pf::DestroyWindow(wnd);
    ASSERT_EQ(chdir(cwd), 0);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

}  // namespace
