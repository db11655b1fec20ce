// A Direct3D 9 style device: the subset the renderer plug-in draws with.
//
// Conventions kept from the interface this stands in for:
//  - operations return HRESULT (D3D_OK = 0, failures negative); out-pointers are left null on failure;
//  - objects are reference counted: AddRef/Release, the object goes when its count reaches 0;
//    every buffer, texture and surface holds a reference on its device, so a device lives until
//    its last resource is released even after its owner released it;
//  - matrices are row-major and points are row vectors multiplied on the left (p' = p x M);
//  - space is left-handed; CULL_CCW culls triangles that appear counter-clockwise on screen;
//  - colours are 0xAARRGGBB (D3DCOLOR).
// Two implementations sit behind these interfaces: OpenGL 2.1 compatibility (fixed function) in an
// SDL window's GL context, and a recording device for unit tests (pf_d3d9_record.h).
//
// Window: D3DPRESENT_PARAMETERS::hDeviceWindow (or CreateDevice's focus window) names the game's
// window. The device finds the SDL window behind it through the resolver set with
// D3D9SetWindowResolver; without one it looks for an SDL window whose window data "pf.HWND" holds
// that HWND (SDL_SetWindowData(sdlWindow, "pf.HWND", hwnd)), and failing that takes the only SDL
// window made with SDL_WINDOW_OPENGL. The SDL window must have been made with SDL_WINDOW_OPENGL
// for Present to show anything (a window without GL support: the device draws offscreen only). A null window gives a headless device: it draws
// into its offscreen back buffer in a hidden GL window of its own and Present shows nothing.
// The back buffer is always an offscreen framebuffer that keeps its pixels after Present.
#pragma once
#include "pf_types.h"

struct SDL_Window;

namespace pf {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using FLOAT = float;
using D3DCOLOR = DWORD;
using HANDLE = void*;

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// The interface version the program asks for.
constexpr UINT D3D_SDK_VERSION = 31;

// ---- basic value types ------------------------------------------------------------------------
struct D3DVECTOR {
  float x, y, z;
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};

struct D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

struct D3DRECT {
  LONG x1, y1, x2, y2;
};

// RECT (pf_types.h): (left, top) inclusive, (right, bottom) exclusive.

constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr D3DCOLOR D3DCOLOR_XRGB(unsigned r, unsigned g, unsigned b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }

// ---- enumerations (values are this layer's own) ------------------------------------------------
enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

// CreateDevice behaviour flags.
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x04;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr UINT D3DADAPTER_DEFAULT = 0;

enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_D16 = 80,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
};

enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };

enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
// Presentation interval: DEFAULT / ONE wait for the vertical retrace, IMMEDIATE does not.
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x1;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;  // UNKNOWN: the desktop's format (here always 32-bit X8R8G8B8)
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;  // D16
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

enum D3DTRANSFORMSTATETYPE : DWORD { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };

// Flexible vertex format bits. The renderer uses XYZ | NORMAL | TEX1 = 0x112 (32 bytes a vertex:
// position at 0, normal at 12, u v at 24); it is the only format the GL device draws.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_TEX1 = 0x100;

enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Render states. Defaults (what a new device holds):
//   ZENABLE TRUE (there is an automatic depth buffer), ZWRITEENABLE TRUE, ZFUNC LESSEQUAL,
//   CULLMODE CCW, LIGHTING TRUE, AMBIENT 0, SPECULARENABLE FALSE, LOCALVIEWER TRUE,
//   NORMALIZENORMALS FALSE, COLORVERTEX TRUE, SHADEMODE GOURAUD, FILLMODE SOLID,
//   ALPHABLENDENABLE FALSE, SRCBLEND ONE, DESTBLEND ZERO, BLENDOP ADD, ALPHATESTENABLE FALSE,
//   DITHERENABLE FALSE, FOGENABLE FALSE, FOGCOLOR 0, FOGTABLEMODE NONE, FOGVERTEXMODE NONE,
//   FOGSTART 0.0f, FOGEND 1.0f, FOGDENSITY 1.0f, RANGEFOGENABLE FALSE.
// Float-valued states (FOGSTART, FOGEND, FOGDENSITY) carry the bits of the float in the DWORD:
// use F2DW / DW2F.
enum D3DRENDERSTATETYPE : DWORD {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_BLENDOP = 171,
};

enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
};
enum D3DBLENDOP : DWORD { D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3 };
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

// Texture-stage states. Defaults: stage 0 COLOROP MODULATE, ALPHAOP SELECTARG1; stages above 0
// COLOROP DISABLE, ALPHAOP DISABLE; every stage COLORARG1 TEXTURE, COLORARG2 CURRENT,
// ALPHAARG1 TEXTURE, ALPHAARG2 CURRENT. Only stage 0 draws; a stage whose argument is TEXTURE with
// no texture bound passes the diffuse colour on.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
};
enum D3DTEXTUREOP : DWORD {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_ADD = 7,
};
constexpr DWORD D3DTA_DIFFUSE = 0x0;
constexpr DWORD D3DTA_CURRENT = 0x1;
constexpr DWORD D3DTA_TEXTURE = 0x2;
constexpr DWORD D3DTA_TFACTOR = 0x3;

