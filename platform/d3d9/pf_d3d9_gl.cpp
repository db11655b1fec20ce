// The GL back end: OpenGL 2.1 compatibility profile, fixed function, in an SDL window's context.
//
// The back buffer is a framebuffer object (RGBA8 colour, 16-bit depth) that keeps its pixels
// after Present; Present copies it to the window, scaled with its shape kept and centred on black
// where the window has another size (the size the window system reports). On request
// (PF_D3D9_DEVICE=window) the device draws straight into the window instead, while the window's
// drawable has the back buffer's size, 8-bit colour and a 16-bit depth buffer, and Present only
// swaps; after a swap the frame shown is read from whichever of the window's buffers keeps it
// (found at start). That saves the copy, but the pixels are not always the framebuffer's: the GL
// driver may keep the window's rows the other way up, so that interpolated colours round
// differently and pixels on a triangle's edge may fall to the triangle beside it (Mesa's llvmpipe
// does). How Direct3D's conventions are met:
//  - row-vector matrices have the memory layout of GL's column-vector ones: loaded unchanged;
//    MODELVIEW = WORLD x VIEW; the projection's z column is moved from [0, w] to [-w, w] and
//    shifted by half a pixel, because Direct3D samples pixels at integer positions;
//  - clip space is the same in both, so CULL_CCW (cull what is counter-clockwise on screen) is
//    GL's "front = clockwise, cull back";
//  - vertex fog: the factor is computed per vertex here (as Direct3D does) and handed to GL as a
//    fog coordinate with a 0..1 linear ramp, so GL interpolates the factor itself; a fog range
//    whose start equals its end fogs everything;
//  - lighting: global ambient 0 by default, local viewer, separate specular, no normalising;
//  - the back buffer has no alpha: destination alpha factors read it as 1, copies read it as 0.
#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "pf_d3d9_impl.h"

namespace pf {

namespace d3d9impl {
bool g_simulateNoGL = false;
int g_drawIntoWindow = -1;  // -1: as PF_D3D9_DEVICE says
}

void D3D9SimulateNoGL(int on) { d3d9impl::g_simulateNoGL = on != 0; }

void D3D9DrawIntoWindow(int on) { d3d9impl::g_drawIntoWindow = on < 0 ? -1 : (on ? 1 : 0); }

#if defined(__SANITIZE_ADDRESS__)
// The GL driver keeps a few allocations of its own until the process ends. Its modules are kept
// loaded (below) so that the leak check can name them; these suppressions leave the driver's
// own allocations out, while everything of this layer is still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dri.so\nleak:libgallium\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libLLVM\n";
}
#endif

namespace d3d9impl {

namespace {

// The entry points, loaded from the context.
struct GlFunctions {
#define PF_GL11(name) decltype(&::gl##name) name = nullptr;
#define PF_GLX(type, name) type name = nullptr;
  PF_GL11(Clear)
  PF_GL11(ClearColor)
  PF_GL11(ClearDepth)
  PF_GL11(Enable)
  PF_GL11(Disable)
  PF_GL11(DepthFunc)
  PF_GL11(DepthMask)
  PF_GL11(ColorMask)
  PF_GL11(BlendFunc)
  PF_GL11(CullFace)
  PF_GL11(FrontFace)
  PF_GL11(MatrixMode)
  PF_GL11(LoadMatrixf)
  PF_GL11(Lightfv)
  PF_GL11(Lightf)
  PF_GL11(LightModelfv)
  PF_GL11(LightModeli)
  PF_GL11(Materialfv)
  PF_GL11(Materialf)
  PF_GL11(ShadeModel)
  PF_GL11(PolygonMode)
  PF_GL11(AlphaFunc)
  PF_GL11(Fogi)
  PF_GL11(Fogf)
  PF_GL11(Fogfv)
  PF_GL11(TexEnvi)
  PF_GL11(BindTexture)
  PF_GL11(GenTextures)
  PF_GL11(DeleteTextures)
  PF_GL11(TexImage2D)
  PF_GL11(TexSubImage2D)
  PF_GL11(TexParameteri)
  PF_GL11(PixelStorei)
  PF_GL11(ReadPixels)
  PF_GL11(EnableClientState)
  PF_GL11(DisableClientState)
  PF_GL11(VertexPointer)
  PF_GL11(NormalPointer)
  PF_GL11(TexCoordPointer)
  PF_GL11(DrawElements)
  PF_GL11(Viewport)
  PF_GL11(Scissor)
  PF_GL11(GetError)
  PF_GL11(Flush)
  PF_GL11(Finish)
  PF_GL11(GetString)
  PF_GL11(GetIntegerv)
  PF_GL11(GetBooleanv)
  PF_GL11(ReadBuffer)
  PF_GL11(Color4f)
  PF_GLX(PFNGLFOGCOORDPOINTERPROC, FogCoordPointer)
  PF_GLX(PFNGLBLENDEQUATIONPROC, BlendEquation)
  PF_GLX(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)
  PF_GLX(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)
  PF_GLX(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)
  PF_GLX(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)
  PF_GLX(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)
  PF_GLX(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)
  PF_GLX(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)
  PF_GLX(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)
  PF_GLX(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)
  PF_GLX(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)
  PF_GLX(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)
#undef PF_GL11
#undef PF_GLX

  bool Load() {
    bool ok = true;
#define PF_LOAD(name)                                                                        \
  name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name));                \
  if (!name) ok = false;
    PF_LOAD(Clear) PF_LOAD(ClearColor) PF_LOAD(ClearDepth) PF_LOAD(Enable) PF_LOAD(Disable) PF_LOAD(DepthFunc)
    PF_LOAD(DepthMask) PF_LOAD(ColorMask) PF_LOAD(BlendFunc) PF_LOAD(CullFace) PF_LOAD(FrontFace) PF_LOAD(MatrixMode)
    PF_LOAD(LoadMatrixf) PF_LOAD(Lightfv) PF_LOAD(Lightf) PF_LOAD(LightModelfv) PF_LOAD(LightModeli) PF_LOAD(Materialfv)
    PF_LOAD(Materialf) PF_LOAD(ShadeModel) PF_LOAD(PolygonMode) PF_LOAD(AlphaFunc) PF_LOAD(Fogi) PF_LOAD(Fogf)
    PF_LOAD(Fogfv) PF_LOAD(TexEnvi) PF_LOAD(BindTexture) PF_LOAD(GenTextures) PF_LOAD(DeleteTextures) PF_LOAD(TexImage2D)
    PF_LOAD(TexSubImage2D) PF_LOAD(TexParameteri) PF_LOAD(PixelStorei) PF_LOAD(ReadPixels) PF_LOAD(EnableClientState)
    PF_LOAD(DisableClientState) PF_LOAD(VertexPointer) PF_LOAD(NormalPointer) PF_LOAD(TexCoordPointer)
    PF_LOAD(DrawElements) PF_LOAD(Viewport) PF_LOAD(Scissor) PF_LOAD(GetError) PF_LOAD(Flush) PF_LOAD(Finish)
    PF_LOAD(GetString) PF_LOAD(GetIntegerv) PF_LOAD(GetBooleanv) PF_LOAD(ReadBuffer) PF_LOAD(Color4f) PF_LOAD(FogCoordPointer) PF_LOAD(BlendEquation) PF_LOAD(GenFramebuffers)
    PF_LOAD(DeleteFramebuffers) PF_LOAD(BindFramebuffer) PF_LOAD(FramebufferRenderbuffer) PF_LOAD(FramebufferTexture2D)
    PF_LOAD(CheckFramebufferStatus) PF_LOAD(GenRenderbuffers) PF_LOAD(DeleteRenderbuffers) PF_LOAD(BindRenderbuffer)
    PF_LOAD(RenderbufferStorage) PF_LOAD(BlitFramebuffer)
#undef PF_LOAD
    return ok;
  }
};

GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    // The back buffer has no alpha: its alpha reads as 1.
    case D3DBLEND_DESTALPHA: return GL_ONE;
    case D3DBLEND_INVDESTALPHA: return GL_ZERO;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

GLenum CompareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum BlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    default: return GL_FUNC_ADD;
  }
}

GLint AddressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

GLenum StageArg(DWORD a) {
  switch (a & 0xF) {
    case D3DTA_TEXTURE: return GL_TEXTURE;
    case D3DTA_TFACTOR: return GL_CONSTANT;
    default: return GL_PRIMARY_COLOR;  // diffuse, and "current" at stage 0
  }
}

void ColorOf(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
}

// A value that is re-sent to GL only when it changes.
template <class T>
struct Cached {
  T value{};
  bool valid = false;
  bool Change(const T& v) {
    if (valid && value == v) return false;
    value = v;
    valid = true;
    return true;
  }
};

struct StageSetup {
  GLenum rgbOp, rgbA, rgbB, alphaOp, alphaA, alphaB;
  GLint rgbScale;
  bool operator==(const StageSetup& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

struct BlendPair {
  GLenum src, dst;
  bool operator==(const BlendPair& o) const { return src == o.src && dst == o.dst; }
};

struct CullSetup {
  bool on;
  GLenum front;
  bool operator==(const CullSetup& o) const { return on == o.on && front == o.front; }
};

struct SamplerSetup {
  GLint wrapS, wrapT, mag, min;
  bool operator==(const SamplerSetup& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

class GlBackend final : public Backend {
 public:
  GlBackend(UINT w, UINT h) : w_(static_cast<GLsizei>(w)), h_(static_cast<GLsizei>(h)) {}
  ~GlBackend() override;
  bool Init(SDL_Window* window, UINT interval, bool allowDirect);

  HRESULT Clear(DeviceImpl& d, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z) override;
  HRESULT Draw(DeviceImpl& d, INT baseVertex, UINT numVertices, UINT startIndex, UINT primCount) override;
  HRESULT Present(DeviceImpl& d, const RECT* source, const RECT* dest) override;
  void ReadBackBuffer(DeviceImpl& d, DWORD* pixels) override;
  void WriteBackBuffer(DeviceImpl& d, const DWORD* pixels) override;
  void TextureGone(Texture& t) override;
  void TextureChanged(Texture& t) override;
  bool DrawsIntoWindow() const override { return direct_; }
  void EndScene(DeviceImpl&) override {
    if (MakeCurrent()) Flush();
  }

 private:
  bool MakeCurrent();
  bool MakeFramebuffer();
  void BindTarget() { gl_.BindFramebuffer(GL_FRAMEBUFFER, direct_ ? 0 : fbo_); }
  // The size of the window's drawable as the window system has it.
  void WindowSize(int* width, int* height) const;
  bool WindowFits(int windowW, int windowH) const { return directCapable_ && windowW == w_ && windowH == h_; }
  void SetupFixedState();
  void Toggle(GLenum cap, bool on, Cached<bool>& cache) {
    if (cache.Change(on)) (on ? gl_.Enable : gl_.Disable)(cap);
  }
  void ApplyState(DeviceImpl& d);
  // The projection as GL is given it.
  D3DMATRIX GlProjection(const D3DMATRIX& projection) const;
  void ApplyTransforms(DeviceImpl& d);
  void ApplyLights(DeviceImpl& d);
  void ApplyMaterial(DeviceImpl& d);
  void ApplyRenderStates(DeviceImpl& d);
  void ApplyTexture(DeviceImpl& d);
  void Upload(Texture& t);
  bool FogActive(const DeviceImpl& d) const;

  GlFunctions gl_;
  GLsizei w_, h_;
  SDL_Window* window_ = nullptr;  // the window whose context this is
  bool ownWindow_ = false;
  bool presents_ = false;
  bool videoInit_ = false;
  SDL_GLContext ctx_ = nullptr;
  bool directCapable_ = false;  // the window's own buffers match the back buffer's formats
  bool direct_ = false;         // drawing into the window's back buffer, not the framebuffer object
  bool shownInFront_ = false;   // swapped since the last drawing: the frame is where swaps leave it
  GLenum drawnBuffer_ = GL_BACK;  // the window's buffer drawn into
  GLenum shownBuffer_ = GL_FRONT;  // the window's buffer that holds the frame after a swap
  GLenum ShownFrameBuffer() const { return shownInFront_ ? shownBuffer_ : drawnBuffer_; }
  bool FindShownBuffer(GLsizei width, GLsizei height);
  GLuint fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
  GLuint uploadFbo_ = 0, uploadTex_ = 0;

  static constexpr int kBatchFloats = 10;  // x y z w, normal, u v, fog coordinate
  bool Compatible(DeviceImpl& d);
  bool OutsideView(DeviceImpl& d, const D3DMATRIX& worldView);
  const IndexBuffer::Used& UsedVertices(IndexBuffer& ib, UINT startIndex, std::size_t count);
  void Open(DeviceImpl& d);
  void Flush();
  void Close();
  std::vector<float> vertices_;
  std::vector<GLuint> indices_;
  bool open_ = false;  // GL holds the state of the batch being gathered
  DWORD appliedFvf_ = 0;
  std::array<DWORD, kRenderStates> appliedRs_{};
  D3DMATERIAL9 appliedMaterial_{};
  Texture* appliedTexture_ = nullptr;
  unsigned appliedTextureVersion_ = 0;
  DWORD appliedStage_[kStageStates]{};
  DWORD appliedSampler_[kSamplerStates]{};
  bool appliedFog_ = false;
  std::vector<DWORD> scratch_;

  Cached<bool> depthTest_, blend_, alphaTest_, lighting_, fog_on_, texture2d_, normalize_, dither_, specular_;
  Cached<bool> depthMask_, lightOn_[kLights];
  Cached<GLenum> depthFunc_, blendOp_, shade_, fill_;
  Cached<BlendPair> blendPair_;
  Cached<CullSetup> cull_;
  Cached<StageSetup> stage_;
  Cached<GLuint> boundTexture_;
  Cached<bool> fogArray_;
  Cached<DWORD> fogColor_, ambient_, alphaRef_;
  Cached<GLenum> alphaFunc_;
  Cached<bool> localViewer_, separateSpecular_;
};

GlBackend::~GlBackend() {
  if (ctx_) {
    MakeCurrent();
    if (uploadTex_) gl_.DeleteTextures(1, &uploadTex_);
    if (uploadFbo_) gl_.DeleteFramebuffers(1, &uploadFbo_);
    if (fbo_) gl_.DeleteFramebuffers(1, &fbo_);
    if (colorRb_) gl_.DeleteRenderbuffers(1, &colorRb_);
    if (depthRb_) gl_.DeleteRenderbuffers(1, &depthRb_);
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(ctx_);
  }
  if (ownWindow_ && window_) SDL_DestroyWindow(window_);
  if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlBackend::MakeCurrent() {
  if (SDL_GL_GetCurrentContext() == ctx_ && SDL_GL_GetCurrentWindow() == window_) return true;
  return SDL_GL_MakeCurrent(window_, ctx_) == 0;
}

bool GlBackend::MakeFramebuffer() {
  if (fbo_) return true;
  gl_.GenRenderbuffers(1, &colorRb_);
  gl_.BindRenderbuffer(GL_RENDERBUFFER, colorRb_);
  gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w_, h_);
  gl_.GenRenderbuffers(1, &depthRb_);
  gl_.BindRenderbuffer(GL_RENDERBUFFER, depthRb_);
  gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w_, h_);
  gl_.GenFramebuffers(1, &fbo_);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
  const bool ok = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  BindTarget();
  return ok;
}

// Swaps two frames of nearly black colours of their own and looks where each can be read after its
// swap: the back buffer when the swap copies it out, the front buffer when the two trade places. A
// driver may leave neither (the back buffer's content after a swap is undefined in GL).
bool GlBackend::FindShownBuffer(GLsizei width, GLsizei height) {
  static const float kProbe[2][3] = {{0.0f, 0.0f, 1.0f / 255.0f}, {0.0f, 1.0f / 255.0f, 0.0f}};
  static const std::uint32_t kRead[2] = {0x000001u, 0x000100u};  // as GL_BGRA bytes read them
  bool back = true, front = true;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
  for (int k = 0; k < 2; ++k) {
    gl_.ClearColor(kProbe[k][0], kProbe[k][1], kProbe[k][2], 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window_);
    for (GLenum buffer : {static_cast<GLenum>(GL_BACK), static_cast<GLenum>(GL_FRONT)}) {
      std::uint32_t px[3] = {0, 0, 0};
      gl_.ReadBuffer(buffer);
      gl_.ReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &px[0]);
      gl_.ReadPixels(width / 2, height / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &px[1]);
      gl_.ReadPixels(width - 1, height - 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &px[2]);
      bool kept = gl_.GetError() == GL_NO_ERROR;
      for (std::uint32_t p : px) kept = kept && (p & 0x00FFFFFFu) == kRead[k];
      (buffer == GL_BACK ? back : front) &= kept;
    }
  }
  gl_.ReadBuffer(drawnBuffer_);
  if (!back && !front) return false;
  shownBuffer_ = back ? GL_BACK : GL_FRONT;
  return true;
}

void GlBackend::WindowSize(int* width, int* height) const {
  // A full-screen switch that the display could not make (a fixed X screen) leaves SDL with the
  // mode's size, while the X window has the size the window manager gave it, or without one the
  // size it had: the X server knows. A round trip a frame, and only in full screen.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) && XWindowSize(window_, width, height)) return;
  SDL_GL_GetDrawableSize(window_, width, height);
}

bool GlBackend::Init(SDL_Window* window, UINT interval, bool allowDirect) {
  // The software GL driver allocates and frees large buffers every frame; keeping freed memory in
  // the heap instead of handing it back to the system and faulting it in again saves a good part
  // of a frame.
  static const bool heapTuned = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
  }();
  (void)heapTuned;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  videoInit_ = true;
  if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    window_ = window;
    presents_ = true;
  } else {
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) return false;
    ownWindow_ = true;
    SDL_SetWindowData(window_, "pf.d3d9.own", this);
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  ctx_ = SDL_GL_CreateContext(window_);
  if (!ctx_) return false;
  if (!MakeCurrent() || !gl_.Load()) return false;
  // Keep the driver's modules loaded for the life of the process: contexts come and go (one per
  // device), and the driver need not be loaded and set up again each time.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const char* n = info->dlpi_name;
        if (n && (std::strstr(n, "_dri.so") || std::strstr(n, "EGL_mesa") || std::strstr(n, "libgallium") ||
                  std::strstr(n, "libglapi")))
          dlopen(n, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
  if (presents_) SDL_GL_SetSwapInterval(interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

  if (presents_ && allowDirect) {
    // The window's own buffers serve as the back buffer only where their formats are the back
    // buffer's: 8 bits a colour channel and a 16-bit depth buffer.
    GLint r = 0, g = 0, b = 0, depth = 0, surface[4] = {0, 0, 0, 0};
    GLboolean dbl = GL_FALSE;
    // A new context's viewport is the size of the window's surface. Some drivers (SDL's offscreen
    // one) keep a window's surface at the size it was made with, whatever size it takes later.
    gl_.GetIntegerv(GL_VIEWPORT, surface);
    gl_.GetIntegerv(GL_RED_BITS, &r);
    gl_.GetIntegerv(GL_GREEN_BITS, &g);
    gl_.GetIntegerv(GL_BLUE_BITS, &b);
    gl_.GetIntegerv(GL_DEPTH_BITS, &depth);
    gl_.GetBooleanv(GL_DOUBLEBUFFER, &dbl);
    int ww = 0, wh = 0;
    WindowSize(&ww, &wh);
    directCapable_ = r == 8 && g == 8 && b == 8 && depth == 16 && surface[2] == ww && surface[3] == wh;
    const bool doubleBuffered = dbl != GL_FALSE;
    drawnBuffer_ = doubleBuffered ? GL_BACK : GL_FRONT;
    shownBuffer_ = drawnBuffer_;
    // The frame presented must stay readable (screenshots are taken after Present): without a
    // buffer that keeps it through a swap, the window is not drawn into.
    if (directCapable_ && doubleBuffered) directCapable_ = FindShownBuffer(surface[2], surface[3]);
  }
  int ww = 0, wh = 0;
  if (presents_) WindowSize(&ww, &wh);
  direct_ = WindowFits(ww, wh);
  if (!direct_ && !MakeFramebuffer()) return false;
  BindTarget();
  SetupFixedState();
  // A new back buffer reads black, depth 1.
  gl_.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl_.ClearDepth(1.0);
  gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return gl_.GetError() == GL_NO_ERROR;
}

void GlBackend::SetupFixedState() {
  gl_.Viewport(0, 0, w_, h_);
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl_.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  gl_.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  gl_.Disable(GL_COLOR_MATERIAL);
  gl_.Fogi(GL_FOG_MODE, GL_LINEAR);
  gl_.Fogf(GL_FOG_START, 0.0f);
  gl_.Fogf(GL_FOG_END, 1.0f);
  gl_.Fogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
  gl_.Color4f(1.0f, 1.0f, 1.0f, 1.0f);  // the diffuse colour of unlit vertices without colours
  gl_.EnableClientState(GL_VERTEX_ARRAY);
  gl_.EnableClientState(GL_NORMAL_ARRAY);
  gl_.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  gl_.MatrixMode(GL_MODELVIEW);
}

bool GlBackend::FogActive(const DeviceImpl& d) const {
  return d.rs[D3DRS_FOGENABLE] != 0 &&
         (d.rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE || d.rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE);
}

D3DMATRIX GlBackend::GlProjection(const D3DMATRIX& projection) const {
  // Direct3D's clip z runs 0..w, GL's -w..w: z' = 2z - w. Then the half-pixel shift.
  D3DMATRIX p = projection;
  for (int r = 0; r < 4; ++r) {
    const float wcol = p.m[r][3];
    p.m[r][2] = 2.0f * p.m[r][2] - wcol;
    p.m[r][0] += wcol / static_cast<float>(w_);
    p.m[r][1] -= wcol / static_cast<float>(h_);
  }
  return p;
}

void GlBackend::ApplyTransforms(DeviceImpl& d) {
  if (d.dirty & kDirtyProjection) {
    const D3DMATRIX p = GlProjection(d.projection);
    gl_.MatrixMode(GL_PROJECTION);
    gl_.LoadMatrixf(&p.m[0][0]);
    gl_.MatrixMode(GL_MODELVIEW);
  }
  if (d.dirty & (kDirtyLight | kDirtyView)) ApplyLights(d);
}

void GlBackend::ApplyLights(DeviceImpl& d) {
  // Lights are given in world space: positions go through the view alone. Vertices arrive in
  // camera space, so the model-view is the identity otherwise.
  gl_.LoadMatrixf(&d.view.m[0][0]);
  for (int i = 0; i < kLights; ++i) {
    const bool on = d.lightOn[i] != 0;
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(i);
    Toggle(id, on, lightOn_[i]);
    if (!on) continue;
    const D3DLIGHT9& l = d.lights[i];
    const float dif[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
    const float spe[4] = {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a};
    const float amb[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
    gl_.Lightfv(id, GL_DIFFUSE, dif);
    gl_.Lightfv(id, GL_SPECULAR, spe);
    gl_.Lightfv(id, GL_AMBIENT, amb);
    if (l.Type == D3DLIGHT_DIRECTIONAL) {
      const float pos[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
      gl_.Lightfv(id, GL_POSITION, pos);
      gl_.Lightf(id, GL_SPOT_CUTOFF, 180.0f);
      gl_.Lightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
      gl_.Lightf(id, GL_LINEAR_ATTENUATION, 0.0f);
      gl_.Lightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
    } else {
      const float pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
      gl_.Lightfv(id, GL_POSITION, pos);
      gl_.Lightf(id, GL_CONSTANT_ATTENUATION, l.Attenuation0);
      gl_.Lightf(id, GL_LINEAR_ATTENUATION, l.Attenuation1);
      gl_.Lightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
      if (l.Type == D3DLIGHT_SPOT) {
        const float dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
        gl_.Lightfv(id, GL_SPOT_DIRECTION, dir);
        float cutoff = l.Phi * 0.5f * 57.29578f;
        if (cutoff > 90.0f) cutoff = 90.0f;
        if (cutoff < 0.0f) cutoff = 0.0f;
        gl_.Lightf(id, GL_SPOT_CUTOFF, cutoff);
        gl_.Lightf(id, GL_SPOT_EXPONENT, l.Falloff < 0.0f ? 0.0f : (l.Falloff > 128.0f ? 128.0f : l.Falloff));
      } else {
        gl_.Lightf(id, GL_SPOT_CUTOFF, 180.0f);
      }
    }
  }
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl_.LoadMatrixf(kIdentity);
}

void GlBackend::ApplyMaterial(DeviceImpl& d) {
  const D3DMATERIAL9& m = d.material;
  const bool spec = d.rs[D3DRS_SPECULARENABLE] != 0;
  const float dif[4] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
  const float amb[4] = {m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a};
  const float spe[4] = {spec ? m.Specular.r : 0.0f, spec ? m.Specular.g : 0.0f, spec ? m.Specular.b : 0.0f,
                        spec ? m.Specular.a : 0.0f};
  const float emi[4] = {m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
  gl_.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dif);
  gl_.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
  gl_.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spe);
  gl_.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emi);
  // GL refuses exponents above 128 (and keeps the old one); Direct3D takes any.
  float power = m.Power;
  if (!(power >= 0.0f)) power = 0.0f;
  if (power > 128.0f) power = 128.0f;
  gl_.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
  // Without a specular colour the separate specular sum adds nothing: leave it out.
  const bool anySpecular = spe[0] > 0.0f || spe[1] > 0.0f || spe[2] > 0.0f;
  if (separateSpecular_.Change(anySpecular))
    gl_.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, anySpecular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
}

void GlBackend::ApplyRenderStates(DeviceImpl& d) {
  const auto& rs = d.rs;
  Toggle(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE, depthTest_);
  if (depthMask_.Change(rs[D3DRS_ZWRITEENABLE] != 0)) gl_.DepthMask(depthMask_.value ? GL_TRUE : GL_FALSE);
  if (depthFunc_.Change(CompareFunc(rs[D3DRS_ZFUNC]))) gl_.DepthFunc(depthFunc_.value);

  CullSetup cull{rs[D3DRS_CULLMODE] == D3DCULL_CCW || rs[D3DRS_CULLMODE] == D3DCULL_CW,
                 rs[D3DRS_CULLMODE] == D3DCULL_CW ? static_cast<GLenum>(GL_CCW) : static_cast<GLenum>(GL_CW)};
  if (cull_.Change(cull)) {
    if (cull.on) {
      gl_.Enable(GL_CULL_FACE);
      gl_.CullFace(GL_BACK);
      gl_.FrontFace(cull.front);
    } else {
      gl_.Disable(GL_CULL_FACE);
    }
  }

  // Source times one plus (or minus) destination times zero is the source itself: such a draw
  // runs without blending.
  const BlendPair pair{BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND])};
  const GLenum equation = BlendOp(rs[D3DRS_BLENDOP]);
  const bool replaces = pair.src == GL_ONE && pair.dst == GL_ZERO && equation != GL_FUNC_REVERSE_SUBTRACT;
  Toggle(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0 && !replaces, blend_);
  if (blendPair_.Change(pair)) gl_.BlendFunc(blendPair_.value.src, blendPair_.value.dst);
  if (blendOp_.Change(equation)) gl_.BlendEquation(blendOp_.value);

  // Alpha test. Besides the program's own, fragments of alpha 0 are dropped where that cannot
  // change the frame (alpha-weighted source over or onto the destination, no depth written):
  // it spares the blending of the fully transparent texels of keyed textures.
  const bool own = rs[D3DRS_ALPHATESTENABLE] != 0;
  const bool noDepthWrite = rs[D3DRS_ZENABLE] == D3DZB_FALSE || rs[D3DRS_ZWRITEENABLE] == 0;
  const bool skipClear = !own && rs[D3DRS_ALPHABLENDENABLE] != 0 && rs[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA &&
                         (rs[D3DRS_DESTBLEND] == D3DBLEND_INVSRCALPHA || rs[D3DRS_DESTBLEND] == D3DBLEND_ONE) &&
                         rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD && noDepthWrite;
  Toggle(GL_ALPHA_TEST, own || skipClear, alphaTest_);
  const bool af = alphaFunc_.Change(own ? CompareFunc(rs[D3DRS_ALPHAFUNC]) : GL_GREATER);
  const bool ar = alphaRef_.Change(own ? (rs[D3DRS_ALPHAREF] & 0xFF) : 0);
  if (af || ar) gl_.AlphaFunc(alphaFunc_.value, static_cast<float>(alphaRef_.value) / 255.0f);

  if (shade_.Change(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH)) gl_.ShadeModel(shade_.value);
  if (fill_.Change(rs[D3DRS_FILLMODE] == D3DFILL_POINT ? GL_POINT : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL))
    gl_.PolygonMode(GL_FRONT_AND_BACK, fill_.value);
  Toggle(GL_DITHER, rs[D3DRS_DITHERENABLE] != 0, dither_);

  Toggle(GL_LIGHTING, rs[D3DRS_LIGHTING] != 0, lighting_);
  if (ambient_.Change(rs[D3DRS_AMBIENT])) {
    float a[4];
    ColorOf(ambient_.value, a);
    gl_.LightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
  }
  if (localViewer_.Change(rs[D3DRS_LOCALVIEWER] != 0)) gl_.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, localViewer_.value ? 1 : 0);
  Toggle(GL_NORMALIZE, rs[D3DRS_NORMALIZENORMALS] != 0, normalize_);
  if (specular_.Change(rs[D3DRS_SPECULARENABLE] != 0)) d.dirty |= kDirtyMaterial;

  Toggle(GL_FOG, FogActive(d), fog_on_);
  if (fogColor_.Change(rs[D3DRS_FOGCOLOR] & 0x00FFFFFFu)) {
    float c[4];
    ColorOf(fogColor_.value | 0xFF000000u, c);
    gl_.Fogfv(GL_FOG_COLOR, c);
  }
}

void GlBackend::Upload(Texture& t) {
  if (t.backendName == 0) gl_.GenTextures(1, &t.backendName);
  gl_.BindTexture(GL_TEXTURE_2D, t.backendName);
  boundTexture_.Change(t.backendName);
  const void* data = t.texels.data();
  if (t.format == D3DFMT_X8R8G8B8) {
    scratch_.resize(t.texels.size());
    for (std::size_t i = 0; i < t.texels.size(); ++i) scratch_[i] = t.texels[i] | 0xFF000000u;
    data = scratch_.data();
  }
  if (t.uploadedVersion == 0) {
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height), 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, data);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  } else {
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height), GL_BGRA,
                      GL_UNSIGNED_BYTE, data);
  }
  t.uploadedVersion = t.version;
}

