// The 3-D renderer interface: the canvas operations followed by those of 3-D drawing. Every 3-D operation has a
// default body here, so a plain software canvas answers them harmlessly.
#pragma once
#include "sr_DIB.h"
#include "sr_Vector.h"
#include "sr_TextureBase.h"

class sr_Object3D;
class sr_ObjectDesc;

class sr_Canvas3D : public sr_DIB {
public:
    // vsync: only the low byte counts; nonzero waits for the vertical retrace. 1 on success.
    virtual int Create3D(pf::HWND window, int width, int height, std::uint32_t vsync) { (void)window; (void)width; (void)height; (void)vsync; return -1; }
    virtual int Render() { return -1; }
    virtual pf::LONG Present() { return 0; }
    virtual pf::LONG BltToBackBuffer() { return 0; }
    virtual pf::LONG BltFromBackBuffer() { return 0; }
    virtual void SetClearColor(pf::DWORD color) { (void)color; }
    virtual pf::LONG ClearScreen() { return 0; }
    virtual sr_TextureBase* LoadTextureEx(const char* fileName, int colorKey) { (void)fileName; (void)colorKey; return nullptr; }
    virtual sr_TextureBase* LoadTexture(const char* fileName) { (void)fileName; return nullptr; }
    virtual sr_Vector Reserved35(std::uint32_t) { return sr_Vector(0, 0, 0, 0); }
    virtual void SetTextureScale(float factor) { (void)factor; }
    virtual void AddObject(sr_Object3D* object) { (void)object; }
    virtual sr_Object3D* CreateObject(sr_ObjectDesc* desc) { (void)desc; return nullptr; }
    virtual void RemoveObject(sr_Object3D* object) { (void)object; }
    virtual void DeleteObject(sr_Object3D* object) { (void)object; }
    virtual int GetObjectCount() { return 0; }
    virtual pf::LONG SetCamera(sr_Vector* position, sr_Vector* direction, float roll) { (void)position; (void)direction; (void)roll; return 0; }
    virtual void EnableFog(int flag) { (void)flag; }
    virtual void Reserved44(std::uint32_t) {}
    virtual void Reserved45(std::uint32_t, std::uint32_t) {}
    virtual void SetFogRange(double start, double end) { (void)start; (void)end; }
    virtual void SetFogColor(float r, float g, float b) { (void)r; (void)g; (void)b; }
    virtual void SetFogColorVector(sr_Vector* color) { (void)color; }
    virtual void SetPluginModule(pf::HMODULE module) { (void)module; }
    virtual pf::HMODULE GetPluginModule() { return nullptr; }
};
