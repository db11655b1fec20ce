// Image decoders on small fixtures made here, a table of damaged files, and the D3DX image calls
// on a recording device.
#include <gtest/gtest.h>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>

#include "d3d9_test_util.h"
#include "pf_d3d9_record.h"
#include "pf_image.h"

using namespace d3d9test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v little-endian at offset o. Neither helper grows f, so the caller must size it first.
void Put16(Bytes& f, std::size_t o, std::uint32_t v) {
  f[o] = v & 0xFF;
  f[o + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& f, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) f[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP file: info header of `headerSize` bytes (40 and up), optional masks after a 40-byte header,
// a palette, then the given pixel bytes.
struct BmpSpec {
  int w = 2, h = 2;  // h negative: top-down
  int bpp = 24;
  // Stored as biCompression. The fixtures use 0 for plain, 1 for RLE8, 2 for RLE4 and 3 for bit
  // fields.
  std::uint32_t compression = 0;
  std::uint32_t headerSize = 40;
  std::vector<std::uint32_t> masks;    // written after a 40-byte header, or into a larger one
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  Bytes pixels;
};

// Lays out the 14-byte file header, the info header at 14, then masks, palette, and pixels at
// `off`. With a 40-byte header and four masks, off = 14 + 40 + 16 = 70. With a 56-byte header the
// masks sit inside it at 54, 58, 62 and 66 and add nothing, so off is 14 + 56 = 70 again.
Bytes MakeBmp(const BmpSpec& s) {
  const std::size_t maskBytes = s.headerSize == 40 ? s.masks.size() * 4 : 0;
  const std::size_t off = 14 + s.headerSize + maskBytes + s.palette.size() * 4;
  Bytes f(off + s.pixels.size(), 0);
  f[0] = 'B';
  f[1] = 'M';
  // Offsets 2 and 10 hold the file size and the pixel offset. From 18 on come width, height,
  // planes (always 1 here), bits per pixel and compression.
  Put32(f, 2, static_cast<std::uint32_t>(f.size()));
  Put32(f, 10, static_cast<std::uint32_t>(off));
  Put32(f, 14, s.headerSize);
  Put32(f, 18, static_cast<std::uint32_t>(s.w));
  Put32(f, 22, static_cast<std::uint32_t>(s.h));
  Put16(f, 26, 1);
  Put16(f, 28, static_cast<std::uint32_t>(s.bpp));
  Put32(f, 30, s.compression);
  // The palette length goes into the colours-used field at 46, so a short palette, such as one
  // entry for 8 bits, is described exactly.
  Put32(f, 46, static_cast<std::uint32_t>(s.palette.size()));
  std::size_t p = 14 + 40;
  if (s.headerSize == 40) {
    // Writes at p, then moves p on by four.
    for (std::uint32_t m : s.masks) Put32(f, (p += 4) - 4, m);
  } else {
    // Inside a larger header the masks start right after its first 40 bytes, and the palette
    // follows the whole header.
    for (std::size_t i = 0; i < s.masks.size(); ++i) Put32(f, 54 + 4 * i, s.masks[i]);
    p = 14 + s.headerSize;
  }
  for (std::uint32_t c : s.palette) Put32(f, (p += 4) - 4, c);
  std::copy(s.pixels.begin(), s.pixels.end(), f.begin() + static_cast<long>(off));
  return f;
}

struct Fixture {
  const char* name;
  BmpSpec spec;
  std::vector<std::uint32_t> want;  // top row first, 0xAARRGGBB
};

std::vector<Fixture> BmpFixtures() {
  // Colours in the form the decoder returns them, with the alpha byte set for opaque pixels.
  const std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;
  // 1-bit example: the bottom row comes first, and its byte 0x40 has bits 0 then 1, giving black
  // then white. The top row 0x80 gives white then black, so top row first is W K K W.
  std::vector<Fixture> v;
  // Rows are stored bottom first unless the height is negative; each row is padded to 4 bytes.
  v.push_back({"1 bit", {2, 2, 1, 0, 40, {}, {0x000000, 0xFFFFFF}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}}, {W, K, K, W}});
  // Bytes 0x01 0x20 hold the nibbles 0, 1, 2, high nibble first, which pick red, green and blue.
  v.push_back({"4 bits", {3, 1, 4, 0, 40, {}, {0xFF0000, 0x00FF00, 0x0000FF}, {0x01, 0x20, 0, 0}}, {R, G, B}});
  v.push_back({"8 bits", {2, 2, 8, 0, 40, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {2, 3, 0, 0, 0, 1, 0, 0}},
               {R, G, B, W}});
  // Index 7 with a one-entry palette lies past the palette and must decode as black.
  v.push_back({"8 bits, index past the palette is black", {1, 1, 8, 0, 40, {}, {0xFF0000}, {7, 0, 0, 0}}, {K}});
  // Bytes 00 7C are 0x7C00 little-endian, red at its 5-bit maximum, which must widen to 0xFF.
  // 0x001F is full blue.
  v.push_back({"16 bits 5-5-5", {2, 1, 16, 0, 40, {}, {}, {0x00, 0x7C, 0x1F, 0x00}}, {R, B}});
  // The masks give green six bits: 0x07E0 is pure green and 0xFFFF is white.
  v.push_back({"16 bits 5-6-5 bit fields",
               {2, 1, 16, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, {0xE0, 0x07, 0xFF, 0xFF}},
               {G, W}});
  // Each 6-byte row is padded to 8, with pixels stored blue, green, red. The first row in the
  // file, FF 00 00 then FF FF FF, is the bottom row B W.
  v.push_back({"24 bits", {2, 2, 24, 0, 40, {}, {}, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}},
               {R, G, B, W}});
  // With height -2 the first row, 00 00 FF, is the top row and decodes as red.
  v.push_back({"24 bits top-down", {1, -2, 24, 0, 40, {}, {}, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}}, {R, B}});
  // In a plain 32-bit file the fourth byte is not alpha: 0x00 still gives an opaque pixel.
  v.push_back({"32 bits, top byte ignored", {1, 1, 32, 0, 40, {}, {}, {0x33, 0x22, 0x11, 0x00}}, {0xFF112233}});
  // Here the fourth mask selects alpha, so 0x80 survives as the pixel's alpha.
  v.push_back({"32 bits, alpha mask in a 56-byte header",
               {1, 1, 32, 3, 56, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}, {0x33, 0x22, 0x11, 0x80}},
               {0x80112233}});
  // The canvas's saved form carries a fourth, zero mask word and its pixels at offset 70.
  v.push_back({"32 bits, this canvas's own saved form",
               {1, 1, 32, 3, 40, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, {}, {0x33, 0x22, 0x11, 0x00}},
               {0xFF112233}});
  // RLE8: a run of 2 red, end of line; absolute run (green, blue, red), end of bitmap.
  v.push_back({"RLE8",
               {3, 2, 8, 1, 40, {}, {0xFF0000, 0x00FF00, 0x0000FF}, {2, 0, 0, 0, 0, 3, 1, 2, 0, 0, 0, 1}},
               {G, B, R, R, R, R}});  // the pixel the run leaves out keeps index 0
  // RLE8 with a delta: skip one pixel right on the bottom row, then one red.
  v.push_back({"RLE8 delta", {2, 1, 8, 1, 40, {}, {0x000000, 0xFF0000}, {0, 2, 1, 0, 1, 1, 0, 1}}, {K, R}});
  // RLE4: run of 3 alternating (1, 2, 1), end of line, absolute run of 3 nibbles (2, 1, 2).
  v.push_back({"RLE4",
               {3, 2, 4, 2, 40, {}, {0x000000, 0xFF0000, 0x00FF00}, {3, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1}},
               {G, R, G, R, G, R}});
  return v;
}

