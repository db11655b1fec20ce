// The 2-D canvas interface of the renderer plug-in. The game holds canvases made by the plug-in and calls these
// operations by their place in the table of virtual operations, so their order and signatures never change.
#pragma once
#include <cstdint>
#include "pf_types.h"

class sr_DIB {
public:
    virtual ~sr_DIB() { sr_DIB::Destroy(); }
    virtual int Create(int width, int height) = 0;
    virtual void Destroy() {}
    virtual int LoadBMP(const char* fileName) = 0;
    virtual int SaveBMP(const char* fileName) = 0;
    virtual int SetPixelRoutine(int index, std::uint32_t unused) = 0;
    virtual int Reserved6(std::uint32_t unused) = 0;
    virtual int Reserved7(std::uint32_t unused) = 0;
    virtual int BeginAVI(const char* fileName) = 0;
    virtual int AddAVIFrame() = 0;
    virtual int EndAVI() = 0;
    virtual pf::DWORD FillRect(int x1, int y1, int x2, int y2, pf::DWORD color) = 0;
    virtual void BltBlend(int dx, int dy, int width, int height, sr_DIB* source, int sx, int sy, pf::DWORD colorKey,
                          int mode, int percent) = 0;
    virtual void Blt(int dx, int dy, int width, int height, sr_DIB* source, int sx, int sy, pf::DWORD colorKey) = 0;
    virtual pf::DWORD Clear(pf::DWORD color) = 0;
    // The pixel, or 0xFFFFFFFF (-1) outside the canvas.
    virtual pf::DWORD GetPixel(int x, int y) = 0;
    virtual void SetPixel(int x, int y, pf::DWORD color) = 0;
    virtual int Reserved17(std::uint32_t) { return 0; }
    virtual void Reserved18(std::uint32_t, std::uint32_t) {}
    virtual void Reserved19(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
    virtual void Reserved20(std::uint32_t) {}
    virtual void Reserved21(std::uint32_t) {}
    virtual int GetType() = 0;
    virtual pf::HDC GetDC() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
};
