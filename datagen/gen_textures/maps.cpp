// Textures of the stage: ground tiles and their glow overlay, clouds, the elevator shaft, the red
// sky and sun rings, the star field and the three layers of the earth.
#include "tex.h"

#include <algorithm>
#include <cmath>

namespace dg {
namespace {

// The field pattern: a patchwork of dark plots with bright canals, periodic over one tile (256 px).
Color FieldAt(int x, int y) {
    float n = Fbm(x / 64.0f, y / 64.0f, 4, 4, 4, 3);
    float plot = Noise2(std::floor(x / 32.0f), std::floor(y / 32.0f), 0, 0, 9);
    int px = ((x % 256) + 256) % 256, py = ((y % 256) + 256) % 256;
    // plot colours: dark olive, teal and ochre tones
    Color a(0.10f, 0.16f, 0.09f), b(0.07f, 0.14f, 0.15f), c(0.17f, 0.15f, 0.08f);
    Color base = plot < 0.4f ? a : (plot < 0.75f ? b : c);
    base = base * (0.75f + 0.5f * n);
    // furrows inside each plot
    bool vertical = Noise2(std::floor(px / 32.0f) + 7, std::floor(py / 32.0f) + 3, 0, 0, 13) > 0.5f;
    float furrow = std::sin((vertical ? px : py) * 1.6f) * 0.5f + 0.5f;
    base = base * (0.85f + 0.15f * furrow);
    // canals between plots every 64 px, lit
    int mx = px % 64, my = py % 64;
    if (mx == 0 || my == 0) base = Color(0.15f, 0.35f, 0.45f);
    if ((mx == 0 && my == 0)) base = Color(0.7f, 0.9f, 1.0f);
    return base;
}

Image Field() {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.Set(x, y, FieldAt(x, y));
    return img;
}

// Road tile: field on both sides (the same pixels as the field tile, so the edges join), a road
// along v in the middle (u 0.3 .. 0.7).
Image Road() {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float u = (x + 0.5f) / 256;
            Color c = FieldAt(x, y);
            if (u > 0.28f && u < 0.72f) {
                float n = Fbm(x / 8.0f, y / 8.0f, 32, 32, 3, 44);
                c = Color(0.11f, 0.11f, 0.13f) * (0.8f + 0.4f * n);
                if (u < 0.3f || u > 0.7f) c = Color(0.3f, 0.3f, 0.32f);                 // kerb
                if (std::fabs(u - 0.32f) < 0.004f || std::fabs(u - 0.68f) < 0.004f) c = Color(0.8f, 0.75f, 0.6f);
                if (std::fabs(u - 0.5f) < 0.004f && (y % 64) < 36) c = Color(0.85f, 0.7f, 0.3f);  // centre dashes
                if ((std::fabs(u - 0.41f) < 0.003f || std::fabs(u - 0.59f) < 0.003f) && (y % 32) < 14)
                    c = Color(0.6f, 0.6f, 0.6f);
            }
            img.Set(x, y, c);
        }
    return img;
}

// The road's glow overlay (additive): edge light lines and running lights.
Image RoadGlow() {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float u = (x + 0.5f) / 256;
            float v = 0;
            for (float e : {0.3f, 0.7f}) v += std::exp(-std::pow((u - e) / 0.008f, 2.0f));
            v += 0.6f * std::exp(-std::pow((u - 0.5f) / 0.004f, 2.0f)) * ((y % 64) < 36 ? 1.0f : 0.0f);
            img.Set(x, y, Color(0.4f, 0.85f, 1.0f) * v);
        }
    for (int k = 0; k < 8; ++k) {
        float y = k * 32 + 16;
        img.Glow(256 * 0.3f, y, 10, Color(0.5f, 0.9f, 1.0f), 2.0f);
        img.Glow(256 * 0.7f, y, 10, Color(0.5f, 0.9f, 1.0f), 2.0f);
    }
    return img;
}

Image Clouds() {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float n = Fbm(x / 64.0f, y / 64.0f, 4, 4, 5, 123);
            float v = std::clamp((n - 0.5f) * 3.0f, 0.0f, 1.0f);
            v = v * v;
            img.Set(x, y, Color(0.95f, 0.95f, 1.0f) * v);
        }
    return img;
}

Image Elevator() {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float n = Fbm(x / 32.0f, y / 32.0f, 8, 8, 3, 61);
            Color c = Color(0.16f, 0.15f, 0.17f) * (0.8f + 0.4f * n);
            int px = x % 64, py = y % 64;
            if (px < 2 || py < 2) c = Color(0.06f, 0.06f, 0.07f);         // panel seams
            if (py > 28 && py < 34 && px > 8 && px < 56) c = Color(0.25f, 0.2f, 0.2f);
            if (px > 58 && (py % 16) < 3) c = Color(1.0f, 0.3f, 0.2f);     // warning lights
            img.Set(x, y, c);
        }
    for (int y = 0; y < 256; ++y)
        for (int x = 120; x < 136; ++x) {  // a glowing guide rail
            float d = std::fabs(x + 0.5f - 128) / 8;
            img.Add(x, y, Color(1, 0.4f, 0.25f), std::pow(1 - d, 2.0f));
        }
    return img;
}