void GlBackend::ApplyTexture(DeviceImpl& d) {
  Texture* t = d.textures[0];
  const DWORD* s = d.tss[0];
  const bool on = t != nullptr && s[D3DTSS_COLOROP] != D3DTOP_DISABLE;
  Toggle(GL_TEXTURE_2D, on, texture2d_);
  if (!on) return;  // no texture: the stage hands the diffuse colour on
  if (t->uploadedVersion != t->version) Upload(*t);
  if (boundTexture_.Change(t->backendName)) gl_.BindTexture(GL_TEXTURE_2D, t->backendName);

  // Sampler state lives in GL's texture object.
  const DWORD* sm = d.samp[0];
  const bool linearMag = sm[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR;
  const bool linearMin = sm[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR;
  SamplerSetup ss{AddressMode(sm[D3DSAMP_ADDRESSU]), AddressMode(sm[D3DSAMP_ADDRESSV]), linearMag ? GL_LINEAR : GL_NEAREST,
                  linearMin ? GL_LINEAR : GL_NEAREST};
  // One setup per texture object: kept in a small table keyed by the texture name.
  static_assert(sizeof(SamplerSetup) == 16);
  if (t->backendSampler[0] != static_cast<DWORD>(ss.wrapS) || t->backendSampler[1] != static_cast<DWORD>(ss.wrapT) ||
      t->backendSampler[2] != static_cast<DWORD>(ss.mag) || t->backendSampler[3] != static_cast<DWORD>(ss.min)) {
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, ss.wrapS);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, ss.wrapT);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, ss.mag);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, ss.min);
    t->backendSampler[0] = static_cast<DWORD>(ss.wrapS);
    t->backendSampler[1] = static_cast<DWORD>(ss.wrapT);
    t->backendSampler[2] = static_cast<DWORD>(ss.mag);
    t->backendSampler[3] = static_cast<DWORD>(ss.min);
  }

  auto op = [&](DWORD o, DWORD a1, DWORD a2, GLenum* glop, GLenum* x, GLenum* y, GLint* scale) {
    *scale = 1;
    *x = StageArg(a1);
    *y = StageArg(a2);
    switch (o) {
      case D3DTOP_SELECTARG1: *glop = GL_REPLACE; break;
      case D3DTOP_SELECTARG2: *glop = GL_REPLACE; *x = *y; break;
      case D3DTOP_ADD: *glop = GL_ADD; break;
      case D3DTOP_MODULATE2X: *glop = GL_MODULATE; *scale = 2; break;
      case D3DTOP_DISABLE: *glop = GL_REPLACE; *x = GL_PRIMARY_COLOR; break;
      default: *glop = GL_MODULATE; break;
    }
  };
  StageSetup st{};
  GLint alphaScale;
  op(s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2], &st.rgbOp, &st.rgbA, &st.rgbB, &st.rgbScale);
  op(s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1], s[D3DTSS_ALPHAARG2], &st.alphaOp, &st.alphaA, &st.alphaB, &alphaScale);
  if (stage_.Change(st)) {
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(st.rgbOp));
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, static_cast<GLint>(st.rgbA));
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, static_cast<GLint>(st.rgbB));
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, st.rgbScale);
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, static_cast<GLint>(st.alphaOp));
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, static_cast<GLint>(st.alphaA));
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, static_cast<GLint>(st.alphaB));
  }
}

