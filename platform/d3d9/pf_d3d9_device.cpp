// The device: state with the defaults of a new device, resources and their reference counts,
// the call record, the recording back end and the Direct3D object.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "pf_d3d9_impl.h"
#include "pf_gdi_detail.h"

namespace pf {
namespace d3d9impl {

namespace {

// Clears all sixteen entries, then sets the diagonal to 1, so a new device's WORLD, VIEW and
// PROJECTION matrices map every point to itself.
void Identity(D3DMATRIX* m) {
  std::memset(m, 0, sizeof *m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// Pairs a state value with the name the call record prints for it.
struct StateName {
  DWORD value;
  const char* name;
};

// Names for the render states the record spells out. A state missing from this table is logged as
// its plain number.
const StateName kRenderStateNames[] = {
    {D3DRS_ZENABLE, "ZENABLE"},
    {D3DRS_FILLMODE, "FILLMODE"},
    {D3DRS_SHADEMODE, "SHADEMODE"},
    {D3DRS_ZWRITEENABLE, "ZWRITEENABLE"},
    {D3DRS_ALPHATESTENABLE, "ALPHATESTENABLE"},
    {D3DRS_SRCBLEND, "SRCBLEND"},
    {D3DRS_DESTBLEND, "DESTBLEND"},
    {D3DRS_CULLMODE, "CULLMODE"},
    {D3DRS_ZFUNC, "ZFUNC"},
    {D3DRS_ALPHAREF, "ALPHAREF"},
    {D3DRS_ALPHAFUNC, "ALPHAFUNC"},
    {D3DRS_DITHERENABLE, "DITHERENABLE"},
    {D3DRS_ALPHABLENDENABLE, "ALPHABLENDENABLE"},
    {D3DRS_FOGENABLE, "FOGENABLE"},
    {D3DRS_SPECULARENABLE, "SPECULARENABLE"},
    {D3DRS_FOGCOLOR, "FOGCOLOR"},
    {D3DRS_FOGTABLEMODE, "FOGTABLEMODE"},
    {D3DRS_FOGSTART, "FOGSTART"},
    {D3DRS_FOGEND, "FOGEND"},
    {D3DRS_FOGDENSITY, "FOGDENSITY"},
    {D3DRS_RANGEFOGENABLE, "RANGEFOGENABLE"},
    {D3DRS_LIGHTING, "LIGHTING"},
    {D3DRS_AMBIENT, "AMBIENT"},
    {D3DRS_FOGVERTEXMODE, "FOGVERTEXMODE"},
    {D3DRS_COLORVERTEX, "COLORVERTEX"},
    {D3DRS_LOCALVIEWER, "LOCALVIEWER"},
    {D3DRS_NORMALIZENORMALS, "NORMALIZENORMALS"},
    {D3DRS_BLENDOP, "BLENDOP"},
};

const StateName kStageStateNames[] = {
    {D3DTSS_COLOROP, "COLOROP"},     {D3DTSS_COLORARG1, "COLORARG1"}, {D3DTSS_COLORARG2, "COLORARG2"},
    {D3DTSS_ALPHAOP, "ALPHAOP"},     {D3DTSS_ALPHAARG1, "ALPHAARG1"}, {D3DTSS_ALPHAARG2, "ALPHAARG2"},
    {D3DTSS_TEXCOORDINDEX, "TEXCOORDINDEX"},
};

const StateName kSamplerStateNames[] = {
    {D3DSAMP_ADDRESSU, "ADDRESSU"},   {D3DSAMP_ADDRESSV, "ADDRESSV"},   {D3DSAMP_MAGFILTER, "MAGFILTER"},
    {D3DSAMP_MINFILTER, "MINFILTER"}, {D3DSAMP_MIPFILTER, "MIPFILTER"},
};

// Linear search of a name table. Returns nullptr for a value it does not list, and callers then
// print the number instead.
template <std::size_t N>
const char* Find(const StateName (&table)[N], DWORD v) {
  for (const StateName& s : table)
    if (s.value == v) return s.name;
  return nullptr;
}

// Only the three transforms SetTransform accepts have names; any other value gives "?".
const char* TransformName(D3DTRANSFORMSTATETYPE t) {
  switch (t) {
    case D3DTS_WORLD:
      return "WORLD";
    case D3DTS_VIEW:
      return "VIEW";
    case D3DTS_PROJECTION:
      return "PROJECTION";
  }
  return "?";
}

// The recording device made most recently through a Direct3D object. LastRecordingDevice returns
// it, and the device's destructor clears it.
RecordingDevice* g_lastRecording = nullptr;
// Set by D3D9UseRecordingDevices to 0 or 1; while it is still -1, UseRecording reads
// PF_D3D9_DEVICE instead.
int g_useRecording = -1;  // -1: not chosen yet (environment decides)
// Set by D3D9SetWindowResolver; while it is null, CreateDevice falls back to DefaultResolve.
D3D9WindowResolver g_resolver = nullptr;

}  // namespace

const char* RenderStateName(DWORD state) { return Find(kRenderStateNames, state); }
const char* StageStateName(DWORD type) { return Find(kStageStateNames, type); }
const char* SamplerStateName(DWORD type) { return Find(kSamplerStateNames, type); }
// These three states carry a float's bits in their DWORD, so the record prints them with %g after
// DW2F.
bool IsFloatState(DWORD state) {
  return state == D3DRS_FOGSTART || state == D3DRS_FOGEND || state == D3DRS_FOGDENSITY;
}

// ---- resources --------------------------------------------------------------------------------

template <class Iface>
Resource<Iface>::Resource(DeviceImpl* device) : device_(device) {
  // Each resource takes a device reference when it is made. The destructor gives it back only
  // while holdsDevice_ says it is still held.
  device_->AddRef();
  device_->ResourceMade();
}

template <class Iface>
Resource<Iface>::~Resource() {
  device_->ResourceGone();
  if (holdsDevice_) device_->Release();
}

template <class Iface>
ULONG Resource<Iface>::AddRef() {
  // A resource kept alive only by a binding gave up its device reference. When a caller gets a
  // reference again (through GetTexture, for example), the device reference is taken back.
  if (refs_++ == 0 && !holdsDevice_) {
    device_->AddRef();
    holdsDevice_ = true;
  }
  return refs_;
}

template <class Iface>
ULONG Resource<Iface>::Release() {
  // Extra releases past zero do nothing and report 0.
  if (refs_ == 0) return 0;
  const ULONG left = --refs_;
  if (left == 0) {
    // With no bindings the object goes at once. Otherwise the device keeps it for drawing, and
    // Unbind deletes it later.
    if (bindings_ == 0) {
      delete this;
    } else {
      // Still bound: lives on for the binding, without keeping the device.
      holdsDevice_ = false;
      device_->Release();
    }
  }
  return left;
}

template <class Iface>
void Resource<Iface>::Unbind() {
  // Deletes the resource when its last binding goes and no caller holds a reference. Example: a
  // texture released by its owner while still set on stage 0 is freed by the next SetTexture(0,
  // ...).
  if (bindings_ > 0 && --bindings_ == 0 && refs_ == 0) delete this;
}

template <class Iface>
HRESULT Resource<Iface>::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

template class Resource<IDirect3DVertexBuffer9>;
template class Resource<IDirect3DIndexBuffer9>;
template class Resource<IDirect3DTexture9>;
template class Resource<IDirect3DSurface9>;

VertexBuffer::VertexBuffer(DeviceImpl* d, UINT length, DWORD usage_, DWORD fvf_, D3DPOOL pool_)
    : Resource(d), data(length, 0), fvf(fvf_), usage(usage_), pool(pool_) {}

namespace {
// Checks the range against the buffer. Size 0 means "from offset to the end". Example: in a
// 64-byte buffer, offset 32 with size 40 fails because 40 > 64 - 32. Locks are counted, so they
// may nest, and each one needs its own Unlock.
HRESULT LockRange(std::vector<std::uint8_t>& data, UINT offset, UINT size, void** out, int* locks) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (offset > data.size() || (size != 0 && size > data.size() - offset)) return D3DERR_INVALIDCALL;
  *out = data.data() + offset;
  ++*locks;
  return D3D_OK;
}
}  // namespace

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags) {
  HRESULT hr = LockRange(data, offset, size, out, &locks);
  // A write lock may change vertices, so any cached bounds are marked stale.
  if (hr == D3D_OK && !(flags & D3DLOCK_READONLY)) boundsValid = false;
  return hr;
}

HRESULT VertexBuffer::Unlock() {
  // An Unlock without a matching Lock fails rather than underflowing the count.
  if (locks == 0) return D3DERR_INVALIDCALL;
  --locks;
  return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, static_cast<UINT>(data.size()), fvf};
  return D3D_OK;
}

IndexBuffer::IndexBuffer(DeviceImpl* d, UINT length, DWORD usage_, D3DPOOL pool_)
    : Resource(d), data(length, 0), usage(usage_), pool(pool_) {}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags) {
  HRESULT hr = LockRange(data, offset, size, out, &locks);
  // A write lock may change indices: the cached maximum is recomputed on next use, and the `used`
  // data are dropped.
  if (hr == D3D_OK && !(flags & D3DLOCK_READONLY)) {
    maxDirty = true;
    used.clear();
  }
  return hr;
}

