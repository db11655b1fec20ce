// Title sheet, difficulty panels, title and ranking backgrounds, continue and replay boards,
// scene captions and the ending's credits, pictures and bars.
#include "tex.h"

#include <algorithm>
#include <cmath>

namespace dg {
namespace {

// Text with a vertical gradient fill and a soft glow, drawn into img (centred on cx).
void NeonText(Image& img, float cx, float baseline, const std::string& text, TextStyle st, const Color& top,
              const Color& bottom, const Color& glow, int glowRadius = 3, float glowAlpha = 0.8f) {
    // the text (with its glow) stays inside the image
    while (TextWidth(text, st) > img.W() - 2 * glowRadius - 6 && st.size > 6) {
        // Each pass takes half a point off the size and 5% off the tracking until the text fits
        // the width less the glow radius on both sides and 6 px. For the 182-wide caption with
        // radius 3 that budget is 182 - 6 - 6 = 170 px. The loop stops at size 6 even if the text
        // is still too wide.
        st.size -= 0.5f;
        st.tracking *= 0.95f;
    }
    // The mask is built once, after the size has settled, and serves both the glow and the fill,
    // so the two always line up.
    Mask m = TextMask(img.W(), img.H(), cx, baseline, text, st, true);
    // The glow goes down first so the gradient fill lands over it. The mask is grown by one texel
    // before blurring so the halo starts at the letter edge. A radius of 0 skips the glow
    // entirely.
    if (glowRadius > 0) ApplyMask(img, BlurMask(Dilate(m, 1), glowRadius), glow, true, glowAlpha);
    // The gradient runs from an assumed cap top, 0.75 of the size above the baseline, down to the
    // baseline. Example: size 66 at baseline 70 gives y0 = 20 and y1 = 70, so row 45 gets t = 0.5.
    int y0 = (int)(baseline - st.size * 0.75f), y1 = (int)baseline;
    for (int y = 0; y < img.H(); ++y)
        for (int x = 0; x < img.W(); ++x) {
            float a = m.At(x, y);
            if (a <= 0) continue;
            // The max(1, ...) avoids a zero divisor at tiny sizes. The clamp paints rows above y0
            // in the top colour and descenders below the baseline in the bottom colour.
            float t = std::clamp((float)(y - y0) / std::max(1, y1 - y0), 0.0f, 1.0f);
            img.Blend(x, y, Lerp(top, bottom, t), a);
        }
}

// Renders art at its on-screen aspect and squeezes it into the texture rectangle.
void Place(Image& sheet, const Image& art, int x, int y, int w, int h) {
    // The art keeps its on-screen proportions, and only this scale changes them. For example, the
    // 326 x 87 logo becomes 146 x 38 on the sheet.
    sheet.Blit(art.Scaled(w, h), x, y);
}

// A fixed seed gives the same stars on every run. Brightness is the cube of a uniform draw, so
// most stars are faint. Only draws above the cube root of 0.6 (about 0.84, roughly one star in
// six) pass the threshold and get a glow.
void Starfield(Image& img, uint32_t seed, int count, float bright) {
    Rng r(seed);
    for (int i = 0; i < count; ++i) {
        float x = (float)r.Range(0, img.W()), y = (float)r.Range(0, img.H());
        float b = (float)std::pow(r.Uniform(), 3.0) * bright;
        Color c = Lerp(Color(0.7f, 0.8f, 1), Color(1, 0.9f, 0.8f), (float)r.Uniform());
        img.Add((int)x, (int)y, c, b);
        if (b > 0.6f * bright) img.Glow(x, y, 2.5f, c, 2.0f);
    }
}

Image TitleSheet() {
    Image sheet(320, 240);
    // logo (0,0,146,38), shown on a 15 x 4 board (about 326 x 87 px)
    {
        Image art(326, 87);
        TextStyle st; st.font = Font::SansBold; st.size = 66; st.tracking = 6;
        NeonText(art, 163, 70, "TALVIK", st, pal::kIce, Color(0.2f, 0.6f, 1.0f), Color(0.1f, 0.5f, 1.0f), 4, 0.9f);
        art.Line(10, 78, 316, 78, 2, pal::kAmber, true, 0.9f);
        Place(sheet, art, 0, 0, 146, 38);
    }
    // loading caption (165,0,320,47), shown on 8 x 3 (about 182 x 68 px)
    {
        Image art(182, 68);
        TextStyle st; st.font = Font::Condensed; st.size = 26; st.tracking = 2;
        NeonText(art, 91, 42, "NOW LOADING", st, pal::kWhite, pal::kCyan, pal::kCyan, 3, 0.7f);
        // Five loading dots, 15 px apart from x 56 to 126, brighten from 0.4 to 1.0 of cyan going
        // right.
        for (int i = 0; i < 5; ++i) art.FillRect(56 + i * 15, 52, 66 + i * 15, 56, pal::kCyan * (0.4f + 0.15f * i));
        Place(sheet, art, 165, 0, 155, 47);
    }
    // band (0,47,320,70): tech stripe with chevrons
    for (int y = 47; y < 70; ++y)
        for (int x = 0; x < 320; ++x) {
            // v runs from 0 at row 47 to 1 at row 69. The edge lines are rows 48 and 68.
            float v = (y - 47) / 22.0f;
            float edge = (y == 48 || y == 68) ? 0.9f : 0.0f;
            // The stripe repeats every 32 px with 6 px lit. Shifting x by |v - 0.5| * 24 bends
            // each stripe at mid-band into a chevron.
            float chevron = std::fmod(x + std::fabs(v - 0.5f) * 24 + 320, 32.0f) < 6 ? 0.45f : 0.0f;
            float base = 0.12f + 0.1f * std::sin(x * 0.05f);
            sheet.Set(x, y, Color(0.2f, 0.55f, 1.0f) * (base + chevron) + pal::kIce * edge);
        }
    // menu items n (0, 72+24n, 198, 95+24n), shown on 8 x 1.8 (about 174 x 39 px)
    const char* items[3] = {"START", "RANKING", "QUIT"};
    for (int n = 0; n < 3; ++n) {
        Image art(174, 39);
        TextStyle st; st.font = Font::SansBold; st.size = 27; st.tracking = 3;
        NeonText(art, 87, 31, items[n], st, pal::kWhite, Color(0.55f, 0.85f, 1.0f), Color(0.1f, 0.4f, 1.0f), 3, 0.6f);
        // The three items land at rows 72, 96 and 120, each stretched from 174 x 39 to 198 x 23.
        Place(sheet, art, 0, 72 + 24 * n, 198, 23);
    }
    // cursor (0,220,198,227)
    for (int y = 220; y < 227; ++y)
        for (int x = 0; x < 198; ++x) {
            // v is 0 on the centre row 223.5 and about 0.86 on the outer rows. u ramps up over the
            // first and last 30 columns, so the bar fades at both ends and shades from white in
            // the middle to amber at its top and bottom.
            float v = std::fabs(y + 0.5f - 223.5f) / 3.5f;
            float u = std::min(x, 197 - x) / 30.0f;
            float k = std::pow(std::max(0.0f, 1 - v), 1.5f) * std::min(1.0f, u);
            sheet.Set(x, y, Lerp(pal::kAmber, pal::kWhite, 1 - v) * k);
        }
    return sheet;
}

Image DifficultyPanels() {
    Image img(120, 240);
    // Draws one 120 x 120 panel at row oy. The background tint falls from 0.18 of the colour at
    // the top to 0.08 at the bottom.
    auto panel = [&](int oy, const char* name, const char* line1, const char* line2, const Color& c) {
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) {
                float g = 0.08f + 0.1f * (1 - y / 120.0f);
                img.Set(x, oy + y, Color(0.03f, 0.05f, 0.1f) + c * g);
            }
        // Two frames, inset 3 and 6 texels; the inner one is drawn at half the colour. Each of the
        // four rectangles is one edge.
        for (int k = 0; k < 2; ++k) {
            int i = 3 + k * 3;
            Color lc = k ? c * 0.5f : c;
            img.FillRect(i, oy + i, 120 - i, oy + i + 1, lc);
            img.FillRect(i, oy + 119 - i, 120 - i, oy + 120 - i, lc);
            img.FillRect(i, oy + i, i + 1, oy + 120 - i, lc);
            img.FillRect(119 - i, oy + i, 120 - i, oy + 120 - i, lc);
        }
        // The text is drawn into a separate image and then laid over the finished panel.
        Image art(120, 120);
        TextStyle st; st.font = Font::SansBold; st.size = 22; st.tracking = 1;
        NeonText(art, 60, 58, name, st, pal::kWhite, Lerp(c, pal::kWhite, 0.4f), c, 2, 0.7f);
        TextStyle s2; s2.font = Font::Condensed; s2.size = 10; s2.color = Lerp(c, pal::kWhite, 0.6f);
        DrawTextCentered(art, 60, 82, line1, s2);
        DrawTextCentered(art, 60, 95, line2, s2);
        img.Blit(art, 0, oy, true);
    };
    // The two panels stack at rows 0 and 120 and fill the 240-row image.
    panel(0, "NORMAL", "FOR YOUR FIRST", "FLIGHT", pal::kCyan);
    panel(120, "HARD", "DENSER FIRE,", "TOUGHER FOES", pal::kRed);
    return img;
}

Image TitleBackground() {
    Image img(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            float t = y / 239.0f;
            Color c = Lerp(Color(0.01f, 0.02f, 0.06f), Color(0.05f, 0.08f, 0.2f), t);
            float n = Fbm(x / 64.0f, y / 64.0f, 0, 0, 5, 7);
            float neb = std::pow(std::max(0.0f, n - 0.45f) * 2.2f, 2.0f);
            // The nebula is tinted violet toward the top (weight 1 - t) and blue toward the bottom
            // (weight t).
            c = c + Color(0.35f, 0.12f, 0.4f) * (neb * (1 - t) * 0.6f) + Color(0.1f, 0.25f, 0.45f) * (neb * t * 0.5f);
            img.Set(x, y, c);
        }
    Starfield(img, 11, 260, 1.0f);
    // planet horizon at the bottom
    float pcx = 160, pcy = 560, pr = 400;
    for (int y = 130; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            float d = std::hypot(x - pcx, y - pcy);
            if (d < pr) {
                // k is the depth inside the disc over 80. With the factor 3, the bright rim colour
                // gives way to land within about 27 px of the edge.
                float k = (pr - d) / 80.0f;
                float n = Fbm(x / 40.0f, y / 14.0f, 0, 0, 4, 21);
                Color land = Lerp(Color(0.02f, 0.06f, 0.12f), Color(0.05f, 0.16f, 0.25f), n);
                img.Set(x, y, Lerp(Color(0.3f, 0.6f, 0.9f), land, std::min(1.0f, k * 3)));
            } else if (d < pr + 14) {
                // The atmosphere halo fades quadratically to nothing 14 px outside the disc.
                float k = 1 - (d - pr) / 14;
                img.Add(x, y, Color(0.2f, 0.5f, 1.0f), k * k * 0.8f);
            }
        }
    return img;
}

Image RankBackground() {
    Image img(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            float t = y / 239.0f;
            Color c = Lerp(Color(0.02f, 0.03f, 0.08f), Color(0.06f, 0.02f, 0.1f), t);
            // Grid lines fall every 20 px, including row 0 and column 0.
            bool grid = (x % 20 == 0) || (y % 20 == 0);
            if (grid) c = c + Color(0.05f, 0.12f, 0.2f);
            img.Set(x, y, c);
        }
    // a large faint emblem ring
    img.Ring(160, 120, 90, 3, Color(0.1f, 0.25f, 0.4f), true, 0.6f);
    img.Ring(160, 120, 70, 1.5f, Color(0.1f, 0.25f, 0.4f), true, 0.5f);
    // Twelve ticks, one every 30 degrees, span radius 74 to 88 between the two rings at 70 and 90.
    for (int i = 0; i < 12; ++i) {
        float a = i * (float)M_PI / 6;
        img.Line(160 + 74 * std::cos(a), 120 + 74 * std::sin(a), 160 + 88 * std::cos(a), 120 + 88 * std::sin(a), 2,
                 Color(0.1f, 0.25f, 0.4f), true, 0.6f);
    }
    return img;
}

Image RankOverlay() {
    Image img(128, 320);
    Rng r(5);
    // Each row draws one random brightness. Raising it to the fourth power keeps most rows near
    // the 0.03 base, with a few brighter scan lines. These draws come before the streak draws, so
    // changing the row count also moves every streak.
    for (int y = 0; y < 320; ++y) {
        float row = 0.03f + 0.05f * (float)std::pow(r.Uniform(), 4.0);
        for (int x = 0; x < 128; ++x) {
            float n = Fbm(x / 32.0f, y / 8.0f, 4, 40, 3, 31);
            img.Set(x, y, Color(0.15f, 0.35f, 0.6f) * (row + 0.06f * n));
        }
    }
    for (int i = 0; i < 40; ++i) {  // light streaks
        // Streaks may start up to 40 px left of the image so that some enter from the edge.
        float y = (float)r.Range(0, 320), x = (float)r.Range(-40, 128), len = (float)r.Range(20, 90);
        img.Line(x, y, x + len, y, 1.0f, Color(0.3f, 0.6f, 1.0f), true, (float)r.Range(0.1, 0.35));
    }
    return img;
}

Image ContinueSheet() {
    Image img(256, 256);
    {  // caption, rows 0..83, shown on 8 x 1.1 (about 182 x 25 px)
        Image art(364, 50);
        TextStyle st; st.font = Font::SansBold; st.size = 36; st.tracking = 4;
        NeonText(art, 182, 40, "CONTINUE?", st, pal::kWhite, pal::kAmber, pal::kRed, 3, 0.8f);
        // The 364 x 50 caption is stretched to 256 x 80.
        Place(img, art, 0, 2, 256, 80);
    }
    auto label = [&](int oy, const char* text) {
        // Each label is drawn twice, once plain on the left half and once highlighted on the
        // right. Each 136 x 50 art is squeezed to 128 x 80, at rows 86 and 171.
        for (int h = 0; h < 2; ++h) {  // left half plain, right half highlighted
            Image art(136, 50);
            TextStyle st; st.font = Font::SansBold; st.size = 32; st.tracking = 2;
            if (h) {
                art.FillRect(8, 6, 128, 44, Color(0.05f, 0.15f, 0.3f));
                art.FillRect(8, 6, 128, 8, pal::kCyan);
                art.FillRect(8, 42, 128, 44, pal::kCyan);
                NeonText(art, 68, 38, text, st, pal::kWhite, pal::kCyan, pal::kCyan, 3, 0.9f);
            } else {
                // A glow radius of 0 skips the glow, so the empty glow colour passed here is never
                // used.
                NeonText(art, 68, 38, text, st, Color(0.45f, 0.55f, 0.65f), Color(0.3f, 0.38f, 0.48f), Color(), 0);
            }
            Place(img, art, h * 128, oy, 128, 80);
        }
    };
    label(86, "YES");
    label(171, "NO");
    return img;
}

Image ReplayBoard() {
    Image img(320, 96);
    TextStyle st; st.font = Font::SansBold; st.size = 58; st.tracking = 4;
    // The word is centred at x 176 rather than the middle, leaving room on the left for the red
    // dot at x 30.
    NeonText(img, 176, 70, "REPLAY", st, pal::kWhite, Color(1, 0.6f, 0.6f), pal::kRed, 3, 0.7f);
    img.Disc(30, 49, 14, pal::kRed);
    // A small pale disc up and to the left of the dot's centre acts as its highlight.
    img.Disc(26, 45, 4, Color(1, 0.8f, 0.8f));
    return img;
}

Image Captions() {
    Image img(256, 389);
    struct Cap { const char* small; const char* big; Color c; };
    const Cap caps[5] = {
        {"STAGE 1", "THE LONG ROAD", pal::kCyan},
        {"AREA 2", "DUSK OVER THE PLAINS", pal::kAmber},
        {"AREA 3", "BEYOND THE SHAFT", Color(0.7f, 0.55f, 1.0f)},
        {"AREA 4", "EARTH ORBIT", Color(0.4f, 0.8f, 1.0f)},
        {"WARNING", "FLAGSHIP APPROACHING", pal::kRed},
    };
    // The five captions are 64-row strips starting at rows 0, 64, 128, 192 and 256.
    for (int s = 0; s < 5; ++s) {
        int oy = 64 * s;
        Image art(256, 64);
        TextStyle small; small.font = Font::Condensed; small.size = 13; small.tracking = 3;
        small.color = caps[s].c;
        DrawText(art, 12, 22, caps[s].small, small);
        art.Line(12, 27, 200, 27, 1, caps[s].c, true, 0.8f);
        TextStyle big; big.font = Font::SansBold; big.size = 19; big.tracking = 1;
        while (TextWidth(caps[s].big, big) > 200 && big.size > 10) big.size -= 0.5f;  // stays left of u 0.86
        Mask m = TextMask(256, 64, 12, 50, caps[s].big, big, false);
        // Coloured glow first, then the white letters over it from the same mask.
        ApplyMask(art, BlurMask(Dilate(m, 1), 2), caps[s].c, true, 0.6f);
        ApplyMask(art, m, pal::kWhite);
        // keep two texels clear of the strip edges
        img.Blit(art.Sub(0, 2, 256, 60), 0, oy + 2);
    }
    return img;
}

// Ending credits: dark text on pure white (white is their colour key). The ending lays ten copies
// at alpha 0.125 over its white background, so the text reaches the screen at about three
// quarters of its strength: it is drawn near-black navy in bold type throughout to stay legible.
Image Credit(int h, const std::vector<std::pair<std::string, int>>& lines) {
    Image img(256, h, pal::kWhite);
    float y = 0;
    float total = 0;
    // Each line takes 1.45 of its size: 1.2 before its baseline and 0.25 after. The block is
    // centred on that total. Example: Credit(64) with sizes 30 and 10 gives a total of 58 and a
    // start at y = 3. The baselines fall at 39 and 58.5.
    for (auto& l : lines) total += l.second * 1.45f;
    y = (h - total) / 2;
    for (auto& l : lines) {
        y += l.second * 1.2f;
        TextStyle st;
        st.font = Font::SansBold;
        st.size = (float)l.second;
        // Lines of size 20 and up are the headings. They get the darker colour and wider tracking.
        st.color = l.second >= 20 ? Color(0.0f, 0.02f, 0.08f) : Color(0.02f, 0.06f, 0.16f);
        st.tracking = l.second >= 20 ? 2.0f : 1.0f;
        while (TextWidth(l.first, st) > 236 && st.size > 8) st.size -= 0.5f;
        DrawTextCentered(img, 128, y, l.first, st);
        y += l.second * 0.25f;
    }
    return img;
}

Image EndingBar() {
    Image img(256, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 256; ++x) {
            Color c(0.08f, 0.14f, 0.26f);
            if (y == 3 || y == 32) c = Color(0.35f, 0.7f, 1.0f);
            // Perforations run in two bands, rows 7 to 11 and 24 to 28, using columns 4 to 10 of
            // every 16. The rails are rows 3 and 32.
            bool hole = (y >= 7 && y <= 11) || (y >= 24 && y <= 28);
            if (hole && (x % 16) >= 4 && (x % 16) < 11) c = Color(0.85f, 0.92f, 1.0f);
            if (y > 13 && y < 22) {
                // Rows 14 to 21 get a sheen whose blend rises to 0.35 in the middle of each
                // 64-column span and falls back to 0 at its ends.
                float k = std::fmod((float)x, 64.0f) / 64.0f;
                c = Lerp(c, Color(0.2f, 0.45f, 0.8f), 0.35f * std::sin(k * (float)M_PI));
            }
            img.Set(x, y, c);
        }
    return img;
}

} // namespace

