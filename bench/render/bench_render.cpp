// Frame time of a stage-like scene on the GL device, headless at 640 x 480:
//   a 5,000-triangle textured, lit, fogged ground; 50 lit models; 2,000 alpha-blended 1 x 1
//   boards (bullets, each its own object and draw); two full-screen additive boards.
// Each object is drawn with the per-object calls the renderer makes (world transform, depth
// states, fog switch, material, blend pair, texture, stream, indices, draw).
// Prints the mean and the 99th percentile of the milliseconds per frame (Clear to Present and a
// GL finish), on the framebuffer path and drawing straight into the window, each beside the same
// frame without the bullets and the empty frame measured in the same run.
// Usage: bench_render [frames] (default 300). LP_NUM_THREADS defaults to 2.
// BENCH_SKIP=letters leaves parts out, to see what each costs: g ground, m models, b bullets,
// s full-screen boards.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_stats.h"
#include "pf_d3d9.h"
#include "pf_d3dx9.h"

using namespace pf;

namespace {

// The projection below uses kW / kH (4:3) as its aspect ratio, so changing the size changes the
// horizontal scale too.
constexpr int kW = 640, kH = 480;

// Eight floats, 32 bytes: the stride passed to CreateVertexBuffer and SetStreamSource must stay
// equal to sizeof(Vertex).
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

// Owns its two buffers but has no destructor; copies share them, and Release must be called
// exactly once per mesh.
struct Mesh {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  UINT vertices = 0, triangles = 0;
  // Sizes the buffers as vertices x 32 bytes and indices x 2 bytes (16-bit). Vertex counts above
  // 65,536 cannot be indexed. Returns false if either buffer cannot be made.
  bool Make(IDirect3DDevice9* d, const std::vector<Vertex>& v, const std::vector<std::uint16_t>& i) {
    vertices = static_cast<UINT>(v.size());
    triangles = static_cast<UINT>(i.size() / 3);
    // This FVF value must match the one given to SetFVF in main.
    if (FAILED(d->CreateVertexBuffer(vertices * 32, 0, 0x112, D3DPOOL_DEFAULT, &vb, nullptr))) return false;
    if (FAILED(d->CreateIndexBuffer(static_cast<UINT>(i.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr)))
      return false;
    void* p;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v.data(), v.size() * sizeof(Vertex));
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, i.data(), i.size() * 2);
    ib->Unlock();
    return true;
  }
  void Release() {
    if (vb) vb->Release();
    if (ib) ib->Release();
  }
};

// A grid on y = 0 of n x n quads over [-half, half]^2, facing up, with texture repeats.
Mesh Grid(IDirect3DDevice9* d, int n, float half, float repeats) {
  // Vertices are laid out row by row in z, (n + 1)^2 of them. For n = 50 that is 2,601 vertices,
  // 2,500 quads and 5,000 triangles; for n = 1 it is 4 vertices and 2 triangles.
  std::vector<Vertex> v;
  std::vector<std::uint16_t> i;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      const float fx = static_cast<float>(x) / n, fz = static_cast<float>(z) / n;
      // x runs from -half to +half as fx grows, z from +half down to -half as fz grows, and u, v
      // run from 0 to repeats.
      v.push_back({-half + 2 * half * fx, 0, half - 2 * half * fz, 0, 1, 0, fx * repeats, fz * repeats});
    }
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // a is the quad's corner, b the next vertex in the row, c the same column one row on, and e
      // the corner opposite a.
      const std::uint16_t a = static_cast<std::uint16_t>(z * (n + 1) + x), b = static_cast<std::uint16_t>(a + 1);
      const std::uint16_t c = static_cast<std::uint16_t>(a + n + 1), e = static_cast<std::uint16_t>(c + 1);
      // Clockwise on screen from above: drawn with CULL_CCW.
      i.insert(i.end(), {a, e, c, a, b, e});
    }
  Mesh m;
  m.Make(d, v, i);
  return m;
}