void GlBackend::ApplyState(DeviceImpl& d) {
  if (d.dirty & kDirtyRenderState) ApplyRenderStates(d);
  ApplyTransforms(d);
  if (d.dirty & kDirtyMaterial) ApplyMaterial(d);
  if (d.dirty & (kDirtyTexture | kDirtyStage | kDirtySampler)) ApplyTexture(d);
  else if (d.textures[0] && d.textures[0]->uploadedVersion != d.textures[0]->version && texture2d_.value) ApplyTexture(d);
  d.dirty = 0;
}

// Draws are gathered into batches: vertices are taken to camera space here (positions by
// WORLD x VIEW, normals by its inverse transpose, as GL itself would) and GL draws with an
// identity model-view. Consecutive draws whose state matches the state the batch was opened with
// (everything but the world transform) go into one GL draw; the first one that differs, and
// anything that reads or changes the frame, closes the batch.
bool GlBackend::Compatible(DeviceImpl& d) {
  if (!open_) return false;
  const unsigned others = kDirtyView | kDirtyProjection | kDirtyLight;
  if (d.dirty & others) return false;
  if (d.fvf != appliedFvf_) return false;
  if ((d.dirty & kDirtyRenderState) && std::memcmp(d.rs.data(), appliedRs_.data(), sizeof appliedRs_) != 0) return false;
  if ((d.dirty & kDirtyMaterial) && std::memcmp(&d.material, &appliedMaterial_, sizeof appliedMaterial_) != 0) return false;
  if (d.textures[0] != appliedTexture_) return false;
  if (appliedTexture_ && appliedTexture_->version != appliedTextureVersion_) return false;
  if ((d.dirty & kDirtyStage) && std::memcmp(d.tss[0], appliedStage_, sizeof appliedStage_) != 0) return false;
  if ((d.dirty & kDirtySampler) && std::memcmp(d.samp[0], appliedSampler_, sizeof appliedSampler_) != 0) return false;
  return true;
}

