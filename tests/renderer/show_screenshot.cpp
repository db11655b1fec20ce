// Writes a 640 x 480 screenshot through the renderer's own path (Render, Present, BltFromBackBuffer, SaveBMP):
// a lit sphere, a textured board whose colour-keyed texels let the ground show through, and linear fog over a
// ground that recedes from the camera.  Usage: render_show <out.bmp> [texture folder]
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "sr_DIB_D3D9.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

namespace {

// A 16 x 16 24-bit bitmap: a yellow ring with a red centre on magenta (the colour key).
bool WriteRingTexture(const std::string& path) {
    // A row of 16 pixels at 3 bytes each is 48 bytes, a multiple of 4, so the BMP rows need no
    // padding.
    const int n = 16, row = n * 3;
    // The 54 bytes are the 14-byte file header plus the 40-byte info header, so the file is 54 +
    // 48 * 16 = 822 bytes.
    std::vector<unsigned char> b(54 + row * n, 0);
    // Stores v little-endian in four bytes, as the BMP header fields require.
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, n);
    // A positive height makes the rows bottom-up.
    put(22, n);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // dx and dy are odd numbers from -15 to 15, so d2 is four times the squared distance
            // from the pixel centre to the middle of the image; d2 < 36 is a red disc of radius 3
            // pixels, and 100 to 195 is a ring from radius 5 to under 7.
            const int dx = 2 * x - 15, dy = 2 * y - 15, d2 = dx * dx + dy * dy;
            std::uint32_t c = 0xFF00FF;
            if (d2 < 36) c = 0xFF2000;
            else if (d2 >= 100 && d2 < 196) c = 0xFFE000;
            unsigned char* p = &b[54 + y * row + x * 3];
            // c is written as 0xRRGGBB but BMP pixels are stored blue, green, red.
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // Returns false if the file could not be opened or the write failed.
    return out.good();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "renderer_show.bmp";
    // For example, "shot.bmp" gives a temporary "shot.bmp.ring.bmp".
    const std::string texture = out + ".ring.bmp";
    if (!WriteRingTexture(texture)) {
        std::fprintf(stderr, "cannot write %s\n", texture.c_str());
        return 1;
    }
    sr_DIB_D3D9* r = new sr_DIB_D3D9;
    if (r->Create3D(nullptr, 640, 480, 0) != 1) {
        std::fprintf(stderr, "no device\n");
        delete r;
        return 1;
    }
    // Its red, green and blue bytes match the fog colour below, so fully fogged objects melt into
    // the background.
    r->SetClearColor(0x00A0C0E0);
    // dir runs from the eye to the origin.
    sr_Vector eye(0, 10, -14), dir(0, -10, 14);
    r->SetCamera(&eye, &dir, 0);
    r->EnableFog(1);
    r->SetFogRange(14, 45);
    r->SetFogColor(0xA0 / 255.0f, 0xC0 / 255.0f, 0xE0 / 255.0f);

    sr_LightDesc light;
    light.Direction.Set(1, -2, 1);
    light.Material.SetDiffuse(1, 1, 1);
    light.Material.SetAmbient(0.3f, 0.3f, 0.3f);
    light.Material.SetSpecular(1, 1, 1);
    sr_Object3D* lightObject = r->CreateObject(&light);

    sr_Polygon_Board groundDesc(40, 80);
    sr_Object3D* ground = r->CreateObject(&groundDesc);
    sr_Material groundMat;
    groundMat.SetDiffuse(0.35f, 0.6f, 0.3f);
    groundMat.SetAmbient(0.35f, 0.6f, 0.3f);
    ground->SetMaterial(&groundMat);
    ground->Position.Set(0, 0, 25);

    sr_Polygon_Sphere sphereDesc(3, 24, 16);
    sr_Object3D* sphere = r->CreateObject(&sphereDesc);
    sr_Material sphereMat;
    sphereMat.SetDiffuse(0.9f, 0.2f, 0.15f);
    sphereMat.SetAmbient(0.9f, 0.2f, 0.15f);
    sphereMat.SetSpecular(0.6f, 0.6f, 0.6f);
    sphereMat.SetPower(12);
    sphere->SetMaterial(&sphereMat);
    sphere->Position.Set(-4.5f, 3, 6);

    sr_Polygon_Board boardDesc(7, 7);
    sr_Object3D* board = r->CreateObject(&boardDesc);
    sr_Material boardMat;
    boardMat.SetDiffuse(1, 1, 1);
    boardMat.SetAmbient(1, 1, 1);
    boardMat.SetBlendMode(1);
    // The key equals the magenta background that WriteRingTexture draws, so only the ring and the
    // centre stay.
    boardMat.SetTextureEx(texture.c_str(), 0xFF00FF);
    board->SetMaterial(&boardMat);
    board->Position.Set(4.5f, 0.5f, 5);
    board->Yaw = 0.4f;

    // Far boards that fade into the fog.
    std::vector<sr_Object3D*> posts;
    for (int i = 0; i < 5; ++i) {
        sr_Polygon_Board postDesc(3, 3);
        sr_Object3D* p = r->CreateObject(&postDesc);
        sr_Material m;
        m.SetDiffuse(0.9f, 0.9f, 0.95f);
        m.SetAmbient(0.9f, 0.9f, 0.95f);
        p->SetMaterial(&m);
        // Post 0 stands at (-8, 0.2, 12), about 29 units from the eye, and post 4 stands at (8,
        // 0.2, 40), about 55 units away, beyond the fog end of 45.
        p->Position.Set(-8.0f + 4 * i, 0.2f, 12.0f + 7 * i);
        posts.push_back(p);
    }

    r->Render();
    r->Present();
    const long hr = r->BltFromBackBuffer();
    const int saved = r->SaveBMP(out.c_str());
    std::printf("%s: %dx%d, back-buffer copy %ld, save %d\n", out.c_str(), r->GetWidth(), r->GetHeight(), hr, saved);

    // The game's order at shut-down: the renderer first, then the objects.
    delete r;
    for (sr_Object3D* p : posts) p->Delete();
    board->Delete();
    sphere->Delete();
    ground->Delete();
    lightObject->Delete();
    // Removes the temporary texture even when the render or the save failed.
    std::remove(texture.c_str());
    // Exits with 0 only when the back-buffer copy returned 0 and SaveBMP returned 1.
    return hr == 0 && saved == 1 ? 0 : 1;
}
