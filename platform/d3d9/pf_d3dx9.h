// The D3DX 9 utility subset: matrix helpers (row vectors, left-handed), image information and
// texture creation from an image file (BMP of every depth, PNG, JPEG).
#pragma once
#include "pf_d3d9.h"

namespace pf {

struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() : D3DVECTOR{0.0f, 0.0f, 0.0f} {}
  D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
};

struct D3DXMATRIX : D3DMATRIX {
  D3DXMATRIX() : D3DMATRIX{} {}
  D3DXMATRIX(const D3DMATRIX& m_) : D3DMATRIX(m_) {}
  float& operator()(unsigned row, unsigned col) { return m[row][col]; }
  float operator()(unsigned row, unsigned col) const { return m[row][col]; }
};

// Each returns its out argument.
// Left-handed look-at: z = normalize(at - eye), x = normalize(up x z), y = z x x; rows 1-3 hold
// (x, y, z) in their columns and row 4 is (-x.eye, -y.eye, -z.eye, 1).
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
// Roll about z, then pitch about x, then yaw about y (for row vectors: Rz(roll) x Rx(pitch) x Ry(yaw)).
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
// out = a x b (a applied first); out may be a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);

enum D3DXIMAGE_FILEFORMAT : DWORD { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_PNG = 3 };

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;      // 1
  UINT MipLevels;  // 1
  D3DFORMAT Format;  // A8R8G8B8 for images with alpha, X8R8G8B8 (or R8G8B8 / R5G6B5 ...) otherwise
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

// File names may use '\' or '/' and any letter case: they are resolved as pf::ResolvePath does.

// Size and format of an image file without decoding its pixels. D3DXERR_INVALIDDATA when the
// file is missing, not an image, truncated or of an unsupported kind.
HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info);

// Loads an image file into a new texture of one level.
//  width, height: 0 or D3DX_DEFAULT / D3DX_DEFAULT_NONPOW2 = the file's size; else the image is
//    resized to that size with `filter` (NONE / POINT: nearest texel, anything else: bilinear).
//  mipLevels: any value; one level is made.
//  format: UNKNOWN = A8R8G8B8 when keyed or when the image has alpha, else X8R8G8B8.
//  colorKey: 0 = none; else every texel whose colour equals the key (0xAARRGGBB, compared with
//    the texel's alpha, 0xFF for images without alpha) becomes 0x00000000, before resizing.
//  srcInfo: receives the file's information when not null.
// Fails with D3DXERR_INVALIDDATA on a bad file, D3DERR_INVALIDCALL on null arguments.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture);

}  // namespace pf
