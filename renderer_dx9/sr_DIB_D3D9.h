// The Direct3D 9 renderer: a software canvas that also owns a device drawing into the game's window, with the
// registry of the 3-D objects it draws.
#pragma once
#include "DIB32.h"
#include "sr_List.h"
#include "pf_d3d9.h"

class sr_DIB_D3D9 : public DIB32 {
public:
    sr_DIB_D3D9();
    ~sr_DIB_D3D9() override;

    int GetType() override { return 2000; }

    int Create3D(pf::HWND window, int width, int height, std::uint32_t vsync) override;
    int Render() override;
    pf::LONG Present() override;
    pf::LONG BltToBackBuffer() override;
    pf::LONG BltFromBackBuffer() override;
    void SetClearColor(pf::DWORD color) override { m_ClearColor = color; }
    pf::LONG ClearScreen() override;
    sr_TextureBase* LoadTextureEx(const char* fileName, int colorKey) override;
    sr_TextureBase* LoadTexture(const char* fileName) override;
    void SetTextureScale(float factor) override { m_TextureScale = factor; }
    void AddObject(sr_Object3D* object) override;
    sr_Object3D* CreateObject(sr_ObjectDesc* desc) override;
    void RemoveObject(sr_Object3D* object) override;
    void DeleteObject(sr_Object3D* object) override;
    int GetObjectCount() override { return m_ObjectCount; }
    pf::LONG SetCamera(sr_Vector* position, sr_Vector* direction, float roll) override;
    void EnableFog(int flag) override;
    void SetFogRange(double start, double end) override;
    void SetFogColor(float r, float g, float b) override;
    void SetFogColorVector(sr_Vector* color) override;
    void SetPluginModule(pf::HMODULE module) override { m_Module = module; }
    pf::HMODULE GetPluginModule() override { return m_Module; }

    // For tests and the capture code.
    pf::IDirect3DDevice9* GetDevice() const { return m_Device; }
    sr_List* GetRegistry() { return &m_Registry; }
    float GetTextureScale() const { return m_TextureScale; }
    pf::DWORD GetClearColor() const { return m_ClearColor; }

private:
    // Moves the translucent objects after the opaque ones, each group keeping its order.
    void PartitionRegistry();
    // A model becomes a tree: its first mesh's object is the root, the others its children in order.
    sr_Object3D* CreateModelObject(sr_ObjectDesc* model);

    pf::IDirect3D9* m_D3D;
    pf::IDirect3DDevice9* m_Device;
    pf::HWND m_Window;
    pf::DWORD m_ClearColor;
    int m_ObjectCount;
    float m_TextureScale;
    pf::HMODULE m_Module;
    sr_List m_Registry;
};

// Moves a list node n places on (n > 0) or back (n < 0) in its list; 1, or -1 for a node alone in its list.
int sr_ListMoveBy(sr_List* node, int n);
