// Any bytes through the image decoders: no crash, no read out of bounds, and a decoded image
// whose size agrees with what the header query says.
#include <cstdint>
#include <cstdlib>

#include "pf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pf::ImageInfo info;
  const bool known = pf::ReadImageInfo(data, size, &info);
  pf::Image img;
  if (pf::DecodeImage(data, size, &img)) {
    if (!known || img.width != info.width || img.height != info.height) std::abort();
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height)) std::abort();
    if (img.width > pf::kMaxImageSide || img.height > pf::kMaxImageSide) std::abort();
  } else if (!img.pixels.empty() || img.width != 0) {
    std::abort();
  }
  return 0;
}
