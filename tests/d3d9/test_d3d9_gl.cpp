// Pixels drawn by the GL device on the offscreen driver, read back through the back buffer's
// device context. Large saturated areas, small tolerance.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <set>
#include <vector>

#include "d3d9_test_util.h"

using namespace d3d9test;

namespace {

// A device that presents into a window without waiting: the game's back buffer, 16-bit depth.
D3DPRESENT_PARAMETERS WindowDeviceParameters(HWND hwnd, int width, int height) {
  D3DPRESENT_PARAMETERS pp{};
  pp.hDeviceWindow = hwnd;
  pp.BackBufferWidth = static_cast<UINT>(width);
  pp.BackBufferHeight = static_cast<UINT>(height);
  pp.EnableAutoDepthStencil = 1;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return pp;
}

constexpr int kW = 64, kH = 48;

class GlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kW;
    pp.BackBufferHeight = kH;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
    ASSERT_TRUE(canvas_.Make(kW, kH));
    RendererStates(dev_, kW, kH);
    GameLight(dev_);
  }
  void TearDown() override {
    for (Board& b : boards_) b.Release();
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) d3d_->Release();
  }
  Board& NewBoard(float cx, float cz, float hx, float hz, float y = 0, bool reversed = false, float uvMax = 1) {
    boards_.emplace_back();
    EXPECT_TRUE(boards_.back().Make(dev_, cx, cz, hx, hz, y, reversed, uvMax));
    return boards_.back();
  }
  void Begin(D3DCOLOR clear = 0x00000000) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    dev_->BeginScene();
  }
  void End() {
    dev_->EndScene();
    ASSERT_EQ(ReadBack(dev_, canvas_), D3D_OK);
  }
  DWORD Centre() const { return canvas_.At(kW / 2, kH / 2); }
  // The pixel at a point of the ground (camera straight down: +x right, +z up).
  DWORD Ground(float x, float z) const {
    // Visible half extents at distance 20 with this projection: 14.73 in x, 11.04 in z.
    const int px = static_cast<int>((x / 14.73f + 1.0f) * 0.5f * kW);
    const int py = static_cast<int>((1.0f - z / 11.04f) * 0.5f * kH);
    return canvas_.At(px, py);
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  Canvas canvas_;
  std::deque<Board> boards_;
};

TEST_F(GlDevice, ClearColourFillsTheBackBufferAndSurvivesPresent) {
  Begin(0xFF336699);
  End();
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 5) ASSERT_EQ(canvas_.At(x, y), 0x00336699u) << x << "," << y;
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  Canvas after;
  ASSERT_TRUE(after.Make(kW, kH));
  ASSERT_EQ(ReadBack(dev_, after), D3D_OK);
  EXPECT_EQ(after.At(3, 3), 0x00336699u);
  EXPECT_EQ(after.At(kW - 1, kH - 1), 0x00336699u);
}

TEST_F(GlDevice, ClearWithStencilIsRefused) {
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF00FF00, 1.0f, 0), D3DERR_INVALIDCALL);
}

// Lighting: the game's light on an upward board, per material.
TEST_F(GlDevice, LitAmbientAndEmissiveColours) {
  struct Case {
    const char* name;
    D3DMATERIAL9 m;
    DWORD want;
  };
  D3DMATERIAL9 withAmbient = Material(0.5f, 0.5f, 0.5f);
  withAmbient.Ambient = {1, 1, 1, 1};
  D3DMATERIAL9 redGreen = Material(1, 0, 0);
  redGreen.Emissive = {0, 1, 0, 1};
  const Case cases[] = {
      {"diffuse 1", Material(1, 1, 1), 0x00D0D0D0},
      {"diffuse 0.5 ambient 1", withAmbient, 0x00B5B5B5},
      {"emissive 1", Emissive(1, 1, 1), 0x00FFFFFF},
      {"red diffuse, green emissive", redGreen, 0x00D0FF00},
  };
  Board& b = NewBoard(0, 0, 5, 5);
  for (const Case& c : cases) {
    Begin();
    dev_->SetMaterial(&c.m);
    b.Draw(dev_);
    End();
    EXPECT_TRUE(Near(Centre(), c.want)) << c.name << ": " << Hex(Centre());
  }
}

TEST_F(GlDevice, ScaledNormalsAreNotRenormalised) {
  // World scale 2 lengthens the normal's transform: GL and the original both use the inverse
  // transpose, so the lit colour halves (0.816 / 2).
  Board& b = NewBoard(0, 0, 2, 2);
  D3DXMATRIX s;
  D3DXMatrixScaling(&s, 2, 2, 2);
  Begin();
  D3DMATERIAL9 m = Material(1, 1, 1);
  dev_->SetMaterial(&m);
  dev_->SetTransform(D3DTS_WORLD, &s);
  b.Draw(dev_);
  End();
  EXPECT_TRUE(Near(Centre(), 0x00686868, 3)) << Hex(Centre());
}

TEST_F(GlDevice, CullModes) {
  D3DMATERIAL9 m = Emissive(1, 1, 1);
  Board& front = NewBoard(0, 0, 5, 5, 0, false);
  Board& back = NewBoard(0, 0, 5, 5, 0, true);
  struct Case {
    DWORD cull;
    bool reversed;
    bool drawn;
  };
  const Case cases[] = {{D3DCULL_CCW, false, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, false},
                        {D3DCULL_CW, true, true},   {D3DCULL_NONE, false, true}, {D3DCULL_NONE, true, true}};
  for (const Case& c : cases) {
    Begin(0x00000080);
    dev_->SetMaterial(&m);
    dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
    (c.reversed ? back : front).Draw(dev_);
    End();
    EXPECT_EQ(Centre(), c.drawn ? 0x00FFFFFFu : 0x00000080u) << "cull " << c.cull << " reversed " << c.reversed;
  }
}

