// Inside the device layer: the one device class (state, resources, reference counts, the call
// record) and the back end that draws (GL) or only keeps a back buffer (recording).
#pragma once
#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pf_d3d9.h"
#include "pf_d3d9_record.h"

namespace pf::d3d9impl {

class DeviceImpl;

// Reference counting of resources. A resource holds a reference on its device while the program
// holds one on it. The device's own bindings (stream source, indices, textures) are inner counts:
// they keep the resource alive but not the device, so releasing the device does not wait for its
// bindings, and a resource released while bound lives until it is unbound.
template <class Iface>
class Resource : public Iface {
 public:
  explicit Resource(DeviceImpl* device);
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  void Bind() { ++bindings_; }
  void Unbind();
  DeviceImpl* Device() const { return device_; }

 protected:
  ~Resource() override;

 private:
  DeviceImpl* device_;
  ULONG refs_ = 1;
  ULONG bindings_ = 0;
  bool holdsDevice_ = true;
};

class VertexBuffer final : public Resource<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(DeviceImpl* d, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  std::vector<std::uint8_t> data;
  DWORD fvf, usage;
  D3DPOOL pool;
  int locks = 0;
  // The box around the positions of the vertices from boundsOffset on, at boundsStride: kept by
  // the back end, dropped by every lock that may write.
  bool boundsValid = false;
  UINT boundsOffset = 0, boundsStride = 0;
  float boundsLo[3]{}, boundsHi[3]{};
};

class IndexBuffer final : public Resource<IDirect3DIndexBuffer9> {
 public:
  IndexBuffer(DeviceImpl* d, UINT length, DWORD usage, D3DPOOL pool);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  // The largest index of the buffer, kept up to date at Unlock.
  std::uint16_t MaxIndex();
  std::vector<std::uint8_t> data;
  DWORD usage;
  D3DPOOL pool;
  int locks = 0;
  bool maxDirty = true;
  std::uint16_t maxIndex = 0;
  // The vertices a range of indices uses, each once, ascending, and the range's indices renumbered
  // into that list: kept by the back end, dropped by every lock that may write.
  struct Used {
    UINT start, count;
    std::vector<std::uint16_t> vertices;
    std::vector<std::uint32_t> local;
  };
  std::vector<Used> used;
};

class Texture final : public Resource<IDirect3DTexture9> {
 public:
  Texture(DeviceImpl* d, UINT w, UINT h, DWORD usage, D3DFORMAT format, D3DPOOL pool, int number);
  ~Texture() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return 1; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  UINT width, height;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  int number;                       // 1, 2, ... per device, in creation order
  std::vector<std::uint32_t> texels;  // 0xAARRGGBB, rows top first
  unsigned version = 1;             // raised by UnlockRect
  unsigned uploadedVersion = 0;     // the back end's copy
  unsigned backendName = 0;         // the back end's texture object
  DWORD backendSampler[4]{};        // the sampler set-up last given to it
  int locks = 0;
};

class BackBufferSurface final : public Resource<IDirect3DSurface9> {
 public:
  explicit BackBufferSurface(DeviceImpl* d);
  ~BackBufferSurface() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;

 private:
  HDC dc_ = nullptr;
  DWORD* bits_ = nullptr;
};

// The drawing half of a device.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual HRESULT Clear(DeviceImpl& d, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z) = 0;
  virtual HRESULT Draw(DeviceImpl& d, INT baseVertex, UINT numVertices, UINT startIndex, UINT primCount) = 0;
  virtual HRESULT Present(DeviceImpl& d, const RECT* source, const RECT* dest) = 0;
  virtual void EndScene(DeviceImpl&) {}
  // The back buffer as width x height pixels 0x00RRGGBB, rows top first.
  virtual void ReadBackBuffer(DeviceImpl& d, DWORD* pixels) = 0;
  virtual void WriteBackBuffer(DeviceImpl& d, const DWORD* pixels) = 0;
  virtual void TextureGone(Texture& t) = 0;
  virtual void TextureChanged(Texture&) {}  // its texels were changed through UnlockRect
  virtual bool DrawsIntoWindow() const { return false; }  // else into a framebuffer object or memory
};