void GlBackend::Open(DeviceImpl& d) {
  Flush();
  if (d.textures[0] && d.textures[0]->uploadedVersion != d.textures[0]->version) d.dirty |= kDirtyTexture;
  ApplyState(d);
  appliedFvf_ = d.fvf;
  appliedRs_ = d.rs;
  appliedMaterial_ = d.material;
  appliedTexture_ = d.textures[0];
  appliedTextureVersion_ = appliedTexture_ ? appliedTexture_->version : 0;
  std::memcpy(appliedStage_, d.tss[0], sizeof appliedStage_);
  std::memcpy(appliedSampler_, d.samp[0], sizeof appliedSampler_);
  appliedFog_ = FogActive(d);
  open_ = true;
}

void GlBackend::Flush() {
  if (indices_.empty()) return;
  const float* v = vertices_.data();
  constexpr GLsizei stride = kBatchFloats * sizeof(float);
  gl_.VertexPointer(4, GL_FLOAT, stride, v);
  gl_.NormalPointer(GL_FLOAT, stride, v + 4);
  gl_.TexCoordPointer(2, GL_FLOAT, stride, v + 7);
  if (fogArray_.Change(appliedFog_)) (appliedFog_ ? gl_.EnableClientState : gl_.DisableClientState)(GL_FOG_COORD_ARRAY);
  if (appliedFog_) gl_.FogCoordPointer(GL_FLOAT, stride, v + 9);
  gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, indices_.data());
  shownInFront_ = false;
  vertices_.clear();
  indices_.clear();
}

