// Image decoders: our own BMP reader, PNG through libpng, JPEG through libjpeg.
#include "pf_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

#include "pf_file.h"

namespace pf {

namespace {

// Little-endian reads of 16 and 32 bits.
std::uint16_t Rd16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Rd32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Both sides must be positive and at most kMaxImageSide, and the product at most kMaxImagePixels.
// The product is formed unsigned 64-bit so it cannot overflow. Every decoder checks this before
// allocating.
bool SizeAllowed(long long w, long long h) {
  if (w <= 0 || h <= 0) return false;
  if (w > kMaxImageSide || h > kMaxImageSide) return false;
  return static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) <= kMaxImagePixels;
}

// The output is reset first, so a failed allocation leaves an empty 0 × 0 image. Pixels start at
// zero.
bool Allocate(Image* out, int w, int h) {
  out->width = 0;
  out->height = 0;
  out->pixels.clear();
  try {
    out->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out->width = w;
  out->height = h;
  return true;
}

// ---- BMP --------------------------------------------------------------------------------------

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// One colour channel described by a bit mask.
struct Channel {
  // A zero mask makes Get return 0, so the channel counts as absent.
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // mask >> shift
  // shift counts the mask's trailing zero bits, and max is the mask moved down to bit 0. Example:
  // 0x03E0 gives shift 5 and max 31.
  void Set(std::uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    if (m == 0) return;
    while (((m >> shift) & 1u) == 0) ++shift;
    max = m >> shift;
  }
  std::uint32_t Get(std::uint32_t px) const {
    if (max == 0) return 0;
    std::uint32_t v = (px & mask) >> shift;
    // An 8-bit field needs no scaling.
    if (max == 255) return v;
    // Scales to 0..255 with rounding. Example: max 31: v=31 gives 255, v=16 gives (4080+15)/31 =
    // 132.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(v) * 255u + max / 2) / max);
  }
};

// Filled in by ParseBmpHeader. The sizes are long long so that negating a 32-bit height is exact.
struct BmpHeader {
  long long width = 0;
  long long height = 0;  // positive: rows bottom first
  bool topDown = false;
  int bpp = 0;
  std::uint32_t compression = 0;
  std::uint32_t headerSize = 0;
  // The offsets count bytes from the start of the file.
  std::size_t paletteOffset = 0;
  int paletteEntrySize = 4;
  int paletteCount = 0;
  std::size_t pixelOffset = 0;
  Channel r, g, b, a;
  bool hasAlpha = false;
};

// Reads the 14-byte file header and one of the accepted info header sizes. The palette offset plus
// the palette's bytes, and the pixel offset, are kept within size, so DecodeBmpImpl can read the
// palette without further checks.
bool ParseBmpHeader(const std::uint8_t* d, std::size_t size, BmpHeader* h) {
  // 26 bytes covers the file header and the smallest, 12-byte, core header.
  if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M') return false;
  const std::uint32_t offBits = Rd32(d + 10);
  const std::uint32_t hs = Rd32(d + 14);
  h->headerSize = hs;
  if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124) return false;
  // The whole info header must be present before any of its fields are read.
  if (size < 14 + static_cast<std::size_t>(hs)) return false;
  const std::uint8_t* ih = d + 14;
  int planes;
  if (hs == 12) {
    h->width = Rd16(ih + 4);
    h->height = Rd16(ih + 6);  // the core header's sizes are unsigned, rows always bottom first
    planes = Rd16(ih + 8);
    h->bpp = Rd16(ih + 10);
    h->compression = kBiRgb;
    h->paletteEntrySize = 3;
  } else {
    // The cast to int32 makes a negative height keep its sign.
    h->width = static_cast<std::int32_t>(Rd32(ih + 4));
    h->height = static_cast<std::int32_t>(Rd32(ih + 8));
    planes = Rd16(ih + 12);
    h->bpp = Rd16(ih + 14);
    h->compression = Rd32(ih + 16);
  }
  if (planes != 1) return false;
  // A negative height means rows run top first; from here on the height is stored as a positive
  // value.
  if (h->height < 0) {
    h->topDown = true;
    h->height = -h->height;
  }
  if (!SizeAllowed(h->width, h->height)) return false;
  const int bpp = h->bpp;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;

  std::size_t after = 14 + hs;  // where masks (for a 40-byte header) and the palette start
  switch (h->compression) {
    case kBiRgb:
      break;
    case kBiRle8:
      // Run-length data is accepted only bottom first and only at its matching depth.
      if (bpp != 8 || h->topDown) return false;
      break;
    case kBiRle4:
      if (bpp != 4 || h->topDown) return false;
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bpp != 16 && bpp != 32) return false;
      break;
    default:
      return false;  // embedded JPEG / PNG and anything unknown
  }

