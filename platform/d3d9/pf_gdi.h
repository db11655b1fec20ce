// GDI memory bitmaps for the software canvas: memory device contexts, 32-bit DIB sections,
// source-copy BitBlt, rectangle fills with system-colour brushes, and bitmap files loaded as
// DIB sections (LoadImageA).
//
// Only 32-bit DIB sections exist (BI_RGB, or BI_BITFIELDS with the masks 0x00FF0000, 0x0000FF00,
// 0x000000FF); a negative height makes rows run top first, a positive one bottom first. Pixels are
// 0xXXRRGGBB; copies carry all four bytes. Handles are owned by the caller as in GDI: a DIB section
// is freed by DeleteObject (not while it is selected), a context by DeleteDC.
#pragma once
#include "pf_d3d9.h"  // HANDLE; HDC, HBRUSH, RECT come from pf_types.h

namespace pf {

struct BitmapObject;
using HBITMAP = BitmapObject*;
using HGDIOBJ = void*;

#pragma pack(push, 2)
struct BITMAPFILEHEADER {  // 14 bytes
  WORD bfType;             // 'B' | 'M' << 8
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {  // 40 bytes
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top first
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// With BI_BITFIELDS the three colour masks follow the header (offsets 40, 44, 48): the block the
// caller passes must hold them.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

// System colours for FillRect's brush: the brush value (HBRUSH)(index + 1), index 0..30, paints
// system colour `index` (a fixed table here; the menu colour, index 4 = brush value 5, is 0x00F0F0F0).
inline HBRUSH SysColorBrush(int index) { return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(index + 1)); }
DWORD GetSysColor(int index);  // 0x00RRGGBB

// A memory device context (the reference context is ignored; null is fine). It starts holding a
// 1 x 1 stock bitmap, which SelectObject returns when the first DIB section goes in.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
BOOL CancelDC(HDC dc);
// A DIB section of the given header; *bits receives its pixel memory (null on failure).
// section and offset must be null / 0. Null for anything but 32 bits, for a zero or huge size.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Puts a bitmap into the context and returns the one it held (null on failure).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);  // FALSE for a bitmap still selected into a context

// Copies width x height pixels from (sx, sy) of src to (dx, dy) of dst, clipped to both bitmaps.
// SRCCOPY only; contexts may be the same (overlap is handled).
BOOL BitBlt(HDC dst, int dx, int dy, int width, int height, HDC src, int sx, int sy, DWORD rop);

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
// Fills the rectangle (clipped to the bitmap) with the brush's colour; returns 1, or 0 for a null
// rectangle or brush. A context that is not a memory context of this layer (a window's) takes the
// fill and shows nothing. (The window layer declares the same call.)
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Bitmap files: LoadImageA(null, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE) decodes a BMP file of
// any depth into a new 32-bit top-down DIB section (0x00RRGGBB); null when the file is missing or
// bad. The name may use '\' and any letter case.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x10;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags);

// What a bitmap holds (width, height > 0, rows top first, pitch = width x 4), for callers that read
// a loaded bitmap directly. 0 on success.
struct BITMAP_PIXELS {
  int width;
  int height;
  int pitch;     // bytes between rows as seen from row 0 = the top row
  DWORD* top;    // the top row
};
int GetBitmapPixels(HBITMAP bitmap, BITMAP_PIXELS* out);

}  // namespace pf
