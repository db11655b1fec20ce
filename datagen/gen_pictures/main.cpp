// The ending's pictures (Data\Texture\Ending\ss_01 .. ss_05): five moments of the stage drawn
// from the game's own models and textures, as the credits roll past them.
#include "dg_image.h"
#include "dg_raster.h"
#include "dg_util.h"
#include "sr_Model.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using dg::Color;
using dg::Image;

// Every model is loaded from its path as written, backslashes and all, with a fixed 0.01 passed to
// sr_Model, and is freed when the returned pointer goes out of scope.
std::unique_ptr<sr_Model> Load(const char* winPath) {
    return std::make_unique<sr_Model>(winPath, 0.01f);
}

// The view shared by the top-down shots looks straight down along -y, with +z toward the top of
// the picture.
const dg::View kTop = {{0, -1, 0.0001f}, {0, 0, 1}};

// Draws a one-pixel pale blue border along all four edges, over whatever was drawn there.
void Frame(Image& img) {
    for (int x = 0; x < img.W(); ++x) { img.Set(x, 0, Color(0.85f, 0.9f, 1)); img.Set(x, img.H() - 1, Color(0.85f, 0.9f, 1)); }
    for (int y = 0; y < img.H(); ++y) { img.Set(0, y, Color(0.85f, 0.9f, 1)); img.Set(img.W() - 1, y, Color(0.85f, 0.9f, 1)); }
}

// Blends each pixel toward its product with c by k: with k = 0.6 and c = (1, 0.6, 0.35), a white
// pixel becomes (1, 0.76, 0.61).
void Tint(Image& img, const Color& c, float k) {
    for (int y = 0; y < img.H(); ++y)
        for (int x = 0; x < img.W(); ++x) img.Set(x, y, dg::Lerp(img.Get(x, y), img.Get(x, y) * c, k));
}

Image RoadAtDusk() {  // ss_01: the ship and a wing of darts over the road
    // Each Canvas scale is written as pixels over a span of units, here the 256-pixel width over
    // 40.
    Image img(256, 74, Color(0.05f, 0.05f, 0.08f));
    auto road = Load("Data\\Model\\Map\\stage1_01_y90.sto");
    auto field = Load("Data\\Model\\Map\\stage1_01l_y90.sto");
    auto ship = Load("Data\\Model\\player_001.sto");
    auto dart = Load("Data\\Model\\Enemy_d01.sto");
    dg::Canvas c(img, kTop, 0, 0, 256 / 40.0f);
    // Three road pieces 20 apart along x, each with a field piece 20 to either side along z.
    for (int i = -1; i <= 1; ++i) {
        c.Draw(*road, 20.0f * i, 0, 0);
        c.Draw(*field, 20.0f * i, 0, 20);
        c.Draw(*field, 20.0f * i, 0, -20);
    }
    // The tint comes before the ship and the darts are drawn, so only the ground takes the dusk
    // colour.
    Tint(img, Color(1.0f, 0.6f, 0.35f), 0.6f);
    c.Draw(*ship, -6, 2, -1.5f, 90);
    for (int k = 0; k < 3; ++k) c.Draw(*dart, 6.0f + 3.0f * k, 2, 2.0f - 1.6f * k, 90);
    // Five 6-pixel dashes on row 45, starting at x = 118 and spaced 10 apart.
    for (int i = 0; i < 5; ++i) img.Line(118.0f + i * 10, 45, 124.0f + i * 10, 45, 2, Color(0.8f, 0.95f, 1), true);
    Frame(img);
    return img;
}

Image Shaft() {  // ss_02: climbing the elevator shaft, seen from its open side
    Image img(96, 250);
    // Dividing by 249 makes the last row, y = 249, reach the bottom colour exactly.
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 96; ++x) img.Set(x, y, dg::Lerp(Color(0.6f, 0.15f, 0.1f), Color(0.15f, 0.03f, 0.05f), y / 249.0f));
    auto shaft = Load("Data\\Model\\Map\\stage1_elevator2.sto");
    auto ship = Load("Data\\Model\\player_001.sto");
    const dg::View side = {{1, 0, 0.0001f}, {0, 1, 0}};  // looking along +x, up the shaft
    dg::Canvas c(img, side, 0, 34, 250 / 70.0f);
    c.Draw(*shaft, 0, 0, 0);
    // A second copy of the shaft 48 units higher.
    c.Draw(*shaft, 0, 48, 0);
    // A second canvas at a larger scale draws the ship over the shaft.
    dg::Canvas s(img, kTop, 0, 0, 250 / 10.0f);  // the ship as the player sees it, climbing
    s.Draw(*ship, 0, 0, -1);
    Frame(img);
    return img;
}

