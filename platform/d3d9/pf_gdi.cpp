// GDI memory bitmaps: memory contexts, 32-bit DIB sections, source copies and fills.
#include "pf_gdi.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "pf_gdi_detail.h"
#include "pf_image.h"

namespace pf {

// Pixels live in store, or in a static pixel for the stock bitmap. bits points at the first stored
// row, and selectedIn names the one context holding the bitmap.
struct BitmapObject {
  int width = 0;
  int height = 0;
  // True when the first row in memory is the top row.
  bool topDown = true;
  bool stock = false;
  // Set for bitmaps made by CreateSurfaceDC. DeleteObject refuses them; DeleteSurfaceDC frees
  // them.
  bool ownedBySurface = false;
  DWORD* bits = nullptr;
  std::vector<DWORD> store;
  struct MemoryDC* selectedIn = nullptr;

  // Maps a row counted from the top to memory; bottom-first bitmaps store the top row last.
  // Example: height 3, bottom first: Row(0) starts at 2*width.
  DWORD* Row(int y) { return bits + static_cast<std::size_t>(topDown ? y : height - 1 - y) * width; }
};

// written is set when the context is the destination of BitBlt or FillRect, and SurfaceDCWritten
// reads it.
struct MemoryDC {
  BitmapObject* bitmap = nullptr;
  bool written = false;
};

namespace {

// 64 << 20 pixels, that is 256 MiB at four bytes each.
constexpr long long kMaxDibPixels = 64ll << 20;
constexpr int kMaxDibSide = 32768;

// One mutex guards both registries and every object; each public call takes it before touching a
// handle.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// Handles are raw pointers. The registries let AsDC and AsBitmap reject pointers never handed out
// or already freed.
std::unordered_set<const void*>& Dcs() {
  static std::unordered_set<const void*> s;
  return s;
}
std::unordered_set<const void*>& Bitmaps() {
  static std::unordered_set<const void*> s;
  return s;
}

// Every new context shares this bitmap. It is never in the registry and never freed, and its
// selectedIn stays null.
BitmapObject* StockBitmap() {
  static BitmapObject stock = [] {
    BitmapObject b;
    b.width = 1;
    b.height = 1;
    b.stock = true;
    static DWORD pixel = 0;
    b.bits = &pixel;
    return b;
  }();
  return &stock;
}

// Returns null for any handle not in the registry, window contexts included.
MemoryDC* AsDC(HDC dc) {
  auto* m = reinterpret_cast<MemoryDC*>(dc);
  return Dcs().count(m) ? m : nullptr;
}

BitmapObject* AsBitmap(const void* h) {
  if (h == StockBitmap()) return StockBitmap();
  return Bitmaps().count(h) ? static_cast<BitmapObject*>(const_cast<void*>(h)) : nullptr;
}

// The caller must hold the lock, since this adds to the registry. Sizes are checked in long long
// before allocating, and pixels start at zero.
BitmapObject* NewBitmap(int w, int h, bool topDown) {
  if (w <= 0 || h <= 0 || w > kMaxDibSide || h > kMaxDibSide || static_cast<long long>(w) * h > kMaxDibPixels) return nullptr;
  auto* b = new (std::nothrow) BitmapObject;
  if (!b) return nullptr;
  b->width = w;
  b->height = h;
  b->topDown = topDown;
  try {
    b->store.assign(static_cast<std::size_t>(w) * h, 0u);
  } catch (const std::bad_alloc&) {
    delete b;
    return nullptr;
  }
  b->bits = b->store.data();
  Bitmaps().insert(b);
  return b;
}

MemoryDC* NewDC() {
  auto* m = new (std::nothrow) MemoryDC;
  if (!m) return nullptr;
  m->bitmap = StockBitmap();
  Dcs().insert(m);
  return m;
}

// selectedIn is cleared only when it points at this context. The bitmap itself is not freed.
void FreeDC(MemoryDC* m) {
  if (m->bitmap && m->bitmap->selectedIn == m) m->bitmap->selectedIn = nullptr;
  Dcs().erase(m);
  delete m;
}

}  // namespace

// Indices 0..30 are system colours. Indices in that range without a case get light grey; anything
// outside gets 0.
DWORD GetSysColor(int index) {
  switch (index) {
    case 4:   // menu
    case 15:  // button face
      return 0x00F0F0F0;
    case 5:  // window
      return 0x00FFFFFF;
    case 8:  // window text
    case 7:  // menu text
      return 0x00000000;
    default:
      return (index >= 0 && index <= 30) ? 0x00C0C0C0 : 0;
  }
}

// The reference context is not used; allocation failure returns null.
HDC CreateCompatibleDC(HDC) {
  std::lock_guard<std::mutex> g(Lock());
  return reinterpret_cast<HDC>(NewDC());
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> g(Lock());
  MemoryDC* m = AsDC(dc);
  if (!m) return FALSE_;
  FreeDC(m);
  return TRUE_;
}

// Only reports whether the handle is a live memory context.
BOOL CancelDC(HDC dc) {
  std::lock_guard<std::mutex> g(Lock());
  return AsDC(dc) ? TRUE_ : FALSE_;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  // Cleared first, so every failure leaves *bits null.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40 || h.biPlanes != 1 || h.biBitCount != 32 || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
  if (h.biCompression == BI_BITFIELDS) {
    DWORD masks[3];
    // The three masks are read from the 12 bytes that follow the 40-byte header.
    std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + 40, sizeof masks);
    if (masks[0] != 0x00FF0000u || masks[1] != 0x0000FF00u || masks[2] != 0x000000FFu) return nullptr;
  } else if (h.biCompression != BI_RGB) {
    return nullptr;
  }
  // The magnitude is taken in long long, so negating the most negative LONG cannot overflow. A
  // negative height gives a top-first bitmap.
  const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (height > kMaxDibSide) return nullptr;
  std::lock_guard<std::mutex> g(Lock());
  BitmapObject* b = NewBitmap(h.biWidth, static_cast<int>(height), h.biHeight < 0);
  if (!b) return nullptr;
  if (bits) *bits = b->bits;
  return b;
}

