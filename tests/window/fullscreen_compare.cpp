// Compares what an X screen shows (an xwd dump of the root window) with the game's own screenshot
// (a 32- or 24-bit BMP): inside the game's window the screenshot must fill the largest rectangle of
// its shape, centred, the rest of the window black.
//
//   fullscreen_compare screenshot.bmp root.xwd X Y WIDTH HEIGHT [tolerance]
//
// X Y WIDTH HEIGHT is the game's window on the screen. The screenshot is scaled to the rectangle as
// the game scales it: by a whole number, pixel for pixel; by any other factor, filtered (bilinear,
// sampled at the pixel centres, edges clamped). Each channel may differ by the tolerance (default
// 2) for the filter's rounding. Prints the figures; exits 0 when the screen shows the frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pf_image.h"

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;  // 0x00RRGGBB, rows top first
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint32_t Be32(const unsigned char* p) { return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The game's screenshot, through the program's own BMP decoder.
bool ReadBmp(const char* path, Image* img) {
  std::vector<std::uint8_t> b;
  pf::Image decoded;
  if (!pf::ReadWholeFile(path, &b) || !pf::DecodeBmp(b.data(), b.size(), &decoded)) return false;
  img->w = decoded.width;
  img->h = decoded.height;
  img->px.resize(decoded.pixels.size());
  for (std::size_t i = 0; i < decoded.pixels.size(); ++i) img->px[i] = decoded.pixels[i] & 0xFFFFFFu;
  return true;
}

// ZPixmap dumps of a TrueColor screen of 24 or 32 bits a pixel.
bool ReadXwd(const char* path, Image* img) {
  std::vector<std::uint8_t> b;
  if (!pf::ReadWholeFile(path, &b) || b.size() < 100) return false;
  std::uint32_t hd[25];
  for (int i = 0; i < 25; ++i) hd[i] = Be32(&b[4 * i]);
  const std::uint32_t headerSize = hd[0], format = hd[2], w = hd[4], h = hd[5], byteOrder = hd[7], bpp = hd[11],
                      stride = hd[12], red = hd[14], green = hd[15], blue = hd[16], colours = hd[19];
  if (hd[1] != 7 || format != 2 || (bpp != 32 && bpp != 24)) return false;
  const std::size_t data = headerSize + static_cast<std::size_t>(colours) * 12;
  if (b.size() < data + static_cast<std::size_t>(stride) * h) return false;
  auto channel = [](std::uint32_t v, std::uint32_t mask) {
    if (!mask) return 0u;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return ((v & mask) >> shift) & 0xFFu;
  };
  img->w = static_cast<int>(w);
  img->h = static_cast<int>(h);
  img->px.resize(static_cast<std::size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const unsigned char* p = &b[data + static_cast<std::size_t>(y) * stride + x * (bpp / 8)];
      std::uint32_t v = 0;
      if (bpp == 32) v = byteOrder == 0 ? Le32(p) : Be32(p);
      else v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16) : (p[0] << 16 | p[1] << 8 | p[2]);
      img->px[static_cast<std::size_t>(y) * w + x] = channel(v, red) << 16 | channel(v, green) << 8 | channel(v, blue);
    }
  }
  return true;
}

// The frame's pixel (or filtered colour) under the centre of pixel (x, y) of a w x h rectangle.
std::uint32_t Scaled(const Image& f, int x, int y, int w, int h, bool filtered) {
  if (!filtered) return f.At(static_cast<int>(static_cast<long long>(x) * f.w / w), static_cast<int>(static_cast<long long>(y) * f.h / h));
  const double u = (x + 0.5) * f.w / w - 0.5, v = (y + 0.5) * f.h / h - 0.5;
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  const double a = u - x0, c = v - y0;
  auto at = [&](int px, int py) { return f.At(std::clamp(px, 0, f.w - 1), std::clamp(py, 0, f.h - 1)); };
  const std::uint32_t p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
  std::uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    auto ch = [s](std::uint32_t p) { return static_cast<double>((p >> s) & 0xFF); };
    const double top = ch(p00) * (1 - a) + ch(p10) * a, bottom = ch(p01) * (1 - a) + ch(p11) * a;
    out |= static_cast<std::uint32_t>(std::lround(top * (1 - c) + bottom * c)) << s;
  }
  return out;
}