HRESULT IndexBuffer::Unlock() {
  if (locks == 0) return D3DERR_INVALIDCALL;
  --locks;
  return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DINDEXBUFFER_DESC{D3DFMT_INDEX16, D3DRTYPE_INDEXBUFFER, usage, pool, static_cast<UINT>(data.size())};
  return D3D_OK;
}

// Returns the largest 16-bit index anywhere in the buffer, not only in the drawn range, and caches
// it until the next write lock. Example: indices 0, 2, 5 give 5.
std::uint16_t IndexBuffer::MaxIndex() {
  if (maxDirty) {
    std::uint16_t m = 0;
    const std::size_t n = data.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint16_t v;
      std::memcpy(&v, data.data() + 2 * i, 2);
      if (v > m) m = v;
    }
    maxIndex = m;
    maxDirty = false;
  }
  return maxIndex;
}

Texture::Texture(DeviceImpl* d, UINT w, UINT h, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_, int number_)
    : Resource(d), width(w), height(h), usage(usage_), format(format_), pool(pool_), number(number_),
      texels(static_cast<std::size_t>(w) * h, 0u) {}

// Tells the device, which clears every stage still pointing here and notifies the back end.
Texture::~Texture() { Device()->TextureGone(*this); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  // Only level 0 exists.
  if (level != 0 || !desc) return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  return D3D_OK;
}