TEST_F(GlDevice, BoardPlacementMatchesTheCamera) {
  // +x to the right, +z upwards, as the game's camera looking straight down shows them.
  D3DMATERIAL9 m = Emissive(1, 0, 0);
  Board& b = NewBoard(8, 6, 2, 2);
  Begin();
  dev_->SetMaterial(&m);
  b.Draw(dev_);
  End();
  EXPECT_EQ(Ground(8, 6), 0x00FF0000u);
  EXPECT_EQ(Ground(-8, 6), 0u);
  EXPECT_EQ(Ground(8, -6), 0u);
  EXPECT_EQ(Centre(), 0u);
}

TEST_F(GlDevice, PixelCentresFollowDirect3D) {
  // A 10 x 10 board on a 64 x 48 target covers columns 22..42 and rows 14..34 when pixels are
  // sampled at integer positions.
  D3DMATERIAL9 m = Emissive(1, 1, 1);
  Board& b = NewBoard(0, 0, 5, 5);
  Begin();
  dev_->SetMaterial(&m);
  b.Draw(dev_);
  End();
  int minX = kW, maxX = -1, minY = kH, maxY = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (canvas_.At(x, y) != 0) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  EXPECT_EQ(minX, 22);
  EXPECT_EQ(maxX, 42);
  EXPECT_EQ(minY, 14);
  EXPECT_EQ(maxY, 34);
}

TEST_F(GlDevice, BlendModes) {
  // Blue at 50 % alpha over red.
  struct Case {
    DWORD src, dst;
    DWORD want;
  };
  const Case cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0x000000FF},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x007F0080},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0x00FF0080},
      {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 0x007F00FF},
  };
  Board& under = NewBoard(0, 0, 6, 6, 0);
  Board& over = NewBoard(0, 0, 4, 4, 1);
  D3DMATERIAL9 red = Emissive(1, 0, 0), blue = Emissive(0, 0, 1, 0.5f);
  for (const Case& c : cases) {
    Begin();
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    dev_->SetMaterial(&red);
    under.Draw(dev_);
    dev_->SetRenderState(D3DRS_SRCBLEND, c.src);
    dev_->SetRenderState(D3DRS_DESTBLEND, c.dst);
    dev_->SetMaterial(&blue);
    over.Draw(dev_);
    End();
    EXPECT_TRUE(Near(Centre(), c.want)) << c.src << "/" << c.dst << ": " << Hex(Centre());
  }
}

TEST_F(GlDevice, DepthModes) {
  // Near red first, then far green, under each depth set-up of the renderer's objects.
  struct Case {
    DWORD zEnable, zWrite;
    DWORD want;
  };
  const Case cases[] = {
      {1, 1, 0x00FF0000},  // tested and written: the far board loses
      {1, 0, 0x0000FF00},  // tested, not written: nothing stops the far board
      {0, 0, 0x0000FF00},  // no depth at all
  };
  Board& nearB = NewBoard(0, 0, 4, 4, 5);
  Board& farB = NewBoard(0, 0, 4, 4, 0);
  D3DMATERIAL9 red = Emissive(1, 0, 0), green = Emissive(0, 1, 0);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  for (const Case& c : cases) {
    Begin();
    dev_->SetRenderState(D3DRS_ZENABLE, c.zEnable);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
    dev_->SetMaterial(&red);
    nearB.Draw(dev_);
    dev_->SetRenderState(D3DRS_ZENABLE, 1);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    dev_->SetMaterial(&green);
    farB.Draw(dev_);
    End();
    EXPECT_EQ(Centre(), c.want) << c.zEnable << c.zWrite;
  }
}

TEST_F(GlDevice, ClearResetsDepthEvenWithDepthWritesOff) {
  Board& nearB = NewBoard(0, 0, 4, 4, 5);
  Board& farB = NewBoard(0, 0, 4, 4, 0);
  D3DMATERIAL9 red = Emissive(1, 0, 0), green = Emissive(0, 1, 0);
  Begin();
  dev_->SetMaterial(&red);
  nearB.Draw(dev_);
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, 0);  // the last object of a frame may leave writes off
  dev_->EndScene();
  Begin();
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  dev_->SetMaterial(&green);
  farB.Draw(dev_);
  End();
  EXPECT_EQ(Centre(), 0x0000FF00u);
}

TEST_F(GlDevice, Fog) {
  // A white board at camera depth 20, green fog.
  struct Case {
    const char* name;
    DWORD enable;
    float start, end;
    DWORD want;
  };
  const Case cases[] = {
      {"halfway", 1, 10, 30, 0x007FFF7F},
      {"before the range", 1, 25, 40, 0x00FFFFFF},
      {"beyond the range", 1, 5, 15, 0x0000FF00},
      {"start = end", 1, 0, 0, 0x0000FF00},
      {"start = end far away", 1, 100, 100, 0x0000FF00},
      {"fog off", 0, 10, 30, 0x00FFFFFF},
  };
  Board& b = NewBoard(0, 0, 6, 6);
  D3DMATERIAL9 white = Emissive(1, 1, 1);
  for (const Case& c : cases) {
    Begin();
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev_->SetRenderState(D3DRS_FOGENABLE, c.enable);
    dev_->SetRenderState(D3DRS_FOGSTART, F2DW(c.start));
    dev_->SetRenderState(D3DRS_FOGEND, F2DW(c.end));
    dev_->SetRenderState(D3DRS_FOGCOLOR, 0x0000FF00);
    dev_->SetMaterial(&white);
    b.Draw(dev_);
    End();
    EXPECT_TRUE(Near(Centre(), c.want)) << c.name << ": " << Hex(Centre());
  }
}

