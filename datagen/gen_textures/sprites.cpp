// Bullets, explosion and spark effects, the HUD sheet, the font atlas and the shield band.
#include "tex.h"

#include <algorithm>
#include <cmath>

namespace dg {
namespace {

// A round bullet: dark rim, coloured body, white-hot core; nothing outside the disc.
void Orb(Image& img, float cx, float cy, float r, const Color& body) {
    for (int y = (int)(cy - r - 1); y <= (int)(cy + r + 1); ++y)
        for (int x = (int)(cx - r - 1); x <= (int)(cx + r + 1); ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
            if (d > 1.0f) continue;
            Color c;
            if (d > 0.82f) c = body * 0.45f;
            else if (d > 0.55f) c = body;
            else c = Lerp(pal::kWhite, body, std::pow(d / 0.55f, 2.0f) * 0.6f);
            img.Set(x, y, c);
        }
}

// An elongated bolt pointing up (toward smaller y).
void Bolt(Image& img, float cx, float cy, float hw, float hh, const Color& body) {
    for (int y = (int)(cy - hh - 1); y <= (int)(cy + hh + 1); ++y)
        for (int x = (int)(cx - hw - 1); x <= (int)(cx + hw + 1); ++x) {
            float dx = (x + 0.5f - cx) / hw, dy = (y + 0.5f - cy) / hh;
            // teardrop: wider near the head (top)
            float widen = 0.65f + 0.35f * (1.0f - (dy + 1) * 0.5f);
            float d = std::sqrt(dx * dx / (widen * widen) + dy * dy);
            if (d > 1.0f) continue;
            Color c = d > 0.75f ? body * 0.5f : Lerp(pal::kWhite, body, d / 0.75f);
            img.Set(x, y, c);
        }
}

Image Bullets() {
    Image img(128, 128);
    // enemy bullet cells: 0 orange, 1 magenta, 4 green (cells are 16-texel rows from y = 16)
    Orb(img, 8, 24, 6.5f, pal::kAmber);
    Orb(img, 8, 40, 6.5f, pal::kMagenta);
    // player shots: cell 2 side shot (cyan needle), cell 3 main shot (ice bolt)
    Bolt(img, 8, 56, 3.0f, 7.0f, Color(0.2f, 0.75f, 1.0f));
    Bolt(img, 8, 72, 4.5f, 7.5f, pal::kIce * 0.9f + Color(0, 0.05f, 0.1f));
    Orb(img, 8, 88, 6.5f, Color(0.45f, 1.0f, 0.4f));
    // muzzle flash (17,32)-(32,47): additive star
    img.Glow(24.5f, 39.5f, 7.5f, Color(1, 0.9f, 0.7f), 2.2f);
    img.Line(18, 39.5f, 31, 39.5f, 1.2f, Color(1, 0.95f, 0.8f), true, 0.8f);
    img.Line(24.5f, 33, 24.5f, 46, 1.2f, Color(1, 0.95f, 0.8f), true, 0.8f);
    // shot spark: texel columns 25 and 26, rows 0 to 13
    for (int y = 0; y < 14; ++y) {
        Color c = Lerp(Color(1, 1, 0.9f), pal::kAmber, y / 13.0f);
        img.Set(25, y, c); img.Set(26, y, c);
    }
    // missile (40,18)-(44,40): nose at the bottom, exhaust at the top
    for (int y = 18; y < 40; ++y)
        for (int x = 40; x < 44; ++x) {
            float t = (y - 18) / 21.0f;  // 0 top (tail) .. 1 bottom (nose)
            Color c;
            if (t < 0.25f) c = Lerp(Color(1, 0.95f, 0.6f), pal::kAmber, t / 0.25f);
            else if (t > 0.85f) c = pal::kRed;
            else c = (x == 40 || x == 43) ? Color(0.35f, 0.38f, 0.45f) : Color(0.75f, 0.78f, 0.85f);
            img.Set(x, y, c);
        }
    // lasers (52..69 wide, rows 16..127): profile across u, uniform along v
    const Color laserCol[7] = {Color(1, 0.35f, 0.2f), Color(1, 0.3f, 0.8f), Color(0.3f, 0.8f, 1),
                               Color(0.5f, 1, 0.4f), Color(1, 0.8f, 0.3f), Color(0.7f, 0.4f, 1), Color(1, 0.3f, 0.8f)};
    for (int cell = 0; cell < 7; ++cell)
        for (int y = 16 * (cell + 1); y < 16 * (cell + 2) && y < 128; ++y)
            for (int x = 52; x < 69; ++x) {
                float d = std::fabs((x + 0.5f) - 60.5f) / 8.5f;
                float core = std::pow(std::max(0.0f, 1 - d / 0.3f), 1.5f);
                float body = std::pow(std::max(0.0f, 1 - d), 1.6f);
                img.Set(x, y, laserCol[cell] * body + pal::kWhite * core);
            }
    // big bullet (0,96)-(31,127): glowing ring with a bright core, drawn additively
    Image big(32, 32);
    big.Glow(16, 16, 15.5f, Color(0.9f, 0.2f, 0.6f), 1.4f);
    big.Ring(16, 16, 11.5f, 2.5f, Color(1, 0.5f, 0.85f), true);
    big.Glow(16, 16, 7, Color(1, 1, 1), 1.5f);
    big.Clamp();
    img.FillRect(0, 96, 32, 128, Color());
    img.Blit(big, 0, 96);
    return img;
}

Image ExplosionFire() {
    Image img(192, 192);
    for (int f = 0; f < 9; ++f) {
        int ox = (f % 3) * 64, oy = (f / 3) * 64;
        float t = f / 8.0f;
        float radius = 12 + 18 * std::sqrt(t);
        for (int y = 1; y < 63; ++y)
            for (int x = 1; x < 63; ++x) {
                float dx = x + 0.5f - 32, dy = y + 0.5f - 32;
                float d = std::hypot(dx, dy);
                float ang = std::atan2(dy, dx);
                float n = Fbm(std::cos(ang) * 2 + 4 + t * 1.5f, std::sin(ang) * 2 + 4 + d * 0.08f, 0, 0, 4, 17 + f);
                float edge = radius * (0.75f + 0.5f * n);
                if (d > edge) continue;
                float k = d / edge;  // 0 centre .. 1 edge
                float heat = (1 - k) * (1.2f - t) + 0.25f * n;
                Color c;
                if (heat > 0.9f) c = Color(1, 1, 0.85f);
                else if (heat > 0.6f) c = Lerp(Color(1, 0.75f, 0.25f), Color(1, 1, 0.85f), (heat - 0.6f) / 0.3f);
                else if (heat > 0.3f) c = Lerp(Color(0.8f, 0.25f, 0.05f), Color(1, 0.75f, 0.25f), (heat - 0.3f) / 0.3f);
                else c = Lerp(Color(0.2f, 0.05f, 0.03f), Color(0.8f, 0.25f, 0.05f), std::max(0.0f, heat) / 0.3f);
                float fade = std::min(1.0f, (1 - k) * 4) * (1.0f - 0.55f * t);
                img.Set(ox + x, oy + y, c * fade);
            }
    }
    return img;
}

Image Shockwave() {
    Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            float d = std::hypot(x + 0.5f - 64, y + 0.5f - 64) / 62.0f;
            if (d > 1) continue;
            float ring = std::exp(-std::pow((d - 0.9f) / 0.035f, 2.0f));
            float inner = d < 0.9f ? 0.22f * std::pow(d / 0.9f, 4.0f) : 0;
            img.Set(x, y, Color(0.55f, 0.85f, 1.0f) * (ring + inner) + pal::kWhite * (ring * 0.5f));
        }
    return img;
}

Image Smoke() {
    Image img(128, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            float n = Fbm(x / 16.0f, y / 16.0f, 8, 4, 4, 99);
            float v = 0.35f + 0.55f * n;
            if (n < 0.28f) v = 0;  // a few holes
            img.Set(x, y, Color(v, v * 0.97f, v * 0.95f));
        }
    return img;
}

Image RedLine() {
    Image img(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            float across = std::fabs(y + 0.5f - 8) / 8.0f;
            float along = 1.0f - x / 64.0f;  // head at u = 0
            float v = std::pow(std::max(0.0f, 1 - across), 2.2f) * (0.25f + 0.75f * along);
            float core = across < 0.15f ? 0.4f * along : 0;
            img.Set(x, y, Color(1, 0.9f, 0.75f) * v + pal::kWhite * core);
        }
    return img;
}

Image PointLight() {
    Image img(64, 64);
    img.Glow(32, 32, 32, Color(1, 1, 1), 2.5f);
    img.Glow(32, 32, 12, Color(1, 1, 1), 1.5f);
    return img;
}

Image Boost() {
    Image img(16, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 16; ++x) {
            float across = std::fabs(x + 0.5f - 8) / 8.0f;
            float t = y / 63.0f;  // 0 head (top) .. 1 tail
            float w = 1.0f - 0.6f * t;
            if (across > w) continue;
            float v = std::pow(1 - across / w, 1.5f) * (1 - t);
            Color c = Lerp(Color(0.8f, 0.95f, 1), Color(0.2f, 0.4f, 1), t);
            img.Set(x, y, c * v + pal::kWhite * (v > 0.7f ? (v - 0.7f) : 0));
        }
    return img;
}

Image Shield() {
    Image img(64, 64);
    // hexagonal cells, brighter along the band's edges
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float fx = x / 8.0f, fy = y / 8.0f * 1.1547f;
            float row = std::floor(fy);
            float off = ((int)row % 2) ? 0.5f : 0.0f;
            float cx = std::floor(fx + off) + 0.5f - off, cy = row + 0.5f;
            float d = std::max(std::fabs(fx - cx), std::fabs(fy - cy) * 0.9f);
            float line = d > 0.42f ? 1.0f : 0.25f;
            float edge = std::pow(std::fabs(y + 0.5f - 32) / 32.0f, 3.0f);
            img.Set(x, y, Color(0.3f, 0.75f, 1.0f) * (0.35f * line + 0.8f * edge) + pal::kWhite * (0.3f * edge));
        }
    return img;
}