// The lock flags are ignored. A rect must lie inside the texture and be non-empty. pBits then
// points at its top-left texel while Pitch stays the full row. Example: width 256 with rect left
// 3, top 2 gives offset 2*256+3 = 515 texels and Pitch 1024 bytes.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (level != 0 || !locked) return D3DERR_INVALIDCALL;
  std::size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<UINT>(rect->right) > width || static_cast<UINT>(rect->bottom) > height)
      return D3DERR_INVALIDCALL;
    offset = static_cast<std::size_t>(rect->top) * width + static_cast<std::size_t>(rect->left);
  }
  locked->Pitch = static_cast<INT>(width * 4);
  locked->pBits = texels.data() + offset;
  ++locks;
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level != 0 || locks == 0) return D3DERR_INVALIDCALL;
  --locks;
  // The version count and the back-end notice make the back end see the new texels. Writes made
  // before UnlockRect are not handed on.
  ++version;
  if (Backend* b = Device()->GetBackend()) b->TextureChanged(*this);
  return D3D_OK;
}

BackBufferSurface::BackBufferSurface(DeviceImpl* d) : Resource(d) {}

BackBufferSurface::~BackBufferSurface() {
  if (dc_) gdi_detail::DeleteSurfaceDC(dc_);
}

// Always reports X8R8G8B8 at the device's current size, whatever format the present parameters
// named.
HRESULT BackBufferSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{D3DFMT_X8R8G8B8, D3DRTYPE_SURFACE, 0, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                          Device()->Width(), Device()->Height()};
  return D3D_OK;
}

// Only one DC may be out at a time. The DC gets a copy of the back buffer's pixels, read through
// the back end.
HRESULT BackBufferSurface::GetDC(HDC* dc) {
  if (!dc) return D3DERR_INVALIDCALL;
  *dc = nullptr;
  if (dc_) return D3DERR_INVALIDCALL;
  dc_ = gdi_detail::CreateSurfaceDC(static_cast<int>(Device()->Width()), static_cast<int>(Device()->Height()), &bits_);
  if (!dc_) return E_OUTOFMEMORY;
  Device()->GetBackend()->ReadBackBuffer(*Device(), bits_);
  *dc = dc_;
  return D3D_OK;
}

HRESULT BackBufferSurface::ReleaseDC(HDC dc) {
  if (!dc_ || dc != dc_) return D3DERR_INVALIDCALL;
  // Pixels are written back only if something drew into the DC, so a read-only GetDC leaves the
  // back buffer alone.
  if (gdi_detail::SurfaceDCWritten(dc_)) Device()->GetBackend()->WriteBackBuffer(*Device(), bits_);
  gdi_detail::DeleteSurfaceDC(dc_);
  dc_ = nullptr;
  bits_ = nullptr;
  return D3D_OK;
}

// ---- the device -------------------------------------------------------------------------------