int Diff(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s screenshot.bmp root.xwd X Y WIDTH HEIGHT [tolerance]\n", argv[0]);
    return 2;
  }
  Image frame, screen;
  if (!ReadBmp(argv[1], &frame)) {
    std::fprintf(stderr, "cannot read the screenshot %s\n", argv[1]);
    return 2;
  }
  if (!ReadXwd(argv[2], &screen)) {
    std::fprintf(stderr, "cannot read the screen dump %s\n", argv[2]);
    return 2;
  }
  const int wx = std::atoi(argv[3]), wy = std::atoi(argv[4]), ww = std::atoi(argv[5]), wh = std::atoi(argv[6]);
  const int tolerance = argc > 7 ? std::atoi(argv[7]) : 2;
  if (ww <= 0 || wh <= 0 || wx < 0 || wy < 0 || wx + ww > screen.w || wy + wh > screen.h) {
    std::fprintf(stderr, "the window %dx%d at %d,%d is not wholly on the %dx%d screen\n", ww, wh, wx, wy, screen.w, screen.h);
    return 1;
  }
  // The largest rectangle of the frame's shape in the window, centred.
  long long fw = frame.w, fh = frame.h;
  int rw = ww, rh = wh;
  if (static_cast<long long>(ww) * fh < static_cast<long long>(wh) * fw) rh = static_cast<int>((ww * fh + fw / 2) / fw);
  else if (static_cast<long long>(ww) * fh > static_cast<long long>(wh) * fw) rw = static_cast<int>((wh * fw + fh / 2) / fh);
  const int rx = (ww - rw) / 2, ry = (wh - rh) / 2;
  const bool filtered = rw % frame.w != 0 || rh % frame.h != 0;
  long long over = 0, sum = 0, border = 0, borderPixels = 0;
  int worst = 0, worstX = 0, worstY = 0;
  for (int y = 0; y < wh; ++y) {
    for (int x = 0; x < ww; ++x) {
      const std::uint32_t got = screen.At(wx + x, wy + y);
      if (x < rx || x >= rx + rw || y < ry || y >= ry + rh) {
        ++borderPixels;
        border += got != 0;
        continue;
      }
      const int d = Diff(got, Scaled(frame, x - rx, y - ry, rw, rh, filtered));
      sum += d;
      over += d > tolerance;
      if (d > worst) {
        worst = d;
        worstX = x;
        worstY = y;
      }
    }
  }
  // Rows of the frame that the screen does not show at all (as a frame shifted or cut would).
  int rowsMissing = 0;
  for (int fy = 0; fy < frame.h; ++fy) {
    const int y = ry + static_cast<int>((fy + 0.5) * rh / frame.h);
    int bad = 0;
    for (int x = 0; x < rw; ++x) bad += Diff(screen.At(wx + rx + x, wy + y), Scaled(frame, x, y - ry, rw, rh, filtered)) > tolerance;
    rowsMissing += bad * 2 > rw;
  }
  const long long inside = static_cast<long long>(rw) * rh;
  std::printf("frame %dx%d in window %dx%d at %d,%d: shown %dx%d at %d,%d of the window (%s)\n", frame.w, frame.h, ww, wh,
              wx, wy, rw, rh, rx, ry, filtered ? "filtered" : "pixel for pixel");
  std::printf("pixels off by more than %d: %lld of %lld; mean difference %.3f; largest %d at %d,%d\n", tolerance, over,
              inside, inside ? static_cast<double>(sum) / inside : 0.0, worst, worstX, worstY);
  std::printf("frame rows not shown: %d of %d; border pixels not black: %lld of %lld\n", rowsMissing, frame.h, border,
              borderPixels);
  return over == 0 && border == 0 && rowsMissing == 0 ? 0 : 1;
}