TEST_F(GlDevice, FogIsInterpolatedPerVertex) {
  // A board tilted from depth 10 to depth 30 with fog 10..30: the factor is linear across it
  // (vertex fog), so the centre of the board is half fogged.
  IDirect3DVertexBuffer9* vb;
  IDirect3DIndexBuffer9* ib;
  ASSERT_EQ(dev_->CreateVertexBuffer(4 * 32, 0, 0x112, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  ASSERT_EQ(dev_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  Vertex* v;
  vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
  v[0] = {-4, 10, 3, 0, 1, 0, 0, 0};
  v[1] = {-4, -10, -3, 0, 1, 0, 0, 1};
  v[2] = {4, -10, -3, 0, 1, 0, 1, 1};
  v[3] = {4, 10, 3, 0, 1, 0, 1, 0};
  vb->Unlock();
  std::uint16_t* i;
  ib->Lock(0, 0, reinterpret_cast<void**>(&i), 0);
  const std::uint16_t idx[6] = {0, 2, 1, 0, 3, 2};
  std::memcpy(i, idx, sizeof idx);
  ib->Unlock();
  Begin();
  D3DMATERIAL9 white = Emissive(1, 1, 1);
  dev_->SetMaterial(&white);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  dev_->SetRenderState(D3DRS_FOGENABLE, 1);
  dev_->SetRenderState(D3DRS_FOGSTART, F2DW(10));
  dev_->SetRenderState(D3DRS_FOGEND, F2DW(30));
  dev_->SetRenderState(D3DRS_FOGCOLOR, 0x00000000);
  dev_->SetStreamSource(0, vb, 0, 32);
  dev_->SetIndices(ib);
  dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  End();
  // The board's centre (0, 0, 0) lies at depth 20 whatever the perspective does to it.
  EXPECT_TRUE(Near(Centre(), 0x007F7F7F, 4)) << Hex(Centre());
  vb->Release();
  ib->Release();
}

TEST_F(GlDevice, RotatedNormalsFollowTheirObject) {
  // Rolled by atan(1/2) about z, the board's normal leans towards the light: 0.913 of full light.
  Board& b = NewBoard(0, 0, 3, 3);
  D3DXMATRIX r;
  D3DXMatrixRotationYawPitchRoll(&r, 0, 0, std::atan(0.5f));
  Begin();
  D3DMATERIAL9 m = Material(1, 1, 1);
  dev_->SetMaterial(&m);
  dev_->SetTransform(D3DTS_WORLD, &r);
  b.Draw(dev_);
  End();
  EXPECT_TRUE(Near(Centre(), 0x00E8E8E8, 3)) << Hex(Centre());
}

TEST_F(GlDevice, ObjectsInOneStateEachKeepTheirPlaceAndTheNextStateTakesOver) {
  // Consecutive objects differing only in their world transform are drawn together; a change of
  // material, fog or blend starts a new run. Each object must still show its own look.
  Board& b = NewBoard(0, 0, 2, 2);
  D3DMATERIAL9 red = Emissive(1, 0, 0), green = Emissive(0, 1, 0), white = Emissive(1, 1, 1);
  auto at = [&](float x, float z) {
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, x, 0, z);
    dev_->SetTransform(D3DTS_WORLD, &t);
  };
  Begin();
  dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  dev_->SetRenderState(D3DRS_FOGSTART, F2DW(0));
  dev_->SetRenderState(D3DRS_FOGEND, F2DW(0));
  dev_->SetRenderState(D3DRS_FOGCOLOR, 0x000000FF);
  dev_->SetMaterial(&red);
  at(-8, 5);
  b.Draw(dev_);
  dev_->SetMaterial(&red);  // the same material again
  at(-3, 5);
  b.Draw(dev_);
  dev_->SetMaterial(&green);
  at(3, 5);
  b.Draw(dev_);
  dev_->SetRenderState(D3DRS_FOGENABLE, 1);  // fully fogged: blue
  at(8, 5);
  b.Draw(dev_);
  dev_->SetRenderState(D3DRS_FOGENABLE, 0);
  dev_->SetMaterial(&white);
  at(-8, -5);
  b.Draw(dev_);
  dev_->SetMaterial(&red);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);  // red added onto the white board
  at(-8, -5);
  b.Draw(dev_);
  End();
  EXPECT_EQ(Ground(-8, 5), 0x00FF0000u);
  EXPECT_EQ(Ground(-3, 5), 0x00FF0000u);
  EXPECT_EQ(Ground(3, 5), 0x0000FF00u);
  EXPECT_EQ(Ground(8, 5), 0x000000FFu);
  EXPECT_EQ(Ground(-8, -5), 0x00FFFFFFu);
  EXPECT_EQ(Ground(0, 0), 0u);
}

class GlTexture : public GlDevice {
 protected:
  std::string Fixture(const char* name, int w, int h, const std::vector<DWORD>& px) {
    std::string path = std::string(::testing::TempDir()) + "/d3d9_" + name + ".bmp";
    EXPECT_TRUE(WriteFile(path, Bmp24(w, h, px)));
    return path;
  }
  IDirect3DTexture9* Load(const std::string& path, D3DCOLOR key) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileExA(dev_, path.c_str(), 0, 0, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                           D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, key, nullptr, nullptr, &t),
              D3D_OK);
    return t;
  }
  void DrawTextured(Board& b, IDirect3DTexture9* t, D3DCOLOR clear = 0x00000080) {
    Begin(clear);
    D3DMATERIAL9 white = Emissive(1, 1, 1);
    dev_->SetMaterial(&white);
    dev_->SetTexture(0, t);
    b.Draw(dev_);
    dev_->SetTexture(0, nullptr);
    End();
  }
};

