// Image decoders: BMP (our own: 1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8, bit fields, either row
// order), PNG (libpng) and JPEG (libjpeg). Every decoder gives 32-bit texels 0xAARRGGBB, rows top
// first; BMP and JPEG texels have alpha 0xFF (32-bit BMP with an alpha mask keeps its alpha).
// Bad input (truncated, not an image, unknown depth or compression, sizes beyond the limits)
// gives false, never reads out of bounds and never allocates a size the data cannot back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

enum class ImageKind { Unknown, Bmp, Png, Jpeg };

struct ImageInfo {
  ImageKind kind = ImageKind::Unknown;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // of the file (BMP 1..32, PNG/JPEG bits x channels)
  bool hasAlpha = false;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width x height, rows top first, 0xAARRGGBB
  bool hasAlpha = false;
};

// Largest decoded image: both sides at most kMaxImageSide and at most kMaxImagePixels texels.
constexpr int kMaxImageSide = 16384;
constexpr std::size_t kMaxImagePixels = std::size_t(16) << 20;

ImageKind DetectImageKind(const std::uint8_t* data, std::size_t size);
bool ReadImageInfo(const std::uint8_t* data, std::size_t size, ImageInfo* info);
bool DecodeImage(const std::uint8_t* data, std::size_t size, Image* out);
bool DecodeBmp(const std::uint8_t* data, std::size_t size, Image* out);
bool DecodePng(const std::uint8_t* data, std::size_t size, Image* out);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Image* out);

// Reads a whole file (at most 256 MiB), the name resolved as pf::ResolvePath does ('\\', case).
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* out);

}  // namespace pf