// The RLE8 fixture reads as follows: 2 0 is two pixels of index 0, 0 0 ends the line, 0 3 gives
// the literal indices 1 2 0 plus one pad byte, and 0 1 ends the bitmap. Each fixture must decode
// to its width, absolute height and top-first pixels, and ReadImageInfo must report BMP with the
// file's bit depth.
TEST(BmpDecoder, DecodesEveryDepthAndCompression) {
  for (const Fixture& f : BmpFixtures()) {
    const BmpSpec& s = f.spec;
    const Bytes file = MakeBmp(s);
    Image img;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &img)) << f.name;
    ASSERT_EQ(img.width, s.w) << f.name;
    ASSERT_EQ(img.height, s.h < 0 ? -s.h : s.h) << f.name;
    ASSERT_EQ(img.pixels.size(), f.want.size()) << f.name;
    for (std::size_t i = 0; i < f.want.size(); ++i) EXPECT_EQ(img.pixels[i], f.want[i]) << f.name << " pixel " << i;
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), &info)) << f.name;
    EXPECT_EQ(info.kind, ImageKind::Bmp);
    EXPECT_EQ(info.bitsPerPixel, s.bpp);
  }
}

// ---- PNG and JPEG fixtures written through the libraries ----

Bytes WritePng(int w, int h, int colorType, int depth, const Bytes& rows, const std::vector<png_color>& palette = {},
               const Bytes& trns = {}) {
  // libpng passes each written chunk to the captureless lambda, which appends it to `out` through
  // the io pointer. No flush callback is set.
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette or a transparency list is written only when one is given.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // Rows must be packed without padding, because the stride is the byte count divided by the
  // height: 2 RGBA pixels in 1 row give 8.
  const std::size_t stride = rows.size() / static_cast<std::size_t>(h);
  for (int y = 0; y < h; ++y) png_write_row(png, rows.data() + stride * static_cast<std::size_t>(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Compresses packed RGB at quality 100 into a buffer that jpeg_mem_dest allocates. The bytes are
// copied out and the buffer freed with std::free.
Bytes WriteJpeg(int w, int h, const Bytes& rgb) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Row y of the packed input starts at y * w * 3 bytes.
    JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + static_cast<std::size_t>(c.next_scanline) * w * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

TEST(PngDecoder, RgbaPaletteAndGreyImages) {
  {
    const Bytes rows = {255, 0, 0, 255, 0, 255, 0, 128};  // red opaque, green half transparent
    const Bytes f = WritePng(2, 1, PNG_COLOR_TYPE_RGBA, 8, rows);
    Image img;
    ASSERT_TRUE(DecodeImage(f.data(), f.size(), &img));
    EXPECT_TRUE(img.hasAlpha);
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0x8000FF00}));
  }
  {
    // Index 0 is blue and opaque, index 1 is yellow with tRNS alpha 0. The pixels 1 0 0 1 become
    // 0x00FFFF00, 0xFF0000FF, 0xFF0000FF, 0x00FFFF00, so transparency keeps the colour bytes.
    const std::vector<png_color> pal = {{0, 0, 255}, {255, 255, 0}};
    const Bytes f = WritePng(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {1, 0, 0, 1}, pal, {255, 0});
    Image img;
    ASSERT_TRUE(DecodeImage(f.data(), f.size(), &img));
    EXPECT_TRUE(img.hasAlpha);
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0x00FFFF00, 0xFF0000FF, 0xFF0000FF, 0x00FFFF00}));
  }
  {
    // 16-bit grey 0x8000 and 0xFFFF must come back as 8-bit 0x80 and 0xFF in each channel, opaque.
    const Bytes f = WritePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x00, 0xFF, 0xFF});
    Image img;
    ASSERT_TRUE(DecodeImage(f.data(), f.size(), &img));
    EXPECT_FALSE(img.hasAlpha);
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0xFF808080, 0xFFFFFFFF}));
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(f.data(), f.size(), &info));
    EXPECT_EQ(info.kind, ImageKind::Png);
    EXPECT_EQ(info.width, 2);
  }
}