DeviceImpl::DeviceImpl(UINT width, UINT height, HWND window, UINT interval, bool recording)
    : width_(width), height_(height), window_(window), interval_(interval), recording_(recording) {
  Identity(&world);
  Identity(&view);
  Identity(&projection);
  rs[D3DRS_ZENABLE] = D3DZB_TRUE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_ALPHATESTENABLE] = 0;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAREF] = 0;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_DITHERENABLE] = 0;
  rs[D3DRS_ALPHABLENDENABLE] = 0;
  rs[D3DRS_FOGENABLE] = 0;
  rs[D3DRS_SPECULARENABLE] = 0;
  rs[D3DRS_FOGCOLOR] = 0;
  rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
  rs[D3DRS_FOGSTART] = F2DW(0.0f);
  rs[D3DRS_FOGEND] = F2DW(1.0f);
  rs[D3DRS_FOGDENSITY] = F2DW(1.0f);
  rs[D3DRS_RANGEFOGENABLE] = 0;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_AMBIENT] = 0;
  rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_LOCALVIEWER] = 1;
  rs[D3DRS_NORMALIZENORMALS] = 0;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  // Only stage 0 modulates by default. Stages above 0 start disabled, and each stage's
  // texture-coordinate index is its own stage number.
  for (int s = 0; s < kStages; ++s) {
    tss[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    tss[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    tss[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    tss[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    tss[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    tss[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    tss[s][D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
  }
  for (int s = 0; s < kSamplers; ++s) {
    samp[s][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    samp[s][D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    samp[s][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    samp[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    samp[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  }
  // Every light slot starts as a white directional light with diffuse alpha 0, shining along +z.
  // LightEnable on a slot that was never set uses this light.
  for (D3DLIGHT9& l : lights) {
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    l.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
  }
  // Only a recording device keeps its own pixel array, zero-filled. The GL back end keeps its
  // pixels in GL.
  if (recording_) backBuffer_.assign(static_cast<std::size_t>(width) * height, 0u);
}

DeviceImpl::~DeviceImpl() {
  // Clears the global so that LastRecordingDevice stops returning this device once it is freed.
  if (g_lastRecording == this) g_lastRecording = nullptr;
  if (frameLog_) std::fclose(frameLog_);
}

// The frame log, for measuring: a line per Present with the milliseconds of CPU the whole process
// used (its GL driver's threads included) and the milliseconds of wall time since the previous
// Present, whether the frame was drawn into the window or a framebuffer, and with
// PF_D3D9_FRAME_HASH=1 the FNV-1a hash of the frame's pixels as presented.
void DeviceImpl::OpenFrameLog() {
  // Does nothing unless PF_D3D9_FRAME_LOG names a file. The file is opened for appending, so runs
  // accumulate, and each device writes a header line first.
  const char* path = std::getenv("PF_D3D9_FRAME_LOG");
  if (!path || !*path) return;
  frameLog_ = std::fopen(path, "a");
  if (!frameLog_) {
    std::fprintf(stderr, "pf_d3d9: cannot write the frame log %s\n", path);
    return;
  }
  const char* h = std::getenv("PF_D3D9_FRAME_HASH");
  frameHash_ = h && std::strcmp(h, "1") == 0;
  std::fprintf(frameLog_, "# device %ux%u%s\n", width_, height_, recording_ ? " recording" : "");
}

void DeviceImpl::Destroy() {
  // Give up the bindings first: resources released while bound go now, while the back end lives.
  refs_ = 1;  // keeps the resources' device releases below from coming back here
  if (stream) stream->Unbind();
  stream = nullptr;
  if (indices) indices->Unbind();
  indices = nullptr;
  for (Texture*& t : textures) {
    if (t) t->Unbind();
    t = nullptr;
  }
  // The back end goes only after the bindings, so Texture destructors can still call
  // backend_->TextureGone.
  backend_.reset();
  delete this;
}

ULONG DeviceImpl::AddRef() { return ++refs_; }

// Release past zero returns 0. Reaching zero tears the device down through Destroy.
ULONG DeviceImpl::Release() {
  if (refs_ == 0) return 0;
  const ULONG left = --refs_;
  if (left == 0) Destroy();
  return left;
}

void DeviceImpl::Log(const char* fmt, ...) {
  // Only recording devices keep the call record. Each line is formatted into 256 bytes, so longer
  // lines are cut.
  if (!recording_) return;
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  lines_.emplace_back(buf);
}

void DeviceImpl::TextureGone(Texture& t) {
  for (Texture*& b : textures)
    if (b == &t) b = nullptr;
  if (backend_) backend_->TextureGone(t);
}

// Gives 0 for null, for anything that is not this layer's Texture, and for a texture of another
// device. Numbers start at 1 in creation order.
int DeviceImpl::TextureNumber(IDirect3DBaseTexture9* texture) const {
  auto* t = dynamic_cast<Texture*>(texture);
  return (t && t->Device() == this) ? t->number : 0;
}

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      world = *m;
      dirty |= kDirtyWorld;
      break;
    case D3DTS_VIEW:
      view = *m;
      // A VIEW change also marks the lights dirty, so a back end that watches kDirtyLight deals
      // with them again after the view moves.
      dirty |= kDirtyView | kDirtyLight;
      break;
    case D3DTS_PROJECTION:
      projection = *m;
      dirty |= kDirtyProjection;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  Log("SetTransform %s", TransformName(state));
  return D3D_OK;
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      *m = world;
      return D3D_OK;
    case D3DTS_VIEW:
      *m = view;
      return D3D_OK;
    case D3DTS_PROJECTION:
      *m = projection;
      return D3D_OK;
  }
  return D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::SetFVF(DWORD v) {
  fvf = v;
  Log("SetFVF %u", v);
  return D3D_OK;
}

HRESULT DeviceImpl::GetFVF(DWORD* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = fvf;
  return D3D_OK;
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (static_cast<DWORD>(state) >= kRenderStates) return D3DERR_INVALIDCALL;
  // The dirty flag is set only when the value really changes. The call is still logged, so a
  // redundant set shows in the record.
  if (rs[state] != value) {
    rs[state] = value;
    dirty |= kDirtyRenderState;
  }
  if (recording_) {
    const char* n = RenderStateName(state);
    char num[16];
    if (!n) {
      std::snprintf(num, sizeof num, "%u", static_cast<unsigned>(state));
      n = num;
    }
    // Float states are printed as floats, FOGCOLOR and AMBIENT as 0xAARRGGBB, and all others as
    // decimal.
    if (IsFloatState(state))
      Log("SetRenderState %s %g", n, static_cast<double>(DW2F(value)));
    else if (state == D3DRS_FOGCOLOR || state == D3DRS_AMBIENT)
      Log("SetRenderState %s 0x%08X", n, value);
    else
      Log("SetRenderState %s %u", n, value);
  }
  return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || static_cast<DWORD>(state) >= kRenderStates) return D3DERR_INVALIDCALL;
  *value = rs[state];
  return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= kStages || static_cast<DWORD>(type) >= kStageStates) return D3DERR_INVALIDCALL;
  // Unlike render states, stage and sampler sets mark the device dirty even when the value is
  // unchanged.
  tss[stage][type] = value;
  dirty |= kDirtyStage;
  const char* n = StageStateName(type);
  if (n)
    Log("SetTextureStageState %u %s %u", stage, n, value);
  else
    Log("SetTextureStageState %u %u %u", stage, static_cast<unsigned>(type), value);
  return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= kStages || static_cast<DWORD>(type) >= kStageStates) return D3DERR_INVALIDCALL;
  *value = tss[stage][type];
  return D3D_OK;
}

HRESULT DeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= kSamplers || static_cast<DWORD>(type) >= kSamplerStates) return D3DERR_INVALIDCALL;
  samp[sampler][type] = value;
  dirty |= kDirtySampler;
  const char* n = SamplerStateName(type);
  if (n)
    Log("SetSamplerState %u %s %u", sampler, n, value);
  else
    Log("SetSamplerState %u %u %u", sampler, static_cast<unsigned>(type), value);
  return D3D_OK;
}

HRESULT DeviceImpl::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= kSamplers || static_cast<DWORD>(type) >= kSamplerStates) return D3DERR_INVALIDCALL;
  *value = samp[sampler][type];
  return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  material = *m;
  dirty |= kDirtyMaterial;
  Log("SetMaterial");
  return D3D_OK;
}

HRESULT DeviceImpl::GetMaterial(D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  *m = material;
  return D3D_OK;
}

HRESULT DeviceImpl::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!light || index >= kLights) return D3DERR_INVALIDCALL;
  // The type is checked against the three light types. All three are stored, although only
  // directional light 0 is drawn.
  if (light->Type != D3DLIGHT_POINT && light->Type != D3DLIGHT_SPOT && light->Type != D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  lights[index] = *light;
  lightSet[index] = true;
  dirty |= kDirtyLight;
  Log("SetLight %u", index);
  return D3D_OK;
}

HRESULT DeviceImpl::GetLight(DWORD index, D3DLIGHT9* light) {
  // Fails for a slot that neither SetLight nor LightEnable has touched.
  if (!light || index >= kLights || !lightSet[index]) return D3DERR_INVALIDCALL;
  *light = lights[index];
  return D3D_OK;
}

HRESULT DeviceImpl::LightEnable(DWORD index, BOOL enable) {
  if (index >= kLights) return D3DERR_INVALIDCALL;
  lightSet[index] = true;  // enabling a light never set gives the default light
  lightOn[index] = enable ? TRUE_ : FALSE_;
  dirty |= kDirtyLight;
  Log("LightEnable %u %d", index, enable ? 1 : 0);
  return D3D_OK;
}

HRESULT DeviceImpl::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable || index >= kLights || !lightSet[index]) return D3DERR_INVALIDCALL;
  *enable = lightOn[index];
  return D3D_OK;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = D3DVIEWPORT9{0, 0, width_, height_, 0.0f, 1.0f};
  return D3D_OK;
}

HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf_, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                       HANDLE* shared) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Lengths from 1 byte to 256 << 20 = 268,435,456 bytes are accepted. Shared handles are refused.
  if (length == 0 || shared || length > (256u << 20)) return D3DERR_INVALIDCALL;
  auto* b = new (std::nothrow) VertexBuffer(this, length, usage, fvf_, pool);
  if (!b) return E_OUTOFMEMORY;
  *out = b;
  Log("CreateVertexBuffer %u", length);
  return D3D_OK;
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                                      HANDLE* shared) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0 || shared || format != D3DFMT_INDEX16 || length > (256u << 20)) return D3DERR_INVALIDCALL;
  auto* b = new (std::nothrow) IndexBuffer(this, length, usage, pool);
  if (!b) return E_OUTOFMEMORY;
  *out = b;
  Log("CreateIndexBuffer %u", length);
  return D3D_OK;
}

HRESULT DeviceImpl::CreateTexture(UINT w, UINT h, UINT, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out,
                                  HANDLE* shared) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The level count is ignored. Sides run from 1 to 16384 texels, so at most 268,435,456 texels
  // are allocated.
  if (w == 0 || h == 0 || w > 16384 || h > 16384 || shared) return D3DERR_INVALIDCALL;
  if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;
  if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  // The number is taken before allocation but counted only on success, so texture numbers run 1,
  // 2, 3 without gaps.
  auto* t = new (std::nothrow) Texture(this, w, h, usage, format, pool, textureCount_ + 1);
  if (!t) return E_OUTOFMEMORY;
  ++textureCount_;
  *out = t;
  Log("CreateTexture %u %u", w, h);
  return D3D_OK;
}