void GlBackend::Close() {
  Flush();
  open_ = false;
}

// A draw is left out when the box around its vertex buffer's positions lies wholly on the outer
// side of one plane of GL's clip volume. Clip coordinates are linear in the position, so every
// point of the box, and so every triangle, lies there too. A small margin keeps boxes that only
// touch a plane.
bool GlBackend::OutsideView(DeviceImpl& d, const D3DMATRIX& worldView) {
  VertexBuffer& vb = *d.stream;
  if (!vb.boundsValid || vb.boundsOffset != d.streamOffset || vb.boundsStride != d.streamStride) {
    const std::size_t size = vb.data.size();
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (std::size_t at = d.streamOffset; at + 12 <= size; at += d.streamStride) {
      float p[3];
      std::memcpy(p, vb.data.data() + at, sizeof p);
      for (int k = 0; k < 3; ++k) {
        if (!(p[k] == p[k]) || std::isinf(p[k])) return false;  // no box for such vertices
        if (!any || p[k] < lo[k]) lo[k] = p[k];
        if (!any || p[k] > hi[k]) hi[k] = p[k];
      }
      any = true;
    }
    if (!any) return false;
    std::memcpy(vb.boundsLo, lo, sizeof lo);
    std::memcpy(vb.boundsHi, hi, sizeof hi);
    vb.boundsOffset = d.streamOffset;
    vb.boundsStride = d.streamStride;
    vb.boundsValid = vb.locks == 0;
  }
  const D3DMATRIX p = GlProjection(d.projection);
  D3DMATRIX mvp;
  Multiply(worldView, p, &mvp);
  unsigned outside = 0x3F;  // the planes every corner so far lies beyond
  for (int c = 0; c < 8 && outside; ++c) {
    const float x = (c & 1) ? vb.boundsHi[0] : vb.boundsLo[0];
    const float y = (c & 2) ? vb.boundsHi[1] : vb.boundsLo[1];
    const float z = (c & 4) ? vb.boundsHi[2] : vb.boundsLo[2];
    float q[4];
    for (int j = 0; j < 4; ++j) q[j] = x * mvp.m[0][j] + y * mvp.m[1][j] + z * mvp.m[2][j] + mvp.m[3][j];
    const float w = q[3];
    unsigned here = 0;
    for (int j = 0; j < 3; ++j) {
      const float margin = 1e-3f * (std::fabs(q[j]) + std::fabs(w)) + 1e-6f;
      if (q[j] - w > margin) here |= 1u << (2 * j);
      if (-q[j] - w > margin) here |= 2u << (2 * j);
    }
    outside &= here;
  }
  return outside != 0;
}

const IndexBuffer::Used& GlBackend::UsedVertices(IndexBuffer& ib, UINT startIndex, std::size_t count) {
  for (const IndexBuffer::Used& u : ib.used)
    if (u.start == startIndex && u.count == count) return u;
  if (ib.used.size() >= 32) ib.used.clear();  // a buffer drawn in many pieces: start again
  IndexBuffer::Used u{startIndex, static_cast<UINT>(count), {}, {}};
  const std::uint8_t* idx = ib.data.data() + static_cast<std::size_t>(startIndex) * 2;
  std::uint16_t lo = 0xFFFF, hi = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t v;
    std::memcpy(&v, idx + 2 * i, 2);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  // For each of the vertices lo..hi: first whether a face uses it, then its place in the list.
  std::vector<std::uint32_t> slot(static_cast<std::size_t>(hi) - lo + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t v;
    std::memcpy(&v, idx + 2 * i, 2);
    slot[v - lo] = 1;
  }
  for (std::size_t k = 0; k < slot.size(); ++k) {
    if (slot[k]) {
      slot[k] = static_cast<std::uint32_t>(u.vertices.size());
      u.vertices.push_back(static_cast<std::uint16_t>(lo + k));
    }
  }
  u.local.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t v;
    std::memcpy(&v, idx + 2 * i, 2);
    u.local[i] = slot[v - lo];
  }
  ib.used.push_back(std::move(u));
  return ib.used.back();
}