TEST_F(GlTexture, QuadrantsArePointSampledWithTheTopRowFirst) {
  const std::vector<DWORD> px = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};  // red green / blue white
  IDirect3DTexture9* t = Load(Fixture("quad", 2, 2, px), 0);
  ASSERT_NE(t, nullptr);
  Board& b = NewBoard(0, 0, 8, 8);
  DrawTextured(b, t);
  EXPECT_EQ(Ground(-4, 4), 0x00FF0000u);
  EXPECT_EQ(Ground(4, 4), 0x0000FF00u);
  EXPECT_EQ(Ground(-4, -4), 0x000000FFu);
  EXPECT_EQ(Ground(4, -4), 0x00FFFFFFu);
  t->Release();
}

TEST_F(GlTexture, ColourKeyedTexelsShowTheBackground) {
  const std::vector<DWORD> px = {0xFF00FF, 0x00FF00, 0x00FF00, 0xFF00FF};
  IDirect3DTexture9* t = Load(Fixture("keyed", 2, 2, px), 0xFFFF00FF);
  ASSERT_NE(t, nullptr);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  Board& b = NewBoard(0, 0, 8, 8);
  DrawTextured(b, t, 0x00102030);
  EXPECT_EQ(Ground(-4, 4), 0x00102030u);
  EXPECT_EQ(Ground(4, 4), 0x0000FF00u);
  EXPECT_EQ(Ground(-4, -4), 0x0000FF00u);
  EXPECT_EQ(Ground(4, -4), 0x00102030u);
  t->Release();
}

TEST_F(GlTexture, TransparentTexelsWriteDepthWhenDepthWritesAreOn) {
  // A keyed board near the camera, then a red board behind it. Blending leaves the keyed texels
  // invisible, but with depth writes on they still hide what is drawn behind them later.
  IDirect3DTexture9* t = Load(Fixture("keyall", 1, 1, {0xFF00FF}), 0xFFFF00FF);
  ASSERT_NE(t, nullptr);
  Board& nearB = NewBoard(0, 0, 6, 6, 5);
  Board& farB = NewBoard(0, 0, 6, 6, 0);
  D3DMATERIAL9 white = Emissive(1, 1, 1), red = Emissive(1, 0, 0);
  for (DWORD zWrite : {1u, 0u}) {
    Begin(0x00000080);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, zWrite);
    dev_->SetMaterial(&white);
    dev_->SetTexture(0, t);
    nearB.Draw(dev_);
    dev_->SetTexture(0, nullptr);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    dev_->SetMaterial(&red);
    farB.Draw(dev_);
    End();
    EXPECT_EQ(Centre(), zWrite ? 0x00000080u : 0x00FF0000u) << "depth writes " << zWrite;
  }
  t->Release();
}

TEST_F(GlTexture, AddressingWrapsByDefaultAndClampsOnRequest) {
  // u and v run to 2 across the board: WRAP repeats the 2 x 1 texture, CLAMP holds its edge.
  const std::vector<DWORD> px = {0xFF0000, 0x0000FF};  // red | blue
  IDirect3DTexture9* t = Load(Fixture("wrap", 2, 1, px), 0);
  ASSERT_NE(t, nullptr);
  Board& b = NewBoard(0, 0, 8, 8, 0, false, 2.0f);
  DrawTextured(b, t);
  // Quarters across: red blue red blue.
  EXPECT_EQ(Ground(-6, 0), 0x00FF0000u);
  EXPECT_EQ(Ground(-2, 0), 0x000000FFu);
  EXPECT_EQ(Ground(2, 0), 0x00FF0000u);
  EXPECT_EQ(Ground(6, 0), 0x000000FFu);
  dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  DrawTextured(b, t);
  EXPECT_EQ(Ground(-6, 0), 0x00FF0000u);
  EXPECT_EQ(Ground(-2, 0), 0x000000FFu);
  EXPECT_EQ(Ground(2, 0), 0x000000FFu);
  EXPECT_EQ(Ground(6, 0), 0x000000FFu);
  t->Release();
}

TEST_F(GlTexture, TextureModulatesTheLitColourAndAlpha) {
  const std::vector<DWORD> px = {0xFFFFFF};
  IDirect3DTexture9* t = Load(Fixture("white", 1, 1, px), 0);
  ASSERT_NE(t, nullptr);
  Board& b = NewBoard(0, 0, 8, 8);
  Begin(0x00FF0000);
  D3DMATERIAL9 m = Emissive(0, 0, 1, 0.5f);
  dev_->SetMaterial(&m);
  dev_->SetTexture(0, t);
  b.Draw(dev_);
  End();
  EXPECT_TRUE(Near(Centre(), 0x007F0080)) << Hex(Centre());
  t->Release();
}

TEST_F(GlTexture, TextureChangedByLockIsUploadedAgain) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  Board& b = NewBoard(0, 0, 8, 8);
  for (DWORD colour : {0xFFFF0000u, 0xFF00FF00u}) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(lr.pBits) = colour;
    t->UnlockRect(0);
    DrawTextured(b, t);
    EXPECT_EQ(Centre(), colour & 0x00FFFFFF);
  }
  t->Release();
}

TEST_F(GlTexture, EachDrawShowsTheTexelsItWasGiven) {
  // A texture changed between two draws: the first draw keeps what it was drawn with.
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  Board& left = NewBoard(-6, 0, 3, 3);
  Board& right = NewBoard(6, 0, 3, 3);
  auto fill = [&](DWORD c) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(lr.pBits) = c;
    t->UnlockRect(0);
  };
  Begin();
  D3DMATERIAL9 white = Emissive(1, 1, 1);
  dev_->SetMaterial(&white);
  dev_->SetTexture(0, t);
  fill(0xFFFF0000);
  left.Draw(dev_);
  fill(0xFF00FF00);
  right.Draw(dev_);
  dev_->SetTexture(0, nullptr);
  End();
  EXPECT_EQ(Ground(-6, 0), 0x00FF0000u);
  EXPECT_EQ(Ground(6, 0), 0x0000FF00u);
  t->Release();
}