HRESULT DeviceImpl::SetStreamSource(UINT n, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (n != 0) return D3DERR_INVALIDCALL;
  auto* b = static_cast<VertexBuffer*>(buffer);
  if (b && b->Device() != this) return D3DERR_INVALIDCALL;
  // The new buffer is bound before the old one is unbound. Re-setting the same buffer that no
  // caller references would otherwise delete it between the two steps.
  if (b) b->Bind();
  if (stream) stream->Unbind();
  stream = b;
  streamOffset = offset;
  streamStride = stride;
  if (b)
    Log("SetStreamSource 0 %u", stride);
  else
    Log("SetStreamSource 0 null");
  return D3D_OK;
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer9* buffer) {
  auto* b = static_cast<IndexBuffer*>(buffer);
  if (b && b->Device() != this) return D3DERR_INVALIDCALL;
  if (b) b->Bind();
  if (indices) indices->Unbind();
  indices = b;
  Log("SetIndices");
  return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= kStages) return D3DERR_INVALIDCALL;
  Texture* t = nullptr;
  if (texture) {
    t = dynamic_cast<Texture*>(texture);
    if (!t || t->Device() != this) return D3DERR_INVALIDCALL;
  }
  // Same order as in SetStreamSource: bind the new texture first, then unbind the old one, so
  // setting a stage to its current texture keeps it alive.
  if (t) t->Bind();
  if (textures[stage]) textures[stage]->Unbind();
  textures[stage] = t;
  dirty |= kDirtyTexture;
  if (t)
    Log("SetTexture %u T%d", stage, t->number);
  else
    Log("SetTexture %u null", stage);
  return D3D_OK;
}

HRESULT DeviceImpl::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (!texture || stage >= kStages) return D3DERR_INVALIDCALL;
  *texture = textures[stage];
  // The caller gets a reference. For a texture kept only by its binding, this also takes back its
  // device reference.
  if (textures[stage]) textures[stage]->AddRef();
  return D3D_OK;
}

HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                         UINT startIndex, UINT primCount) {
  // Logged before the checks, so the record shows rejected draws too.
  Log("DrawIndexedPrimitive %u %d %u %u %u %u", static_cast<unsigned>(type), baseVertex, minIndex, numVertices, startIndex,
      primCount);
  if (type != D3DPT_TRIANGLELIST || !stream || !indices || streamStride == 0) return D3DERR_INVALIDCALL;
  if (primCount == 0) return D3D_OK;
  const std::size_t indexCount = indices->data.size() / 2;
  // Computed in 64 bits so that startIndex + 3 * primCount cannot wrap around. minIndex and
  // numVertices are not checked here.
  const unsigned long long end = static_cast<unsigned long long>(startIndex) + 3ull * primCount;
  if (end > indexCount) return D3DERR_INVALIDCALL;
  if (baseVertex < 0 || streamOffset > stream->data.size()) return D3DERR_INVALIDCALL;
  // Example: stride 32 over a 320-byte buffer at offset 0 gives 10 vertices.
  const std::size_t vertexCount = (stream->data.size() - streamOffset) / streamStride;
  // Every vertex the indices reach must lie inside the buffer.
  if (static_cast<std::size_t>(indices->MaxIndex()) + static_cast<std::size_t>(baseVertex) >= vertexCount) {
    const std::uint8_t* p = indices->data.data();
    for (unsigned long long i = startIndex; i < end; ++i) {
      std::uint16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      if (static_cast<std::size_t>(v) + static_cast<std::size_t>(baseVertex) >= vertexCount) return D3DERR_INVALIDCALL;
    }
  }
  if (recording_) {
    // The recording keeps a snapshot of the state each draw used: matrices, material, blend,
    // depth, fog and cull state, and stage 0's texture number (0 for none).
    RecordedDraw r;
    r.world = world;
    r.view = view;
    r.projection = projection;
    r.material = material;
    r.srcBlend = rs[D3DRS_SRCBLEND];
    r.destBlend = rs[D3DRS_DESTBLEND];
    r.zEnable = rs[D3DRS_ZENABLE];
    r.zWriteEnable = rs[D3DRS_ZWRITEENABLE];
    r.fogEnable = rs[D3DRS_FOGENABLE];
    r.alphaBlendEnable = rs[D3DRS_ALPHABLENDENABLE];
    r.cullMode = rs[D3DRS_CULLMODE];
    r.texture = textures[0] ? textures[0]->number : 0;
    r.baseVertex = baseVertex;
    r.minIndex = minIndex;
    r.numVertices = numVertices;
    r.startIndex = startIndex;
    r.primCount = primCount;
    draws_.push_back(r);
  }
  return backend_->Draw(*this, baseVertex, numVertices, startIndex, primCount);
}

HRESULT DeviceImpl::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
  Log("Clear %u 0x%08X %g", flags, color, static_cast<double>(z));
  // The call is already logged at this point. Count and rects must agree: both empty for the whole
  // buffer, or both given.
  if (flags & D3DCLEAR_STENCIL) return D3DERR_INVALIDCALL;  // there is no stencil buffer
  if ((count != 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
  // A clear that asks for neither colour nor depth succeeds without reaching the back end.
  if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER))) return D3D_OK;
  return backend_->Clear(*this, count, rects, flags, color, z);
}