HRESULT GlBackend::Draw(DeviceImpl& d, INT baseVertex, UINT, UINT startIndex, UINT primCount) {
  const DWORD fvf = d.fvf;
  if ((fvf & 0x00E) != D3DFVF_XYZ || (fvf & ~(D3DFVF_XYZ | D3DFVF_NORMAL | 0xF00u)) != 0) return D3DERR_INVALIDCALL;
  const UINT texCount = (fvf >> 8) & 0xF;
  const bool hasNormal = (fvf & D3DFVF_NORMAL) != 0;
  const UINT needed = 12 + (hasNormal ? 12 : 0) + texCount * 8;
  if (d.streamStride < needed) return D3DERR_INVALIDCALL;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;

  D3DMATRIX m;
  Multiply(d.world, d.view, &m);
  if (OutsideView(d, m)) return D3D_OK;  // GL would clip all of it away

  if (Compatible(d)) {
    d.dirty = 0;
  } else {
    Open(d);
  }

  const UINT stride = d.streamStride;
  const std::uint8_t* base = d.stream->data.data() + d.streamOffset + static_cast<std::size_t>(baseVertex) * stride;
  const std::size_t count = static_cast<std::size_t>(primCount) * 3;
  const IndexBuffer::Used& used = UsedVertices(*d.indices, startIndex, count);
  const std::size_t first = vertices_.size() / kBatchFloats;
  const std::size_t n = used.vertices.size();
  vertices_.resize(vertices_.size() + n * kBatchFloats);
  float* out = vertices_.data() + first * kBatchFloats;

  // Normals go through the inverse transpose of the 3 x 3 part: its cofactors over its determinant.
  float nm[3][3];
  {
    const float a = m._11, b = m._12, c = m._13, e = m._21, f = m._22, g = m._23, h = m._31, i = m._32, j = m._33;
    const float c00 = f * j - g * i, c01 = -(e * j - g * h), c02 = e * i - f * h;
    const float c10 = -(b * j - c * i), c11 = a * j - c * h, c12 = -(a * i - b * h);
    const float c20 = b * g - c * f, c21 = -(a * g - c * e), c22 = a * f - b * e;
    const float det = a * c00 + b * c01 + c * c02;
    const float k = det != 0.0f ? 1.0f / det : 0.0f;
    nm[0][0] = c00 * k; nm[0][1] = c01 * k; nm[0][2] = c02 * k;
    nm[1][0] = c10 * k; nm[1][1] = c11 * k; nm[1][2] = c12 * k;
    nm[2][0] = c20 * k; nm[2][1] = c21 * k; nm[2][2] = c22 * k;
  }
  const bool fog = appliedFog_;
  const float start = DW2F(d.rs[D3DRS_FOGSTART]), end = DW2F(d.rs[D3DRS_FOGEND]);
  const float density = DW2F(d.rs[D3DRS_FOGDENSITY]);
  const DWORD mode = d.rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE ? d.rs[D3DRS_FOGVERTEXMODE] : d.rs[D3DRS_FOGTABLEMODE];
  const std::size_t texOffset = hasNormal ? 24 : 12;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t* src = base + static_cast<std::size_t>(used.vertices[k]) * stride;
    float p[3], nv[3] = {0, 0, 0}, uv[2] = {0, 0};
    std::memcpy(p, src, sizeof p);
    if (hasNormal) std::memcpy(nv, src + 12, sizeof nv);
    if (texCount) std::memcpy(uv, src + texOffset, sizeof uv);
    float* o = out + k * kBatchFloats;
    o[0] = p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41;
    o[1] = p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42;
    o[2] = p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43;
    o[3] = p[0] * m._14 + p[1] * m._24 + p[2] * m._34 + m._44;
    o[4] = nv[0] * nm[0][0] + nv[1] * nm[1][0] + nv[2] * nm[2][0];
    o[5] = nv[0] * nm[0][1] + nv[1] * nm[1][1] + nv[2] * nm[2][1];
    o[6] = nv[0] * nm[0][2] + nv[1] * nm[1][2] + nv[2] * nm[2][2];
    o[7] = uv[0];
    o[8] = uv[1];
    float fc = 0.0f;
    if (fog) {
      // Per-vertex factor f as Direct3D computes it from the camera-space depth; GL gets 1 - f
      // on a 0..1 ramp, so its own factor is f again, interpolated across the triangle.
      const float z = o[2];
      float f;
      if (mode == D3DFOG_LINEAR) {
        f = end != start ? (end - z) / (end - start) : 0.0f;  // a range of no length fogs everything
      } else if (mode == D3DFOG_EXP) {
        f = std::exp(-density * z);
      } else {
        f = std::exp(-(density * z) * (density * z));
      }
      if (!(f >= 0.0f)) f = 0.0f;
      if (f > 1.0f) f = 1.0f;
      fc = 1.0f - f;
    }
    o[9] = fc;
  }
  const std::size_t at = indices_.size();
  indices_.resize(at + count);
  GLuint* oi = indices_.data() + at;
  const GLuint shift = static_cast<GLuint>(first);
  for (std::size_t i = 0; i < count; ++i) oi[i] = used.local[i] + shift;
  return D3D_OK;
}