TEST_F(GlDevice, BackBufferWrittenThroughItsContext) {
  Canvas src;
  ASSERT_TRUE(src.Make(kW, kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) src.bits[y * kW + x] = (x < kW / 2 ? 0x00FF0000u : 0x000000FFu) | (y < kH / 2 ? 0x00001100u : 0);
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
  HDC dc, second;
  ASSERT_EQ(s->GetDC(&dc), D3D_OK);
  EXPECT_EQ(s->GetDC(&second), D3DERR_INVALIDCALL);  // one context at a time
  BitBlt(dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
  ASSERT_EQ(s->ReleaseDC(dc), D3D_OK);
  s->Release();
  ASSERT_EQ(ReadBack(dev_, canvas_), D3D_OK);
  EXPECT_EQ(canvas_.At(1, 1), 0x00FF1100u);
  EXPECT_EQ(canvas_.At(kW - 2, 1), 0x000011FFu);
  EXPECT_EQ(canvas_.At(1, kH - 2), 0x00FF0000u);
  EXPECT_EQ(canvas_.At(kW - 2, kH - 2), 0x000000FFu);
}

// Draws wholly outside the view are left out; whether a draw is out follows every write of its
// vertices, and a new buffer never takes the place of an old one.
TEST_F(GlDevice, DrawsFollowTheirVerticesInAndOutOfTheView) {
  D3DMATERIAL9 red = Emissive(1, 0, 0);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  auto drawn = [&](Board& b) {
    Begin();
    dev_->SetMaterial(&red);
    b.Draw(dev_);
    End();
    return Centre();
  };
  auto move = [&](Board& b, float dx, float dy) {
    Vertex* v = nullptr;
    ASSERT_EQ(b.vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    for (int k = 0; k < 4; ++k) {
      v[k].x += dx;
      v[k].y += dy;
    }
    b.vb->Unlock();
  };
  Board& far = NewBoard(40, 0, 2, 2);
  EXPECT_EQ(drawn(far), 0u) << "out to the right";
  move(far, -40, 0);
  EXPECT_EQ(drawn(far), 0x00FF0000u) << "moved into the view";
  move(far, 0, 25);
  EXPECT_EQ(drawn(far), 0u) << "above the camera";
  move(far, 0, -25);
  EXPECT_EQ(drawn(far), 0x00FF0000u) << "back";
  far.Release();
  // Buffers made anew in turn out of and in the view (the new ones often where the old ones were).
  for (int k = 0; k < 6; ++k) {
    Board b;
    ASSERT_TRUE(b.Make(dev_, k % 2 ? 0.0f : -60.0f, 0, 2, 2));
    EXPECT_EQ(drawn(b), k % 2 ? 0x00FF0000u : 0u) << k;
    b.Release();
  }
  // Only a corner in the view: drawn.
  Board& corner = NewBoard(-14.5f, 10.8f, 2, 2);
  Begin();
  dev_->SetMaterial(&red);
  corner.Draw(dev_);
  End();
  EXPECT_EQ(canvas_.At(0, 0), 0x00FF0000u);
}

// A buffer drawn in pieces of its own materials, each piece using vertices of its own: each
// piece shows its own vertices, also after its indices were written anew.
TEST_F(GlDevice, PiecesOfABufferDrawTheVerticesTheirIndicesName) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(12 * 32, 0, 0x112, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  ASSERT_EQ(dev_->CreateIndexBuffer(12 * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  Vertex* v = nullptr;
  vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
  // Three boards: left (vertices 0-3), an unused one far out (4-7), right (8-11).
  const float cx[3] = {-6, 40, 6};
  for (int b = 0; b < 3; ++b) {
    v[4 * b + 0] = {cx[b] - 2, 0, 2, 0, 1, 0, 0, 0};
    v[4 * b + 1] = {cx[b] - 2, 0, -2, 0, 1, 0, 0, 1};
    v[4 * b + 2] = {cx[b] + 2, 0, -2, 0, 1, 0, 1, 1};
    v[4 * b + 3] = {cx[b] + 2, 0, 2, 0, 1, 0, 1, 0};
  }
  vb->Unlock();
  auto indices = [&](int first, int second) {
    std::uint16_t* i = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&i), 0);
    const int base[2] = {4 * first, 4 * second};
    for (int p = 0; p < 2; ++p) {
      const std::uint16_t b = static_cast<std::uint16_t>(base[p]);
      const std::uint16_t q[6] = {b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 1), b,
                                  static_cast<std::uint16_t>(b + 3), static_cast<std::uint16_t>(b + 2)};
      std::memcpy(i + 6 * p, q, sizeof q);
    }
    ib->Unlock();
  };
  D3DMATERIAL9 red = Emissive(1, 0, 0), green = Emissive(0, 1, 0);
  auto frame = [&] {
    Begin();
    dev_->SetStreamSource(0, vb, 0, 32);
    dev_->SetIndices(ib);
    dev_->SetMaterial(&red);
    dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 2);
    dev_->SetMaterial(&green);
    dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 6, 2);
    End();
  };
  indices(0, 2);
  frame();
  EXPECT_EQ(Ground(-6, 0), 0x00FF0000u);
  EXPECT_EQ(Ground(6, 0), 0x0000FF00u);
  EXPECT_EQ(Centre(), 0u);
  indices(2, 0);
  frame();
  EXPECT_EQ(Ground(-6, 0), 0x0000FF00u);
  EXPECT_EQ(Ground(6, 0), 0x00FF0000u);
  vb->Release();
  ib->Release();
}