bool MakeScreens(const std::string& root) {
    // Using &= means every file is still attempted after a failure. The result is false if any
    // save failed.
    bool ok = true;
    ok &= Save(root, "Title\\title_00.bmp", TitleSheet(), 0.03f);
    ok &= Save(root, "Title\\title_01.bmp", DifficultyPanels());
    ok &= Save(root, "Title\\title_02.bmp", TitleBackground());
    ok &= Save(root, "Title\\rank_bg.bmp", RankBackground());
    ok &= Save(root, "Title\\rank_bg2.bmp", RankOverlay());
    ok &= Save(root, "continue.bmp", ContinueSheet(), 0.03f);
    ok &= Save(root, "replay_board.bmp", ReplayBoard(), 0.15f);
    ok &= Save(root, "catch.bmp", Captions(), 0.03f);
    // A plain 8 x 8 white image.
    ok &= Save(root, "white.bmp", Image(8, 8, pal::kWhite));
    ok &= Save(root, "Ending\\string1.bmp", Credit(64, {{"TALVIK", 30}, {"A VERTICAL SHOOTER FOR LINUX", 10}}));
    ok &= Save(root, "Ending\\string2.bmp", Credit(64, {{"GAME DESIGN", 12}, {"THE TALVIK PROJECT", 20}}));
    ok &= Save(root, "Ending\\string3.bmp", Credit(64, {{"PROGRAMMING", 12}, {"FRAMEWORK - RENDERER - GAME", 13}}));
    ok &= Save(root, "Ending\\string4.bmp",
               Credit(192, {{"GRAPHICS", 12}, {"MODELS AND TEXTURES", 16}, {"SOUND", 12},
                            {"MUSIC AND EFFECTS", 16}, {"ALL MADE BY THE PROJECT'S OWN TOOLS", 9}}));
    ok &= Save(root, "Ending\\string5.bmp", Credit(64, {{"STAGE SCRIPT AND TESTING", 12}, {"THE TALVIK TEAM", 20}}));
    ok &= Save(root, "Ending\\string_sp.bmp",
               Credit(256, {{"SPECIAL THANKS", 20}, {"EVERY PILOT WHO", 12}, {"FLEW THIS FAR", 12},
                            {"AND YOU,", 16}, {"FOR PLAYING", 16}}));
    ok &= Save(root, "Ending\\string_copy.bmp", Credit(64, {{"THANK YOU FOR PLAYING", 16}, {"THE TALVIK PROJECT", 11}}));
    ok &= Save(root, "Ending\\bar.bmp", EndingBar());
    return ok;
}

} // namespace dg