// The left half is (250, 20, 30) and the right half (10, 20, 240). The pixels sampled lie away
// from the split at column 8.
TEST(JpegDecoder, SolidHalvesComeBackClose) {
  Bytes rgb(16 * 16 * 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = rgb.data() + (y * 16 + x) * 3;
      p[0] = x < 8 ? 250 : 10;
      p[1] = 20;
      p[2] = x < 8 ? 30 : 240;
    }
  const Bytes f = WriteJpeg(16, 16, rgb);
  Image img;
  ASSERT_TRUE(DecodeImage(f.data(), f.size(), &img));
  ASSERT_EQ(img.width, 16);
  EXPECT_FALSE(img.hasAlpha);
  // Index 4 * 16 + 2 is column 2 of row 4, in the left half. This check accepts the colour with or
  // without alpha, and the next one requires opaque alpha.
  EXPECT_TRUE(Near(img.pixels[4 * 16 + 2], 0xFFFA141E, 6) || Near(img.pixels[4 * 16 + 2] & 0x00FFFFFF, 0x00FA141E, 6))
      << Hex(img.pixels[4 * 16 + 2]);
  EXPECT_EQ(img.pixels[4 * 16 + 2] >> 24, 0xFFu);
  // Column 13 of row 12 lies in the right half.
  EXPECT_TRUE(Near(img.pixels[12 * 16 + 13] & 0x00FFFFFF, 0x000A14F0, 6)) << Hex(img.pixels[12 * 16 + 13]);
}

// ---- damaged files ----