// Returns the bitmap the context held before. Selecting the bitmap already held returns it with
// nothing changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> g(Lock());
  MemoryDC* m = AsDC(dc);
  BitmapObject* b = AsBitmap(object);
  if (!m || !b) return nullptr;
  if (b == m->bitmap) return b;
  if (!b->stock && b->selectedIn) return nullptr;  // a bitmap lives in one context at a time
  BitmapObject* old = m->bitmap;
  // The old bitmap's link is cleared only if it points here, which leaves the stock bitmap
  // untouched.
  if (old && old->selectedIn == m) old->selectedIn = nullptr;
  m->bitmap = b;
  if (!b->stock) b->selectedIn = m;
  return old;
}

// The stock bitmap reports TRUE but is kept. Bitmaps still selected, or owned by a surface, are
// refused.
BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> g(Lock());
  BitmapObject* b = AsBitmap(object);
  if (!b) return FALSE_;
  if (b->stock) return TRUE_;
  if (b->selectedIn || b->ownedBySurface) return FALSE_;
  Bitmaps().erase(b);
  delete b;
  return TRUE_;
}

BOOL BitBlt(HDC dst, int dx, int dy, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  std::lock_guard<std::mutex> g(Lock());
  MemoryDC* d = AsDC(dst);
  if (!d) return dst ? TRUE_ : FALSE_;  // a window's context: nothing to draw into here
  MemoryDC* s = AsDC(src);
  if (!s || rop != SRCCOPY) return FALSE_;
  BitmapObject* db = d->bitmap;
  BitmapObject* sb = s->bitmap;
  if (!db || !sb) return FALSE_;
  // Clip against the destination, then the source, moving both rectangles together.
  long long x0 = dx, y0 = dy, w = width, h = height, u0 = sx, v0 = sy;
  // A negative start shortens the length and moves the paired coordinate by the same amount.
  // Example: dx=-3, sx=0, width 10 gives x0=0, u0=3, w=7; the length is then cut to fit within
  // limit.
  auto clip = [&](long long& p, long long& q, long long& len, long long limit) {
    if (p < 0) {
      len += p;
      q -= p;
      p = 0;
    }
    if (p + len > limit) len = limit - p;
  };
  clip(x0, u0, w, db->width);
  clip(y0, v0, h, db->height);
  // Clipping the source moves the destination with it, so after all four calls both rectangles lie
  // inside their bitmaps.
  clip(u0, x0, w, sb->width);
  clip(v0, y0, h, sb->height);
  // Nothing to copy still counts as success, and the context is not marked written.
  if (w <= 0 || h <= 0) return TRUE_;
  d->written = true;
  const std::size_t bytes = static_cast<std::size_t>(w) * 4;
  // When source and destination are the same bitmap and the destination lies lower, rows are
  // copied bottom up so source rows are read before they are overwritten. memmove handles overlap
  // within a row.
  const bool backwards = db == sb && y0 > v0;
  for (long long i = 0; i < h; ++i) {
    const long long r = backwards ? h - 1 - i : i;
    std::memmove(db->Row(static_cast<int>(y0 + r)) + x0, sb->Row(static_cast<int>(v0 + r)) + u0, bytes);
  }
  return TRUE_;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE_;
  rect->left = left;
  rect->top = top;
  rect->right = right;
  rect->bottom = bottom;
  return TRUE_;
}

