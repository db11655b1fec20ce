/*
 * Holds a floating-point RGB image and draws into it, then reads and writes it as BMP and writes
 * it as PNG. Pixels are stored row-major at index y*w+x, and every per-pixel write goes through
 * the bounds-checked Set, Add or Blend, so shapes and text clip at the edges. Shapes get
 * antialiased edges from a coverage value worked out from the distance between the pixel centre
 * and the shape, and polygons from 4x4 subsamples. Text is rendered glyph by glyph through
 * FreeType, either into an image or into a grey Mask that Dilate, BlurMask and ApplyMask then
 * process. Values are not limited to 0..1 until Clamp runs or the output is quantized, and
 * tileable value noise (Noise2, Fbm) is available for textures.
 */
#include "dg_image.h"
#include "dg_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

namespace dg {

// t is not clamped, so values outside 0..1 extrapolate past a or b.
Color Lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Each byte maps to 0..1, so 0xFF8000 gives r=1, g=128/255≈0.502, b=0.
Color Hex(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f};
}

// The pixel count is widened to size_t before the multiply.
Image::Image(int w, int h, Color c) : w_(w), h_(h), px_((size_t)w * h, c) {}

// Reads outside the image return a default-constructed Color rather than failing.
Color Image::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    return px_[(size_t)y * w_ + x];
}
// C++ % keeps the sign of x, so the negative case is corrected: x=-1 with w_=8 gives -1, then 7.
// This needs a non-empty image.
Color Image::GetWrap(int x, int y) const {
    x %= w_; if (x < 0) x += w_;
    y %= h_; if (y < 0) y += h_;
    return px_[(size_t)y * w_ + x];
}
// Writes outside the image are dropped, which is how every primitive clips.
void Image::Set(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    px_[(size_t)y * w_ + x] = c;
}
// Purely additive with no clamp, so channels can pass 1 until Clamp or quantization.
void Image::Add(int x, int y, const Color& c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    Color& p = px_[(size_t)y * w_ + x];
    p = p + c * a;
}
// Clamping a keeps Lerp from extrapolating here, unlike a direct Lerp call.
void Image::Blend(int x, int y, const Color& c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    Color& p = px_[(size_t)y * w_ + x];
    a = std::clamp(a, 0.0f, 1.0f);
    p = Lerp(p, c, a);
}
void Image::Fill(const Color& c) { std::fill(px_.begin(), px_.end(), c); }
// The rectangle is half-open, [x0,x1) by [y0,y1), and clipped to the image.
void Image::FillRect(int x0, int y0, int x1, int y1, const Color& c) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) px_[(size_t)y * w_ + x] = c;
}
void Image::BlendRect(int x0, int y0, int x1, int y1, const Color& c, float a) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) Blend(x, y, c, a);
}
// Adds c scaled by (1-d)^power, where d is the distance of the pixel centre from (cx,cy) divided
// by r. With power 2, a pixel at half the radius gets 0.25 of c. Nothing is added at d>=1.
void Image::Glow(float cx, float cy, float r, const Color& c, float power) {
    int x0 = (int)std::floor(cx - r), x1 = (int)std::ceil(cx + r);
    int y0 = (int)std::floor(cy - r), y1 = (int)std::ceil(cy + r);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy) / r;
            if (d >= 1) continue;
            Add(x, y, c, std::pow(1 - d, power));
        }
}
// The projection parameter t is clamped to the segment. For a zero-length segment t is 0, so this
// is the distance to the point (x0,y0).
static float SegDist(float px, float py, float x0, float y0, float x1, float y1) {
    float dx = x1 - x0, dy = y1 - y0;
    float l2 = dx * dx + dy * dy;
    float t = l2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / l2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    float qx = x0 + t * dx - px, qy = y0 + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}
