// An RGB float image with the drawing operations the texture generators need, a BMP writer
// (24-bit, bottom-up, the form every BMP reader accepts) and text through FreeType.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dg {

struct Color {
    float r = 0, g = 0, b = 0;
    Color() = default;
    Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    Color operator*(float k) const { return {r * k, g * k, b * k}; }
    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b}; }
};
Color Lerp(const Color& a, const Color& b, float t);
Color Hex(uint32_t rgb);

class Image {
public:
    Image() = default;
    Image(int w, int h, Color c = {});
    int W() const { return w_; }
    int H() const { return h_; }
    Color Get(int x, int y) const;
    Color GetWrap(int x, int y) const;
    void Set(int x, int y, const Color& c);
    void Add(int x, int y, const Color& c, float a = 1.0f);
    void Blend(int x, int y, const Color& c, float a);
    void Fill(const Color& c);
    void FillRect(int x0, int y0, int x1, int y1, const Color& c);   // [x0,x1) x [y0,y1)
    void BlendRect(int x0, int y0, int x1, int y1, const Color& c, float a);
    // Additive radial glow: intensity (1 - d/r)^power.
    void Glow(float cx, float cy, float r, const Color& c, float power = 2.0f);
    // Anti-aliased thick line, blended (additive when add is true).
    void Line(float x0, float y0, float x1, float y1, float width, const Color& c, bool add = false, float alpha = 1.0f);
    // Filled anti-aliased disc / ring.
    void Disc(float cx, float cy, float r, const Color& c, float alpha = 1.0f);
    void Ring(float cx, float cy, float r, float width, const Color& c, bool add = false, float alpha = 1.0f);
    void VGradient(int y0, int y1, const Color& top, const Color& bottom);
    // Polygon fill (even-odd), anti-aliased by 4x4 supersampling.
    void Polygon(const std::vector<float>& xy, const Color& c, float alpha = 1.0f);
    void Clamp();
    // Pixels darker than the threshold (max channel) become pure black; the others are lifted
    // to at least one step above black so that a colour key of 0 only takes the background.
    void KeyClean(float threshold);
    void Blit(const Image& src, int dx, int dy, bool add = false);
    Image Sub(int x, int y, int w, int h) const;
    Image Scaled(int w, int h) const;  // bilinear
    void FlipV();
    std::vector<uint8_t> ToRGB8() const; // top-down rows, r,g,b
    bool WriteBMP(const std::string& path) const;
    bool WritePNG(const std::string& path) const;
private:
    int w_ = 0, h_ = 0;
    std::vector<Color> px_;
};

// Tileable value noise in [0,1): periodic in x with period px and in y with period py (cells).
float Noise2(float x, float y, int px, int py, uint32_t seed);
// Fractal sum of octaves, periodic with the base periods (doubled each octave).
float Fbm(float x, float y, int px, int py, int octaves, uint32_t seed, float gain = 0.5f);

// Text through FreeType. Fonts are looked up in the installed DejaVu folder.
enum class Font { Sans, SansBold, Mono, MonoBold, Serif, SerifBold, Condensed };
std::string FontPath(Font f);
struct TextStyle {
    Font font = Font::SansBold;
    float size = 16;          // pixel size (em)
    Color color{1, 1, 1};
    bool add = false;         // additive instead of blended
    float tracking = 0;       // extra pixels between letters
    bool hinting = true;
};
// Width in pixels of the text in this style.
float TextWidth(const std::string& text, const TextStyle& st);
// Draws the text with its baseline at y, starting at x; returns the advance.
float DrawText(Image& img, float x, float y, const std::string& text, const TextStyle& st);
// Draws the text centred on cx.
void DrawTextCentered(Image& img, float cx, float y, const std::string& text, const TextStyle& st);
// Renders the text into a coverage mask (for outlines and glows).
struct Mask { int w = 0, h = 0; std::vector<float> a; float At(int x, int y) const; };
Mask TextMask(int w, int h, float x, float y, const std::string& text, const TextStyle& st, bool centered);
Mask Dilate(const Mask& m, int radius);
Mask BlurMask(const Mask& m, int radius);
void ApplyMask(Image& img, const Mask& m, const Color& c, bool add = false, float alpha = 1.0f);
// A glyph as a grayscale bitmap with its placement (for the font atlas).
struct Glyph { int w = 0, h = 0, left = 0, top = 0; float advance = 0; std::vector<uint8_t> px; };
bool RenderGlyph(Font f, float size, uint32_t code, Glyph& out, bool hinting = true);

} // namespace dg

namespace dg {
// Reads a 24-bit or 32-bit uncompressed BMP (the form WriteBMP writes); false when it cannot.
bool ReadBMP(const std::string& path, Image& out);
} // namespace dg