// Marks of state changed since the back end last drew.
enum Dirty : unsigned {
  kDirtyWorld = 1u << 0,
  kDirtyView = 1u << 1,
  kDirtyProjection = 1u << 2,
  kDirtyRenderState = 1u << 3,
  kDirtyMaterial = 1u << 4,
  kDirtyLight = 1u << 5,
  kDirtyTexture = 1u << 6,
  kDirtyStage = 1u << 7,
  kDirtySampler = 1u << 8,
  kDirtyAll = 0xFFFFFFFFu,
};

constexpr int kRenderStates = 256;
constexpr int kStages = 8;
constexpr int kStageStates = 32;
constexpr int kSamplers = 8;
constexpr int kSamplerStates = 16;
constexpr int kLights = 8;

class DeviceImpl final : public RecordingDevice {
 public:
  DeviceImpl(UINT width, UINT height, HWND window, UINT interval, bool recording);
  ~DeviceImpl() override;
  void SetBackend(std::unique_ptr<Backend> b) { backend_ = std::move(b); }
  Backend* GetBackend() { return backend_.get(); }

  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            HANDLE* shared) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, UINT startIndex,
                               UINT primCount) override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;

  // RecordingDevice
  const std::vector<std::string>& Lines() const override { return lines_; }
  const std::vector<RecordedDraw>& Draws() const override { return draws_; }
  void ClearRecord() override {
    lines_.clear();
    draws_.clear();
  }
  int TextureNumber(IDirect3DBaseTexture9* texture) const override;
  int LiveResources() const override { return live_; }
  ULONG RefCount() const override { return refs_; }
  std::vector<DWORD>& BackBufferPixels() override { return backBuffer_; }
  UINT Width() const override { return width_; }
  UINT Height() const override { return height_; }
  HWND Window() const override { return window_; }
  UINT PresentationInterval() const override { return interval_; }

  // For resources and back ends.
  void ResourceMade() { ++live_; }
  void ResourceGone() { --live_; }
  void TextureGone(Texture& t);
  bool Recording() const { return recording_; }
  void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Starts the frame log of PF_D3D9_FRAME_LOG, if the environment names one.
  void OpenFrameLog();

  // State (read by the back end).
  D3DMATRIX world, view, projection;
  std::array<DWORD, kRenderStates> rs{};
  DWORD tss[kStages][kStageStates]{};
  DWORD samp[kSamplers][kSamplerStates]{};
  D3DMATERIAL9 material{};
  D3DLIGHT9 lights[kLights]{};
  bool lightSet[kLights]{};
  BOOL lightOn[kLights]{};
  DWORD fvf = 0;
  VertexBuffer* stream = nullptr;
  UINT streamOffset = 0, streamStride = 0;
  IndexBuffer* indices = nullptr;
  Texture* textures[kStages]{};
  unsigned dirty = kDirtyAll;
  bool inScene = false;

 private:
  void Destroy();

  std::unique_ptr<Backend> backend_;
  UINT width_, height_;
  HWND window_;
  UINT interval_;
  bool recording_;
  ULONG refs_ = 1;
  int live_ = 0;
  int textureCount_ = 0;
  std::vector<std::string> lines_;
  std::vector<RecordedDraw> draws_;
  std::vector<DWORD> backBuffer_;  // the recording back end's pixels
  std::FILE* frameLog_ = nullptr;
  bool frameHash_ = false;
  double lastCpu_ = -1, lastWall_ = -1;
  std::vector<DWORD> framePixels_;
};

// The recording back end (also used by tests through CreateRecordingDevice).
std::unique_ptr<Backend> MakeRecordingBackend();

// The GL back end for a device; null when no GL context can be had. window may be null (headless).
std::unique_ptr<Backend> MakeGlBackend(DeviceImpl& d, SDL_Window* window, UINT interval);

// The size of an X window as the X server has it; false when the window is not an X window.
bool XWindowSize(SDL_Window* window, int* width, int* height);

const char* RenderStateName(DWORD state);
const char* StageStateName(DWORD type);
const char* SamplerStateName(DWORD type);
bool IsFloatState(DWORD state);

}  // namespace pf::d3d9impl
