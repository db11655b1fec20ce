// Pixels through the real GL device on the offscreen driver: placement and orientation, culling, translucent
// objects after opaque ones, fog switched off per object, material runs, colour-keyed texels, the screenshot path.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pf_d3d9.h"
#include "sr_DIB_D3D9.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

namespace {

const int W = 64, H = 48;

class GL : public ::testing::Test {
protected:
    void SetUp() override {
        r = new sr_DIB_D3D9;
        ASSERT_EQ(r->Create3D(nullptr, W, H, 0), 1);
        sr_Vector eye(0, 20, 0), dir(0, -20, 0);
        r->SetCamera(&eye, &dir, 0);
        r->SetClearColor(0x000000FF);
    }
    void TearDown() override {
        for (sr_Object3D* o : made) o->Delete();
        delete r;
    }
    // A flat board of one emissive colour (no diffuse, so the light does not change it).
    sr_Object3D* Board(float w, float d, std::uint32_t rgb, float x = 0, float y = 0, float z = 0) {
        sr_Polygon_Board b(w, d);
        sr_Object3D* o = r->CreateObject(&b);
        sr_Material m;
        m.SetDiffuse(0, 0, 0);
        m.SetEmissive(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f);
        o->SetMaterial(&m);
        o->Position.Set(x, y, z);
        made.push_back(o);
        return o;
    }
    // Renders, presents and reads the frame back into the canvas.
    void Frame() {
        ASSERT_EQ(r->Render(), 1);
        r->Present();
        ASSERT_EQ(r->BltFromBackBuffer(), 0);
    }
    // Screen pixel of a point of the field (y = 0) for the camera 20 above it: ±14.73 across, ±11.04 up and down.
    static int Sx(float x) { return static_cast<int>(W / 2 + x / 14.73f * (W / 2)); }
    static int Sy(float z) { return static_cast<int>(H / 2 - z / 11.04f * (H / 2)); }

