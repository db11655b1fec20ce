// A renderer that passes every call the play scene and the game objects make on to the
// real one and keeps the last fog, clear-colour and camera values, so that tests can see
// what the set pieces asked for.
#pragma once
#include "sr_Canvas3D.h"

namespace stagetest {

// Every override hands its arguments to real_ and returns its result unchanged. Only the
// clear-colour, camera, fog-switch, fog-range and vector fog-colour calls also record what they
// were given, in the public fields below, before forwarding.
class Spy : public sr_Canvas3D {
public:
    // The spy keeps the pointer but never deletes it or checks it for null, so the real renderer
    // must be non-null and outlive the spy.
    explicit Spy(sr_Canvas3D* real) : real_(real) {}

    // The canvas: forwarded too.
    int Create(int w, int h) override { return real_->Create(w, h); }
    int LoadBMP(const char* f) override { return real_->LoadBMP(f); }
    int SaveBMP(const char* f) override { return real_->SaveBMP(f); }
    int SetPixelRoutine(int i, std::uint32_t u) override { return real_->SetPixelRoutine(i, u); }
    int Reserved6(std::uint32_t u) override { return real_->Reserved6(u); }
    int Reserved7(std::uint32_t u) override { return real_->Reserved7(u); }
    int BeginAVI(const char* f) override { return real_->BeginAVI(f); }
    int AddAVIFrame() override { return real_->AddAVIFrame(); }
    int EndAVI() override { return real_->EndAVI(); }
    pf::DWORD FillRect(int x1, int y1, int x2, int y2, pf::DWORD c) override { return real_->FillRect(x1, y1, x2, y2, c); }
    void BltBlend(int dx, int dy, int w, int h, sr_DIB* s, int sx, int sy, pf::DWORD k, int m, int p) override
    {
        real_->BltBlend(dx, dy, w, h, s, sx, sy, k, m, p);
    }
    void Blt(int dx, int dy, int w, int h, sr_DIB* s, int sx, int sy, pf::DWORD k) override
    {
        real_->Blt(dx, dy, w, h, s, sx, sy, k);
    }
    pf::DWORD Clear(pf::DWORD c) override { return real_->Clear(c); }
    pf::DWORD GetPixel(int x, int y) override { return real_->GetPixel(x, y); }
    void SetPixel(int x, int y, pf::DWORD c) override { real_->SetPixel(x, y, c); }
    int GetType() override { return real_->GetType(); }
    pf::HDC GetDC() override { return real_->GetDC(); }
    int GetWidth() override { return real_->GetWidth(); }
    int GetHeight() override { return real_->GetHeight(); }

    int Render() override { return real_->Render(); }
    pf::LONG Present() override { return real_->Present(); }
    pf::LONG BltFromBackBuffer() override { return real_->BltFromBackBuffer(); }
    // The colour is stored before it is forwarded, so a test sees what was asked for even if the
    // real renderer ignores it.
    void SetClearColor(pf::DWORD color) override { clearColor = color; real_->SetClearColor(color); }
    sr_TextureBase* LoadTextureEx(const char* f, int key) override { return real_->LoadTextureEx(f, key); }
    sr_TextureBase* LoadTexture(const char* f) override { return real_->LoadTexture(f); }
    void SetTextureScale(float f) override { real_->SetTextureScale(f); }
    void AddObject(sr_Object3D* o) override { real_->AddObject(o); }
    sr_Object3D* CreateObject(sr_ObjectDesc* d) override { return real_->CreateObject(d); }
    void RemoveObject(sr_Object3D* o) override { real_->RemoveObject(o); }
    void DeleteObject(sr_Object3D* o) override { real_->DeleteObject(o); }
    int GetObjectCount() override { return real_->GetObjectCount(); }
    pf::LONG SetCamera(sr_Vector* p, sr_Vector* d, float roll) override
    {
        // This counts every call, including calls whose pointers are null, so cameraCalls can
        // exceed the number of times cameraPos or cameraDir changed.
        ++cameraCalls;
        // The components are copied rather than the pointer kept, because the caller may reuse or
        // free its vector after the call. A null pointer leaves the last recorded value in place.
        if (p) cameraPos.Set(p->x, p->y, p->z);
        if (d) cameraDir.Set(d->x, d->y, d->z);
        return real_->SetCamera(p, d, roll);
    }
    void EnableFog(int flag) override { fogOn = flag; real_->EnableFog(flag); }
    void SetFogRange(double s, double e) override
    {
        fogStart = s;
        fogEnd = e;
        real_->SetFogRange(s, e);
    }
    // This three-float form does not update fogColor; only SetFogColorVector does, so a test
    // reading fogColor sees only colours set through the vector call.
    void SetFogColor(float r, float g, float b) override { real_->SetFogColor(r, g, b); }
    void SetFogColorVector(sr_Vector* c) override
    {
        // A null vector is still forwarded but leaves the recorded colour as it was.
        if (c) fogColor.Set(c->x, c->y, c->z);
        real_->SetFogColorVector(c);
    }

    // These start values let a test tell a field the scene never set from one it did; for example,
    // fogOn stays -1 until EnableFog is called.
    pf::DWORD clearColor = 0x12345678;
    int fogOn = -1;
    double fogStart = -1, fogEnd = -1;
    sr_Vector fogColor{-1, -1, -1};
    int cameraCalls = 0;
    sr_Vector cameraPos, cameraDir;

private:
    sr_Canvas3D* real_;
};

}  // namespace stagetest
