// Inside the layer: memory contexts that stand for a surface of the device (the back buffer).
#pragma once
#include "pf_gdi.h"

namespace pf::gdi_detail {

// A memory context holding a bitmap of its own, width x height, rows top first; *bits receives the
// pixels. Null on failure.
HDC CreateSurfaceDC(int width, int height, DWORD** bits);
// True when something was drawn into the context (it was the destination of a copy or a fill).
bool SurfaceDCWritten(HDC dc);
// Frees the context and its bitmap.
void DeleteSurfaceDC(HDC dc);

}  // namespace pf::gdi_detail