  // Channel masks.
  if (bpp == 16) {
    // Default masks: 5-5-5 for 16 bits, 8-8-8 for 32 bits. Bitfields override them. With no alpha
    // mask these pixels come out opaque.
    h->r.Set(0x7C00);
    h->g.Set(0x03E0);
    h->b.Set(0x001F);
  } else if (bpp == 32) {
    h->r.Set(0x00FF0000);
    h->g.Set(0x0000FF00);
    h->b.Set(0x000000FF);
  }
  if (h->compression == kBiBitfields || h->compression == kBiAlphaBitfields) {
    const std::uint8_t* m;
    // An alpha mask is read for ALPHABITFIELDS, or when the header is 56 bytes or more.
    bool alpha = h->compression == kBiAlphaBitfields || hs >= 56;
    // With a 40-byte header the masks follow it: 12 bytes, or 16 with alpha. The palette start
    // moves past them. Larger headers hold the masks at offset 40 inside themselves, and the
    // header size check already covered that range.
    if (hs == 40) {
      const std::size_t n = h->compression == kBiAlphaBitfields ? 16 : 12;
      if (size < after + n) return false;
      m = d + after;
      after += n;
    } else {
      m = ih + 40;
      // For headers larger than 40 bytes, only the header size decides whether an alpha mask is
      // read.
      alpha = hs >= 56;
    }
    h->r.Set(Rd32(m));
    h->g.Set(Rd32(m + 4));
    h->b.Set(Rd32(m + 8));
    if (alpha) h->a.Set(Rd32(m + 12));
    // A file whose three colour masks are all zero is rejected.
    if (h->r.mask == 0 && h->g.mask == 0 && h->b.mask == 0) return false;
    h->hasAlpha = h->a.mask != 0;
  }

  // Palette.
  if (bpp <= 8) {
    // The colour count comes from offset 32 of the info header. Zero, or more than 2^bpp, means
    // the full table; for example, a 4-bit file with count 0 gets 16 entries. The core header
    // always uses the full table.
    std::uint32_t count = hs == 12 ? 0 : Rd32(ih + 32);
    const std::uint32_t full = 1u << bpp;
    if (count == 0 || count > full) count = full;
    h->paletteCount = static_cast<int>(count);
    h->paletteOffset = after;
    const std::size_t bytes = static_cast<std::size_t>(count) * h->paletteEntrySize;
    // A palette that runs past the end of the file is accepted when the pixel offset lies between
    // the palette start and the file end; only whole entries before it are kept.
    if (size < after + bytes) {
      // A palette cut short by the pixel offset: keep the entries that are there.
      if (offBits > after && offBits <= size) {
        h->paletteCount = static_cast<int>((offBits - after) / h->paletteEntrySize);
      } else {
        return false;
      }
    } else {
      after += bytes;
    }
  }
  // A pixel offset of 0 means the pixels start right after the masks and palette.
  h->pixelOffset = offBits != 0 ? offBits : after;
  // The pixel offset may not point into the headers or past the end of the file.
  if (h->pixelOffset < 14 + static_cast<std::size_t>(hs) || h->pixelOffset > size) return false;
  // A palette that overlaps the pixel data is cut to the entries before it. Example: pixels 40
  // bytes after the palette start with 4-byte entries leave 10 entries.
  if (bpp <= 8 && h->pixelOffset < h->paletteOffset + static_cast<std::size_t>(h->paletteCount) * h->paletteEntrySize) {
    h->paletteCount = static_cast<int>((h->pixelOffset - h->paletteOffset) / h->paletteEntrySize);
  }
  return true;
}

