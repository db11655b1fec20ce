// Writes small valid images of every kind the decoders read into the folder given.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low n bytes of v at offset o, least significant first, into a buffer that must
// already be large enough.
void Put(Bytes& f, std::size_t o, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) f[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP with a 40-byte header, `extra` words after it (masks, palette), then the pixel bytes.
Bytes Bmp(int w, int h, int bpp, std::uint32_t compression, const std::vector<std::uint32_t>& extra, const Bytes& pixels) {
  // 54 is the 14-byte file header plus the 40-byte info header, and the extra words sit between
  // the headers and the pixels. Example: b8.bmp has 3 palette words, so its pixels start at 66.
  const std::size_t off = 54 + extra.size() * 4;
  Bytes f(off + pixels.size(), 0);
  f[0] = 'B';
  f[1] = 'M';
  // Offsets 2 and 10 hold the file size and the pixel offset; the info header begins at 14.
  Put(f, 2, static_cast<std::uint32_t>(f.size()), 4);
  Put(f, 10, static_cast<std::uint32_t>(off), 4);
  Put(f, 14, 40, 4);
  Put(f, 18, static_cast<std::uint32_t>(w), 4);
  // A negative height is stored as its two's complement, which marks a top-down image such as
  // b24.bmp.
  Put(f, 22, static_cast<std::uint32_t>(h), 4);
  Put(f, 26, 1, 2);
  Put(f, 28, static_cast<std::uint32_t>(bpp), 2);
  Put(f, 30, compression, 4);
  // The colour count at offset 46 is set only for palette images. With bitfields (compression 3),
  // the extra words are masks rather than a palette.
  if (bpp <= 8 && compression != 3) Put(f, 46, static_cast<std::uint32_t>(extra.size()), 4);
  for (std::size_t i = 0; i < extra.size(); ++i) Put(f, 54 + 4 * i, extra[i], 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) f[off + i] = pixels[i];
  return f;
}

Bytes Png(int colorType, const Bytes& rows, int w, int h) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The write callback appends each chunk libpng emits to out; a memory sink needs no flush
  // function.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Every row has the same length, so rows must hold exactly h rows and h must be above zero.
  const std::size_t stride = rows.size() / h;
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rows.data() + stride * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Jpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes row(static_cast<std::size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    // Only the red byte of each pixel is set, to x*16 + row*8, which is at most 168 for an 8x8
    // image; green and blue stay zero.
    for (int x = 0; x < w; ++x) row[3 * x] = static_cast<std::uint8_t>(x * 16 + c.next_scanline * 8);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The encoded bytes are copied out of the library's buffer before it is freed.
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_image_seeds <folder>\n");
    return 2;
  }
  // Compression 0 is plain, 1 and 2 are RLE8 and RLE4, and 3 is bitfields. b24's two rows of 6
  // bytes are padded to 8 each, hence 16 bytes.
  const std::vector<std::pair<const char*, Bytes>> seeds = {
      {"b1.bmp", Bmp(5, 2, 1, 0, {0, 0xFFFFFF}, {0xA8, 0, 0, 0, 0x50, 0, 0, 0})},
      {"b4.bmp", Bmp(3, 1, 4, 0, {0xFF0000, 0x00FF00, 0x0000FF}, {0x01, 0x20, 0, 0})},
      {"b8.bmp", Bmp(2, 2, 8, 0, {1, 2, 3}, {0, 1, 0, 0, 2, 0, 0, 0})},
      {"b16.bmp", Bmp(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00})},
      {"b565.bmp", Bmp(2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0xFF, 0xFF})},
      {"b24.bmp", Bmp(2, -2, 24, 0, {}, Bytes(16, 0x80))},
      {"b32.bmp", Bmp(1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 4})},
      {"rle8.bmp", Bmp(3, 2, 8, 1, {0, 1, 2}, {2, 0, 0, 0, 0, 3, 1, 2, 0, 0, 0, 2, 1, 0, 1, 1, 0, 1})},
      {"rle4.bmp", Bmp(3, 2, 4, 2, {0, 1, 2}, {3, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1})},
      {"rgba.png", Png(PNG_COLOR_TYPE_RGBA, Bytes(2 * 2 * 4, 0x7F), 2, 2)},
      {"grey.png", Png(PNG_COLOR_TYPE_GRAY, Bytes(3 * 2, 0x40), 3, 2)},
      {"small.jpg", Jpeg(8, 8)},
  };
  for (const auto& [name, data] : seeds) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Stops at the first file that can't be opened; files already written stay.
    if (!f) return 1;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  return 0;
}