TEST(ImageDecoders, DamagedFilesFailWithoutHarm) {
  std::vector<std::pair<std::string, Bytes>> files;
  const Bytes goodBmp = MakeBmp(BmpFixtures()[6].spec);  // 24-bit 2 x 2
  const Bytes goodPng = WritePng(4, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(48, 0x7F));
  const Bytes goodJpeg = WriteJpeg(16, 16, Bytes(16 * 16 * 3, 0x40));
  // BMP cuts: 13 ends inside the 14-byte file header, 20 inside the info header, 53 one byte short
  // of its 40 bytes, and the last drops the file's final byte.
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(13), std::size_t(20), std::size_t(53),
                        goodBmp.size() - 1})
    files.emplace_back("BMP cut to " + std::to_string(n), Bytes(goodBmp.begin(), goodBmp.begin() + static_cast<long>(n)));
  // 8 bytes is the PNG signature alone. size - 13 loses the 12-byte IEND chunk and one byte before
  // it.
  for (std::size_t n : {std::size_t(8), std::size_t(30), goodPng.size() / 2, goodPng.size() - 13})
    files.emplace_back("PNG cut to " + std::to_string(n), Bytes(goodPng.begin(), goodPng.begin() + static_cast<long>(n)));
  for (std::size_t n : {std::size_t(3), std::size_t(100), goodJpeg.size() / 2})
    files.emplace_back("JPEG cut to " + std::to_string(n), Bytes(goodJpeg.begin(), goodJpeg.begin() + static_cast<long>(n)));
  files.emplace_back("not an image", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  // Each variant starts from the 24-bit 2 x 2 fixture, so its 16 pixel bytes stay unless the
  // change replaces them.
  auto bmp = [&](const char* name, auto change) {
    BmpSpec s = BmpFixtures()[6].spec;
    change(s);
    files.emplace_back(name, MakeBmp(s));
  };
  bmp("BMP of 2 bits", [](BmpSpec& s) { s.bpp = 2; });
  bmp("BMP of 64 bits", [](BmpSpec& s) { s.bpp = 64; });
  bmp("BMP of 0 bits", [](BmpSpec& s) { s.bpp = 0; });
  bmp("BMP claiming 100000 x 100000", [](BmpSpec& s) { s.w = 100000; s.h = 100000; });
  // The header asks for 4000 rows of 12000 bytes while the file holds 16.
  bmp("BMP claiming 4000 x 4000 with 16 bytes", [](BmpSpec& s) { s.w = 4000; s.h = 4000; });
  // The same 16 bytes are read as RLE8 commands for 16 million pixels, with no palette.
  bmp("BMP claiming 4000 x 4000 run-length with 16 bytes", [](BmpSpec& s) {
    s.w = 4000;
    s.h = 4000;
    s.bpp = 8;
    s.compression = 1;
  });
  bmp("BMP of width 0", [](BmpSpec& s) { s.w = 0; });
  bmp("BMP of negative width", [](BmpSpec& s) { s.w = -2; });
  // As an int, 0x80000000 is the lowest height, and its negation does not fit.
  bmp("BMP of the lowest height", [](BmpSpec& s) { s.h = static_cast<int>(0x80000000u); });
  bmp("BMP with a JPEG inside", [](BmpSpec& s) { s.compression = 4; });
  bmp("BMP with an unknown compression", [](BmpSpec& s) { s.compression = 77; });
  bmp("BMP 24 bits run-length", [](BmpSpec& s) { s.compression = 1; });
  bmp("BMP bit fields all zero", [](BmpSpec& s) {
    s.bpp = 32;
    s.compression = 3;
    s.masks = {0, 0, 0};
    s.pixels.assign(8, 0);
  });
  bmp("BMP top-down run-length", [](BmpSpec& s) {
    s.bpp = 8;
    s.compression = 1;
    s.h = -2;
    s.palette = {0};
  });
  // The absolute run 0 8 promises eight index bytes, but only 1 2 follow.
  bmp("BMP run-length cut inside an absolute run", [](BmpSpec& s) {
    s.w = 8;
    s.h = 1;
    s.bpp = 8;
    s.compression = 1;
    s.palette = {0};
    s.pixels = {0, 8, 1, 2};
  });
  // A single run of two pixels, with neither an end of line nor an end of bitmap, for a 2 x 2
  // image.
  bmp("BMP run-length ending before its rows", [](BmpSpec& s) {
    s.bpp = 8;
    s.compression = 1;
    s.palette = {0};
    s.pixels = {2, 0};
  });
  {
    Bytes f = goodBmp;
    Put32(f, 14, 1000);  // header size past the file
    files.emplace_back("BMP header size 1000", f);
    f = goodBmp;
    Put32(f, 14, 0xFFFFFFF0u);
    files.emplace_back("BMP header size near 4 GiB", f);
    f = goodBmp;
    Put32(f, 10, 0xFFFFFF00u);  // pixels beyond the file
    files.emplace_back("BMP pixel offset past the end", f);
    f = goodBmp;
    // The planes field at offset 26 is set to 0.
    Put16(f, 26, 0);
    files.emplace_back("BMP of no planes", f);
  }
  {
    Bytes f = goodPng;
    // Width 0x40000000 in the IHDR (the CRC no longer matches either).
    Put32(f, 16, 0x00000040);
    files.emplace_back("PNG claiming a huge width", f);
    Bytes g = goodPng;
    g[40] ^= 0xFF;  // inside the image data
    files.emplace_back("PNG with damaged data", g);
  }
  for (const auto& [name, data] : files) {
    Image img;
    // Set beforehand so the checks below see that a failed decode resets the width to 0 and leaves
    // no pixels.
    img.width = 99;
    EXPECT_FALSE(DecodeImage(data.data(), data.size(), &img)) << name;
    EXPECT_EQ(img.width, 0) << name;
    EXPECT_TRUE(img.pixels.empty()) << name;
    ImageInfo info;
    (void)ReadImageInfo(data.data(), data.size(), &info);  // may or may not tell the size; never harm
  }
  Image img;
  // A null buffer of length zero also fails.
  EXPECT_FALSE(DecodeImage(nullptr, 0, &img));
}