// HUD sheet: gauge cells, labels, life icon, score caption and bar, score item.
Image System() {
    Image img(256, 256);
    auto cell = [&](int x0, int x1, int y1, const Color& c, bool charged) {
        // u runs from the ring's inner edge (x0) to its outer edge (x1); v along the arc
        for (int y = 1; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                float u = (x - x0 + 0.5f) / (x1 - x0);
                float v = (y - 0.5f) / (y1 - 1);
                float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
                float k = edge < 0.12f ? 1.0f : 0.55f + 0.45f * u;
                Color col = charged ? Lerp(c, pal::kWhite, 0.55f) : c * 0.8f;
                img.Set(x, y, col * k);
            }
    };
    cell(1, 39, 10, pal::kAmber, false);      // shot mode 2
    cell(43, 81, 10, pal::kAmber, true);      // shot mode 2, charged
    cell(85, 123, 10, pal::kCyan, false);     // shot mode 1
    cell(127, 165, 10, pal::kCyan, true);     // shot mode 1, charged
    TextStyle st;
    st.font = Font::Condensed;
    st.size = 12;
    st.color = Color(0.85f, 0.95f, 1.0f);
    // score caption (0,11)-(49,25)
    DrawTextCentered(img, 24.5f, 23, "SCORE", st);
    // labels (0,28)-(50,45) and (0,45)-(50,62)
    st.size = 11;
    st.color = pal::kCyan;
    DrawTextCentered(img, 25, 41, "FRONT", st);
    st.color = pal::kAmber;
    DrawTextCentered(img, 25, 58, "WIDE", st);
    // life icon (76,16)-(105,35): the ship seen from above
    std::vector<float> ship = {90.5f, 17, 95, 27, 103, 32, 96, 33, 90.5f, 31, 85, 33, 78, 32, 86, 27};
    img.Polygon(ship, Color(0.75f, 0.9f, 1.0f));
    img.Line(90.5f, 20, 90.5f, 29, 1.5f, pal::kCyan);
    // score bar (0,63)-(256,85): dark glass behind the caption and all nine digits (which end at
    // about 0.9 of its width), fading out only past the last digit; the glass stays above the
    // colour key, so that the digits read over the bright earth as well as over the dark ground
    for (int y = 63; y < 85; ++y)
        for (int x = 0; x < 256; ++x) {
            float t = x / 255.0f;
            float a = t < 0.9f ? 1.0f : std::max(0.0f, 1.0f - (t - 0.9f) * 10.0f);
            Color c = Lerp(Color(0.05f, 0.12f, 0.2f), Color(0.02f, 0.05f, 0.1f), (y - 63) / 22.0f) * a;
            if (y == 64 || y == 83) c = pal::kCyan * (0.7f * a);
            img.Set(x, y, c);
        }
    // score item (0,93)-(24,115): a crystal
    std::vector<float> gem = {12, 94, 22, 104, 12, 114, 2, 104};
    img.Polygon(gem, Color(0.2f, 0.8f, 0.5f));
    std::vector<float> facet = {12, 97, 18, 104, 12, 111, 6, 104};
    img.Polygon(facet, Color(0.6f, 1.0f, 0.8f));
    img.Line(8, 100, 11, 97, 1.2f, pal::kWhite, false, 0.9f);
    return img;
}