// Walks the run-length stream; writes indices when idx is not null (a first pass without it
// checks the stream before anything of the image's size is allocated).
bool DecodeRle(const std::uint8_t* src, std::size_t n, const BmpHeader& h, std::vector<std::uint8_t>* idx) {
  const long long w = h.width, ht = h.height;
  long long x = 0, y = 0;  // y counts from the bottom row
  std::size_t p = 0;
  const bool four = h.compression == kBiRle4;
  // Writes only inside the image; pixels past the width or rows past the height are counted but
  // dropped. Rows are flipped because run-length rows run bottom first while idx runs top first.
  auto put = [&](std::uint8_t v) {
    if (idx && x < w && y < ht) (*idx)[static_cast<std::size_t>((ht - 1 - y) * w + x)] = v;
    ++x;
  };
  while (true) {
    if (p + 2 > n) return y >= ht;  // data ended: fine only once every row was written
    const std::uint8_t count = src[p], value = src[p + 1];
    p += 2;
    if (count > 0) {
      // An encoded run repeats value count times. RLE4 alternates the high and low nibble, so
      // count 5 with 0x12 gives 1,2,1,2,1.
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
      // Once y goes past the height, the rest of the stream is ignored.
      if (y > ht) return true;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      // A delta takes two more bytes: how far to move right and how far up.
      if (p + 2 > n) return false;
      x += src[p];
      y += src[p + 1];
      p += 2;
    } else {  // absolute run
      // value pixels follow; RLE4 packs two to a byte. The bytes are padded to an even count.
      // Example: RLE4 with value 5 uses 3 bytes, padded to 4.
      const std::size_t bytes = four ? (value + 1u) / 2u : value;
      const std::size_t padded = (bytes + 1u) & ~std::size_t(1);
      if (p + bytes > n) return false;
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = src[p + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      // The padding step is clamped to the end of the data, so p never passes n.
      p += padded > n - p ? n - p : padded;
    }
  }
}

bool DecodeBmpImpl(const std::uint8_t* d, std::size_t size, Image* out) {
  BmpHeader h;
  if (!ParseBmpHeader(d, size, &h)) return false;
  const int w = static_cast<int>(h.width), ht = static_cast<int>(h.height);
  std::uint32_t palette[256];
  // Entries past the file's count stay opaque black, so any 8-bit index reads a defined colour.
  for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u;
  for (int i = 0; i < h.paletteCount && i < 256; ++i) {
    const std::uint8_t* e = d + h.paletteOffset + static_cast<std::size_t>(i) * h.paletteEntrySize;
    // Entries are stored blue, green, red; they become 0xFFRRGGBB.
    palette[i] = 0xFF000000u | (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) | e[0];
  }
  const std::uint8_t* src = d + h.pixelOffset;
  // ParseBmpHeader keeps pixelOffset at most size, so this cannot underflow.
  const std::size_t avail = size - h.pixelOffset;

  if (h.compression == kBiRle8 || h.compression == kBiRle4) {
    // The first pass checks the stream before the w*ht index buffer is allocated; the second pass
    // fills it.
    if (!DecodeRle(src, avail, h, nullptr)) return false;
    std::vector<std::uint8_t> idx;
    try {
      idx.assign(static_cast<std::size_t>(w) * ht, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!DecodeRle(src, avail, h, &idx)) return false;
    if (!Allocate(out, w, ht)) return false;
    // Each index is a byte and the table has 256 entries, so every lookup is in range.
    for (std::size_t i = 0; i < idx.size(); ++i) out->pixels[i] = palette[idx[i]];
    out->hasAlpha = false;
    return true;
  }

  // Rows are padded to whole 4-byte words. Example: width 3 at 24 bits is 72 bits, giving
  // (72+31)/32 = 3 words, or 12 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(w) * h.bpp + 31) / 32) * 4;
  // The whole pixel array must be present, or the file is treated as cut short.
  if (stride * static_cast<std::size_t>(ht) > avail) return false;  // truncated
  if (!Allocate(out, w, ht)) return false;
  out->hasAlpha = h.hasAlpha;
  for (int row = 0; row < ht; ++row) {
    const std::uint8_t* s = src + stride * static_cast<std::size_t>(row);
    // Bottom-first files store the last image row first.
    const int y = h.topDown ? row : ht - 1 - row;
    std::uint32_t* o = out->pixels.data() + static_cast<std::size_t>(y) * w;
    switch (h.bpp) {
      case 1:
        // The highest bit of each byte is the leftmost pixel.
        for (int x = 0; x < w; ++x) o[x] = palette[(s[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        for (int x = 0; x < w; ++x) o[x] = palette[(x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)];
        break;
      case 8:
        for (int x = 0; x < w; ++x) o[x] = palette[s[x]];
        break;
      case 24:
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* p = s + x * 3;
          o[x] = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
        }
        break;
      case 16:
      case 32:
        for (int x = 0; x < w; ++x) {
          const std::uint32_t px = h.bpp == 16 ? Rd16(s + x * 2) : Rd32(s + x * 4);
          // Without an alpha mask, pixels are opaque.
          const std::uint32_t a = h.hasAlpha ? h.a.Get(px) : 0xFFu;
          o[x] = (a << 24) | (h.r.Get(px) << 16) | (h.g.Get(px) << 8) | h.b.Get(px);
        }
        break;
    }
  }
  return true;
}

// ---- PNG --------------------------------------------------------------------------------------

struct PngSource {
  // The memory being read and the read position, handed to libpng as its I/O pointer.
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  // The check is written as n > size - pos, so pos + n cannot overflow. A short read raises
  // png_error, which ends in PngError's jump.
  if (n > s->size - s->pos) png_error(png, "truncated");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

// libpng's error handler must not return, so it jumps back to the setjmp in PngDecode. Warnings
// are dropped.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Reads the header, or the whole image when out is not null. Kept free of objects with
// destructors between setjmp and the reads, apart from the caller-owned ones.
bool PngDecode(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* out,
               std::vector<png_bytep>* rows) {
  // The 8-byte PNG signature is checked before any libpng structure is created.
  if (size < 8 || png_sig_cmp(const_cast<png_bytep>(data), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop pi = png_create_info_struct(png);
  if (!pi) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource src{data, size, 0};
  // Any libpng error after this point lands here, frees both structures and returns false. out and
  // rows belong to the caller, so no destructor is skipped.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pi, nullptr);
    return false;
  }
  // libpng itself rejects larger sides, and the memory for any one chunk is capped at 64 MiB.
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, 64u << 20);
  png_set_read_fn(png, &src, PngRead);
  png_read_info(png, pi);
  const png_uint_32 w = png_get_image_width(png, pi), h = png_get_image_height(png, pi);
  const int colorType = png_get_color_type(png, pi);
  const int depth = png_get_bit_depth(png, pi);
  // Alpha is reported for colour types with an alpha channel, or when a tRNS chunk is present.
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, pi, PNG_INFO_tRNS);
  if (!SizeAllowed(w, h)) {
    png_destroy_read_struct(&png, &pi, nullptr);
    return false;
  }
  if (info) {
    info->kind = ImageKind::Png;
    info->width = static_cast<int>(w);
    info->height = static_cast<int>(h);
    // Bits in the file per pixel; for example, 8-bit RGBA gives 32.
    info->bitsPerPixel = depth * png_get_channels(png, pi);
    info->hasAlpha = alpha;
  }
  if (out) {
    // These transforms turn every colour type into 8-bit B,G,R,A bytes, which on a little-endian
    // host read as 0xAARRGGBB.
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, pi, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    // Images without alpha get an opaque 0xFF filler.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // With interlace handling on, png_read_image puts all passes together.
    png_set_interlace_handling(png);
    png_read_update_info(png, pi);
    // After the transforms each row must be exactly w*4 bytes, because the row pointers below
    // point straight into the pixel array.
    if (png_get_rowbytes(png, pi) != static_cast<png_size_t>(w) * 4 || !Allocate(out, static_cast<int>(w), static_cast<int>(h))) {
      png_destroy_read_struct(&png, &pi, nullptr);
      return false;
    }
    out->hasAlpha = alpha;
    rows->resize(h);
    for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = reinterpret_cast<png_bytep>(out->pixels.data() + static_cast<std::size_t>(y) * w);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &pi, nullptr);
  return true;
}

// ---- JPEG -------------------------------------------------------------------------------------

struct JpegError {
  // mgr is the first member, so the err pointer that libjpeg passes back can be cast to the whole
  // struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's error_exit must not return, so it jumps back to the setjmp in JpegDecode. Messages are
// dropped.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegMessage(j_common_ptr) {}

bool JpegDecode(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* out, std::vector<std::uint8_t>* row) {
  // The file must start with the JPEG start-of-image marker bytes 0xFF 0xD8.
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegMessage;
  // Any libjpeg error after this point lands here, frees the decompressor and returns false.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeAllowed(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (info) {
    info->kind = ImageKind::Jpeg;
    info->width = static_cast<int>(cinfo.image_width);
    info->height = static_cast<int>(cinfo.image_height);
    // For example, 24 for colour and 8 for grey.
    info->bitsPerPixel = 8 * cinfo.num_components;
    info->hasAlpha = false;
  }
  if (out) {
    // Asking for RGB gives three components for both grey and colour sources; any other output is
    // rejected below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    if (cinfo.output_components != 3 || !Allocate(out, w, h)) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    out->hasAlpha = false;
    row->resize(static_cast<std::size_t>(w) * 3);
    // Decodes one scanline at a time into row, then packs it as opaque 0xFFRRGGBB.
    while (cinfo.output_scanline < cinfo.output_height) {
      const int y = static_cast<int>(cinfo.output_scanline);
      JSAMPROW r = row->data();
      // Stops early if libjpeg returns no scanline.
      if (jpeg_read_scanlines(&cinfo, &r, 1) != 1) break;
      std::uint32_t* o = out->pixels.data() + static_cast<std::size_t>(y) * w;
      const std::uint8_t* s = row->data();
      for (int x = 0; x < w; ++x)
        o[x] = 0xFF000000u | (static_cast<std::uint32_t>(s[3 * x]) << 16) | (static_cast<std::uint32_t>(s[3 * x + 1]) << 8) | s[3 * x + 2];
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

// Decides by the leading bytes only; nothing after them is checked.
ImageKind DetectImageKind(const std::uint8_t* data, std::size_t size) {
  if (!data) return ImageKind::Unknown;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageKind::Bmp;
  // Compared against PNG's eight-byte signature.
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageKind::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::Jpeg;
  return ImageKind::Unknown;
}

bool ReadImageInfo(const std::uint8_t* data, std::size_t size, ImageInfo* info) {
  if (!info) return false;
  *info = ImageInfo();
  switch (DetectImageKind(data, size)) {
    case ImageKind::Bmp: {
      BmpHeader h;
      if (!ParseBmpHeader(data, size, &h)) return false;
      info->kind = ImageKind::Bmp;
      info->width = static_cast<int>(h.width);
      info->height = static_cast<int>(h.height);
      info->bitsPerPixel = h.bpp;
      info->hasAlpha = h.hasAlpha;
      return true;
    }
    case ImageKind::Png:
      return PngDecode(data, size, info, nullptr, nullptr);
    case ImageKind::Jpeg:
      return JpegDecode(data, size, info, nullptr, nullptr);
    default:
      return false;
  }
}

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Image* out) {
  if (!data || !out) return false;
  return DecodeBmpImpl(data, size, out);
}

bool DecodePng(const std::uint8_t* data, std::size_t size, Image* out) {
  if (!data || !out) return false;
  std::vector<png_bytep> rows;
  return PngDecode(data, size, nullptr, out, &rows);
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Image* out) {
  if (!data || !out) return false;
  std::vector<std::uint8_t> row;
  return JpegDecode(data, size, nullptr, out, &row);
}

bool DecodeImage(const std::uint8_t* data, std::size_t size, Image* out) {
  bool ok = false;
  switch (DetectImageKind(data, size)) {
    case ImageKind::Bmp:
      ok = DecodeBmp(data, size, out);
      break;
    case ImageKind::Png:
      ok = DecodePng(data, size, out);
      break;
    case ImageKind::Jpeg:
      ok = DecodeJpeg(data, size, out);
      break;
    default:
      break;
  }
  // On failure the output is reset to an empty image, so no partly decoded pixels remain.
  if (!ok && out) *out = Image();
  return ok;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* out) {
  if (!path || !out || !*path) return false;
  out->clear();
  std::FILE* f = pf::fopen(path, "rb");
  if (!f) return false;
  bool ok = false;
  // The size is found by seeking to the end. Files over 256 MiB fail, and an empty file succeeds
  // with an empty vector.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long n = std::ftell(f);
    if (n >= 0 && n <= (256L << 20) && std::fseek(f, 0, SEEK_SET) == 0) {
      try {
        out->resize(static_cast<std::size_t>(n));
        ok = n == 0 || std::fread(out->data(), 1, static_cast<std::size_t>(n), f) == static_cast<std::size_t>(n);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
  }
  std::fclose(f);
  // Any failure leaves out empty.
  if (!ok) out->clear();
  return ok;
}

}  // namespace pf