Image Guardian() {  // ss_03: the guardian among the stars
    Image img(256, 74);
    Image stars;
    // If star.bmp cannot be read, the image keeps its default fill. The path is relative to the
    // folder that main switches to.
    if (dg::ReadBMP("Data/Texture/Map/star.bmp", stars)) img.Blit(stars.Sub(0, 0, 256, 74), 0, 0);
    auto boss = Load("Data\\Model\\enemy_y01.sto");
    auto ship = Load("Data\\Model\\player_001.sto");
    dg::Canvas c(img, kTop, 0, 0, 256 / 30.0f);
    c.Draw(*boss, 5, 0, 0, 90);
    c.Draw(*ship, -9, 0, 0, 90, 0);
    // Six beams fan out from (40, 37) to x = 150, ending on rows 25 through 50.
    for (int i = 0; i < 6; ++i) img.Line(40, 37, 150, 25.0f + i * 5, 1.5f, Color(0.5f, 0.9f, 1.0f), true, 0.6f);
    Frame(img);
    return img;
}

Image Earth() {  // ss_04: over the earth
    Image img(96, 250, Color(0.01f, 0.01f, 0.03f));
    auto surface = Load("Data\\Model\\Map\\earth_01.sto");
    auto clouds = Load("Data\\Model\\Map\\earth_02.sto");
    auto ship = Load("Data\\Model\\player_001.sto");
    dg::Canvas c(img, kTop, 0, 0, 96 / 30.0f);
    // Seven tiles of surface and clouds, 50 apart along z from -150 to 150.
    for (int k = -3; k <= 3; ++k) {
        c.Draw(*surface, 0, 0, 50.0f * k);
        c.Draw(*clouds, 0, 0, 50.0f * k, 0, 0, 0.5f);
    }
    dg::Canvas s(img, kTop, 0, 0, 96 / 6.0f);
    s.Draw(*ship, 0, 2, -3);
    Frame(img);
    return img;
}

Image Flagship() {  // ss_05: the flagship with its wings spread
    Image img(256, 74, Color(0.08f, 0.02f, 0.08f));
    for (int y = 0; y < 74; ++y)
        for (int x = 0; x < 256; ++x) img.Set(x, y, dg::Lerp(Color(0.2f, 0.05f, 0.15f), Color(0.04f, 0.01f, 0.05f), y / 73.0f));
    auto body = Load("Data\\Model\\Boss_01.sto");
    const char* wings[4] = {"Data\\Model\\Boss_01_wing1.sto", "Data\\Model\\Boss_01_wing2.sto",
                            "Data\\Model\\Boss_01_wing3.sto", "Data\\Model\\Boss_01_wing4.sto"};
    // The four wing pivots are mirror images of one another in x and z.
    const float pivot[4][2] = {{2.025f, -1.51875f}, {-2.025f, -1.51875f}, {-2.025f, 1.51875f}, {2.025f, 1.51875f}};
    dg::Canvas c(img, kTop, 0, 0, 256 / 40.0f);
    c.Draw(*body, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        auto w = Load(wings[i]);
        c.Draw(*w, pivot[i][0], 0, pivot[i][1]);
    }
    // The fixed seed makes the 14 glows land in the same places on every run.
    dg::Rng r(5);
    for (int i = 0; i < 14; ++i)
        img.Glow((float)r.Range(10, 246), (float)r.Range(5, 69), (float)r.Range(3, 9), Color(1, 0.55f, 0.2f), 2.0f);
    Frame(img);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: %s <Data folder>\n", argv[0]); return 2; }
    std::string root = argv[1];
    // the models name their textures relative to the folder that holds Data
    if (chdir((root + "/..").c_str()) != 0) return 1;
    bool ok = true;
    // Every picture is written even after one fails; ok keeps the failure for the exit code.
    auto save = [&](const char* name, Image img) {
        img.Clamp();
        // This path is relative to the parent of root, so it lands inside root only when root's
        // folder is named Data.
        ok &= img.WriteBMP(std::string("Data/Texture/Ending/") + name);
    };
    save("ss_01.bmp", RoadAtDusk());
    save("ss_02.bmp", Shaft());
    save("ss_03.bmp", Guardian());
    save("ss_04.bmp", Earth());
    save("ss_05.bmp", Flagship());
    return ok ? 0 : 1;
}