// Coverage is hw+0.5-d clamped to 0..1, which gives a one-pixel ramp. With width 2, a centre at
// d=0.5 gets 1, at d=1 gets 0.5 and at d=1.5 gets 0. The box is padded by one pixel so the ramp is
// inside it.
void Image::Line(float x0, float y0, float x1, float y1, float width, const Color& c, bool add, float alpha) {
    float hw = width * 0.5f;
    int bx0 = (int)std::floor(std::min(x0, x1) - hw - 1), bx1 = (int)std::ceil(std::max(x0, x1) + hw + 1);
    int by0 = (int)std::floor(std::min(y0, y1) - hw - 1), by1 = (int)std::ceil(std::max(y0, y1) + hw + 1);
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x) {
            float d = SegDist(x + 0.5f, y + 0.5f, x0, y0, x1, y1);
            float cov = std::clamp(hw + 0.5f - d, 0.0f, 1.0f);
            if (cov <= 0) continue;
            if (add) Add(x, y, c, cov * alpha); else Blend(x, y, c, cov * alpha);
        }
}
// Uses the same coverage ramp as Line around radius r, but always blends; there is no additive
// mode.
void Image::Disc(float cx, float cy, float r, const Color& c, float alpha) {
    for (int y = (int)std::floor(cy - r - 1); y <= (int)std::ceil(cy + r + 1); ++y)
        for (int x = (int)std::floor(cx - r - 1); x <= (int)std::ceil(cx + r + 1); ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float cov = std::clamp(r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            if (cov > 0) Blend(x, y, c, cov * alpha);
        }
}
// The band is centred on radius r with total thickness width. Its coverage is width/2+0.5-|d-r|,
// and the loop box uses r+width, which encloses it.
void Image::Ring(float cx, float cy, float r, float width, const Color& c, bool add, float alpha) {
    float R = r + width;
    for (int y = (int)std::floor(cy - R - 1); y <= (int)std::ceil(cy + R + 1); ++y)
        for (int x = (int)std::floor(cx - R - 1); x <= (int)std::ceil(cx + R + 1); ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            float cov = std::clamp(width * 0.5f + 0.5f - std::fabs(d - r), 0.0f, 1.0f);
            if (cov <= 0) continue;
            if (add) Add(x, y, c, cov * alpha); else Blend(x, y, c, cov * alpha);
        }
}
// Rows are full width. t runs from 0 at y0 to 1 at row y1-1, so with y0=0 and y1=5 row 4 gets
// exactly bottom. A one-row span gets top.
void Image::VGradient(int y0, int y1, const Color& top, const Color& bottom) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y) {
        float t = (y1 - y0 > 1) ? (float)(y - y0) / (y1 - y0 - 1) : 0;
        Color c = Lerp(top, bottom, t);
        for (int x = 0; x < w_; ++x) px_[(size_t)y * w_ + x] = c;
    }
}
// Even-odd crossing test over flat x,y pairs. j starts at the last vertex so the polygon closes.
// The division never sees yi==yj, because the crossing condition is false then.
static bool Inside(const std::vector<float>& p, float x, float y) {
    bool in = false;
    size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) in = !in;
    }
    return in;
}
// At least three vertices (six floats) are needed. Each pixel takes 16 subsamples, and alpha is
// scaled by hits/16, so 8 hits inside blend at half alpha.
void Image::Polygon(const std::vector<float>& xy, const Color& c, float alpha) {
    if (xy.size() < 6) return;
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (size_t i = 0; i < xy.size(); i += 2) {
        minx = std::min(minx, xy[i]); maxx = std::max(maxx, xy[i]);
        miny = std::min(miny, xy[i + 1]); maxy = std::max(maxy, xy[i + 1]);
    }
    for (int y = (int)std::floor(miny); y <= (int)std::ceil(maxy); ++y)
        for (int x = (int)std::floor(minx); x <= (int)std::ceil(maxx); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (Inside(xy, x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) ++hits;
            if (hits) Blend(x, y, c, alpha * hits / 16.0f);
        }
}
void Image::Clamp() {
    for (auto& p : px_) {
        p.r = std::clamp(p.r, 0.0f, 1.0f);
        p.g = std::clamp(p.g, 0.0f, 1.0f);
        p.b = std::clamp(p.b, 0.0f, 1.0f);
    }
}
// Pixels whose brightest channel is below threshold become exactly zero. A kept pixel whose
// brightest channel is under 1.5/255 has each channel raised to at least 1/255, so Q rounds it to
// at least 1 and it never quantizes to the same 0,0,0 as the cleared pixels.
void Image::KeyClean(float threshold) {
    const float step = 1.0f / 255.0f;
    for (auto& p : px_) {
        float m = std::max(p.r, std::max(p.g, p.b));
        if (m < threshold) { p = {}; continue; }
        if (m < 1.5f * step) { p.r = std::max(p.r, step); p.g = std::max(p.g, step); p.b = std::max(p.b, step); }
    }
}
// The whole source is copied. Clipping happens at the destination through Set or Add, and Add uses
// its default alpha.
void Image::Blit(const Image& src, int dx, int dy, bool add) {
    for (int y = 0; y < src.h_; ++y)
        for (int x = 0; x < src.w_; ++x) {
            if (add) Add(dx + x, dy + y, src.Get(x, y)); else Set(dx + x, dy + y, src.Get(x, y));
        }
}
// Source reads outside this image yield default Colors in the result.
Image Image::Sub(int x, int y, int w, int h) const {
    Image o(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) o.Set(i, j, Get(x + i, y + j));
    return o;
}
// Bilinear resampling with pixel centres aligned. Halving a width of 4 maps output x=0 to source
// 0.5, an even mix of source columns 0 and 1. Taps past the edges are clamped to the border
// pixels.
Image Image::Scaled(int w, int h) const {
    Image o(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            float sx = (i + 0.5f) * w_ / w - 0.5f, sy = (j + 0.5f) * h_ / h - 0.5f;
            int x0 = (int)std::floor(sx), y0 = (int)std::floor(sy);
            float fx = sx - x0, fy = sy - y0;
            auto g = [&](int x, int y) { return Get(std::clamp(x, 0, w_ - 1), std::clamp(y, 0, h_ - 1)); };
            Color c = Lerp(Lerp(g(x0, y0), g(x0 + 1, y0), fx), Lerp(g(x0, y0 + 1), g(x0 + 1, y0 + 1), fx), fy);
            o.Set(i, j, c);
        }
    return o;
}
// For an odd height the middle row stays in place.
void Image::FlipV() {
    for (int y = 0; y < h_ / 2; ++y)
        for (int x = 0; x < w_; ++x) std::swap(px_[(size_t)y * w_ + x], px_[(size_t)(h_ - 1 - y) * w_ + x]);
}
// Clamps and then rounds to nearest, so 0.5 becomes 127.5, which becomes 128.
static uint8_t Q(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return (uint8_t)std::lround(v * 255.0f);
}
// Rows run top-down, three bytes per pixel in R,G,B order.
std::vector<uint8_t> Image::ToRGB8() const {
    std::vector<uint8_t> o((size_t)w_ * h_ * 3);
    for (size_t i = 0; i < px_.size(); ++i) {
        o[3 * i] = Q(px_[i].r); o[3 * i + 1] = Q(px_[i].g); o[3 * i + 2] = Q(px_[i].b);
    }
    return o;
}
// Writes a 14-byte file header plus a 40-byte info header, hence offset 54, for an uncompressed
// 24-bit image. Rows are padded to 4 bytes, so w=5 needs 15 bytes and a stride of 16. The positive
// height means the rows are written bottom-up, each pixel as B,G,R.
bool Image::WriteBMP(const std::string& path) const {
    std::vector<uint8_t> rgb = ToRGB8();
    int stride = (w_ * 3 + 3) & ~3;
    uint32_t dataSize = (uint32_t)stride * h_;
    Bytes b;
    b.Str("BM"); b.U32(54 + dataSize); b.U32(0); b.U32(54);
    b.U32(40); b.I32(w_); b.I32(h_); b.U16(1); b.U16(24); b.U32(0); b.U32(dataSize);
    b.I32(2835); b.I32(2835); b.U32(0); b.U32(0);
    for (int y = h_ - 1; y >= 0; --y) {
        for (int x = 0; x < w_; ++x) {
            const uint8_t* p = &rgb[((size_t)y * w_ + x) * 3];
            b.U8(p[2]); b.U8(p[1]); b.U8(p[0]);
        }
        for (int k = w_ * 3; k < stride; ++k) b.U8(0);
    }
    return WriteFile(path, b.b);
}
// Creates the parent folders first. libpng reports errors by longjmp back to the setjmp, where
// both structs are freed and the file is closed before returning false.
bool Image::WritePNG(const std::string& path) const {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) MakeDirs(path.substr(0, slash));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w_, h_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> rgb = ToRGB8();
    for (int y = 0; y < h_; ++y) png_write_row(png, &rgb[(size_t)y * w_ * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// ---- noise ----
static uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Value noise: lattice values in [0,1) come from the low 24 bits of Hash and are blended with
// smoothstep weights. A positive px or py wraps the lattice in that axis so the noise tiles, while
// 0 leaves that axis unwrapped.
float Noise2(float x, float y, int px, int py, uint32_t seed) {
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = x - x0, fy = y - y0;
    auto w = [](float t) { return t * t * (3 - 2 * t); };
    auto cell = [&](int cx, int cy) {
        if (px > 0) { cx %= px; if (cx < 0) cx += px; }
        if (py > 0) { cy %= py; if (cy < 0) cy += py; }
        return (Hash(cx, cy, seed) & 0xFFFFFF) / 16777216.0f;
    };
    float a = cell(x0, y0), b = cell(x0 + 1, y0), c = cell(x0, y0 + 1), d = cell(x0 + 1, y0 + 1);
    float u = w(fx), v = w(fy);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}
float Fbm(float x, float y, int px, int py, int octaves, uint32_t seed, float gain) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise2(x, y, px, py, seed + o * 101);
        norm += amp;
        amp *= gain; x *= 2; y *= 2; px *= 2; py *= 2;
    }
    return sum / norm;
}

// ---- text ----
std::string FontPath(Font f) {
    const std::string d = "/usr/share/fonts/truetype/dejavu/";
    switch (f) {
        case Font::Sans: return d + "DejaVuSans.ttf";
        case Font::SansBold: return d + "DejaVuSans-Bold.ttf";
        case Font::Mono: return d + "DejaVuSansMono.ttf";
        case Font::MonoBold: return d + "DejaVuSansMono-Bold.ttf";
        case Font::Serif: return d + "DejaVuSerif.ttf";
        case Font::SerifBold: return d + "DejaVuSerif-Bold.ttf";
        case Font::Condensed: return d + "DejaVuSansCondensed-Bold.ttf";
    }
    return d + "DejaVuSans.ttf";
}

namespace {
// Holds one FreeType library and caches a face per font. A failed load is cached as null, so each
// missing font is reported once.
struct FtLib {
    FT_Library lib = nullptr;
    std::map<int, FT_Face> faces;
    FtLib() { FT_Init_FreeType(&lib); }
    ~FtLib() {
        for (auto& kv : faces) FT_Done_Face(kv.second);
        if (lib) FT_Done_FreeType(lib);
    }
    FT_Face Face(Font f) {
        auto it = faces.find((int)f);
        if (it != faces.end()) return it->second;
        FT_Face face = nullptr;
        if (!lib || FT_New_Face(lib, FontPath(f).c_str(), 0, &face)) {
            std::fprintf(stderr, "font %s missing\n", FontPath(f).c_str());
            face = nullptr;
        }
        faces[(int)f] = face;
        return face;
    }
};
// Built on first use and destroyed at exit, which frees the faces before the library.
FtLib& Ft() { static FtLib l; return l; }

// Decodes by lead byte without validation: any lead byte not matched above is read as a 4-byte
// sequence. A sequence cut off by the end of the string uses only the bytes present.
std::vector<uint32_t> Utf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = (uint8_t)s[i];
        uint32_t cp; int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | ((uint8_t)s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}
} // namespace

// The size is set in 26.6 fixed point at 72 dpi, so points equal pixels: 12 becomes 768. The
// bitmap is copied row by row through pitch into a tight buffer, and the advance is converted from
// 26.6 to pixels. Each call re-renders the glyph.
bool RenderGlyph(Font f, float size, uint32_t code, Glyph& out, bool hinting) {
    FT_Face face = Ft().Face(f);
    if (!face) return false;
    FT_Set_Char_Size(face, 0, (FT_F26Dot6)std::lround(size * 64), 72, 72);
    int flags = FT_LOAD_RENDER | (hinting ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING);
    if (FT_Load_Char(face, code, flags)) return false;
    FT_GlyphSlot g = face->glyph;
    out.w = (int)g->bitmap.width;
    out.h = (int)g->bitmap.rows;
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    out.advance = g->advance.x / 64.0f;
    out.px.assign((size_t)out.w * out.h, 0);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.px[(size_t)y * out.w + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
    return true;
}

// Tracking is added between glyphs only, and glyphs that fail to render add nothing. Three glyphs
// with advance 7 and tracking 1 measure 23.
float TextWidth(const std::string& text, const TextStyle& st) {
    float w = 0;
    auto cps = Utf8(text);
    for (size_t i = 0; i < cps.size(); ++i) {
        Glyph g;
        if (RenderGlyph(st.font, st.size, cps[i], g, st.hinting)) w += g.advance + (i + 1 < cps.size() ? st.tracking : 0);
    }
    return w;
}

// y is the baseline, and each glyph's origin is rounded to whole pixels. The return value also
// counts the tracking after the last glyph, so the same three glyphs return 24, not TextWidth's
// 23.
float DrawText(Image& img, float x, float y, const std::string& text, const TextStyle& st) {
    float pen = x;
    for (uint32_t cp : Utf8(text)) {
        Glyph g;
        if (!RenderGlyph(st.font, st.size, cp, g, st.hinting)) continue;
        int ox = (int)std::lround(pen) + g.left, oy = (int)std::lround(y) - g.top;
        for (int j = 0; j < g.h; ++j)
            for (int i = 0; i < g.w; ++i) {
                float a = g.px[(size_t)j * g.w + i] / 255.0f;
                if (a <= 0) continue;
                if (st.add) img.Add(ox + i, oy + j, st.color, a); else img.Blend(ox + i, oy + j, st.color, a);
            }
        pen += g.advance + st.tracking;
    }
    return pen - x;
}

// The start is rounded to a whole pixel so glyph rasters stay aligned.
void DrawTextCentered(Image& img, float cx, float y, const std::string& text, const TextStyle& st) {
    DrawText(img, std::round(cx - TextWidth(text, st) / 2), y, text, st);
}

// Out-of-range reads return 0, so Dilate and BlurMask treat everything outside the mask as empty.
float Mask::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return a[(size_t)y * w + x];
}

// Where glyphs overlap, the mask keeps the maximum coverage rather than the sum.
Mask TextMask(int w, int h, float x, float y, const std::string& text, const TextStyle& st, bool centered) {
    Mask m; m.w = w; m.h = h; m.a.assign((size_t)w * h, 0);
    float pen = centered ? std::round(x - TextWidth(text, st) / 2) : x;
    for (uint32_t cp : Utf8(text)) {
        Glyph g;
        if (!RenderGlyph(st.font, st.size, cp, g, st.hinting)) continue;
        int ox = (int)std::lround(pen) + g.left, oy = (int)std::lround(y) - g.top;
        for (int j = 0; j < g.h; ++j)
            for (int i = 0; i < g.w; ++i) {
                int px = ox + i, py = oy + j;
                if (px < 0 || py < 0 || px >= w || py >= h) continue;
                float& d = m.a[(size_t)py * w + px];
                d = std::max(d, g.px[(size_t)j * g.w + i] / 255.0f);
            }
        pen += g.advance + st.tracking;
    }
    return m;
}

// Grey-level maximum over a disc whose test is dx²+dy² <= r²+r. With r=1 this is the full 3x3
// block (the diagonals give 2 <= 2); with r=2 the corners drop out (8 > 6).
Mask Dilate(const Mask& m, int r) {
    Mask o = m;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float best = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    if (dx * dx + dy * dy > r * r + r) continue;
                    best = std::max(best, m.At(x + dx, y + dy));
                }
            o.a[(size_t)y * m.w + x] = best;
        }
    return o;
}