// The window layer declares the same call for window contexts (where it draws nothing, as here);
// weak, so that a program linking both layers keeps one definition.
__attribute__((weak)) int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  // Brush values 1..31 map to system colours 0..30.
  if (!rect || !brush) return 0;
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(brush);
  if (value < 1 || value > 31) return 0;  // system-colour brushes only
  const DWORD colour = GetSysColor(static_cast<int>(value - 1));
  std::lock_guard<std::mutex> g(Lock());
  MemoryDC* m = AsDC(dc);
  // A non-null handle that is not one of these contexts succeeds without drawing.
  if (!m) return dc ? 1 : 0;
  BitmapObject* b = m->bitmap;
  // The rectangle is clipped to the bitmap; an empty result still returns 1.
  long long l = rect->left < 0 ? 0 : rect->left, t = rect->top < 0 ? 0 : rect->top;
  long long r = rect->right > b->width ? b->width : rect->right;
  long long bt = rect->bottom > b->height ? b->height : rect->bottom;
  if (r <= l || bt <= t) return 1;
  m->written = true;
  for (long long y = t; y < bt; ++y) {
    DWORD* row = b->Row(static_cast<int>(y));
    for (long long x = l; x < r; ++x) row[x] = colour;
  }
  return 1;
}

HANDLE LoadImageA(HINSTANCE, const char* name, UINT type, int cx, int cy, UINT flags) {
  // Only bitmap files, loaded from files, with sizes that are not negative, are accepted.
  if (!name || !*name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || cx < 0 || cy < 0) return nullptr;
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(name, &file)) return nullptr;
  Image img;
  if (!DecodeBmp(file.data(), file.size(), &img)) return nullptr;
  // A cx or cy of 0 keeps the file's size; other sizes pick source pixels by index scaling.
  // Example: source width 4, w=2: output x=1 reads source x 2.
  const int w = cx ? cx : img.width, h = cy ? cy : img.height;
  std::lock_guard<std::mutex> g(Lock());
  BitmapObject* b = NewBitmap(w, h, true);
  if (!b) return nullptr;
  for (int y = 0; y < h; ++y) {
    const int syy = static_cast<int>(static_cast<long long>(y) * img.height / h);
    DWORD* row = b->Row(y);
    const std::uint32_t* srow = img.pixels.data() + static_cast<std::size_t>(syy) * img.width;
    // The top byte is cleared, which leaves 0x00RRGGBB.
    for (int x = 0; x < w; ++x) row[x] = srow[static_cast<long long>(x) * img.width / w] & 0x00FFFFFFu;
  }
  return b;
}

int GetBitmapPixels(HBITMAP bitmap, BITMAP_PIXELS* out) {
  std::lock_guard<std::mutex> g(Lock());
  BitmapObject* b = AsBitmap(bitmap);
  if (!b || !out) return -1;
  out->width = b->width;
  out->height = b->height;
  // For bottom-first bitmaps the pitch is negative, so stepping from top by pitch walks down the
  // image in either layout.
  out->pitch = b->topDown ? b->width * 4 : -b->width * 4;
  out->top = b->Row(0);
  return 0;
}

namespace gdi_detail {

// The new bitmap is selected into its own context from the start and marked as owned by the
// surface.
HDC CreateSurfaceDC(int width, int height, DWORD** bits) {
  if (bits) *bits = nullptr;
  std::lock_guard<std::mutex> g(Lock());
  BitmapObject* b = NewBitmap(width, height, true);
  if (!b) return nullptr;
  MemoryDC* m = NewDC();
  if (!m) {
    // Removed from the registry before deletion, so the handle no longer validates.
    Bitmaps().erase(b);
    delete b;
    return nullptr;
  }
  b->ownedBySurface = true;
  b->selectedIn = m;
  m->bitmap = b;
  if (bits) *bits = b->bits;
  return reinterpret_cast<HDC>(m);
}

bool SurfaceDCWritten(HDC dc) {
  std::lock_guard<std::mutex> g(Lock());
  MemoryDC* m = AsDC(dc);
  return m && m->written;
}

// The context is freed first. The bitmap it held is deleted only when it is a surface bitmap.
void DeleteSurfaceDC(HDC dc) {
  std::lock_guard<std::mutex> g(Lock());
  MemoryDC* m = AsDC(dc);
  if (!m) return;
  BitmapObject* b = m->bitmap;
  FreeDC(m);
  if (b && b->ownedBySurface) {
    Bitmaps().erase(b);
    delete b;
  }
}

}  // namespace gdi_detail

}  // namespace pf