// A closed lit model: a sphere of `rings` x `segments` quads.
Mesh Sphere(IDirect3DDevice9* d, int rings, int segments, float r) {
  std::vector<Vertex> v;
  std::vector<std::uint16_t> i;
  // th goes from 0 to pi, ring by ring. Each row has segments + 1 vertices, so the seam is
  // duplicated and u reaches 1. For 10 x 12 that gives 143 vertices and 240 triangles.
  for (int a = 0; a <= rings; ++a) {
    const float th = 3.14159265f * a / rings;
    for (int b = 0; b <= segments; ++b) {
      const float ph = 2 * 3.14159265f * b / segments;
      // The unit normal doubles as the direction of the position, which is r times it.
      const float nx = std::sin(th) * std::cos(ph), ny = std::cos(th), nz = std::sin(th) * std::sin(ph);
      v.push_back({r * nx, r * ny, r * nz, nx, ny, nz, static_cast<float>(b) / segments, static_cast<float>(a) / rings});
    }
  }
  for (int a = 0; a < rings; ++a)
    for (int b = 0; b < segments; ++b) {
      const std::uint16_t p = static_cast<std::uint16_t>(a * (segments + 1) + b), q = static_cast<std::uint16_t>(p + 1);
      const std::uint16_t s = static_cast<std::uint16_t>(p + segments + 1), t = static_cast<std::uint16_t>(s + 1);
      i.insert(i.end(), {p, q, s, q, t, s});
    }
  Mesh m;
  m.Make(d, v, i);
  return m;
}

// Returns nullptr if the texture cannot be made. Otherwise fills 4 x 4 pixel cells alternately
// with b and a.
IDirect3DTexture9* Checker(IDirect3DDevice9* d, UINT n, DWORD a, DWORD b, bool keyedRing) {
  IDirect3DTexture9* t = nullptr;
  if (FAILED(d->CreateTexture(n, n, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr))) return nullptr;
  D3DLOCKED_RECT lr;
  t->LockRect(0, &lr, nullptr, 0);
  for (UINT y = 0; y < n; ++y)
    for (UINT x = 0; x < n; ++x) {
      // For example, x = 5 and y = 2 give 1 + 0 = 1, which is odd, so the pixel takes a.
      DWORD c = ((x / 4 + y / 4) & 1) ? a : b;
      if (keyedRing) {
        const float dx = x + 0.5f - n / 2.0f, dy = y + 0.5f - n / 2.0f;
        // With keyedRing the checker is replaced by a disc of colour a with radius n / 2, measured
        // from pixel centres; pixels outside it are 0.
        c = dx * dx + dy * dy < n * n / 4.0f ? a : 0;
      }
      static_cast<DWORD*>(lr.pBits)[y * n + x] = c;
    }
  t->UnlockRect(0);
  return t;
}

// The state DrawObject sets for one draw. texture may be nullptr, which draws the object
// untextured.
struct Object {
  Mesh* mesh;
  D3DXMATRIX world;
  D3DMATERIAL9 material;
  DWORD src, dst;
  DWORD zEnable, zWrite;
  bool fog;
  IDirect3DTexture9* texture;
};

// Ambient is half the diffuse colour; the diffuse alpha carries the object's translucency.
D3DMATERIAL9 MakeMaterial(float r, float g, float b, float alpha, float emissive = 0) {
  D3DMATERIAL9 m{};
  m.Diffuse = {r, g, b, alpha};
  m.Ambient = {r * 0.5f, g * 0.5f, b * 0.5f, 1};
  m.Specular = {0.3f, 0.3f, 0.3f, 1};
  m.Emissive = {emissive, emissive, emissive, 1};
  m.Power = 20;
  return m;
}

// What the renderer does per object.
void DrawObject(IDirect3DDevice9* d, const Object& o) {
  d->SetTransform(D3DTS_WORLD, &o.world);
  d->SetRenderState(D3DRS_ZENABLE, o.zEnable);
  d->SetRenderState(D3DRS_ZWRITEENABLE, o.zWrite);
  // The fog state is read before it is changed and restored after the draw, so objects with fog
  // off never leave it off for the next object.
  DWORD fog = 0;
  d->GetRenderState(D3DRS_FOGENABLE, &fog);
  if (!o.fog) d->SetRenderState(D3DRS_FOGENABLE, 0);
  d->SetStreamSource(0, o.mesh->vb, 0, 32);
  d->SetIndices(o.mesh->ib);
  d->SetMaterial(&o.material);
  d->SetRenderState(D3DRS_SRCBLEND, o.src);
  d->SetRenderState(D3DRS_DESTBLEND, o.dst);
  IDirect3DBaseTexture9* bound = nullptr;
  // GetTexture adds a reference, which is dropped at once. The pointer is only compared, so
  // SetTexture is called only when the texture changes.
  d->GetTexture(0, &bound);
  if (bound) bound->Release();
  if (bound != o.texture) d->SetTexture(0, o.texture);
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, o.mesh->vertices, 0, o.mesh->triangles);
  d->SetRenderState(D3DRS_FOGENABLE, fog);
}

}  // namespace