HRESULT DeviceImpl::BeginScene() {
  Log("BeginScene");
  // Scenes do not nest, and EndScene without BeginScene fails. Only EndScene tells the back end.
  if (inScene) return D3DERR_INVALIDCALL;
  inScene = true;
  return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
  Log("EndScene");
  if (!inScene) return D3DERR_INVALIDCALL;
  inScene = false;
  backend_->EndScene(*this);
  return D3D_OK;
}

HRESULT DeviceImpl::Present(const RECT* source, const RECT* dest, HWND, const void*) {
  Log("Present");
  if (!frameLog_) return backend_->Present(*this, source, dest);
  unsigned long long hash = 0;
  // The frame is hashed before Present, from the back buffer as presented. The hash is 64-bit
  // FNV-1a over every byte of the pixel array.
  if (frameHash_) {
    framePixels_.resize(static_cast<std::size_t>(width_) * height_);
    backend_->ReadBackBuffer(*this, framePixels_.data());
    hash = 1469598103934665603ull;
    const auto* b = reinterpret_cast<const unsigned char*>(framePixels_.data());
    for (std::size_t i = 0; i < framePixels_.size() * 4; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  }
  // Asked before Present, so the line names the path this frame was drawn by.
  const bool window = backend_->DrawsIntoWindow();
  const HRESULT hr = backend_->Present(*this, source, dest);
  timespec cpu{}, wall{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  clock_gettime(CLOCK_MONOTONIC, &wall);
  const double c = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6, w = wall.tv_sec * 1e3 + wall.tv_nsec / 1e6;
  // A negative lastWall_ means there was no earlier Present, so the first line prints "- -" where
  // the two durations go.
  if (lastWall_ >= 0) std::fprintf(frameLog_, "%.4f %.4f", c - lastCpu_, w - lastWall_);
  else std::fprintf(frameLog_, "- -");
  std::fprintf(frameLog_, window ? " window" : " framebuffer");
  if (frameHash_) std::fprintf(frameLog_, " %016llx\n", hash);
  else std::fprintf(frameLog_, "\n");
  // Flushed every frame so that the log is complete even if the process ends abruptly.
  std::fflush(frameLog_);
  lastCpu_ = c;
  lastWall_ = w;
  return hr;
}

HRESULT DeviceImpl::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  Log("GetBackBuffer");
  // Each successful call makes a new surface, which holds a device reference until it is released.
  if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  auto* s = new (std::nothrow) BackBufferSurface(this);
  if (!s) return E_OUTOFMEMORY;
  *surface = s;
  return D3D_OK;
}

// ---- the recording back end -------------------------------------------------------------------

namespace {

class RecordingBackend final : public Backend {
 public:
  // Clears only colour; the recording device has no depth buffer to clear. Rects are clamped to
  // the buffer. Example: {-5, -5, 10, 10} on 640x480 fills x and y 0..9, and a rect with x1 >= x2
  // fills nothing.
  HRESULT Clear(DeviceImpl& d, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float) override {
    if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
    std::vector<DWORD>& px = d.BackBufferPixels();
    const LONG w = static_cast<LONG>(d.Width()), h = static_cast<LONG>(d.Height());
    D3DRECT all{0, 0, w, h};
    if (count == 0) {
      count = 1;
      rects = &all;
    }
    for (DWORD i = 0; i < count; ++i) {
      const LONG x1 = rects[i].x1 < 0 ? 0 : rects[i].x1, y1 = rects[i].y1 < 0 ? 0 : rects[i].y1;
      const LONG x2 = rects[i].x2 > w ? w : rects[i].x2, y2 = rects[i].y2 > h ? h : rects[i].y2;
      for (LONG y = y1; y < y2; ++y)
        for (LONG x = x1; x < x2; ++x) px[static_cast<std::size_t>(y) * w + x] = color;
    }
    return D3D_OK;
  }
  // Draws and presents leave no pixels here. The device itself has already recorded each draw.
  HRESULT Draw(DeviceImpl&, INT, UINT, UINT, UINT) override { return D3D_OK; }
  HRESULT Present(DeviceImpl&, const RECT*, const RECT*) override { return D3D_OK; }
  void ReadBackBuffer(DeviceImpl& d, DWORD* pixels) override {
    const std::vector<DWORD>& px = d.BackBufferPixels();
    // Alpha is cleared so that the DC sees 0x00RRGGBB, as GetDC promises.
    for (std::size_t i = 0; i < px.size(); ++i) pixels[i] = px[i] & 0x00FFFFFFu;
  }
  void WriteBackBuffer(DeviceImpl& d, const DWORD* pixels) override {
    std::vector<DWORD>& px = d.BackBufferPixels();
    std::memcpy(px.data(), pixels, px.size() * sizeof(DWORD));
  }
  void TextureGone(Texture&) override {}
};

}  // namespace

// Returns null if the allocation fails. CreateDevice then reports D3DERR_NOTAVAILABLE.
std::unique_ptr<Backend> MakeRecordingBackend() { return std::unique_ptr<Backend>(new (std::nothrow) RecordingBackend); }

// ---- the Direct3D object ----------------------------------------------------------------------

namespace {

constexpr const char* kHwndKey = "pf.HWND";
constexpr const char* kOwnKey = "pf.d3d9.own";

// Probes window ids 1..4095. A window whose "pf.HWND" data matches is returned at once. Otherwise
// the function counts GL windows that carry no "pf.d3d9.own" data and accepts one only if it is
// the sole such window, so two candidates give null.
SDL_Window* DefaultResolve(HWND hwnd) {
  if (!hwnd || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  SDL_Window* onlyGl = nullptr;
  int glWindows = 0;
  for (Uint32 id = 1; id < 4096; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (!w) continue;
    if (SDL_GetWindowData(w, kHwndKey) == static_cast<void*>(hwnd)) return w;
    if ((SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL) && !SDL_GetWindowData(w, kOwnKey)) {
      onlyGl = w;
      ++glWindows;
    }
  }
  return glWindows == 1 ? onlyGl : nullptr;
}

class Direct3D final : public IDirect3D9 {
 public:
  explicit Direct3D(bool recording) : recording_(recording) {}
  ULONG AddRef() override { return ++refs_; }
  // Each Direct3D object starts with one reference, the one Direct3DCreate9 hands back.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  UINT GetAdapterCount() override { return 1; }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!pp || adapter != 0) return D3DERR_INVALIDCALL;
    // NULLREF and unknown types give NOTAVAILABLE. HAL, REF and SW all make the same kind of
    // device.
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF && type != D3DDEVTYPE_SW) return D3DERR_NOTAVAILABLE;
    // The depth format matters only when an automatic depth buffer is asked for.
    if (pp->AutoDepthStencilFormat != D3DFMT_D16 && pp->EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;
    HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : focus;
    UINT w = pp->BackBufferWidth, h = pp->BackBufferHeight;
    SDL_Window* sdl = nullptr;
    // Recording devices never look up a window. A GL device without a window found draws offscreen
    // only.
    if (!recording_ && hwnd) {
      sdl = (g_resolver ? g_resolver : DefaultResolve)(hwnd);
      if (!sdl) std::fprintf(stderr, "pf_d3d9: no SDL window for the device window; drawing offscreen only\n");
    }
    // A zero side takes the window's client size. Without a window it stays 0, and the size check
    // below fails.
    if (w == 0 || h == 0) {
      int ww = 0, wh = 0;
      if (sdl) SDL_GetWindowSize(sdl, &ww, &wh);
      if (w == 0) w = static_cast<UINT>(ww);
      if (h == 0) h = static_cast<UINT>(wh);
    }
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return D3DERR_INVALIDCALL;
    // The chosen size and format are written back into the caller's parameters.
    pp->BackBufferWidth = w;
    pp->BackBufferHeight = h;
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    auto* d = new (std::nothrow) DeviceImpl(w, h, hwnd, pp->PresentationInterval, recording_);
    if (!d) return E_OUTOFMEMORY;
    std::unique_ptr<Backend> b = recording_ ? MakeRecordingBackend() : MakeGlBackend(*d, sdl, pp->PresentationInterval);
    if (!b) {
      // On failure the device's only reference is released, which destroys it. Destroy copes with
      // the missing back end.
      d->Release();
      return D3DERR_NOTAVAILABLE;
    }
    d->SetBackend(std::move(b));
    // The frame log is opened only after the back end exists, since Present uses both.
    d->OpenFrameLog();
    if (recording_) g_lastRecording = d;
    *out = d;
    return D3D_OK;
  }

 private:
  bool recording_;
  ULONG refs_ = 1;
};

bool UseRecording() {
  // An explicit D3D9UseRecordingDevices setting wins. Otherwise PF_D3D9_DEVICE is read again at
  // every Direct3DCreate9.
  if (g_useRecording >= 0) return g_useRecording != 0;
  const char* e = std::getenv("PF_D3D9_DEVICE");
  return e && std::strcmp(e, "record") == 0;
}

}  // namespace

}  // namespace d3d9impl

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  // Which kind of device to make is fixed here for the object's whole life. A later
  // D3D9UseRecordingDevices call affects only Direct3D objects created after it.
  return new (std::nothrow) d3d9impl::Direct3D(d3d9impl::UseRecording());
}

void D3D9SetWindowResolver(D3D9WindowResolver resolver) { d3d9impl::g_resolver = resolver; }

// Any nonzero value turns recording on.
void D3D9UseRecordingDevices(int on) { d3d9impl::g_useRecording = on ? 1 : 0; }

// Makes a recording device directly, with no Direct3D object, no window and no frame log. It is
// not stored as the one LastRecordingDevice returns.
RecordingDevice* CreateRecordingDevice(UINT width, UINT height) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return nullptr;
  auto* d = new (std::nothrow) d3d9impl::DeviceImpl(width, height, nullptr, D3DPRESENT_INTERVAL_IMMEDIATE, true);
  if (!d) return nullptr;
  d->SetBackend(d3d9impl::MakeRecordingBackend());
  return d;
}

RecordingDevice* LastRecordingDevice() { return d3d9impl::g_lastRecording; }

}  // namespace pf