// A separable box blur: a horizontal pass into t, then a vertical pass into o. The divisor is
// always 2r+1, so near the edges the outside zeros pull values down.
Mask BlurMask(const Mask& m, int r) {
    Mask t = m, o = m;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float s = 0;
            for (int d = -r; d <= r; ++d) s += m.At(x + d, y);
            t.a[(size_t)y * m.w + x] = s / (2 * r + 1);
        }
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float s = 0;
            for (int d = -r; d <= r; ++d) s += t.At(x, y + d);
            o.a[(size_t)y * m.w + x] = s / (2 * r + 1);
        }
    return o;
}

// The mask is placed at the image origin. Mask pixels outside the image are dropped by Add or
// Blend.
void ApplyMask(Image& img, const Mask& m, const Color& c, bool add, float alpha) {
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float a = m.a[(size_t)y * m.w + x] * alpha;
            if (a <= 0) continue;
            if (add) img.Add(x, y, c, a); else img.Blend(x, y, c, a);
        }
}

} // namespace dg

namespace dg {
// Accepts only uncompressed 24- or 32-bit files up to 8192 pixels per side; for 32-bit files the
// fourth byte is ignored. A negative height means the rows are stored top-down. The size check
// covers every row at the padded stride before any pixel is read.
bool ReadBMP(const std::string& path, Image& out) {
    std::vector<uint8_t> b = ReadFile(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    auto u32 = [&](size_t o) { return (uint32_t)b[o] | (uint32_t)b[o + 1] << 8 | (uint32_t)b[o + 2] << 16 | (uint32_t)b[o + 3] << 24; };
    auto u16 = [&](size_t o) { return (uint32_t)b[o] | (uint32_t)b[o + 1] << 8; };
    uint32_t off = u32(10);
    int w = (int)u32(18), h = (int)u32(22);
    int bpp = (int)u16(28);
    if (u32(30) != 0 || (bpp != 24 && bpp != 32) || w <= 0 || w > 8192) return false;
    bool bottomUp = h > 0;
    if (h < 0) h = -h;
    if (h > 8192) return false;
    int stride = ((w * bpp / 8) + 3) & ~3;
    if (b.size() < off + (size_t)stride * h) return false;
    out = Image(w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &b[off + (size_t)stride * (bottomUp ? h - 1 - y : y)];
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + x * (bpp / 8);
            out.Set(x, y, Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f));
        }
    }
    return true;
}
} // namespace dg
