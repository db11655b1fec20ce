// The 32-bit software canvas: a top-down DIB section in system memory with a memory device context, a table of
// row addresses and a clip rectangle, plus the canvas operations of sr_DIB.
#pragma once
#include "sr_Canvas3D.h"
#include "pf_gdi.h"

class DIB32 : public sr_Canvas3D {
public:
    // One routine combines a source pixel into a destination pixel with two weights (0..256).
    using PixelRoutine = void (*)(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned dstWeight);

    DIB32();
    ~DIB32() override;

    int Create(int width, int height) override;
    void Destroy() override;
    int LoadBMP(const char* fileName) override;
    int SaveBMP(const char* fileName) override;
    int SetPixelRoutine(int index, std::uint32_t unused) override;
    int Reserved6(std::uint32_t) override { return 1; }
    int Reserved7(std::uint32_t) override { return 1; }
    int BeginAVI(const char* fileName) override;
    int AddAVIFrame() override;
    int EndAVI() override;
    pf::DWORD FillRect(int x1, int y1, int x2, int y2, pf::DWORD color) override;
    void BltBlend(int dx, int dy, int width, int height, sr_DIB* source, int sx, int sy, pf::DWORD colorKey, int mode,
                  int percent) override;
    void Blt(int dx, int dy, int width, int height, sr_DIB* source, int sx, int sy, pf::DWORD colorKey) override;
    pf::DWORD Clear(pf::DWORD color) override;
    pf::DWORD GetPixel(int x, int y) override;
    void SetPixel(int x, int y, pf::DWORD color) override;
    int GetType() override { return 32; }
    pf::HDC GetDC() override { return m_DC; }
    int GetWidth() override { return m_Width; }
    int GetHeight() override { return m_Height; }

    // Direct access for the renderer and the capture code.
    bool IsCreated() const { return m_Created != 0; }
    int GetPitch() const { return m_Pitch; }
    int GetImageSize() const { return m_ImageSize; }
    pf::DWORD* GetRow(int y) const { return m_Rows[y]; }
    const pf::RECT& GetClip() const { return m_Clip; }

    static void CopyPixel(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned dstWeight);
    static void BlendPixel(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned dstWeight);
    static void AddPixel(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned dstWeight);
    static void SubtractPixel(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned dstWeight);

    // The 56-byte bitmap information block (header, three colour masks, a zero).
    struct InfoBlock {
        pf::BITMAPINFOHEADER header;
        pf::DWORD masks[3];
        pf::DWORD zero;
    };
    static_assert(sizeof(InfoBlock) == 56, "bitmap information block");

    DIB32(const DIB32&) = delete;
    DIB32& operator=(const DIB32&) = delete;

protected:
    unsigned char m_Created;
    int m_Width;
    int m_Height;
    int m_Pitch;
    int m_ImageSize;
    pf::DWORD* m_Bits;
    pf::DWORD** m_Rows;
    pf::HDC m_DC;
    InfoBlock* m_Info;
    pf::HBITMAP m_Bitmap;
    pf::HGDIOBJ m_OldBitmap;
    pf::RECT m_Clip;

private:
    // Clips a copy of width x height pixels from (sx, sy) of the source to (dx, dy) of this canvas;
    // false when nothing is left.
    bool ClipCopy(DIB32* src, int& dx, int& dy, int& width, int& height, int& sx, int& sy) const;
    // The source as a canvas of this family with pixels, or null when a copy must not happen.
    DIB32* CopySource(sr_DIB* source);
};
