// D3DX image information and texture creation from image files.
#include <cmath>
#include <vector>

#include "pf_d3dx9.h"
#include "pf_image.h"

namespace pf {

namespace {

// Largest width or height accepted for a created texture, whether it comes from the file or from
// the caller.
constexpr UINT kMaxTextureSide = 16384;

// A null or empty name fails before any file access.
bool LoadFile(const char* file, std::vector<std::uint8_t>* data) { return file && *file && ReadWholeFile(file, data); }

// Reports one 2D level of depth 1 and one mip level. Any kind other than PNG or JPEG is reported
// as a BMP file.
void FillInfo(const ImageInfo& in, D3DXIMAGE_INFO* out) {
  out->Width = static_cast<UINT>(in.width);
  out->Height = static_cast<UINT>(in.height);
  out->Depth = 1;
  out->MipLevels = 1;
  out->ResourceType = D3DRTYPE_TEXTURE;
  switch (in.kind) {
    case ImageKind::Png:
      out->ImageFileFormat = D3DXIFF_PNG;
      break;
    case ImageKind::Jpeg:
      out->ImageFileFormat = D3DXIFF_JPG;
      break;
    default:
      out->ImageFileFormat = D3DXIFF_BMP;
      break;
  }
  // Alpha wins over everything else. Only 24-bit and 16-bit BMPs get their own formats; the rest,
  // for example any JPEG, is reported as X8R8G8B8.
  if (in.hasAlpha)
    out->Format = D3DFMT_A8R8G8B8;
  else if (in.kind == ImageKind::Bmp && in.bitsPerPixel == 24)
    out->Format = D3DFMT_R8G8B8;
  else if (in.kind == ImageKind::Bmp && in.bitsPerPixel == 16)
    out->Format = D3DFMT_X1R5G5B5;
  else
    out->Format = D3DFMT_X8R8G8B8;
}

// Interpolates each of the four bytes separately and rounds to the nearest value, clamping at 255.
// Example: a=0x00000000, b=0x000000FF and t=0.5 give 127.5+0.5, which truncates to 128 (0x80).
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, float t) {
  std::uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    const float ca = static_cast<float>((a >> s) & 0xFF), cb = static_cast<float>((b >> s) & 0xFF);
    const float v = ca + (cb - ca) * t;
    std::uint32_t c = static_cast<std::uint32_t>(v + 0.5f);
    if (c > 255) c = 255;
    r |= c << s;
  }
  return r;
}

// Resizes with texel centres mapped onto texel centres.
void Resize(const Image& src, UINT w, UINT h, bool linear, std::vector<std::uint32_t>* out) {
  // The output holds w*h texels. sx and sy are the source texels per output texel.
  out->resize(static_cast<std::size_t>(w) * h);
  // Example: shrinking 4 wide to 2 gives sx=2. Output x=0 has its centre at 1.0, so point sampling
  // takes texel 1. The linear path gets fx=0.5, x0=0 and tx=0.5, the average of texels 0 and 1.
  const float sx = static_cast<float>(src.width) / static_cast<float>(w);
  const float sy = static_cast<float>(src.height) / static_cast<float>(h);
  // Coordinates are clamped to the edge, so taps outside the image repeat border texels. When
  // enlarging 2 to 4 (sx=0.5), x=0 gives fx=-0.25 and x0=-1, read as texel 0.
  auto at = [&](int x, int y) {
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= src.width) x = src.width - 1;
    if (y >= src.height) y = src.height - 1;
    return src.pixels[static_cast<std::size_t>(y) * src.width + x];
  };
  for (UINT y = 0; y < h; ++y) {
    for (UINT x = 0; x < w; ++x) {
      std::uint32_t v;
      if (!linear) {
        v = at(static_cast<int>((x + 0.5f) * sx), static_cast<int>((y + 0.5f) * sy));
      } else {
        const float fx = (x + 0.5f) * sx - 0.5f, fy = (y + 0.5f) * sy - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float tx = fx - x0, ty = fy - y0;
        const std::uint32_t top = Lerp(at(x0, y0), at(x0 + 1, y0), tx);
        const std::uint32_t bottom = Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
        v = Lerp(top, bottom, ty);
      }
      (*out)[static_cast<std::size_t>(y) * w + x] = v;
    }
  }
}

}  // namespace

