// Shared helpers for the device tests: a small scene set-up like the renderer's (its projection, a
// camera looking straight down from 20 units, a directional light) and boards on the ground.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pf_d3d9.h"
#include "pf_d3dx9.h"
#include "pf_gdi.h"

namespace d3d9test {

using namespace pf;

// Eight floats in the order position, normal, texture coordinates; the static_assert pins the
// 32-byte size that Board passes as its buffer size and stride.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(Vertex) == 32);

// The renderer's projection (half field of view a, w = s z + 1).
inline D3DXMATRIX Projection(float width, float height) {
  const double a = 0.4607668304443359;
  const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
  D3DXMATRIX p;
  // The x scale divides by the aspect ratio, for example by 64/48 = 1.33 on the tests' 64 x 48
  // target.
  p._11 = c / (width / height);
  p._22 = c;
  p._33 = 1.001001f * s;
  p._34 = s;
  // With z' = 1.001001 s (z - 0.1) and w = s z + 1, a point at view depth 0.1 gets depth 0.
  p._43 = -0.1f * 1.001001f * s;
  p._44 = 1.0f;
  return p;
}

inline D3DXMATRIX CameraDown(float height = 20.0f) {
  // The target is moved 1e-5 along z so that the viewing direction is not parallel to up; a
  // parallel pair would give look-at a zero cross product.
  D3DXVECTOR3 eye(0, height, 0), at(0, 0, 1e-5f), up(0, 1, 0);
  D3DXMATRIX v;
  D3DXMatrixLookAtLH(&v, &eye, &at, &up);
  return v;
}

inline D3DMATERIAL9 Material(float dr, float dg, float db, float alpha = 1.0f) {
  // Ambient, specular and emissive are zeroed, so under GameLight only the diffuse term lights the
  // surface.
  D3DMATERIAL9 m{};
  m.Diffuse = {dr, dg, db, alpha};
  m.Ambient = {0, 0, 0, 1};
  m.Specular = {0, 0, 0, 1};
  m.Emissive = {0, 0, 0, 1};
  m.Power = 0;
  return m;
}

inline D3DMATERIAL9 Emissive(float r, float g, float b, float alpha = 1.0f) {
  // The diffuse colour is zero, so only the emissive colour shows. Alpha stays in Diffuse, where
  // Material puts it.
  D3DMATERIAL9 m = Material(0, 0, 0, alpha);
  m.Emissive = {r, g, b, 1};
  return m;
}

// A board lying on the plane y = height, centred at (cx, cz), half sizes hx, hz, facing up;
// reversed = the other winding. Texture u runs to the right, v downwards on screen, up to uvMax.
struct Board {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  // The corners run 0 top-left, 1 bottom-left, 2 bottom-right and 3 top-right, as seen from above.
  // For example, cx=8, cz=6, hx=hz=2 covers x 6..10 and z 4..8. If the index buffer fails, vb
  // stays set, so the caller still needs Release.
  bool Make(IDirect3DDevice9* d, float cx, float cz, float hx, float hz, float height = 0.0f, bool reversed = false,
            float uvMax = 1.0f) {
    // The buffers hold four 32-byte vertices and six 16-bit indices; the FVF code is the same one
    // RendererStates sets.
    if (FAILED(d->CreateVertexBuffer(4 * 32, 0, 0x112, D3DPOOL_DEFAULT, &vb, nullptr))) return false;
    if (FAILED(d->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr))) return false;
    Vertex* v;
    vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
    v[0] = {cx - hx, height, cz + hz, 0, 1, 0, 0, 0};
    v[1] = {cx - hx, height, cz - hz, 0, 1, 0, 0, uvMax};
    v[2] = {cx + hx, height, cz - hz, 0, 1, 0, uvMax, uvMax};
    v[3] = {cx + hx, height, cz + hz, 0, 1, 0, uvMax, 0};
    vb->Unlock();
    std::uint16_t* i;
    ib->Lock(0, 0, reinterpret_cast<void**>(&i), 0);
    // Both orders form two triangles over the same corners, wound in opposite directions, so the
    // CCW cull setting removes exactly one of them.
    const std::uint16_t front[6] = {0, 2, 1, 0, 3, 2}, back[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(i, reversed ? back : front, sizeof front);
    ib->Unlock();
    return true;
  }
  void Draw(IDirect3DDevice9* d) {
    d->SetStreamSource(0, vb, 0, 32);
    d->SetIndices(ib);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  }
  // Pointers are nulled, so a second Release or a Release after a failed Make does nothing.
  void Release() {
    if (vb) vb->Release();
    if (ib) ib->Release();
    vb = nullptr;
    ib = nullptr;
  }
};

// The renderer's fixed set-up.
inline void RendererStates(IDirect3DDevice9* d, float w, float h) {
  D3DXMATRIX p = Projection(w, h), v = CameraDown();
  d->SetTransform(D3DTS_PROJECTION, &p);
  d->SetTransform(D3DTS_VIEW, &v);
  // This must match the FVF code Board's buffers are created with.
  d->SetFVF(0x112);
  d->SetRenderState(D3DRS_LIGHTING, 1);
  d->SetRenderState(D3DRS_ZENABLE, 1);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  d->SetRenderState(D3DRS_SPECULARENABLE, 1);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Colour becomes texture times lit diffuse, and stage 0 alpha is modulated.
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// The game's light: direction (1, -2, 1), diffuse 1, ambient 0.3.
inline void GameLight(IDirect3DDevice9* d) {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 1};
  l.Ambient = {0.3f, 0.3f, 0.3f, 1};
  l.Specular = {0, 0, 0, 1};
  const float n = std::sqrt(6.0f);
  // The vector (1, -2, 1) has length sqrt 6. For an upward normal, N·(-L) = 2/sqrt 6 = 0.816,
  // which lights a diffuse-1 material to 208 (0xD0).
  l.Direction = {1 / n, -2 / n, 1 / n};
  l.Range = 10000;
  d->SetLight(0, &l);
  d->LightEnable(0, TRUE_);
}

// A canvas: a memory context with a top-down 32-bit DIB section.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  DWORD* bits = nullptr;
  int w = 0, h = 0;
  bool Make(int width, int height) {
    w = width;
    h = height;
    // The block holds the 40-byte header followed by three 4-byte colour masks.
    BYTE block[56] = {};
    BITMAPINFO* bi = reinterpret_cast<BITMAPINFO*>(block);
    bi->bmiHeader.biSize = 40;
    bi->bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 of bits is the top row that At reads.
    bi->bmiHeader.biHeight = -height;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = 32;
    bi->bmiHeader.biCompression = BI_BITFIELDS;
    // These masks place red in bits 16-23, so each pixel reads as 0x00RRGGBB.
    const DWORD masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    std::memcpy(block + 40, masks, sizeof masks);
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!dc || !bitmap) return false;
    bits = static_cast<DWORD*>(p);
    old = SelectObject(dc, bitmap);
    return true;
  }
  DWORD At(int x, int y) const { return bits[static_cast<std::size_t>(y) * w + x]; }
  ~Canvas() {
    if (dc) {
      // The original bitmap is selected back in before the DC is deleted, and only then is the DIB
      // deleted.
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
  }
};