// ---- D3DX on a recording device ----

class D3DXImage : public ::testing::Test {
 protected:
  void SetUp() override { dev_ = CreateRecordingDevice(8, 8); }
  // The final Release must return 0, so a test that leaves another reference on the device fails
  // here.
  void TearDown() override { EXPECT_EQ(dev_->Release(), 0u); }
  // Writes under the test temp folder with a d3dx_ prefix. A failed write is reported, but the
  // path is still returned.
  std::string Write(const char* name, const Bytes& data) {
    std::string path = std::string(::testing::TempDir()) + "/d3dx_" + name;
    EXPECT_TRUE(WriteFile(path, data));
    return path;
  }
  // Reads level 0 read-only as Width * Height 32-bit values from the start of the locked bits,
  // taken as one contiguous run.
  std::vector<std::uint32_t> Texels(IDirect3DTexture9* t) {
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    std::vector<std::uint32_t> v(static_cast<const std::uint32_t*>(lr.pBits),
                                 static_cast<const std::uint32_t*>(lr.pBits) + d.Width * d.Height);
    t->UnlockRect(0);
    return v;
  }
  RecordingDevice* dev_ = nullptr;
};

TEST_F(D3DXImage, InformationOfEachKind) {
  // 15 colours for 5 x 3. The PNG has 7 x 2 RGBA pixels, which is 56 bytes.
  const std::string bmp = Write("info.bmp", Bmp24(5, 3, std::vector<DWORD>(15, 0)));
  const std::string png = Write("info.png", WritePng(7, 2, PNG_COLOR_TYPE_RGBA, 8, Bytes(56, 0)));
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileA(bmp.c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 5u);
  EXPECT_EQ(info.Height, 3u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
  ASSERT_EQ(D3DXGetImageInfoFromFileA(png.c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 7u);
  EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
  // A missing file, a null name and a 5-byte file that begins with BM all give
  // D3DXERR_INVALIDDATA.
  EXPECT_EQ(D3DXGetImageInfoFromFileA((bmp + "x").c_str(), &info), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXGetImageInfoFromFileA(nullptr, &info), D3DXERR_INVALIDDATA);
  const std::string junk = Write("junk.bmp", {'B', 'M', 1, 2, 3});
  EXPECT_EQ(D3DXGetImageInfoFromFileA(junk.c_str(), &info), D3DXERR_INVALIDDATA);
}

TEST_F(D3DXImage, NamesAreResolvedWithBackslashesAndAnyCase) {
  // The folder and file are created in mixed case, then named in lower case with backslashes, and
  // the call must still find them.
  const std::string dir = std::string(::testing::TempDir()) + "/D3dxCase";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  ASSERT_TRUE(WriteFile(dir + "/Tex.BMP", Bmp24(1, 1, {0x123456})));
  std::string name = std::string(::testing::TempDir()) + "\\d3dxcase\\tex.bmp";
  D3DXIMAGE_INFO info{};
  EXPECT_EQ(D3DXGetImageInfoFromFileA(name.c_str(), &info), D3D_OK);
}

TEST_F(D3DXImage, ColourKeyMakesTexelsTransparentBlack) {
  // Texel 0 is opaque magenta and texel 1 is 0x336699.
  const std::string f = Write("key.bmp", Bmp24(2, 1, {0xFF00FF, 0x336699}));
  struct Case {
    D3DCOLOR key;
    D3DFORMAT format;
    D3DFORMAT wantFormat;
    std::vector<std::uint32_t> want;
  };
  // Key 0 keys nothing, and the 24-bit source gets X8R8G8B8. A nonzero key gives A8R8G8B8, and
  // matching texels become 0. The last key has alpha 0, so it does not match the opaque 0xFFFF00FF
  // texel: nothing turns transparent, yet the format still gains alpha.
  const Case cases[] = {
      {0, D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8, {0xFFFF00FF, 0xFF336699}},
      {0xFFFF00FF, D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, {0x00000000, 0xFF336699}},
      {0xFFFF00FF, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, {0x00000000, 0xFF336699}},
      {0x00FF00FF, D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, {0xFFFF00FF, 0xFF336699}},  // the key's alpha counts
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    // With width and height 0 the texture keeps the file's 2 x 1 size, which the expected texels
    // assume.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(dev_, f.c_str(), 0, 0, D3DX_DEFAULT, 0, c.format, D3DPOOL_DEFAULT,
                                           D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, c.key, nullptr, nullptr, &t),
              D3D_OK);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, c.wantFormat) << Hex(c.key);
    EXPECT_EQ(Texels(t), c.want) << Hex(c.key);
    t->Release();
  }
}