    sr_DIB_D3D9* r = nullptr;
    std::vector<sr_Object3D*> made;
};

void ExpectColor(std::uint32_t got, std::uint32_t want, int tolerance = 3) {
    for (int k = 0; k < 24; k += 8) {
        const int g = (got >> k) & 0xFF, w = (want >> k) & 0xFF;
        EXPECT_NEAR(g, w, tolerance) << std::hex << "got 0x" << got << " want 0x" << want;
    }
    EXPECT_EQ(got >> 24, 0u) << std::hex << got;
}

TEST_F(GL, PlacementOrientationAndCulling) {
    Board(4, 4, 0xFFFFFF, 5, 0, 4);   // right of and above the centre of the screen
    sr_Object3D* back = Board(4, 4, 0xFF0000, -5, 0, -4);
    back->Pitch = 3.14159265f;          // turned upside down: it faces away and is culled
    Frame();
    ExpectColor(r->GetPixel(Sx(5), Sy(4)), 0xFFFFFF);
    ExpectColor(r->GetPixel(Sx(-5), Sy(4)), 0x0000FF);
    ExpectColor(r->GetPixel(Sx(5), Sy(-4)), 0x0000FF);
    ExpectColor(r->GetPixel(Sx(-5), Sy(-4)), 0x0000FF);
    ExpectColor(r->GetPixel(W / 2, H / 2), 0x0000FF);
    // The frame can still be read after presenting it.
    r->Present();
    ASSERT_EQ(r->BltFromBackBuffer(), 0);
    ExpectColor(r->GetPixel(Sx(5), Sy(4)), 0xFFFFFF);
    // A child follows its parent's position.
    sr_Object3D* parent = Board(1, 1, 0x000000, -5, 0, 4);
    parent->SetVisible(0);
    sr_Object3D* child = Board(2, 2, 0x00FF00);
    made.pop_back();
    parent->AddChild(child);
    Frame();
    ExpectColor(r->GetPixel(Sx(-5), Sy(4)), 0x00FF00);   // a visible child of an invisible parent is drawn
}

TEST_F(GL, TranslucentDrawnAfterOpaque) {
    // The translucent board is registered first and lies nearer the camera; the opaque one lies below it.
    sr_Object3D* t = Board(6, 6, 0xFF0000, 0, 1, 0);
    t->Material.SetAlpha(0.5f);
    t->Material.SetBlendMode(1);
    Board(6, 6, 0x00FF00);
    Frame();
    // Opaque green first, then red blended over it at one half.
    ExpectColor(r->GetPixel(W / 2, H / 2), 0x7F8000, 3);
}

TEST_F(GL, FogOffPerObjectAndRangeWithoutLength) {
    r->EnableFog(1);
    r->SetFogRange(0, 0);   // start = end: everything is fogged
    r->SetFogColor(0, 1, 0);
    Board(4, 4, 0xFFFFFF, -5, 0, 0);
    sr_Object3D* clear = Board(4, 4, 0xFFFFFF, 5, 0, 0);
    clear->EnableObjectFog(0);
    Frame();
    ExpectColor(r->GetPixel(Sx(-5), Sy(0)), 0x00FF00);
    ExpectColor(r->GetPixel(Sx(5), Sy(0)), 0xFFFFFF);
    // Fog off for the device.
    r->EnableFog(0);
    Frame();
    ExpectColor(r->GetPixel(Sx(-5), Sy(0)), 0xFFFFFF);
}

TEST_F(GL, TwoMaterialsSplitByFaceCounts) {
    sr_Object3D* o = Board(10, 10, 0xFF0000);
    sr_Material green;
    green.SetDiffuse(0, 0, 0);
    green.SetEmissive(0, 1, 0);
    o->AddMaterial(&green);
    int counts[2] = {1, 1};
    o->SetFaceCounts(counts, 2);
    Frame();
    // Face 0 is the lower-left half of the board (top-left, bottom-right, bottom-left), face 1 the upper-right.
    ExpectColor(r->GetPixel(Sx(-3), Sy(-3)), 0xFF0000);
    ExpectColor(r->GetPixel(Sx(3), Sy(3)), 0x00FF00);
}

TEST_F(GL, ColourKeyedTexels) {
    char tmpl[] = "/tmp/talvik-gl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/key.bmp";
    // 2 x 2, 24 bits, bottom-up: lower row magenta (the key) and white, upper row white and white.
    const unsigned char bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1,
                                 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    sr_Object3D* o = Board(10, 10, 0x000000);
    sr_Material m;
    m.SetDiffuse(0, 0, 0);
    m.SetEmissive(1, 1, 1);
    m.SetBlendMode(1);
    m.SetTextureEx(path.c_str(), 0xFF00FF);
    o->SetMaterial(&m);
    Frame();
    ExpectColor(r->GetPixel(Sx(-3), Sy(-3)), 0x0000FF);   // keyed texel (lower left): the clear colour shows
    ExpectColor(r->GetPixel(Sx(3), Sy(-3)), 0xFFFFFF);
    ExpectColor(r->GetPixel(Sx(-3), Sy(3)), 0xFFFFFF);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

TEST_F(GL, LitMaterialAndDepthModes) {
    // The game's light: direction (1, -2, 1), diffuse 1, ambient 0.3; a default material facing up is lit by
    // the cosine 0.816 only (its own ambient colour is 0).
    sr_LightDesc light;
    light.Direction.Set(1, -2, 1);
    light.Material.SetDiffuse(1, 1, 1);
    light.Material.SetAmbient(0.3f, 0.3f, 0.3f);
    made.push_back(r->CreateObject(&light));
    sr_Polygon_Board b(4, 4);
    sr_Object3D* lit = r->CreateObject(&b);
    made.push_back(lit);
    lit->Position.Set(-8, 0, 0);
    // Depth: a near red board registered before a far green one.
    sr_Object3D* nearRed = Board(4, 4, 0xFF0000, 5, 2, 0);
    sr_Object3D* farGreen = Board(4, 4, 0x00FF00, 5, 0, 0);
    struct Case {
        int nearMode, farMode;
        std::uint32_t expect;
    } cases[] = {{1, 1, 0xFF0000}, {2, 1, 0x00FF00}, {1, 0, 0x00FF00}, {1, 2, 0xFF0000}};
    for (const Case& k : cases) {
        nearRed->SetZMode(k.nearMode);
        farGreen->SetZMode(k.farMode);
        Frame();
        ExpectColor(r->GetPixel(Sx(5), Sy(0)), k.expect);
    }
    ExpectColor(r->GetPixel(Sx(-8), Sy(0)), 0xD0D0D0);
}

TEST(GLDevice, NoContextMeansNoRenderer) {
    pf::D3D9SimulateNoGL(1);
    sr_DIB_D3D9 r;
    EXPECT_EQ(r.Create3D(nullptr, W, H, 0), -1);
    pf::D3D9SimulateNoGL(0);
}

}  // namespace