int main(int argc, char** argv) {
  // A given frame count is raised to at least 10.
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  // With overwrite 0, values already set in the environment win.
  setenv("LP_NUM_THREADS", "2", 0);
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("bench_render: no video: %s\n", SDL_GetError());
    // Exits with 0 when there is no video, so a machine without video does not report a failure.
    return 0;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  HWND hwnd = reinterpret_cast<HWND>(0x1);
  // The value stored under "pf.HWND" is the same one passed below as hDeviceWindow.
  if (window) SDL_SetWindowData(window, "pf.HWND", hwnd);
  // The framebuffer path (the default) first, then straight into the window.
  for (int path = 0; path < (window ? 2 : 1); ++path) {
    // The path choice is set before the device of each pass is created.
    D3D9DrawIntoWindow(path);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kW;
    pp.BackBufferHeight = kH;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window ? hwnd : nullptr;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // With the immediate interval, Present does not wait for a vertical retrace.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* d = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d))) {
      std::printf("bench_render: no device\n");
      return 0;
    }
    // If glFinish is not found, frame times leave out the wait for the GL work.
    auto glFinishFn = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));

    // The renderer's fixed set-up, camera 20 units above the field looking down, the game's light.
    const double a = 0.4607668304443359;
    const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    D3DXMATRIX proj;
    // The vertical scale is c and the horizontal scale is c / aspect. _33 and _43 have the
    // left-handed perspective form f/(f-n) and -n f/(f-n) with n = 0.1 and f = 100 (100 / 99.9 =
    // 1.001001), all multiplied by s.
    proj._11 = c / (static_cast<float>(kW) / kH);
    proj._22 = c;
    proj._33 = 1.001001f * s;
    proj._34 = s;
    proj._43 = -0.1f * 1.001001f * s;
    proj._44 = 1;
    d->SetTransform(D3DTS_PROJECTION, &proj);
    // The eye is about 20.9 units from the origin, so the field's near half falls inside the fog
    // start at 15.
    D3DXVECTOR3 eye(0, 20, -6), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    d->SetTransform(D3DTS_VIEW, &view);
    // Must equal the FVF of the buffers made in Mesh::Make.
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
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Ambient = {0.3f, 0.3f, 0.3f, 1};
    light.Specular = {1, 1, 1, 1};
    // This is (1, -2, 1) normalised: 1/sqrt(6) = 0.408 and 2/sqrt(6) = 0.816.
    light.Direction = {0.408f, -0.816f, 0.408f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE_);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGENABLE, 1);
    d->SetRenderState(D3DRS_FOGSTART, F2DW(15));
    d->SetRenderState(D3DRS_FOGEND, F2DW(40));
    d->SetRenderState(D3DRS_FOGCOLOR, 0x00203040);

    // Grid with n = 50 and half = 20 gives a 40 x 40 field; the texture repeats 8 times across it.
    Mesh ground = Grid(d, 50, 20, 8);        // 5,000 triangles
    Mesh sphere = Sphere(d, 10, 12, 0.6f);   // 240 triangles
    Mesh board = Grid(d, 1, 0.5f, 1);        // 1 x 1, 2 triangles
    Mesh screen = Grid(d, 1, 12, 1);         // covers the view at its height
    IDirect3DTexture9* groundTex = Checker(d, 64, 0xFF80A060, 0xFF607040, false);
    IDirect3DTexture9* bulletTex = Checker(d, 16, 0xFFFFC080, 0, true);
    IDirect3DTexture9* flashTex = Checker(d, 32, 0x80FFFFFF, 0x40FFFFFF, false);

    std::vector<Object> opaque, translucent;
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    // The ONE/ZERO pair makes opaque objects replace what is behind them even though alpha
    // blending stays enabled.
    opaque.push_back({&ground, id, MakeMaterial(1, 1, 1, 1), D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, true, groundTex});
    for (int k = 0; k < 50; ++k) {
      D3DXMATRIX r, t, w;
      D3DXMatrixRotationYawPitchRoll(&r, 0.1f * k, 0.2f * k, 0);
      // 10 columns by 5 rows at y = 2. For example, k = 23 lands at x = -12 + 3 x 2.6 = -4.2 and z
      // = -8 + 2 x 3.5 = -1.
      D3DXMatrixTranslation(&t, -12 + (k % 10) * 2.6f, 2, -8 + (k / 10) * 3.5f);
      D3DXMatrixMultiply(&w, &r, &t);
      opaque.push_back({&sphere, w, MakeMaterial(0.2f + 0.015f * k, 0.5f, 0.8f, 1), D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, true,
                        nullptr});
    }
    for (int k = 0; k < 2000; ++k) {
      D3DXMATRIX w;
      // 50 columns by 40 rows. Height rises 0.001 per bullet, so k = 1999 sits at y = 4.999. Depth
      // is tested but not written, so bullets overlap in draw order.
      D3DXMatrixTranslation(&w, -13 + (k % 50) * 0.53f, 3 + 0.001f * k, -9 + (k / 50) * 0.45f);
      translucent.push_back({&board, w, MakeMaterial(1, 1, 1, 0.8f, 1), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, 0,
                             false, bulletTex});
    }
    for (int k = 0; k < 2; ++k) {
      D3DXMATRIX w;
      // The boards sit at heights 8 and 9 with the depth test off and a SRCALPHA/ONE (additive)
      // pair.
      D3DXMatrixTranslation(&w, 0, 8 + k, 0);
      translucent.push_back({&screen, w, MakeMaterial(1, 1, 1, 0.3f, 1), D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, 0, false,
                             flashTex});
    }

    const RECT r{0, 0, kW, kH};
    // Mean and p99 of the milliseconds per frame, leaving out the parts named in skip.
    auto measure = [&](const char* skip, double* p99) {
      std::vector<double> ms;
      ms.reserve(static_cast<std::size_t>(frames));
      // The first 30 frames, f < 0, warm up and are not recorded, so each measurement draws frames
      // + 30 frames.
      for (int f = -30; f < frames; ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00203040, 1.0f, 0);
        d->BeginScene();
        for (const Object& o : opaque)
          if (!std::strchr(skip, o.mesh == &ground ? 'g' : 'm')) DrawObject(d, o);
        for (const Object& o : translucent)
          if (!std::strchr(skip, o.mesh == &board ? 'b' : 's')) DrawObject(d, o);
        // This leaves no texture bound between frames, so the first DrawObject of the next frame
        // always binds its own.
        d->SetTexture(0, nullptr);
        d->EndScene();
        d->Present(&r, &r, nullptr, nullptr);
        // The timer stops only after GL has finished the frame's work, not just after it was
        // queued.
        if (glFinishFn) glFinishFn();
        const auto t1 = std::chrono::steady_clock::now();
        if (f >= 0) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
      *p99 = bench::P99(ms);
      return bench::Mean(ms);
    };
    const char* skipEnv = std::getenv("BENCH_SKIP");
    const char* skip = skipEnv ? skipEnv : "";
    double p99 = 0, p99NoBullets = 0, p99Empty = 0;
    const double mean = measure(skip, &p99);
    // Adding 'b' to an existing skip list gives the same frame with the bullets removed; if
    // BENCH_SKIP already holds 'b', both figures measure one scene.
    const double noBullets = measure((std::string(skip) + "b").c_str(), &p99NoBullets);
    // Skipping all four parts leaves only the clear and the present.
    const double empty = measure("gmbs", &p99Empty);
    const char* pathName = path ? "into the window" : "framebuffer";
    // Printed once, for the first pass. The counts here are 5,000, 50 x 240 = 12,000, and 2,000 x
    // 2 + 2 x 2 = 4,004 triangles.
    if (path == 0)
      std::printf("bench_render: %dx%d, %d frames, LP_NUM_THREADS=%s, %zu draws a frame (%u + %u + %u triangles)\n", kW,
                  kH, frames, std::getenv("LP_NUM_THREADS"), opaque.size() + translucent.size(), ground.triangles,
                  50 * sphere.triangles, 2000 * board.triangles + 2 * screen.triangles);
    std::printf("bench_render: %s: mean %.2f ms, p99 %.2f ms per frame (goal: mean under 8 ms); without the 2,000 "
                "bullets %.2f ms (the bullets %.2f ms); baseline, the empty frame (clear and present) %.2f ms\n",
                pathName, mean, p99, noBullets, mean - noBullets, empty);

    // Everything is released each pass, since the second pass creates a new device and new
    // resources.
    ground.Release();
    sphere.Release();
    board.Release();
    screen.Release();
    groundTex->Release();
    bulletTex->Release();
    flashTex->Release();
    d->Release();
    d3d->Release();
  }
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
