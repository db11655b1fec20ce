// The recording device: defaults a new device holds, the record of calls and draws, reference
// counts and lifetime, argument checks; the D3DX matrix helpers.
#include <gtest/gtest.h>

#include "d3d9_test_util.h"
#include "pf_d3d9_record.h"

using namespace d3d9test;

namespace {

// Each Get below starts from the sentinel 0xDEADBEEF, so a call that returns D3D_OK without
// writing its output still fails the comparison.
TEST(RecordingDevice, NewDeviceHoldsTheDefaultStates) {
  RecordingDevice* d = CreateRecordingDevice(64, 48);
  ASSERT_NE(d, nullptr);
  struct Rs {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // Expected render state defaults of a fresh device. FOGSTART and FOGEND hold floats, so they are
  // compared as DWORD bit patterns through F2DW.
  const Rs states[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},        {D3DRS_ZWRITEENABLE, 1},          {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_CULLMODE, D3DCULL_CCW},      {D3DRS_LIGHTING, 1},              {D3DRS_AMBIENT, 0},
      {D3DRS_SPECULARENABLE, 0},          {D3DRS_LOCALVIEWER, 1},           {D3DRS_NORMALIZENORMALS, 0},
      {D3DRS_COLORVERTEX, 1},             {D3DRS_ALPHABLENDENABLE, 0},      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},   {D3DRS_BLENDOP, D3DBLENDOP_ADD},  {D3DRS_ALPHATESTENABLE, 0},
      {D3DRS_FOGENABLE, 0},               {D3DRS_FOGCOLOR, 0},              {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
      {D3DRS_FOGVERTEXMODE, D3DFOG_NONE}, {D3DRS_FOGSTART, F2DW(0.0f)},     {D3DRS_FOGEND, F2DW(1.0f)},
      {D3DRS_RANGEFOGENABLE, 0},          {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_DITHERENABLE, 0},
  };
  for (const Rs& s : states) {
    DWORD v = 0xDEADBEEF;
    ASSERT_EQ(d->GetRenderState(s.state, &v), D3D_OK);
    EXPECT_EQ(v, s.value) << "render state " << s.state;
  }
  struct Tss {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  };
  // Only stages 0 and 1 are checked; stage 1 must read back D3DTOP_DISABLE for both colour and
  // alpha.
  const Tss stages[] = {
      {0, D3DTSS_COLOROP, D3DTOP_MODULATE},   {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {0, D3DTSS_COLORARG2, D3DTA_CURRENT},   {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
      {1, D3DTSS_COLOROP, D3DTOP_DISABLE},    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
  };
  for (const Tss& s : stages) {
    DWORD v = 0xDEADBEEF;
    ASSERT_EQ(d->GetTextureStageState(s.stage, s.type, &v), D3D_OK);
    EXPECT_EQ(v, s.value) << "stage " << s.stage << " state " << s.type;
  }
  // Only sampler 0 is checked.
  const std::pair<D3DSAMPLERSTATETYPE, DWORD> samplers[] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
                                                            {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
                                                            {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
                                                            {D3DSAMP_MINFILTER, D3DTEXF_POINT},
                                                            {D3DSAMP_MIPFILTER, D3DTEXF_NONE}};
  for (const auto& s : samplers) {
    DWORD v = 0xDEADBEEF;
    ASSERT_EQ(d->GetSamplerState(0, s.first, &v), D3D_OK);
    EXPECT_EQ(v, s.second) << "sampler state " << s.first;
  }
  D3DMATRIX m;
  // World, view and projection must each start as the identity: 1 on the diagonal, 0 elsewhere,
  // compared exactly.
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
    ASSERT_EQ(d->GetTransform(t, &m), D3D_OK);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
  }
  // The viewport takes its size from the arguments of CreateRecordingDevice (64 by 48) and has
  // MaxZ 1.
  D3DVIEWPORT9 vp;
  ASSERT_EQ(d->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.Height, 48u);
  EXPECT_EQ(vp.MaxZ, 1.0f);
  // A return of 0 means the test held the only reference, because no resources were created.
  EXPECT_EQ(d->Release(), 0u);
}

TEST(RecordingDevice, RecordsCallsAndTheStateOfEachDraw) {
  RecordingDevice* d = CreateRecordingDevice(64, 48);
  Board b;
  // Board supplies the vertex and index buffers that b.Draw binds and draws; the expected lines
  // below show what it issues.
  ASSERT_TRUE(b.Make(d, 0, 0, 1, 1));
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(d->CreateTexture(2, 2, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  // Drops the lines logged while the board and texture were created, so only the sequence below is
  // compared.
  d->ClearRecord();

  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00112233, 1.0f, 0);
  d->BeginScene();
  D3DXMATRIX w;
  D3DXMatrixTranslation(&w, 1, 2, 3);
  d->SetTransform(D3DTS_WORLD, &w);
  d->SetRenderState(D3DRS_FOGENABLE, 1);
  d->SetRenderState(D3DRS_FOGSTART, F2DW(10.5f));
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  D3DMATERIAL9 m = Material(0.25f, 0.5f, 0.75f, 0.5f);
  d->SetMaterial(&m);
  d->SetTexture(0, t);
  b.Draw(d);
  d->SetTexture(0, nullptr);
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);

  // Values appear in their numeric form: 3 is D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, 5 and 2 are the
  // blend enums, and 4 is D3DPT_TRIANGLELIST. FOGSTART is printed as a float. Textures are named
  // by number (T1), and no texture is printed as null.
  const std::vector<std::string> want = {
      "Clear 3 0x00112233 1",        "BeginScene",
      "SetTransform WORLD",          "SetRenderState FOGENABLE 1",
      "SetRenderState FOGSTART 10.5", "SetRenderState SRCBLEND 5",
      "SetRenderState DESTBLEND 2",  "SetMaterial",
      "SetTexture 0 T1",             "SetStreamSource 0 32",
      "SetIndices",                  "DrawIndexedPrimitive 4 0 0 4 0 2",
      "SetTexture 0 null",           "EndScene",
      "Present",
  };
  EXPECT_EQ(d->Lines(), want);
  ASSERT_EQ(d->Draws().size(), 1u);
  // The draw record snapshots the state current at the draw. D3DXMatrixTranslation(1, 2, 3) puts
  // the move in the fourth row, so _41 is 1 and _43 is 3.
  const RecordedDraw& r = d->Draws()[0];
  EXPECT_EQ(r.world._41, 1.0f);
  EXPECT_EQ(r.world._43, 3.0f);
  EXPECT_EQ(r.material.Diffuse.g, 0.5f);
  EXPECT_EQ(r.material.Diffuse.a, 0.5f);
  EXPECT_EQ(r.srcBlend, static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(r.destBlend, static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(r.fogEnable, 1u);
  EXPECT_EQ(r.texture, 1);
  EXPECT_EQ(r.primCount, 2u);
  // Texture numbers start at 1; 0 stands for no texture.
  EXPECT_EQ(d->TextureNumber(t), 1);
  EXPECT_EQ(d->TextureNumber(nullptr), 0);
  // The clear reached the back buffer.
  EXPECT_EQ(d->BackBufferPixels()[0], 0x00112233u);
  t->Release();
  b.Release();
  EXPECT_EQ(d->Release(), 0u);
}

// Board's buffers describe four vertices and six 16-bit indices, so a draw must keep start + 3 *
// count within 6 and each base-shifted index within vertices 0 to 3.
TEST(RecordingDevice, DrawsOutsideTheBuffersAreRefused) {
  RecordingDevice* d = CreateRecordingDevice(8, 8);
  Board b;
  ASSERT_TRUE(b.Make(d, 0, 0, 1, 1));
  IDirect3DIndexBuffer9* wild = nullptr;
  // Six bytes of D3DFMT_INDEX16 hold exactly three indices, which is one triangle.
  ASSERT_EQ(d->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &wild, nullptr), D3D_OK);
  std::uint16_t* p;
  wild->Lock(0, 0, reinterpret_cast<void**>(&p), 0);
  p[0] = 0;
  p[1] = 1;
  p[2] = 4;  // one past the last vertex
  wild->Unlock();
  struct Case {
    const char* name;
    D3DPRIMITIVETYPE type;
    INT base;
    UINT start, count;
    IDirect3DIndexBuffer9* ib;
    HRESULT want;
  };
  // "past the indices": start 3 plus 2 * 3 indices reaches 9, more than 6. Base 1 shifts the
  // board's indices past vertex 3. "index past the vertices": the wild index 4 names a fifth
  // vertex. A count of 0 succeeds but records nothing.
  const Case cases[] = {
      {"whole board", D3DPT_TRIANGLELIST, 0, 0, 2, b.ib, D3D_OK},
      {"second triangle", D3DPT_TRIANGLELIST, 0, 3, 1, b.ib, D3D_OK},
      {"past the indices", D3DPT_TRIANGLELIST, 0, 3, 2, b.ib, D3DERR_INVALIDCALL},
      {"base vertex past the vertices", D3DPT_TRIANGLELIST, 1, 0, 2, b.ib, D3DERR_INVALIDCALL},
      {"negative base vertex", D3DPT_TRIANGLELIST, -1, 0, 2, b.ib, D3DERR_INVALIDCALL},
      {"index past the vertices", D3DPT_TRIANGLELIST, 0, 0, 1, wild, D3DERR_INVALIDCALL},
      {"strips are not drawn", D3DPT_TRIANGLESTRIP, 0, 0, 2, b.ib, D3DERR_INVALIDCALL},
      {"nothing to draw", D3DPT_TRIANGLELIST, 0, 0, 0, b.ib, D3D_OK},
  };
  // The stream (stride 32) is bound once; each case only swaps the index buffer, and the record is
  // cleared so Draws() counts that case alone.
  d->SetStreamSource(0, b.vb, 0, 32);
  for (const Case& c : cases) {
    d->ClearRecord();
    d->SetIndices(c.ib);
    EXPECT_EQ(d->DrawIndexedPrimitive(c.type, c.base, 0, 4, c.start, c.count), c.want) << c.name;
    EXPECT_EQ(d->Draws().size(), c.want == D3D_OK && c.count > 0 ? 1u : 0u) << c.name;
  }
  // Drawing with no index buffer bound is refused.
  d->SetIndices(nullptr);
  EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);
  wild->Release();
  b.Release();
  EXPECT_EQ(d->Release(), 0u);
}

TEST(RecordingDevice, LocksStayInsideTheBuffer) {
  RecordingDevice* d = CreateRecordingDevice(8, 8);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(d->CreateVertexBuffer(64, 0, 0x112, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  // Preset to a non-null value, so the check after a refused lock shows that Lock wrote null.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  // Offset 32 with size 32 ends exactly at byte 64, which is still inside the buffer.
  EXPECT_EQ(vb->Lock(32, 32, &p, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  // Offset 32 plus size 33 reaches 65, one byte past the end.
  EXPECT_EQ(vb->Lock(32, 33, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(p, nullptr);
  // Offset 65 lies past the end, even with size 0 meaning "to the end".
  EXPECT_EQ(vb->Lock(65, 0, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);  // nothing locked
  D3DVERTEXBUFFER_DESC desc;
  ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 64u);
  EXPECT_EQ(desc.FVF, 0x112u);
  IDirect3DIndexBuffer9* ib = nullptr;
  // A 32-bit index buffer is refused, and the out pointer stays null.
  EXPECT_EQ(d->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(ib, nullptr);
  IDirect3DVertexBuffer9* none = nullptr;
  // A zero-sized vertex buffer is refused.
  EXPECT_EQ(d->CreateVertexBuffer(0, 0, 0x112, D3DPOOL_DEFAULT, &none, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(d->Release(), 1u);  // the buffer still holds the device
  EXPECT_EQ(vb->Release(), 0u);
}

TEST(RecordingDevice, DeviceLivesUntilItsLastResourceGoes) {
  // Devices created while this switch is on are recording devices; LastRecordingDevice returns the
  // one just made.
  D3D9UseRecordingDevices(1);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 16;
  // An arbitrary handle value, only read back through Window().
  pp.hDeviceWindow = reinterpret_cast<HWND>(0x42);
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  D3D9UseRecordingDevices(0);
  RecordingDevice* rec = LastRecordingDevice();
  ASSERT_EQ(static_cast<IDirect3DDevice9*>(rec), dev);
  EXPECT_EQ(rec->Width(), 32u);
  EXPECT_EQ(rec->Window(), reinterpret_cast<HWND>(0x42));
  EXPECT_EQ(rec->PresentationInterval(), D3DPRESENT_INTERVAL_IMMEDIATE);

  Board b;
  ASSERT_TRUE(b.Make(dev, 0, 0, 1, 1));
  IDirect3DTexture9* kept = nullptr;
  IDirect3DTexture9* bound = nullptr;
  ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &kept, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &bound, nullptr), D3D_OK);
  // The count is 5: the program's reference, the board's two buffers and the two textures. That
  // gives LiveResources 4.
  EXPECT_EQ(rec->RefCount(), 5u);  // the program's reference and one per resource
  EXPECT_EQ(rec->LiveResources(), 4);
  b.Draw(dev);
  dev->SetTexture(0, bound);

  // A texture released while bound lives on for its binding, without holding the device.
  EXPECT_EQ(bound->Release(), 0u);
  // Releasing the bound texture dropped its hold on the device: 5 becomes 4.
  EXPECT_EQ(rec->RefCount(), 4u);
  IDirect3DBaseTexture9* got = nullptr;
  // GetTexture hands the program a new reference, which makes the texture hold the device again.
  ASSERT_EQ(dev->GetTexture(0, &got), D3D_OK);
  EXPECT_EQ(got, bound);
  EXPECT_EQ(rec->RefCount(), 5u);  // taken back by the program, it holds the device again
  // That reference is released, so the texture again survives only through its binding.
  EXPECT_EQ(got->Release(), 0u);

  // The renderer goes first; its objects release their resources afterwards.
  EXPECT_EQ(dev->Release(), 3u);
  // Releasing the Direct3D object does not end the device while resources remain.
  d3d->Release();
  EXPECT_EQ(LastRecordingDevice(), rec);
  b.Release();
  EXPECT_EQ(LastRecordingDevice(), rec);
  EXPECT_EQ(kept->Release(), 0u);  // the last one: the device goes, and the bound texture with it
  EXPECT_EQ(LastRecordingDevice(), nullptr);
}

// The back buffer is 4 by 2. It is cleared to 0xFF102030 and read into a canvas of the same size.
TEST(RecordingDevice, BackBufferCopiesGoThroughTheSurfaceContext) {
  RecordingDevice* d = CreateRecordingDevice(4, 2);
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  Canvas c;
  ASSERT_TRUE(c.Make(4, 2));
  ASSERT_EQ(ReadBack(d, c), D3D_OK);
  EXPECT_EQ(c.At(3, 1), 0x00102030u);  // the back buffer has no alpha
  // The canvas is changed only at pixel 0, which is the pixel the 1 by 1 BitBlt below copies.
  c.bits[0] = 0x00ABCDEF;
  IDirect3DSurface9* s = nullptr;
  // Back buffer index 1 is refused, and the out pointer is left null.
  EXPECT_EQ(d->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3DERR_INVALIDCALL);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
  HDC dc;
  ASSERT_EQ(s->GetDC(&dc), D3D_OK);
  // Copies into the surface's context reach the back buffer at ReleaseDC; reading leaves it alone.
  BitBlt(dc, 0, 0, 1, 1, c.dc, 0, 0, SRCCOPY);
  // Until ReleaseDC, the back buffer still holds the clear colour with its alpha.
  EXPECT_EQ(d->BackBufferPixels()[0], 0xFF102030u);
  ASSERT_EQ(s->ReleaseDC(dc), D3D_OK);
  // At ReleaseDC the whole back buffer is replaced from the context. Pixel 0 takes the copied
  // value, and pixel 1 keeps the clear colour but loses its 0xFF alpha.
  EXPECT_EQ(d->BackBufferPixels()[0], 0x00ABCDEFu);
  EXPECT_EQ(d->BackBufferPixels()[1], 0x00102030u);
  // The context was already released, so a second ReleaseDC is refused.
  EXPECT_EQ(s->ReleaseDC(dc), D3DERR_INVALIDCALL);
  s->Release();
  EXPECT_EQ(d->Release(), 0u);
}

// Index 8 is refused for lights, light enabling, texture stages and samplers alike; render state
// 300 is refused too.
TEST(RecordingDevice, ArgumentChecks) {
  RecordingDevice* d = CreateRecordingDevice(8, 8);
  EXPECT_EQ(d->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->SetMaterial(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->SetLight(8, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->LightEnable(8, TRUE_), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->SetTextureStageState(8, D3DTSS_COLOROP, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->SetSamplerState(8, D3DSAMP_ADDRESSU, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 0), D3DERR_INVALIDCALL);
  // Scenes cannot nest: EndScene needs an open scene, and BeginScene needs none.
  EXPECT_EQ(d->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->BeginScene(), D3D_OK);
  EXPECT_EQ(d->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->EndScene(), D3D_OK);
  D3DLIGHT9 l{};
  // Light 0 was never set, so GetLight refuses it until SetLight stores one.
  EXPECT_EQ(d->GetLight(0, &l), D3DERR_INVALIDCALL);  // never set
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Direction = {0, -1, 0};
  ASSERT_EQ(d->SetLight(0, &l), D3D_OK);
  D3DLIGHT9 back{};
  ASSERT_EQ(d->GetLight(0, &back), D3D_OK);
  EXPECT_EQ(back.Direction.y, -1.0f);
  IDirect3DTexture9* t = nullptr;
  // A zero width and the D3DFMT_R5G6B5 format are both refused, and t stays null.
  EXPECT_EQ(d->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &t, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
  // A texture of another device cannot be bound.
  RecordingDevice* other = CreateRecordingDevice(8, 8);
  ASSERT_EQ(other->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  EXPECT_EQ(d->SetTexture(0, t), D3DERR_INVALIDCALL);
  // The texture holds its own device, so it is released before that device's last reference, which
  // must then return 0.
  t->Release();
  EXPECT_EQ(other->Release(), 0u);
  EXPECT_EQ(d->Release(), 0u);
}

// ---- D3DX matrices ----

TEST(D3DXMatrix, LookAtFromAboveShowsXRightAndZUp) {
  // The lambda multiplies a row vector (x, y, z, 1) by v, as D3D does. The eye looks down -y from
  // height 20: the origin lands at depth 20, and y = 5 lands at depth 15.
  D3DXMATRIX v = CameraDown(20);
  auto apply = [&](float x, float y, float z, float* out) {
    for (int j = 0; j < 3; ++j) out[j] = x * v.m[0][j] + y * v.m[1][j] + z * v.m[2][j] + v.m[3][j];
  };
  float p[3];
  apply(1, 0, 0, p);  // +x: camera right
  EXPECT_NEAR(p[0], 1, 1e-5);
  EXPECT_NEAR(p[1], 0, 1e-3);
  EXPECT_NEAR(p[2], 20, 1e-4);
  apply(0, 0, 1, p);  // +z: camera up
  EXPECT_NEAR(p[0], 0, 1e-5);
  EXPECT_NEAR(p[1], 1, 1e-3);
  apply(0, 5, 0, p);  // towards the eye: nearer
  EXPECT_NEAR(p[2], 15, 1e-4);
}

TEST(D3DXMatrix, YawPitchRollIsRollThenPitchThenYaw) {
  const float yaw = 0.3f, pitch = -0.7f, roll = 1.1f;
  D3DXMATRIX r, z, x, y, zx, zxy;
  D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll);
  // The single rotations built from their definitions.
  auto single = [](D3DXMATRIX* m, int axis, float a) {
    D3DXMatrixIdentity(m);
    const float c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m->m[i][i] = c;
    m->m[i][j] = s;
    m->m[j][i] = -s;
    m->m[j][j] = c;
  };
  single(&z, 2, roll);
  single(&x, 0, pitch);
  single(&y, 1, yaw);
  // With row vectors, z * x * y applies roll first, then pitch, then yaw.
  D3DXMatrixMultiply(&zx, &z, &x);
  D3DXMatrixMultiply(&zxy, &zx, &y);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(r.m[i][j], zxy.m[i][j], 1e-6) << i << j;
}

TEST(D3DXMatrix, MultiplyAppliesTheFirstMatrixFirst) {
  D3DXMATRIX s, t, st, ts;
  D3DXMatrixScaling(&s, 2, 3, 4);
  D3DXMatrixTranslation(&t, 1, 1, 1);
  // s * t scales and then translates, so the move (1, 1, 1) survives. t * s also scales the move,
  // giving (2, 3, 4).
  D3DXMatrixMultiply(&st, &s, &t);
  D3DXMatrixMultiply(&ts, &t, &s);
  EXPECT_EQ(st._41, 1.0f);  // scale, then move
  EXPECT_EQ(ts._41, 2.0f);  // move, then scale the move
  EXPECT_EQ(ts._42, 3.0f);
  // The output aliases the first input; the result must still equal s * t, keeping _33 at 4 and
  // _43 at 1.
  D3DXMatrixMultiply(&s, &s, &t);  // in place
  EXPECT_EQ(s._43, 1.0f);
  EXPECT_EQ(s._33, 4.0f);
}

}  // namespace