HRESULT GlBackend::Clear(DeviceImpl& d, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z) {
  (void)d;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  Flush();
  shownInFront_ = false;
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorOf(color, c);
    gl_.ClearColor(c[0], c[1], c[2], 1.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    // Clearing ignores the depth-write state.
    gl_.ClearDepth(z < 0.0f ? 0.0 : (z > 1.0f ? 1.0 : static_cast<double>(z)));
    gl_.DepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (count == 0) {
    gl_.Clear(mask);
  } else {
    gl_.Enable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < count; ++i) {
      LONG x1 = rects[i].x1 < 0 ? 0 : rects[i].x1, y1 = rects[i].y1 < 0 ? 0 : rects[i].y1;
      LONG x2 = rects[i].x2 > w_ ? w_ : rects[i].x2, y2 = rects[i].y2 > h_ ? h_ : rects[i].y2;
      if (x2 <= x1 || y2 <= y1) continue;
      gl_.Scissor(x1, h_ - y2, x2 - x1, y2 - y1);
      gl_.Clear(mask);
    }
    gl_.Disable(GL_SCISSOR_TEST);
  }
  if (depthMask_.valid) gl_.DepthMask(depthMask_.value ? GL_TRUE : GL_FALSE);
  else depthMask_.Change(true);
  return D3D_OK;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The largest rectangle of a frame's shape that fits a window, centred in it (rows downwards).
RECT FitFrame(LONG frameW, LONG frameH, LONG windowW, LONG windowH) {
  if (frameW <= 0 || frameH <= 0 || windowW <= 0 || windowH <= 0) return RECT{0, 0, 0, 0};
  const long long fw = frameW, fh = frameH, ww = windowW, wh = windowH;
  LONG w = windowW, h = windowH;
  if (ww * fh < wh * fw) {
    h = static_cast<LONG>((ww * fh + fw / 2) / fw);  // the window is narrower: bands above and below
  } else if (ww * fh > wh * fw) {
    w = static_cast<LONG>((wh * fw + fh / 2) / fh);  // wider: bands left and right
  }
  const LONG x = (windowW - w) / 2, y = (windowH - h) / 2;
  return RECT{x, y, x + w, y + h};
}

HRESULT GlBackend::Present(DeviceImpl&, const RECT* source, const RECT* dest) {
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  Flush();
  if (!presents_) {
    gl_.Flush();
    return D3D_OK;
  }
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  const RECT frame{0, 0, w_, h_};
  RECT s = source ? *source : frame;
  // The whole frame fills the window. A window of another size (a full-screen mode the display
  // could not switch to) shows it scaled with its shape kept, centred on black.
  const bool wholeFrame = SameRect(s, frame) && (!dest || SameRect(*dest, frame));
  RECT t = wholeFrame ? FitFrame(w_, h_, ww, wh) : (dest ? *dest : RECT{0, 0, ww, wh});
  if (direct_) {
    const bool whole = wholeFrame && ww == w_ && wh == h_;
    if (whole) {
      SDL_GL_SwapWindow(window_);
      shownInFront_ = true;
      return D3D_OK;
    }
    // A part, a scaled copy or a window of another size: the frame moves into the framebuffer
    // object, which serves from now on.
    if (!MakeFramebuffer()) return D3DERR_INVALIDCALL;
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_.ReadBuffer(ShownFrameBuffer());
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    gl_.BlitFramebuffer(0, 0, w_, h_, 0, 0, w_, h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_.ReadBuffer(drawnBuffer_);
    direct_ = false;
  }
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (t.left > 0 || t.top > 0 || t.right < ww || t.bottom < wh) {  // the rest of the window is black
    gl_.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
  }
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // The whole frame scaled by a whole number (1 included) keeps its pixels exactly; by any other
  // factor (640 x 480 on 1024 x 768 is 1.6) nearest sampling would make some rows and columns
  // twice as wide as their neighbours and break thin lines and letters, so it is filtered.
  GLenum filter = GL_NEAREST;
  if (wholeFrame && ((t.right - t.left) % w_ != 0 || (t.bottom - t.top) % h_ != 0)) filter = GL_LINEAR;
  // Rectangles run downwards from the top-left; GL's rows run upwards.
  gl_.BlitFramebuffer(s.left, h_ - s.bottom, s.right, h_ - s.top, t.left, wh - t.bottom, t.right, wh - t.top,
                      GL_COLOR_BUFFER_BIT, filter);
  SDL_GL_SwapWindow(window_);
  if (WindowFits(ww, wh)) {
    // The window has the back buffer's size again: the next frames are drawn into it, starting
    // from the pixels the back buffer holds.
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl_.BlitFramebuffer(0, 0, w_, h_, 0, 0, w_, h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    direct_ = true;
    shownInFront_ = false;
  }
  BindTarget();
  return D3D_OK;
}

void GlBackend::ReadBackBuffer(DeviceImpl&, DWORD* pixels) {
  if (!MakeCurrent()) return;
  Flush();
  scratch_.resize(static_cast<std::size_t>(w_) * h_);
  if (direct_) {
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_.ReadBuffer(ShownFrameBuffer());
    gl_.ReadPixels(0, 0, w_, h_, GL_BGRA, GL_UNSIGNED_BYTE, scratch_.data());
    gl_.ReadBuffer(drawnBuffer_);
  } else {
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    gl_.ReadPixels(0, 0, w_, h_, GL_BGRA, GL_UNSIGNED_BYTE, scratch_.data());
  }
  for (GLsizei y = 0; y < h_; ++y) {
    const DWORD* src = scratch_.data() + static_cast<std::size_t>(h_ - 1 - y) * w_;
    DWORD* dst = pixels + static_cast<std::size_t>(y) * w_;
    for (GLsizei x = 0; x < w_; ++x) dst[x] = src[x] & 0x00FFFFFFu;
  }
}

void GlBackend::WriteBackBuffer(DeviceImpl&, const DWORD* pixels) {
  if (!MakeCurrent()) return;
  Flush();
  scratch_.resize(static_cast<std::size_t>(w_) * h_);
  for (GLsizei y = 0; y < h_; ++y)
    std::memcpy(scratch_.data() + static_cast<std::size_t>(h_ - 1 - y) * w_, pixels + static_cast<std::size_t>(y) * w_,
                static_cast<std::size_t>(w_) * 4);
  if (!uploadTex_) {
    gl_.GenTextures(1, &uploadTex_);
    gl_.BindTexture(GL_TEXTURE_2D, uploadTex_);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w_, h_, 0, GL_BGRA, GL_UNSIGNED_BYTE, scratch_.data());
    gl_.GenFramebuffers(1, &uploadFbo_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, uploadFbo_);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, uploadTex_, 0);
  } else {
    gl_.BindTexture(GL_TEXTURE_2D, uploadTex_);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w_, h_, GL_BGRA, GL_UNSIGNED_BYTE, scratch_.data());
  }
  boundTexture_.Change(uploadTex_);
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, uploadFbo_);
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, direct_ ? 0 : fbo_);
  gl_.BlitFramebuffer(0, 0, w_, h_, 0, 0, w_, h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  shownInFront_ = false;
  BindTarget();
}

void GlBackend::TextureChanged(Texture& t) {
  if (appliedTexture_ == &t && MakeCurrent()) Close();
}

void GlBackend::TextureGone(Texture& t) {
  if (appliedTexture_ == &t && MakeCurrent()) {
    Close();
    appliedTexture_ = nullptr;
  }
  if (t.backendName == 0 || !MakeCurrent()) return;
  if (boundTexture_.valid && boundTexture_.value == t.backendName) boundTexture_.valid = false;
  gl_.DeleteTextures(1, &t.backendName);
  t.backendName = 0;
}

}  // namespace

std::unique_ptr<Backend> MakeGlBackend(DeviceImpl& d, SDL_Window* window, UINT interval) {
  if (g_simulateNoGL) return nullptr;
  bool direct = g_drawIntoWindow > 0;
  if (g_drawIntoWindow < 0) {
    const char* e = std::getenv("PF_D3D9_DEVICE");
    direct = e && std::strcmp(e, "window") == 0;
  }
  std::unique_ptr<GlBackend> b(new (std::nothrow) GlBackend(d.Width(), d.Height()));
  if (!b || !b->Init(window, interval, direct)) return nullptr;
  return b;
}

}  // namespace d3d9impl
}  // namespace pf