// Sampler states. Defaults: ADDRESSU/V WRAP, MAGFILTER POINT, MINFILTER POINT, MIPFILTER NONE.
enum D3DSAMPLERSTATETYPE : DWORD {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
};
enum D3DTEXTUREADDRESS : DWORD { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREFILTERTYPE : DWORD { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

// Clear flags.
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;  // there is no stencil buffer: a Clear asking for it fails

// Lock flags.
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;

// Resource usage.
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DRESOURCETYPE : DWORD { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VERTEXBUFFER = 6, D3DRTYPE_INDEXBUFFER = 7 };

enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse;   // its alpha is the alpha of lit vertices
  D3DCOLORVALUE Ambient;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Emissive;
  float Power;
};

struct D3DLIGHT9 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Ambient;
  D3DVECTOR Position;
  D3DVECTOR Direction;  // world space; the direction the light travels
  float Range;
  float Falloff;
  float Attenuation0;
  float Attenuation1;
  float Attenuation2;
  float Theta;
  float Phi;
};

struct D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};

// A locked texture level: Pitch bytes per row, rows top first, texels 0xAARRGGBB.
struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};

inline DWORD F2DW(float f) {
  DWORD d;
  __builtin_memcpy(&d, &f, sizeof d);
  return d;
}
inline float DW2F(DWORD d) {
  float f;
  __builtin_memcpy(&f, &d, sizeof f);
  return f;
}

// ---- objects ----------------------------------------------------------------------------------
class IDirect3DDevice9;

// Reference counting shared by every object below.
class IUnknownLike {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;  // the count after the release; the object is gone at 0

 protected:
  virtual ~IUnknownLike() = default;
};

class IDirect3DResource9 : public IUnknownLike {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;  // adds a reference to the device
  virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
 public:
  virtual DWORD GetLevelCount() = 0;
};

// A 2-D texture of 32-bit texels (A8R8G8B8 or X8R8G8B8; X8 textures read as alpha 0xFF).
// Only level 0 exists: LockRect/UnlockRect give level 0 rows top first; the texture is
// re-uploaded at UnlockRect.
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

// Vertex and index buffers keep their data in system memory; Lock gives a pointer to it
// (offset and size 0 = the whole buffer), Unlock hands changes to the device.
class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
 public:
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
 public:
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// The back buffer as a surface. GetDC copies its pixels into a 32-bit memory device context
// (0x00RRGGBB, rows top first) that GDI's BitBlt reads and writes; ReleaseDC writes the
// context's pixels back into the back buffer when something was drawn into it.
class IDirect3DSurface9 : public IDirect3DResource9 {
 public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
};

class IDirect3DDevice9 : public IUnknownLike {
 public:
  // Transforms (row vectors): a vertex goes through WORLD x VIEW x PROJECTION. WORLD and VIEW
  // start as identity; PROJECTION starts as identity too.
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;

  // Only 0x112 draws; any value is stored.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;

  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;

  // Material (a new device holds an all-zero material) and lights.
  // One directional light is drawn: index 0. Lights are given in world space.
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;

  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

  // Resources. Each holds a reference on this device until it is released.
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  // format INDEX16 only.
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
  // levels: 0 or 1 (one level is made either way); format A8R8G8B8 or X8R8G8B8 (UNKNOWN = A8R8G8B8).
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;

  // Binding: the device holds its own reference on what is bound.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;  // null unbinds
  // The texture bound to a stage, with a reference added for the caller (null when none).
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;

  // Draws primCount triangles of indices startIndex.. of the bound index buffer, vertex
  // baseVertex + index of the bound stream 0. TRIANGLELIST only.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primCount) = 0;

  // Clears the whole back buffer (count 0, rects null) or the listed rectangles. Clearing ignores
  // ZWRITEENABLE. Asking for STENCIL fails: there is no stencil buffer.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // Shows the back buffer (source rectangle, null = all) at the top-left of the window (or the
  // destination rectangle), waiting for the vertical retrace as the presentation interval says.
  // The back buffer keeps its pixels afterwards.
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
};

class IDirect3D9 : public IUnknownLike {
 public:
  virtual UINT GetAdapterCount() = 0;
  // Makes a device drawing into params->hDeviceWindow (or focusWindow when that is null) with a
  // params->BackBufferWidth x BackBufferHeight offscreen back buffer (0 = the window's client size)
  // and a 16-bit depth buffer. Fails (device null) when no GL context can be had. REF devices are
  // the same GL device. The vertical-sync choice is params->PresentationInterval.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// The Direct3D object; null unless sdkVersion is D3D_SDK_VERSION. Which devices it makes is chosen
// when it is created: GL devices, or recording devices when D3D9UseRecordingDevices(1) was called
// or the environment variable PF_D3D9_DEVICE is "record".
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// ---- set-up for this layer ---------------------------------------------------------------------
// How the device finds the SDL window behind an HWND (null: the "pf.HWND" window-data lookup).
using D3D9WindowResolver = SDL_Window* (*)(HWND window);
void D3D9SetWindowResolver(D3D9WindowResolver resolver);

// 1: Direct3DCreate9 makes recording devices from now on; 0: GL devices (the default).
void D3D9UseRecordingDevices(int on);

// Test hook: 1 makes every following GL device creation fail as when no GL context can be had.
void D3D9SimulateNoGL(int on);

// 1: following GL devices draw straight into their window while it has the back buffer's size
// (8-bit colour, 16-bit depth) instead of into a framebuffer object copied to the window at
// Present; 0: they always use the framebuffer object; -1 (the default): the window when the
// environment variable PF_D3D9_DEVICE is "window". In a double-buffered window the frame
// presented is read back from the front buffer, and what is drawn after Present without a Clear
// lands on whatever the window system left in the back buffer. The pixels may differ from the
// framebuffer object's by a step of rounding (see pf_d3d9_gl.cpp).
void D3D9DrawIntoWindow(int on);

}  // namespace pf
