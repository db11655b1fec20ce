// The recording device: the same interface as the GL device, no GL. It keeps every state as a
// real device would (so Get* calls answer what was set, defaults included), keeps buffer and
// texture contents in memory, and writes a line per call plus a snapshot per draw.
//
// Lines (one per call, fixed spelling, numbers in decimal, floats with %g):
//   "SetTransform WORLD|VIEW|PROJECTION"         "SetFVF 274"
//   "SetRenderState ZENABLE 1"                   (float states: "SetRenderState FOGSTART 10")
//   "SetTextureStageState 0 ALPHAOP 4"           "SetSamplerState 0 MAGFILTER 2"
//   "SetMaterial"  "SetLight 0"  "LightEnable 0 1"
//   "CreateVertexBuffer 128"  "CreateIndexBuffer 12"  "CreateTexture 16 16"
//   "SetStreamSource 0 32"  (stride; "SetStreamSource 0 null" when unbinding)
//   "SetIndices"  "SetTexture 0 T<n>" / "SetTexture 0 null"  (n: texture number, from 1 in creation order)
//   "DrawIndexedPrimitive 4 0 0 4 0 2"  (type, base, min, vertices, start, count)
//   "Clear 3 0x00112233 1"  "BeginScene"  "EndScene"  "Present"
//   "GetBackBuffer"
// Get* calls, Lock/Unlock and reference counting write no lines.
#pragma once
#include <string>
#include <vector>

#include "pf_d3d9.h"

namespace pf {

// The state in force when a draw was issued.
struct RecordedDraw {
  D3DMATRIX world;
  D3DMATRIX view;
  D3DMATRIX projection;
  D3DMATERIAL9 material;
  DWORD srcBlend, destBlend;
  DWORD zEnable, zWriteEnable;
  DWORD fogEnable;
  DWORD alphaBlendEnable;
  DWORD cullMode;
  int texture;  // texture number (from 1), 0 when none
  INT baseVertex;
  UINT minIndex, numVertices, startIndex, primCount;
};

class RecordingDevice : public IDirect3DDevice9 {
 public:
  virtual const std::vector<std::string>& Lines() const = 0;
  virtual const std::vector<RecordedDraw>& Draws() const = 0;
  virtual void ClearRecord() = 0;  // forget lines and draws; state stays
  // Number of a texture of this device (1, 2, ... in creation order); 0 for null or foreign.
  virtual int TextureNumber(IDirect3DBaseTexture9* texture) const = 0;
  // Objects of this device still alive (buffers, textures, surfaces), and the device's own count.
  virtual int LiveResources() const = 0;
  virtual ULONG RefCount() const = 0;
  // The back buffer: width x height pixels 0xAARRGGBB, rows top first. Clear fills it; drawing
  // leaves it alone; copies through GetBackBuffer/GetDC/ReleaseDC read and write it.
  virtual std::vector<DWORD>& BackBufferPixels() = 0;
  virtual UINT Width() const = 0;
  virtual UINT Height() const = 0;
  virtual HWND Window() const = 0;
  virtual UINT PresentationInterval() const = 0;
};

// A recording device of the given back-buffer size (a reference for the caller).
RecordingDevice* CreateRecordingDevice(UINT width, UINT height);

// The recording device made last by a Direct3D object in recording mode (no reference added);
// null when none was made or it has been destroyed.
RecordingDevice* LastRecordingDevice();

}  // namespace pf