TEST(GlDeviceLife, DeviceLivesUntilItsLastResourceIsReleased) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 32;
  pp.EnableAutoDepthStencil = 1;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3D_OK);
  Board b;
  ASSERT_TRUE(b.Make(dev, 0, 0, 1, 1));
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  dev->SetTexture(0, t);
  b.Draw(dev);
  // The renderer goes first, its objects after it (the game's order of shutting down).
  EXPECT_GT(dev->Release(), 0u);
  d3d->Release();
  EXPECT_EQ(t->Release(), 0u);  // still bound: lives for the binding until the device goes
  b.Release();                  // the last resource: the device and its context go now
}

TEST(GlDeviceLife, CreationFailsCleanlyWithoutGL) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 32;
  IDirect3DDevice9* dev = reinterpret_cast<IDirect3DDevice9*>(1);
  D3D9SimulateNoGL(1);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(dev, nullptr);
  D3D9SimulateNoGL(0);
  EXPECT_EQ(Direct3DCreate9(30), nullptr);
  d3d->Release();
}

// Run as a program of its own (the video driver is chosen once per process): see the next test.
TEST(GlDeviceLife, NoGlDriverChild) {
  if (!std::getenv("PF_D3D9_NO_GL_CHILD")) GTEST_SKIP() << "runs only as the child of CreationFailsOnAVideoDriverWithoutGL";
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 32;
  IDirect3DDevice9* dev = nullptr;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(dev, nullptr);
  d3d->Release();
}

TEST(GlDeviceLife, CreationFailsOnAVideoDriverWithoutGL) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("PF_D3D9_NO_GL_CHILD", "1", 1);
    execl("/proc/self/exe", "d3d9_gl_tests", "--gtest_filter=GlDeviceLife.NoGlDriverChild", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(GlDeviceWindow, PresentsIntoAnSdlWindowFoundByItsHandle) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("t", 0, 0, 80, 60, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  HWND hwnd = reinterpret_cast<HWND>(0x1234);
  SDL_SetWindowData(w, "pf.HWND", hwnd);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.hDeviceWindow = hwnd;
  pp.EnableAutoDepthStencil = 1;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0, &pp, &dev), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 80u);  // 0 asks for the window's size
  EXPECT_EQ(pp.BackBufferHeight, 60u);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00445566, 1.0f, 0);
  const RECT r{0, 0, 80, 60};
  EXPECT_EQ(dev->Present(&r, &r, nullptr, nullptr), D3D_OK);
  Canvas c;
  ASSERT_TRUE(c.Make(80, 60));
  ASSERT_EQ(ReadBack(dev, c), D3D_OK);
  EXPECT_EQ(c.At(40, 30), 0x00445566u);
  EXPECT_EQ(dev->Release(), 0u);
  d3d->Release();
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}


// The window's own pixels, read from the context the device left current after Present (rows
// top first). The window of the offscreen driver is one buffer, which is the one shown.
std::vector<DWORD> WindowPixels(int w, int h) {
  using BindFramebuffer = void (*)(unsigned, unsigned);
  using GetIntegerv = void (*)(unsigned, int*);
  using ReadBuffer = void (*)(unsigned);
  using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
  auto bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto get = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto buffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
  auto read = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
  std::vector<DWORD> up(static_cast<std::size_t>(w) * h), rows(up.size());
  if (!bind || !get || !buffer || !read) return {};
  int framebuffer = 0, readBuffer = 0;
  get(0x8CAA /* READ_FRAMEBUFFER_BINDING */, &framebuffer);
  get(0x0C02 /* READ_BUFFER */, &readBuffer);
  bind(0x8CA8 /* READ_FRAMEBUFFER */, 0);
  buffer(0x0404 /* FRONT */);
  read(0, 0, w, h, 0x80E1 /* BGRA */, 0x1401 /* UNSIGNED_BYTE */, up.data());
  bind(0x8CA8, static_cast<unsigned>(framebuffer));
  buffer(static_cast<unsigned>(readBuffer));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[static_cast<std::size_t>(y) * w + x] = up[static_cast<std::size_t>(h - 1 - y) * w + x] & 0xFFFFFFu;
  return rows;
}