// The back buffer copied into the canvas through the surface's device context.
inline HRESULT ReadBack(IDirect3DDevice9* d, Canvas& c) {
  IDirect3DSurface9* s = nullptr;
  // The surface and its DC are released on every path. After a successful GetDC, the result is
  // that of ReleaseDC.
  HRESULT hr = d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
  if (FAILED(hr)) return hr;
  HDC dc = nullptr;
  hr = s->GetDC(&dc);
  if (SUCCEEDED(hr)) {
    BitBlt(c.dc, 0, 0, c.w, c.h, dc, 0, 0, SRCCOPY);
    hr = s->ReleaseDC(dc);
  }
  s->Release();
  return hr;
}

inline bool Near(DWORD got, DWORD want, int tol = 2) {
  // Each colour byte may differ by up to tol; the top byte must match exactly. For example,
  // 0x007F0080 is near 0x00800080.
  for (int s = 0; s < 24; s += 8) {
    const int a = static_cast<int>((got >> s) & 0xFF), b = static_cast<int>((want >> s) & 0xFF);
    if (a - b > tol || b - a > tol) return false;
  }
  return (got >> 24) == (want >> 24);
}

inline std::string Hex(DWORD v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Writes a 24-bit bottom-up BMP of w x h pixels 0x00RRGGBB (rows given top first).
inline std::vector<std::uint8_t> Bmp24(int w, int h, const std::vector<DWORD>& px) {
  // Rows are padded to 4 bytes: width 2 gives 6 bytes padded to 8, width 1 gives 3 padded to 4.
  const int stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> f(54 + static_cast<std::size_t>(stride) * h, 0);
  auto put32 = [&](std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  // A positive height marks the file bottom-up, so the loop writes input row y to file row h-1-y.
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = f.data() + 54 + static_cast<std::size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const DWORD c = px[static_cast<std::size_t>(y) * w + x];
      // Bytes are stored blue, green, red.
      row[3 * x] = c & 0xFF;
      row[3 * x + 1] = (c >> 8) & 0xFF;
      row[3 * x + 2] = (c >> 16) & 0xFF;
    }
  }
  return f;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // The file is closed on every path after a successful open; the result is true only if every
  // byte was written and the close succeeded.
  return std::fclose(f) == 0 && ok;
}

}  // namespace d3d9test