const Color kFontRim(4 / 255.0f, 5 / 255.0f, 10 / 255.0f);

Image FontAtlas() {
    Image img(256, 256);
    for (int c = 33; c <= 126; ++c) {
        int g = c - 32, col = g % 14, row = g / 14;
        int cx = col * 9, cy = row * 16;
        Glyph gl;
        if (!RenderGlyph(Font::MonoBold, 12.5f, (uint32_t)c, gl, true)) continue;
        // centre the glyph in the 8 sampled columns; baseline 12 px below the cell top
        int ox = cx + (8 - gl.w) / 2;
        if (gl.w >= 8) ox = cx;
        int oy = cy + 12 - gl.top;
        // the glyph over a one-pixel dark rim (just above black, the colour key), so that light
        // text keeps an edge over bright backgrounds; added over a scene the rim is all but nothing
        auto cover = [&](int x, int y) {
            int i = x - ox, j = y - oy;
            if (i < 0 || j < 0 || i >= gl.w || j >= gl.h) return 0.0f;
            return gl.px[(size_t)j * gl.w + i] / 255.0f;
        };
        for (int y = cy + 1; y <= cy + 15; ++y)
            for (int x = cx; x <= cx + 7; ++x) {
                float a = cover(x, y), rim = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) rim = std::max(rim, cover(x + dx, y + dy));
                if (rim <= 0.25f) continue;
                img.Set(x, y, Lerp(kFontRim, Color(1, 1, 1), a));
            }
    }
    return img;
}

} // namespace

bool MakeSprites(const std::string& root) {
    bool ok = true;
    ok &= Save(root, "Bullet.bmp", Bullets());
    ok &= Save(root, "exfire_1.bmp", ExplosionFire(), 0.02f);
    ok &= Save(root, "shockwave_1.bmp", Shockwave(), 0.02f);
    ok &= Save(root, "fog.bmp", Smoke());
    ok &= Save(root, "Effect\\red_line.bmp", RedLine());
    ok &= Save(root, "Effect\\point_light.bmp", PointLight(), 0.01f);
    ok &= Save(root, "Effect\\boost.bmp", Boost(), 0.02f);
    ok &= Save(root, "shield.bmp", Shield());
    ok &= Save(root, "system.bmp", System(), 0.06f);
    ok &= Save(root, "font.bmp", FontAtlas(), 3.5f / 255);
    return ok;
}

} // namespace dg