// The whole frame presented into a window of another size fills the largest rectangle of its shape
// that the window holds, centred on black; scaled by a whole number it keeps its pixels exactly.
// The back buffer (what screenshots save) stays the frame as drawn.
TEST(GlDeviceWindow, TheWholeFrameFillsAWindowOfAnotherSizeWithItsShapeKeptOnBlack) {
  constexpr int fw = 64, fh = 48;
  // Quadrants of four colours, crossed by lines one pixel wide.
  std::vector<DWORD> frame(fw * fh);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x)
      frame[y * fw + x] = x == 21 || y == 13 ? 0xFFFF00u : (x < fw / 2 ? (y < fh / 2 ? 0xE02010u : 0x10C020u)
                                                                         : (y < fh / 2 ? 0x2030E0u : 0xF0F0F0u));
  const struct {
    int ww, wh;
    RECT fit;
    bool exact;  // every pixel of the rectangle is a frame pixel
  } cases[] = {
      {fw, fh, {0, 0, fw, fh}, true},
      {2 * fw, 2 * fh, {0, 0, 2 * fw, 2 * fh}, true},
      {200, 100, {33, 0, 166, 100}, false},  // wider: black left and right
      {96, 120, {0, 24, 96, 96}, false},     // narrower: black above and below
      {80, 72, {0, 6, 80, 66}, false},
  };
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  for (int intoWindow = 0; intoWindow <= 1; ++intoWindow) {
    D3D9DrawIntoWindow(intoWindow);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.ww << "x" << c.wh << (intoWindow ? ", drawing into the window" : ""));
      // The offscreen driver's window keeps the size it is made with: a window for each size.
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
      SDL_Window* window = SDL_CreateWindow("t", 0, 0, c.ww, c.wh, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      ASSERT_NE(window, nullptr) << SDL_GetError();
      HWND hwnd = reinterpret_cast<HWND>(0x5151);
      SDL_SetWindowData(window, "pf.HWND", hwnd);
      D3DPRESENT_PARAMETERS pp = WindowDeviceParameters(hwnd, fw, fh);
      IDirect3DDevice9* dev = nullptr;
      ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0, &pp, &dev), D3D_OK);
      Canvas canvas;
      ASSERT_TRUE(canvas.Make(fw, fh));
      std::memcpy(canvas.bits, frame.data(), frame.size() * sizeof(DWORD));
      {
        IDirect3DSurface9* s = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
        HDC dc = nullptr;
        ASSERT_EQ(s->GetDC(&dc), D3D_OK);
        BitBlt(dc, 0, 0, fw, fh, canvas.dc, 0, 0, SRCCOPY);
        s->ReleaseDC(dc);
        s->Release();
      }
      const RECT r{0, 0, fw, fh};
      for (int twice = 0; twice < 2; ++twice) ASSERT_EQ(dev->Present(&r, &r, nullptr, nullptr), D3D_OK);
      const std::vector<DWORD> shown = WindowPixels(c.ww, c.wh);
      ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.ww * c.wh));
      const int tw = c.fit.right - c.fit.left, th = c.fit.bottom - c.fit.top;
      int wrong = 0;
      for (int y = 0; y < c.wh; ++y) {
        for (int x = 0; x < c.ww; ++x) {
          const DWORD got = shown[static_cast<std::size_t>(y) * c.ww + x];
          const bool inside = x >= c.fit.left && x < c.fit.right && y >= c.fit.top && y < c.fit.bottom;
          if (!inside) {
            wrong += got != 0;
            continue;
          }
          // The frame point under this pixel's centre; filtered pixels are checked only where the
          // frame pixels around that point are all alike.
          const float u = (x - c.fit.left + 0.5f) * fw / tw - 0.5f, v = (y - c.fit.top + 0.5f) * fh / th - 0.5f;
          const int x0 = std::clamp(static_cast<int>(std::floor(u)), 0, fw - 1), y0 = std::clamp(static_cast<int>(std::floor(v)), 0, fh - 1);
          const int x1 = std::min(x0 + 1, fw - 1), y1 = std::min(y0 + 1, fh - 1);
          const DWORD want = frame[y0 * fw + x0];
          if (c.exact) {
            wrong += got != frame[((y - c.fit.top) * fh / th) * fw + (x - c.fit.left) * fw / tw];
          } else if (want == frame[y0 * fw + x1] && want == frame[y1 * fw + x0] && want == frame[y1 * fw + x1]) {
            wrong += !Near(got, want, 1);
          }
          // The frame reaches the rectangle's edges.
          if (x == c.fit.left || x == c.fit.right - 1 || y == c.fit.top || y == c.fit.bottom - 1) wrong += got == 0;
        }
      }
      EXPECT_EQ(wrong, 0);
      // The thin lines are still there (filtered, not dropped).
      const int lineX = c.fit.left + (21 * tw + tw / 2) / fw, midY = c.fit.top + th / 4;
      EXPECT_GT((shown[static_cast<std::size_t>(midY) * c.ww + lineX] >> 8) & 0xFF,
                (frame[(fh / 4) * fw + 20] >> 8) & 0xFF) << "the yellow line";
      Canvas back;
      ASSERT_TRUE(back.Make(fw, fh));
      ASSERT_EQ(ReadBack(dev, back), D3D_OK);
      EXPECT_TRUE(std::equal(frame.begin(), frame.end(), back.bits)) << "the back buffer";
      EXPECT_EQ(dev->Release(), 0u);
      SDL_DestroyWindow(window);
    }
  }
  D3D9DrawIntoWindow(-1);
  d3d->Release();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A scene of the renderer's kinds of draws: lit, textured and keyed, blended three ways, fogged,
// partly and wholly out of the view, drawn in one piece and in pieces.
void DrawScene(IDirect3DDevice9* d, int w, int h, std::deque<Board>& boards, IDirect3DTexture9* texture, int frame) {
  RendererStates(d, static_cast<float>(w), static_cast<float>(h));
  GameLight(d);
  d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  d->SetRenderState(D3DRS_FOGSTART, F2DW(19.0f));
  d->SetRenderState(D3DRS_FOGEND, F2DW(22.0f));
  d->SetRenderState(D3DRS_FOGCOLOR, 0x00406080);
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00102030, 1.0f, 0);
  d->BeginScene();
  const struct {
    DWORD src, dst;
    bool fog, textured;
    D3DMATERIAL9 m;
  } looks[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, true, false, Material(0.8f, 0.5f, 0.2f)},
      {D3DBLEND_ONE, D3DBLEND_ZERO, false, true, Material(1, 1, 1)},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, true, Material(0.3f, 0.9f, 0.6f, 0.6f)},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, false, Emissive(0.5f, 0.2f, 0.9f, 0.5f)},
      {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, false, Material(0.2f, 0.2f, 1.0f, 0.3f)},
  };
  int k = 0;
  for (Board& b : boards) {
    const auto& l = looks[k % 5];
    D3DXMATRIX world;
    D3DXMatrixRotationYawPitchRoll(&world, 0.05f * frame + 0.3f * k, 0.02f * k, 0);
    world._41 = 0.1f * static_cast<float>(frame % 7);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetRenderState(D3DRS_FOGENABLE, l.fog ? 1 : 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, l.src);
    d->SetRenderState(D3DRS_DESTBLEND, l.dst);
    d->SetRenderState(D3DRS_ZWRITEENABLE, l.dst == D3DBLEND_ZERO ? 1 : 0);
    d->SetMaterial(&l.m);
    d->SetTexture(0, l.textured ? texture : nullptr);
    d->SetStreamSource(0, b.vb, 0, 32);
    d->SetIndices(b.ib);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1);
    ++k;
  }
  d->SetTexture(0, nullptr);
  d->EndScene();
}

