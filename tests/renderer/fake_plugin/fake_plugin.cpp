// Stand-ins for the renderer plug-in, built in four variants to exercise the binding:
// FAKE_MODE 0 a working renderer, 1 a factory that gives null, 2 a renderer whose Create3D fails,
// 3 a library without the factory export.
#include <cstdio>

#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"

// The stand-ins keep no error log of their own.
void WriteErrorLog(const char*, const char*, const char*) {}

#if FAKE_MODE != 3
namespace {

class FakeCanvas : public sr_Canvas3D {
public:
    ~FakeCanvas() override {
        // Leaves a mark in the working folder, so the test sees that the binding destroyed the renderer.
        if (std::FILE* f = std::fopen("destroyed.txt", "w")) std::fclose(f);
    }
    int Create(int, int) override { return 1; }
    int LoadBMP(const char*) override { return -1; }
    int SaveBMP(const char*) override { return -1; }
    int SetPixelRoutine(int, std::uint32_t) override { return 0; }
    int Reserved6(std::uint32_t) override { return 1; }
    int Reserved7(std::uint32_t) override { return 1; }
    int BeginAVI(const char*) override { return -1; }
    int AddAVIFrame() override { return -1; }
    int EndAVI() override { return 1; }
    pf::DWORD FillRect(int, int, int, int, pf::DWORD c) override { return c; }
    void BltBlend(int, int, int, int, sr_DIB*, int, int, pf::DWORD, int, int) override {}
    void Blt(int, int, int, int, sr_DIB*, int, int, pf::DWORD) override {}
    pf::DWORD Clear(pf::DWORD c) override { return c; }
    pf::DWORD GetPixel(int, int) override { return 0xFFFFFFFFu; }
    void SetPixel(int, int, pf::DWORD) override {}
    int GetType() override { return 2000; }
    pf::HDC GetDC() override { return nullptr; }
    int GetWidth() override { return m_Width; }
    int GetHeight() override { return m_Height; }

    int Create3D(pf::HWND, int width, int height, std::uint32_t vsync) override {
        m_Width = width;
        m_Height = height;
        m_Vsync = static_cast<int>(vsync);
        return FAKE_MODE == 2 ? 0 : 1;
    }
    // The flag Create3D received, for the test.
    int GetObjectCount() override { return m_Vsync; }
    void SetPluginModule(pf::HMODULE module) override { m_Module = module; }
    pf::HMODULE GetPluginModule() override { return m_Module; }

private:
    int m_Width = 0, m_Height = 0, m_Vsync = -1;
    pf::HMODULE m_Module = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) sr_Canvas3D* new_instance() {
    return FAKE_MODE == 1 ? nullptr : new FakeCanvas;
}
#endif

extern "C" __attribute__((visibility("default"))) int get_type() { return 0; }