TEST_F(D3DXImage, RequestedSizeResizes) {
  // 4 x 2: left half red, right half blue.
  const std::string f = Write("size.bmp", Bmp24(4, 2, {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF,
                                                        0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF}));
  IDirect3DTexture9* t = nullptr;
  D3DXIMAGE_INFO src{};
  // Asking for 2 x 1 halves both axes, so each texel covers one pure 2 x 2 half and red and blue
  // stay exact. src still reports the file's 4 x 2.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(dev_, f.c_str(), 2, 1, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                         D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, 0, &src, nullptr, &t),
            D3D_OK);
  EXPECT_EQ(src.Width, 4u);
  D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 2u);
  EXPECT_EQ(d.Height, 1u);
  EXPECT_EQ(Texels(t), (std::vector<std::uint32_t>{0xFFFF0000, 0xFF0000FF}));
  t->Release();
  // Upscaled with the linear filter, the middle blends.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(dev_, f.c_str(), 8, 2, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                         D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, 0, nullptr, nullptr, &t),
            D3D_OK);
  // Of the 8 texels in row 0, the ends keep the pure colours, and texels 3 and 4 beside the split
  // must differ from them.
  const auto v = Texels(t);
  EXPECT_EQ(v[0], 0xFFFF0000u);
  EXPECT_EQ(v[7], 0xFF0000FFu);
  EXPECT_NE(v[3], 0xFFFF0000u);
  EXPECT_NE(v[4], 0xFF0000FFu);
  t->Release();
}

TEST_F(D3DXImage, FailuresGiveNoTexture) {
  // 18 bytes: the signature, zeros where the file size and pixel offset go, and a header size of
  // 40 with no header bytes after it.
  const std::string junk = Write("bad.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0});
  // Non-null beforehand so the check below sees that a failure writes nullptr.
  IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
  EXPECT_EQ(D3DXCreateTextureFromFileExA(dev_, junk.c_str(), 0, 0, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                         D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, 0, nullptr, nullptr, &t),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(D3DXCreateTextureFromFileExA(dev_, "no such file.bmp", 0, 0, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                         D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, 0, nullptr, nullptr, &t),
            D3DXERR_INVALIDDATA);
  // A null device gives D3DERR_INVALIDCALL rather than the data error.
  EXPECT_EQ(D3DXCreateTextureFromFileExA(nullptr, junk.c_str(), 0, 0, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                         D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, 0, nullptr, nullptr, &t),
            D3DERR_INVALIDCALL);
  // None of the failed calls may leave a resource on the device.
  EXPECT_EQ(dev_->LiveResources(), 0);
}

}  // namespace