// The device drawing straight into a window of its back buffer's size gives the frames of the
// framebuffer path (within a step of rounding), keeps them readable after Present, and moves to
// the framebuffer and back when the window changes its size.
TEST(GlDeviceWindow, AWindowOfTheBackBuffersSizeIsDrawnIntoWithTheFramebuffersPixels) {
  constexpr int w = 96, h = 72;
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  HWND hwnd = reinterpret_cast<HWND>(0x4321);
  SDL_SetWindowData(window, "pf.HWND", hwnd);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  std::vector<std::vector<DWORD>> frames[2];
  // Where each frame was drawn, from the device's frame log.
  char logName[] = "/tmp/d3d9_frames_XXXXXX";
  const int fd = mkstemp(logName);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("PF_D3D9_FRAME_LOG", logName, 1);
  for (int framebuffer = 1; framebuffer >= 0; --framebuffer) {
    SCOPED_TRACE(framebuffer ? "framebuffer" : "window");
    D3D9DrawIntoWindow(framebuffer ? 0 : 1);
    SDL_SetWindowSize(window, w, h);
    D3DPRESENT_PARAMETERS pp = WindowDeviceParameters(hwnd, w, h);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0, &pp, &dev), D3D_OK);
    std::deque<Board> boards;
    for (int k = 0; k < 15; ++k) {
      boards.emplace_back();
      const float x = -20.0f + 3.0f * static_cast<float>(k), z = (k % 3 - 1) * 5.0f;
      ASSERT_TRUE(boards.back().Make(dev, x, z, 3, 2.5f, 0.2f * static_cast<float>(k)));
    }
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int i = 0; i < 64; ++i) static_cast<DWORD*>(lr.pBits)[i] = (i + i / 8) % 2 ? 0xFFE0C040u : 0x00000000u;
    t->UnlockRect(0);
    Canvas before, after;
    ASSERT_TRUE(before.Make(w, h));
    ASSERT_TRUE(after.Make(w, h));
    const RECT r{0, 0, w, h};
    for (int f = 0; f < 4; ++f) {
      DrawScene(dev, w, h, boards, t, f);
      ASSERT_EQ(ReadBack(dev, before), D3D_OK);
      ASSERT_EQ(dev->Present(&r, &r, nullptr, nullptr), D3D_OK);
      ASSERT_EQ(ReadBack(dev, after), D3D_OK);
      const std::vector<DWORD> shown(before.bits, before.bits + w * h);
      EXPECT_TRUE(std::equal(shown.begin(), shown.end(), after.bits)) << "frame " << f << " read after Present";
      frames[framebuffer].push_back(shown);
    }
    // A window of another size, then the back buffer's again: each frame reads as drawn.
    for (int size : {120, w, w}) {
      SDL_SetWindowSize(window, size, size * h / w);
      dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000u | static_cast<DWORD>(size), 1.0f, 0);
      ASSERT_EQ(dev->Present(&r, &r, nullptr, nullptr), D3D_OK);
      ASSERT_EQ(ReadBack(dev, after), D3D_OK);
      EXPECT_EQ(after.At(w / 2, h / 2), static_cast<DWORD>(size)) << "window " << size;
      ASSERT_EQ(dev->Present(&r, &r, nullptr, nullptr), D3D_OK);
      ASSERT_EQ(ReadBack(dev, after), D3D_OK);
      EXPECT_EQ(after.At(1, 1), static_cast<DWORD>(size)) << "window " << size << ", presented again";
    }
    t->Release();
    for (Board& b : boards) b.Release();
    EXPECT_EQ(dev->Release(), 0u);
  }
  D3D9DrawIntoWindow(-1);
  unsetenv("PF_D3D9_FRAME_LOG");
  std::string where;
  {
    std::FILE* f = std::fopen(logName, "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (line[0] != '#') where += std::strstr(line, " window") ? 'w' : 'f';
    std::fclose(f);
    std::remove(logName);
  }
  // Four frames and two at each window size, through the framebuffer; then into the window, but
  // the frame presented into the larger window moves to the framebuffer, and the frame presented
  // when the window is back at the back buffer's size moves back.
  EXPECT_EQ(where, "ffffffffff" "wwww" "wf" "fw" "ww");
  ASSERT_EQ(frames[0].size(), frames[1].size());
  for (std::size_t f = 0; f < frames[0].size(); ++f) {
    // The window's rows may be kept the other way up, and colours interpolated over them round
    // differently: a step at most.
    for (std::size_t i = 0; i < frames[0][f].size(); ++i)
      ASSERT_TRUE(Near(frames[0][f][i], frames[1][f][i], 1))
          << "frame " << f << ", pixel " << i % w << "," << i / w << ": " << Hex(frames[0][f][i]) << " in the window, "
          << Hex(frames[1][f][i]);
    EXPECT_GT(std::set<DWORD>(frames[0][f].begin(), frames[0][f].end()).size(), 20u) << "a scene, frame " << f;
  }
  d3d->Release();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