Image RedSky() {
    Image img(256, 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            float t = y / 191.0f;
            Color c = Lerp(Color(0.35f, 0.02f, 0.05f), Color(1.0f, 0.45f, 0.1f), std::pow(t, 1.6f));
            float n = Fbm(x / 48.0f, y / 24.0f, 0, 0, 4, 17);
            c = c * (0.75f + 0.5f * n);
            img.Set(x, y, c);
        }
    img.Glow(80, 150, 70, Color(1, 0.8f, 0.4f), 2.0f);
    return img;
}

Image SunRing() {
    Image img(128, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            float dx = (x + 0.5f - 64) / 60, dy = (y + 0.5f - 32) / 30;
            float d = std::sqrt(dx * dx + dy * dy);
            float ring = std::exp(-std::pow((d - 0.8f) / 0.06f, 2.0f));
            float core = std::pow(std::max(0.0f, 1 - d / 0.35f), 2.0f);
            img.Set(x, y, Color(1, 0.7f, 0.35f) * ring + Color(1, 0.95f, 0.8f) * core);
        }
    return img;
}

Image Stars() {
    Image img(256, 256);
    Rng r(777);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float n = Fbm(x / 64.0f, y / 64.0f, 4, 4, 4, 555);
            float neb = std::pow(std::max(0.0f, n - 0.55f) * 2.5f, 2.0f);
            img.Set(x, y, Color(0.01f, 0.01f, 0.03f) + Color(0.25f, 0.1f, 0.35f) * neb);
        }
    for (int i = 0; i < 900; ++i) {
        int x = r.Int(256), y = r.Int(256);
        float b = (float)std::pow(r.Uniform(), 2.5);
        Color c = Lerp(Color(0.7f, 0.8f, 1), Color(1, 0.9f, 0.75f), (float)r.Uniform());
        img.Add(x, y, c, 0.3f + 0.7f * b);
        if (b > 0.7f) {
            for (int k = -2; k <= 2; ++k) {
                float w = 0.35f * b / (1 + std::abs(k));
                img.Add((x + k + 256) % 256, y, c, w);
                img.Add(x, (y + k + 256) % 256, c, w);
            }
        }
    }
    return img;
}

// The surface and the cloud layer are seen magnified across half the screen, so they are
// drawn at 512 x 512 with soft coasts (a hard threshold gave stair-stepped continents).
Image EarthSurface() {
    const int S = 512;
    Image img(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float n = Fbm(x * 4.0f / S, y * 4.0f / S, 4, 4, 6, 808);
            float m = Fbm(x * 16.0f / S, y * 16.0f / S, 16, 16, 3, 909);
            Color sea = Lerp(Color(0.02f, 0.07f, 0.25f), Color(0.05f, 0.2f, 0.45f), std::min(1.0f, n / 0.52f));
            Color land = Lerp(Color(0.12f, 0.3f, 0.1f), Color(0.45f, 0.35f, 0.2f), m);
            if (n > 0.68f) land = Lerp(land, Color(0.8f, 0.8f, 0.78f), std::min(1.0f, (n - 0.68f) * 8));
            const Color beach(0.55f, 0.55f, 0.4f);
            Color c;
            if (n < 0.51f) c = sea;
            else if (n < 0.53f) c = Lerp(sea, beach, (n - 0.51f) / 0.02f);
            else if (n < 0.56f) c = Lerp(beach, land, (n - 0.53f) / 0.03f);
            else c = land;
            img.Set(x, y, c);
        }
    return img;
}

Image EarthClouds() {
    const int S = 512;
    Image img(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float n = Fbm(x * 4.0f / S, y * 8.0f / S, 4, 8, 5, 1001);
            float v = std::clamp((n - 0.48f) * 3.5f, 0.0f, 1.0f);
            // The game lays this layer at alpha 0.65 over the surface and over the score display
            // drawn before it, so the clouds stay a soft grey-white rather than full white: the
            // earth keeps to the dusk of the rest of the stage and the score reads through them.
            img.Set(x, y, Lerp(Color(0.05f, 0.14f, 0.32f), Color(0.68f, 0.72f, 0.8f), v));
        }
    return img;
}

Image EarthGlow() {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float u = (x + 0.5f) / 256;
            float limb = std::pow(std::fabs(u - 0.5f) * 2, 6.0f);
            img.Set(x, y, Color(0.3f, 0.6f, 1.0f) * limb);
        }
    return img;
}

} // namespace

bool MakeMaps(const std::string& root) {
    bool ok = true;
    ok &= Save(root, "Map\\stage1_field.bmp", Field());
    ok &= Save(root, "Map\\stage1_road.bmp", Road());
    ok &= Save(root, "Map\\stg1_load3.bmp", RoadGlow());
    ok &= Save(root, "Map\\stage1_cloud.bmp", Clouds(), 0.02f);
    ok &= Save(root, "Map\\stage1_elevator.bmp", Elevator());
    ok &= Save(root, "Map\\red_sky.bmp", RedSky());
    ok &= Save(root, "Map\\sun_ring.bmp", SunRing());
    ok &= Save(root, "Map\\star.bmp", Stars());
    ok &= Save(root, "Map\\earth_1.bmp", EarthSurface());
    ok &= Save(root, "Map\\earth_2.bmp", EarthClouds());
    ok &= Save(root, "Map\\earth_3.bmp", EarthGlow());
    return ok;
}

} // namespace dg
