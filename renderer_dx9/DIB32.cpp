/*
 * Keeps a 32-bit top-down canvas in a DIB section selected into a memory device context, with a
 * table of row pointers for direct pixel access. Create builds the header, context, section and
 * row table, Destroy releases them, and every other method does nothing or returns early until a
 * canvas exists. LoadBMP checks a bitmap file's signature, loads it through LoadImageA and copies
 * it into a freshly created canvas; SaveBMP writes the pixels back out as a bottom-up BI_BITFIELDS
 * file. Blt and BltBlend copy from another created DIB32, clipped to this canvas's clip rectangle
 * and to the source, skipping pixels equal to an optional colour key; BltBlend runs one of four
 * per-pixel routines from a table that every canvas shares.
 */
#include "DIB32.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pf_file.h"
#include "pf_msgbox.h"
#include "pf_startfolder.h"

namespace {

// The routines of the four blend modes, shared by every canvas of the plug-in.
DIB32::PixelRoutine g_PixelRoutines[4];

// The table SetPixelRoutine copies from, by blend mode: 0 copy, 1 blend, 2 add, 3 subtract.
const DIB32::PixelRoutine kBuiltInRoutines[4] = {DIB32::CopyPixel, DIB32::BlendPixel, DIB32::AddPixel,
                                                 DIB32::SubtractPixel};

// A colour key of all ones means no key: Blt then copies through BitBlt and BltBlend takes every
// pixel.
const pf::DWORD kNoKey = 0xFFFFFFFFu;

// The system colour a new canvas is filled with (the menu background).
const int kColorMenu = 4;

// A bitmap file that cannot be written (its folder missing, a folder that takes no file, a full
// disk): one line on the terminal with the file's full path and the reason.
void SayTheBitmapCannotBeWritten(const char* fileName, int error) {
    pf::TerminalLine(("cannot write the bitmap " + pf::FullPath(fileName) + ": " + std::strerror(error)).c_str());
}

// Little-endian field writers for the saved file.
void Put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
// Writes v little-endian: 0x11223344 becomes the bytes 44 33 22 11.
void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Resets all four shared table entries to the built-in routines, so constructing any canvas undoes
// earlier changes.
DIB32::DIB32()
    : m_Created(0), m_Width(0), m_Height(0), m_Pitch(0), m_ImageSize(0), m_Bits(nullptr), m_Rows(nullptr),
      m_DC(nullptr), m_Info(nullptr), m_Bitmap(nullptr), m_OldBitmap(nullptr), m_Clip{0, 0, 0, 0} {
    for (int i = 0; i < 4; ++i) SetPixelRoutine(i, 0);
}

// Naming the class makes the call non-virtual, so this class's Destroy runs during destruction.
DIB32::~DIB32() { DIB32::Destroy(); }

// Can be called on a canvas that was never created. The previous bitmap is selected back before
// the section is deleted, and only then is the context deleted; m_Bits points into the section and
// is only cleared.
void DIB32::Destroy() {
    if (m_DC) {
        pf::CancelDC(m_DC);
        if (m_Bitmap) {
            pf::SelectObject(m_DC, m_OldBitmap);
            pf::DeleteObject(m_Bitmap);
        }
        pf::DeleteDC(m_DC);
    }
    m_DC = nullptr;
    m_Bitmap = nullptr;
    m_OldBitmap = nullptr;
    m_Bits = nullptr;
    delete[] m_Rows;
    m_Rows = nullptr;
    delete m_Info;
    m_Info = nullptr;
    m_Created = 0;
}

// Returns 1, or -1 with nothing held. The image must fit in INT_MAX bytes: 1000 x 1000 needs
// 4,000,000 and passes, 30000 x 20000 needs 2,400,000,000 and is refused.
int DIB32::Create(int width, int height) {
    Destroy();
    // A canvas needs pixels, and its image size must fit the 32-bit size fields.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height * 4 > INT_MAX) return -1;
    m_Info = new (std::nothrow) InfoBlock;
    if (!m_Info) {
        pf::MessageBoxA(nullptr, "メモリが確保できません", "DIB32::Create(...)", pf::MB_OK);
        return -1;
    }
    std::memset(m_Info, 0, sizeof *m_Info);
    m_Width = width;
    m_Height = height;
    m_Pitch = width * 4;
    m_ImageSize = m_Pitch * height;
    m_Info->header.biSize = 40;
    m_Info->header.biWidth = width;
    // A negative height makes the rows top-down, so row y starts y * width pixels into the
    // section, as the row table assumes.
    m_Info->header.biHeight = -height;
    m_Info->header.biPlanes = 1;
    m_Info->header.biBitCount = 32;
    // With bit-field compression these masks put red in bits 16-23, green in 8-15 and blue in 0-7.
    m_Info->header.biCompression = pf::BI_BITFIELDS;
    m_Info->header.biSizeImage = static_cast<pf::DWORD>(m_ImageSize);
    m_Info->masks[0] = 0x00FF0000;
    m_Info->masks[1] = 0x0000FF00;
    m_Info->masks[2] = 0x000000FF;

    m_DC = pf::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    if (m_DC)
        m_Bitmap = pf::CreateDIBSection(m_DC, reinterpret_cast<const pf::BITMAPINFO*>(m_Info), pf::DIB_RGB_COLORS,
                                        &bits, nullptr, 0);
    // Any of the three failures releases whatever was already made.
    if (!m_DC || !m_Bitmap || !bits) {
        Destroy();
        return -1;
    }
    m_Bits = static_cast<pf::DWORD*>(bits);
    // The previous bitmap is kept so Destroy can select it back.
    m_OldBitmap = pf::SelectObject(m_DC, m_Bitmap);
    m_Rows = new (std::nothrow) pf::DWORD*[height];
    if (!m_Rows) {
        Destroy();
        return -1;
    }
    for (int y = 0; y < height; ++y) m_Rows[y] = m_Bits + static_cast<std::size_t>(y) * width;
    // The clip rectangle starts as the whole canvas; ClipCopy trims copies to it.
    pf::SetRect(&m_Clip, 0, 0, width, height);
    pf::FillRect(m_DC, &m_Clip, pf::SysColorBrush(kColorMenu));
    m_Created = 1;
    return 1;
}

// A file that cannot be opened is tried once more with "..\\" in front; the prefix test stops the
// recursion after that one retry, and the message box appears only when both fail.
int DIB32::LoadBMP(const char* fileName) {
    if (!fileName || !fileName[0]) return -1;
    std::FILE* f = pf::fopen(fileName, "rb");
    if (!f) {
        if (std::strncmp(fileName, "..\\", 3) != 0) {
            std::string prefixed = std::string("..\\") + fileName;
            return LoadBMP(prefixed.c_str());
        }
        pf::MessageBoxA(nullptr, fileName, "ファイルが開けません", pf::MB_OK);
        return -1;
    }
    unsigned char header[54];
    const std::size_t got = std::fread(header, 1, sizeof header, f);
    // The header is read only to check the signature; the file is closed before LoadImageA opens
    // it again.
    std::fclose(f);
    // Only a bitmap file with a whole header is taken; its pixels are decoded before any canvas is made,
    // so a header that claims a huge size allocates nothing.
    if (got != sizeof header || header[0] != 'B' || header[1] != 'M') return -1;
    pf::HBITMAP image = static_cast<pf::HBITMAP>(pf::LoadImageA(nullptr, fileName, pf::IMAGE_BITMAP, 0, 0,
                                                                pf::LR_LOADFROMFILE | pf::LR_CREATEDIBSECTION));
    if (!image) return -1;
    pf::BITMAP_PIXELS px;
    // A failing GetBitmapPixels leaves the previous canvas untouched, but once Create runs the
    // previous canvas is gone even when a later step fails.
    if (pf::GetBitmapPixels(image, &px) != 0 || Create(px.width, px.height) != 1) {
        pf::DeleteObject(image);
        return -1;
    }
    pf::HDC temp = pf::CreateCompatibleDC(m_DC);
    if (!temp) {
        pf::DeleteObject(image);
        return -1;
    }
    pf::HGDIOBJ old = pf::SelectObject(temp, image);
    pf::BitBlt(m_DC, 0, 0, m_Width, m_Height, temp, 0, 0, pf::SRCCOPY);
    pf::SelectObject(temp, old);
    pf::DeleteDC(temp);
    pf::DeleteObject(image);
    return 1;
}

// Returns -1 only when there is no canvas; a null name and write failures both return 1.
int DIB32::SaveBMP(const char* fileName) {
    if (!m_Created) return -1;
    if (!fileName) return 1;
    std::FILE* f = pf::fopen(fileName, "wb");
    if (!f) {
        // The result is the same as for a written file; the terminal says why not.
        SayTheBitmapCannotBeWritten(fileName, errno);
        return 1;
    }
    // 14 bytes of file header, 40 of info header and 16 of masks, so the pixels start at 70; a 2 x
    // 2 canvas gives a file size of 70 + 16 = 86.
    unsigned char head[70];
    std::memset(head, 0, sizeof head);
    head[0] = 'B';
    head[1] = 'M';
    Put32(head + 2, 70u + static_cast<std::uint32_t>(m_ImageSize));
    Put32(head + 10, 70);
    // The height is made positive while the header is written so the file reads bottom-up, and
    // made negative again afterwards so the section's header stays top-down.
    m_Info->header.biHeight = m_Height;
    const pf::BITMAPINFOHEADER& h = m_Info->header;
    unsigned char* b = head + 14;
    Put32(b + 0, h.biSize);
    Put32(b + 4, static_cast<std::uint32_t>(h.biWidth));
    Put32(b + 8, static_cast<std::uint32_t>(h.biHeight));
    Put16(b + 12, h.biPlanes);
    Put16(b + 14, h.biBitCount);
    Put32(b + 16, h.biCompression);
    Put32(b + 20, h.biSizeImage);
    Put32(b + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(b + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(b + 32, h.biClrUsed);
    Put32(b + 36, h.biClrImportant);
    Put32(b + 40, m_Info->masks[0]);
    Put32(b + 44, m_Info->masks[1]);
    Put32(b + 48, m_Info->masks[2]);
    Put32(b + 52, m_Info->zero);
    m_Info->header.biHeight = -m_Height;
    int error = 0;   // the first failure's errno
    // error keeps the first failure only; EIO stands in when errno was not set.
    if (std::fwrite(head, 1, sizeof head, f) != sizeof head) error = errno != 0 ? errno : EIO;
    // Rows bottom first, each pixel in memory order (blue, green, red, top byte).
    unsigned char* row = new (std::nothrow) unsigned char[static_cast<std::size_t>(m_Pitch)];
    if (row) {
        // Writing stops at the first row that fails; the file may then be partly written.
        for (int y = m_Height - 1; y >= 0 && error == 0; --y) {
            const pf::DWORD* p = m_Rows[y];
            for (int x = 0; x < m_Width; ++x) Put32(row + 4 * x, p[x]);
            if (std::fwrite(row, 1, static_cast<std::size_t>(m_Pitch), f) != static_cast<std::size_t>(m_Pitch))
                error = errno != 0 ? errno : EIO;
        }
        delete[] row;
    } else if (error == 0) {
        error = ENOMEM;
    }
    if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) SayTheBitmapCannotBeWritten(fileName, error);
    return 1;
}

// The cast turns negative indices into large ones, so only 0..3 are taken. The colour argument is
// ignored and the entry goes back to its built-in routine. Returns the index, or 0 when it is out
// of range.
int DIB32::SetPixelRoutine(int index, std::uint32_t) {
    const unsigned i = static_cast<unsigned>(index);
    if (i > 3) return 0;
    g_PixelRoutines[i] = kBuiltInRoutines[i];
    return index;
}

// Ignores the clip rectangle: coordinates are clamped to the canvas, swapped when reversed, and x2
// and y2 are exclusive. On an 8 x 8 canvas, (-5, 10, 3, 2) becomes x 0..3 and y 2..8. Returns the
// colour, or 0 without a canvas.
pf::DWORD DIB32::FillRect(int x1, int y1, int x2, int y2, pf::DWORD color) {
    if (!m_Created) return 0;
    auto clampTo = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    x1 = clampTo(x1, m_Width);
    x2 = clampTo(x2, m_Width);
    y1 = clampTo(y1, m_Height);
    y2 = clampTo(y2, m_Height);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y < y2; ++y) {
        pf::DWORD* p = m_Rows[y];
        for (int x = x1; x < x2; ++x) p[x] = color;
    }
    return color;
}

pf::DWORD DIB32::Clear(pf::DWORD color) {
    if (!m_Created) return color;
    // The rows are contiguous, so the whole image is filled in one pass over m_Bits.
    const std::size_t n = static_cast<std::size_t>(m_ImageSize) / 4;
    for (std::size_t i = 0; i < n; ++i) m_Bits[i] = color;
    return color;
}

pf::DWORD DIB32::GetPixel(int x, int y) {
    // Out-of-range reads give all ones, the same value as kNoKey.
    if (!m_Created || x < 0 || y < 0 || x >= m_Width || y >= m_Height) return 0xFFFFFFFFu;
    return m_Rows[y][x];
}

void DIB32::SetPixel(int x, int y, pf::DWORD color) {
    if (!m_Created || x < 0 || y < 0 || x >= m_Width || y >= m_Height) return;
    m_Rows[y][x] = color;
}

// Checks the type tag first and then the dynamic cast; gives a created source only when this
// canvas exists too.
DIB32* DIB32::CopySource(sr_DIB* source) {
    if (!source || !m_Created) return nullptr;
    if (source->GetType() != GetType()) return nullptr;
    DIB32* src = dynamic_cast<DIB32*>(source);
    if (!src || !src->m_Created) return nullptr;
    return src;
}

// Trims the rectangle to the destination clip and then to the source bounds, moving the other
// side's origin by the same amount. With clip 0..100, dx = -10, width = 50 and sx = 0, it gives dx
// = 0, width = 40 and sx = 10. Returns false when nothing is left.
bool DIB32::ClipCopy(DIB32* src, int& dx, int& dy, int& width, int& height, int& sx, int& sy) const {
    if (dx < m_Clip.left) {
        const int d = m_Clip.left - dx;
        width -= d;
        sx += d;
        dx = m_Clip.left;
    }
    if (dx + width > m_Clip.right) width = m_Clip.right - dx;
    if (dy < m_Clip.top) {
        const int d = m_Clip.top - dy;
        height -= d;
        sy += d;
        dy = m_Clip.top;
    }
    if (dy + height > m_Clip.bottom) height = m_Clip.bottom - dy;
    if (sx < 0) {
        width += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        height += sy;
        dy -= sy;
        sy = 0;
    }
    if (sx + width > src->m_Width) width = src->m_Width - sx;
    if (sy + height > src->m_Height) height = src->m_Height - sy;
    return width > 0 && height > 0;
}

void DIB32::Blt(int dx, int dy, int width, int height, sr_DIB* source, int sx, int sy, pf::DWORD colorKey) {
    DIB32* src = CopySource(source);
    if (!src) return;
    if (colorKey == kNoKey) {
        // Without a key the copy goes straight through BitBlt of the two contexts, and ClipCopy is
        // not applied.
        pf::BitBlt(m_DC, dx, dy, width, height, src->m_DC, sx, sy, pf::SRCCOPY);
        return;
    }
    if (!ClipCopy(src, dx, dy, width, height, sx, sy)) return;
    for (int j = 0; j < height; ++j) {
        const pf::DWORD* s = src->m_Rows[sy + j] + sx;
        pf::DWORD* d = m_Rows[dy + j] + dx;
        for (int i = 0; i < width; ++i)
            if (s[i] != colorKey) d[i] = s[i];
    }
}

void DIB32::BltBlend(int dx, int dy, int width, int height, sr_DIB* source, int sx, int sy, pf::DWORD colorKey,
                     int mode, int percent) {
    // Only the low byte of mode selects the routine; above 3 nothing is drawn.
    const unsigned m = static_cast<unsigned>(mode) & 0xFFu;
    if (m > 3) return;
    DIB32* src = CopySource(source);
    if (!src) return;
    if (!ClipCopy(src, dx, dy, width, height, sx, sy)) return;
    // Percentages outside 0..100 would overflow the weights: they are taken as 0 or 100.
    const int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // The weights are out of 256: p = 50 gives S = 128 and D = 128, and p = 30 gives S = 76 and D
    // = 179.
    const unsigned S = static_cast<unsigned>(p * 256 / 100);
    const unsigned D = static_cast<unsigned>((100 - p) * 256 / 100);
    const PixelRoutine routine = g_PixelRoutines[m];
    if (!routine) return;
    for (int j = 0; j < height; ++j) {
        const pf::DWORD* s = src->m_Rows[sy + j] + sx;
        pf::DWORD* d = m_Rows[dy + j] + dx;
        for (int i = 0; i < width; ++i) {
            if (colorKey != kNoKey && s[i] == colorKey) continue;
            routine(d + i, s[i], S, D);
        }
    }
}

void DIB32::CopyPixel(pf::DWORD* dst, pf::DWORD src, unsigned, unsigned) { *dst = src; }

// Weights all four bytes, the top byte included. With dst 200, src 100 and p = 50: 200*128 +
// 100*128 = 38400, shifted right by 8 gives 150.
void DIB32::BlendPixel(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned dstWeight) {
    pf::DWORD out = 0;
    for (int k = 0; k < 32; k += 8) {
        unsigned v = ((*dst >> k) & 0xFFu) * dstWeight + ((src >> k) & 0xFFu) * srcWeight;
        if (v > 0xFFFFu) v = 0xFFFFu;   // saturating 16-bit lanes
        v >>= 8;
        out |= static_cast<pf::DWORD>(v > 255 ? 255 : v) << k;
    }
    *dst = out;
}

// Adds the weighted source to each byte and saturates at 255; dst 200 plus src 100 at weight 256
// gives 255. The destination weight is unused.
void DIB32::AddPixel(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned) {
    pf::DWORD out = 0;
    for (int k = 0; k < 32; k += 8) {
        unsigned v = ((*dst >> k) & 0xFFu) + ((((src >> k) & 0xFFu) * srcWeight) >> 8);
        out |= static_cast<pf::DWORD>(v > 255 ? 255 : v) << k;
    }
    *dst = out;
}

// Subtracts the weighted source and stops at 0; dst 50 minus src 100 at weight 128 gives 0.
void DIB32::SubtractPixel(pf::DWORD* dst, pf::DWORD src, unsigned srcWeight, unsigned) {
    pf::DWORD out = 0;
    for (int k = 0; k < 32; k += 8) {
        const int v = static_cast<int>((*dst >> k) & 0xFFu) - static_cast<int>((((src >> k) & 0xFFu) * srcWeight) >> 8);
        out |= static_cast<pf::DWORD>(v < 0 ? 0 : v) << k;
    }
    *dst = out;
}