// info may be null; the file is still read and its header checked.
HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info) {
  std::vector<std::uint8_t> data;
  if (!LoadFile(file, &data)) return D3DXERR_INVALIDDATA;
  ImageInfo in;
  if (!ReadImageInfo(data.data(), data.size(), &in)) return D3DXERR_INVALIDDATA;
  if (info) FillInfo(in, info);
  return D3D_OK;
}

// Flow: read the file, read its header, decode, apply the colour key, choose the size, resize if
// needed, create the texture, lock level 0, copy rows, unlock.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width, UINT height, UINT mipLevels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*, IDirect3DTexture9** texture) {
  // The output is cleared first, so every failure leaves it null.
  if (texture) *texture = nullptr;
  if (!device || !file || !texture) return D3DERR_INVALIDCALL;
  std::vector<std::uint8_t> data;
  if (!LoadFile(file, &data)) return D3DXERR_INVALIDDATA;
  ImageInfo in;
  Image img;
  if (!ReadImageInfo(data.data(), data.size(), &in) || !DecodeImage(data.data(), data.size(), &img)) return D3DXERR_INVALIDDATA;
  if (srcInfo) FillInfo(in, srcInfo);

  // The key must match all 32 bits, alpha included, and matching texels become fully transparent
  // black. The decoders give opaque pixels alpha 0xFF, so a key needs that alpha to match them.
  if (colorKey != 0) {
    for (std::uint32_t& t : img.pixels)
      if (t == colorKey) t = 0x00000000u;
  }
  // 0 and either default value mean the image's own size; no rounding to a power of two is done.
  auto pick = [](UINT asked, int own) {
    return (asked == 0 || asked == D3DX_DEFAULT || asked == D3DX_DEFAULT_NONPOW2) ? static_cast<UINT>(own) : asked;
  };
  const UINT w = pick(width, img.width), h = pick(height, img.height);
  if (w > kMaxTextureSide || h > kMaxTextureSide) return D3DERR_INVALIDCALL;
  // With no format asked for, an alpha format is chosen when a colour key is in use or the source
  // has alpha.
  if (format == D3DFMT_UNKNOWN) format = (colorKey != 0 || img.hasAlpha) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;

  std::vector<std::uint32_t> resized;
  const std::vector<std::uint32_t>* texels = &img.pixels;
  if (w != static_cast<UINT>(img.width) || h != static_cast<UINT>(img.height)) {
    // Only the low byte selects the filter: none or point means nearest texel, anything else means
    // bilinear.
    const DWORD f = filter & 0xFF;
    Resize(img, w, h, !(f == D3DX_FILTER_NONE || f == D3DX_FILTER_POINT), &resized);
    texels = &resized;
  }

  IDirect3DTexture9* t = nullptr;
  // D3DX_DEFAULT becomes 0, which asks Direct3D 9 for a full mip chain.
  HRESULT hr = device->CreateTexture(w, h, mipLevels == D3DX_DEFAULT ? 0 : mipLevels, usage, format, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  D3DLOCKED_RECT lr;
  hr = t->LockRect(0, &lr, nullptr, 0);
  if (FAILED(hr)) {
    // The texture is released when the lock fails, so it does not leak.
    t->Release();
    return hr;
  }
  // Rows are stepped by the locked pitch, which may be larger than w*4 bytes.
  for (UINT y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + static_cast<std::size_t>(y) * lr.Pitch);
    for (UINT x = 0; x < w; ++x) row[x] = (*texels)[static_cast<std::size_t>(y) * w + x];
  }
  t->UnlockRect(0);
  *texture = t;
  return D3D_OK;
}

}  // namespace pf
