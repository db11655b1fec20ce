// GDI memory bitmaps: DIB sections, source copies with clipping, fills, bitmap files.
#include <gtest/gtest.h>

#include "d3d9_test_util.h"

using namespace d3d9test;

namespace {

// Builds a BITMAPINFO in a 56-byte block: the 40-byte header, then three colour masks at offset
// 40, where bmiColors begins, in the order red 0x00FF0000, green 0x0000FF00, blue 0x000000FF. The
// masks are written whatever the compression, so the BI_RGB cases carry them too.
struct Header {
  BYTE block[56] = {};
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(block); }
  Header(LONG w, LONG h, WORD bits = 32, DWORD compression = BI_BITFIELDS, WORD planes = 1) {
    BITMAPINFOHEADER& b = info()->bmiHeader;
    b.biSize = 40;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = planes;
    b.biBitCount = bits;
    b.biCompression = compression;
    const DWORD masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    std::memcpy(block + 40, masks, sizeof masks);
  }
};

// Only 32-bit, single-plane BI_RGB or BI_BITFIELDS headers with a positive width, a nonzero height
// and a bounded size are accepted. "huge" asks for 100000 x 100000 x 4 bytes, 40 billion.
// 0x80000000 as a LONG is the lowest height, and its negation does not fit in a LONG.
TEST(Gdi, DibSectionsAreOnly32BitOfSaneSize) {
  struct Case {
    const char* name;
    LONG w, h;
    WORD bits;
    DWORD compression;
    WORD planes;
    bool ok;
  };
  const Case cases[] = {
      {"top-down bit fields", 640, -480, 32, BI_BITFIELDS, 1, true},
      {"bottom-up plain", 4, 4, 32, BI_RGB, 1, true},
      {"24 bits", 4, 4, 24, BI_RGB, 1, false},
      {"no width", 0, 4, 32, BI_RGB, 1, false},
      {"no height", 4, 0, 32, BI_RGB, 1, false},
      {"negative width", -4, 4, 32, BI_RGB, 1, false},
      {"two planes", 4, 4, 32, BI_RGB, 2, false},
      {"run-length", 4, 4, 32, BI_RLE8, 1, false},
      {"huge", 100000, -100000, 32, BI_RGB, 1, false},
      {"height overflowing", 4, static_cast<LONG>(0x80000000u), 32, BI_RGB, 1, false},
  };
  for (const Case& c : cases) {
    Header h(c.w, c.h, c.bits, c.compression, c.planes);
    // Starts as a non-null dummy so the checks below see whether a refused call writes nullptr
    // back.
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP b = CreateDIBSection(nullptr, h.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(b != nullptr, c.ok) << c.name;
    EXPECT_EQ(bits != nullptr, c.ok) << c.name;
    if (b) {
      EXPECT_TRUE(DeleteObject(b));
    }
  }
  // Bit fields with red and blue swapped are refused even at a valid size, and so is a null
  // header.
  Header odd(4, 4);
  const DWORD swapped[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  std::memcpy(odd.block + 40, swapped, sizeof swapped);
  EXPECT_EQ(CreateDIBSection(nullptr, odd.info(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

// SelectObject returns the object it replaces, so putting the stock bitmap back returns ours.
// While selected, the bitmap can neither go into a second context nor be deleted, and once deleted
// its handle is refused by both calls.
TEST(Gdi, SelectionRules) {
  Header h(2, -2);
  void* bits;
  HBITMAP b = CreateDIBSection(nullptr, h.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC one = CreateCompatibleDC(nullptr), two = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(one, b);
  ASSERT_NE(stock, nullptr);                    // a new context holds a stock bitmap
  EXPECT_EQ(SelectObject(two, b), nullptr);     // a bitmap lives in one context at a time
  EXPECT_FALSE(DeleteObject(b));                // not while selected
  EXPECT_EQ(SelectObject(one, stock), b);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));                // gone
  EXPECT_EQ(SelectObject(one, b), nullptr);
  EXPECT_TRUE(CancelDC(one));
  EXPECT_TRUE(DeleteDC(one));
  EXPECT_TRUE(DeleteDC(two));
  EXPECT_FALSE(DeleteDC(two));
}

TEST(Gdi, BitBltClipsAgainstBothBitmaps) {
  // Source 4 x 4 with pixel values 0x0yx, copied onto an 4 x 4 destination of zeros.
  struct Case {
    const char* name;
    // Destination origin, size and source origin, passed to BitBlt in that order.
    int dx, dy, w, h, sx, sy;
    // Expected value of destination pixel (x, y): -1 = untouched.
    int fromX, fromY;  // offset: destination (x, y) gets source (x + fromX, y + fromY)
    int x0, y0, x1, y1;  // the destination rectangle written
  };
  // "left of the destination": destination columns -1..1 are clipped to 0..1, and destination x
  // reads source x - dx + sx = x + 1, hence fromX 1 and x1 2. "past the source" keeps only source
  // (3, 3), which lands on destination (0, 0).
  const Case cases[] = {
      {"inside", 1, 1, 2, 2, 0, 0, -1, -1, 1, 1, 3, 3},
      {"left of the destination", -1, 0, 3, 4, 0, 0, 1, 0, 0, 0, 2, 4},
      {"past the destination", 2, 2, 4, 4, 0, 0, -2, -2, 2, 2, 4, 4},
      {"left of the source", 0, 0, 4, 4, -2, 0, -2, 0, 2, 0, 4, 4},
      {"past the source", 0, 0, 4, 4, 3, 3, 3, 3, 0, 0, 1, 1},
      {"nothing", 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Canvas s, d;
    ASSERT_TRUE(s.Make(4, 4));
    ASSERT_TRUE(d.Make(4, 4));
    // The 0x100 bit makes every source pixel nonzero, so even source (0, 0) can be told from an
    // untouched destination zero.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) s.bits[y * 4 + x] = 0x100u | static_cast<DWORD>(y << 4 | x);
    EXPECT_TRUE(BitBlt(d.dc, c.dx, c.dy, c.w, c.h, s.dc, c.sx, c.sy, SRCCOPY)) << c.name;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        // For "inside", destination (1, 1) expects 0x100 | (0 << 4 | 0) = 0x100, the value of
        // source (0, 0).
        const DWORD want = in ? (0x100u | static_cast<DWORD>((y + c.fromY) << 4 | (x + c.fromX))) : 0u;
        EXPECT_EQ(d.At(x, y), want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(Gdi, OverlappingCopyWithinOneBitmap) {
  Canvas c;
  ASSERT_TRUE(c.Make(4, 4));
  for (int i = 0; i < 16; ++i) c.bits[i] = static_cast<DWORD>(i);
  // The result must match a copy from the original pixels. Destination (2, 2) must get the
  // original 5 of (1, 1), which a forward row-by-row copy in place would already have overwritten
  // with 0.
  ASSERT_TRUE(BitBlt(c.dc, 1, 1, 3, 3, c.dc, 0, 0, SRCCOPY));  // down and right by one
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) EXPECT_EQ(c.At(x, y), static_cast<DWORD>((y - 1) * 4 + (x - 1))) << x << "," << y;
  // A raster code other than SRCCOPY makes BitBlt fail.
  EXPECT_FALSE(BitBlt(c.dc, 0, 0, 1, 1, c.dc, 0, 0, 0x00EE0086));  // only source copies
}

TEST(Gdi, BottomUpSectionsKeepRowZeroAtTheTop) {
  Header h(2, 2, 32, BI_RGB);  // positive height: rows bottom first in memory
  void* p;
  HBITMAP b = CreateDIBSection(nullptr, h.info(), DIB_RGB_COLORS, &p, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  // Each row is two DWORDs wide, so bits[2] starts the second row in memory, which for a positive
  // height is row 0 of the bitmap.
  auto* bits = static_cast<DWORD*>(p);
  bits[0] = 0xB0;  // the bottom row in memory
  bits[2] = 0x70;  // the top row
  Canvas top;
  ASSERT_TRUE(top.Make(2, 2));
  // Copying into a top-down canvas shows which row GDI treats as row 0.
  BitBlt(top.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(top.At(0, 0), 0x70u);
  EXPECT_EQ(top.At(0, 1), 0xB0u);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(b);
}

TEST(Gdi, FillRectWithTheMenuBrush) {
  Canvas c;
  ASSERT_TRUE(c.Make(4, 4));
  RECT r;
  // Clipped to the 4 x 4 canvas, this rectangle covers x 0..2 and y 1..3, as the loop below
  // expects, and FillRect still returns 1.
  SetRect(&r, -2, 1, 3, 9);
  EXPECT_EQ(FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(5)), 1);  // system colour 4, the menu
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, y), (x < 3 && y >= 1) ? 0x00F0F0F0u : 0u) << x << "," << y;
  SetRect(&r, 3, 0, 1, 4);  // inverted: nothing
  // Returns 1 even though the inverted rectangle fills nothing.
  EXPECT_EQ(FillRect(c.dc, &r, SysColorBrush(5)), 1);
  EXPECT_EQ(c.At(2, 0), 0u);
  // A null rectangle makes FillRect return 0.
  EXPECT_EQ(FillRect(c.dc, nullptr, SysColorBrush(4)), 0);
}

TEST(Gdi, LoadImageDecodesBitmapFilesIntoTopDownSections) {
  const std::string path = std::string(::testing::TempDir()) + "/gdi_load.bmp";
  // The checks below expect the first three colours to form the top row of the loaded bitmap.
  ASSERT_TRUE(WriteFile(path, Bmp24(3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112})));
  auto b = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(b, nullptr);
  BITMAP_PIXELS px;
  ASSERT_EQ(GetBitmapPixels(b, &px), 0);
  EXPECT_EQ(px.width, 3);
  EXPECT_EQ(px.height, 2);
  EXPECT_EQ(px.top[0], 0x010203u);
  EXPECT_EQ(px.top[2], 0x070809u);
  // pitch is in bytes, so pitch / 4 steps one row of DWORDs. Index pitch / 4 + 1 is row 1, column
  // 1, the fifth colour 0x0D0E0F.
  EXPECT_EQ(px.top[px.pitch / 4 + 1], 0x0D0E0Fu);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  Canvas c;
  ASSERT_TRUE(c.Make(4, 4));
  BitBlt(c.dc, 0, 0, 4, 4, dc, 0, 0, SRCCOPY);  // clipped to the 3 x 2 source
  // (2, 1) is the source's last pixel. Column 3 lies past the 3-pixel width and stays zero.
  EXPECT_EQ(c.At(2, 1), 0x101112u);
  EXPECT_EQ(c.At(3, 1), 0u);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(b));

  EXPECT_EQ(LoadImageA(nullptr, (path + ".missing").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, 0), nullptr);  // resources are not files
  const std::string junk = std::string(::testing::TempDir()) + "/gdi_junk.bmp";
  // A 4-byte file holding the signature and nothing more.
  ASSERT_TRUE(WriteFile(junk, {'B', 'M', 0, 0}));
  EXPECT_EQ(LoadImageA(nullptr, junk.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

}  // namespace
