// Frame time of a stage-like scene drawn by the renderer itself (sr_Canvas3D::Render and Present on the GL
// device, headless at 640 x 480): a 5,000-triangle textured ground, 50 lit models, 2,000 alpha-blended
// 1 x 1 textured boards (bullets), two full-screen additive boards, fog on. Unlike bench/render, every object
// goes through the renderer's own registry walk, world transforms, material application and texture cache.
// Prints the mean and the 99th percentile in milliseconds per frame, beside the same frame without the bullets
// and the empty frame, measured in the same run. Usage: bench_renderer_frame [frames] (default 300).
// LP_NUM_THREADS defaults to 2.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_stats.h"
#include "sr_DIB_D3D9.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

namespace {

bool WriteTexture(const std::string& path, int n) {
    std::vector<unsigned char> b(54 + n * n * 3, 0);
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, n);
    put(22, n);
    b[26] = 1;
    b[28] = 24;
    for (int i = 0; i < n * n; ++i) {
        const bool on = ((i % n) / 4 + (i / n) / 4) % 2 != 0;
        b[54 + 3 * i] = on ? 0xF0 : 0x30;
        b[55 + 3 * i] = on ? 0xC0 : 0x50;
        b[56 + 3 * i] = on ? 0x80 : 0x20;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return out.good();
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    setenv("LP_NUM_THREADS", "2", 0);
    const std::string tex = "/tmp/bench_renderer_frame_tex.bmp";
    if (!WriteTexture(tex, 64)) return 1;

    sr_DIB_D3D9* r = new sr_DIB_D3D9;
    if (r->Create3D(nullptr, 640, 480, 0) != 1) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    r->SetClearColor(0x00203040);
    sr_Vector eye(0, 20, 0), dir(0, -20, 0);
    r->SetCamera(&eye, &dir, 0);
    r->EnableFog(1);
    r->SetFogRange(10, 30);
    r->SetFogColor(0.2f, 0.25f, 0.3f);
    sr_LightDesc light;
    light.Direction.Set(1, -2, 1);
    light.Material.SetDiffuse(1, 1, 1);
    light.Material.SetAmbient(0.3f, 0.3f, 0.3f);
    std::vector<sr_Object3D*> objects;
    objects.push_back(r->CreateObject(&light));

    // Ground: 50 x 50 quads.
    const int n = 50;
    sr_Polygon ground((n + 1) * (n + 1), 2 * n * n);
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            const int i = z * (n + 1) + x;
            ground.SetVertex(i, -20.0f + 40.0f * x / n, -1, 15.0f - 30.0f * z / n);
            ground.SetNormal(i, 0, 1, 0);
            ground.SetUV(i, x / 4.0f, z / 4.0f);
        }
    int f = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            ground.SetFace(f++, a, b, d);
            ground.SetFace(f++, a, d, c);
        }
    sr_Material groundMat;
    groundMat.SetTexture(tex.c_str());
    sr_Object3D* g = r->CreateObject(&ground);
    g->SetMaterial(&groundMat);
    objects.push_back(g);

    sr_Polygon_Sphere sphere(0.6, 16, 12);
    sr_Material modelMat;
    modelMat.SetDiffuse(0.8f, 0.3f, 0.2f);
    modelMat.SetSpecular(0.5f, 0.5f, 0.5f);
    modelMat.SetPower(10);
    for (int i = 0; i < 50; ++i) {
        sr_Object3D* o = r->CreateObject(&sphere);
        o->SetMaterial(&modelMat);
        o->Position.Set(-12.0f + (i % 10) * 2.6f, 0, -8.0f + (i / 10) * 4.0f);
        objects.push_back(o);
    }
    sr_Polygon_Board bullet(1, 1);
    sr_Material bulletMat;
    bulletMat.SetDiffuse(0, 0, 0);
    bulletMat.SetEmissive(1, 0.6f, 0.6f);
    bulletMat.SetAlpha(0.7f);
    bulletMat.SetBlendMode(1);
    bulletMat.SetTextureEx(tex.c_str(), 0x203050);
    std::vector<sr_Object3D*> bullets;
    for (int i = 0; i < 2000; ++i) {
        sr_Object3D* o = r->CreateObject(&bullet);
        o->SetMaterial(&bulletMat);
        o->ZMode = 2;
        o->Position.Set(-14.0f + (i % 50) * 0.56f, 1, -10.0f + (i / 50) * 0.5f);
        bullets.push_back(o);
        objects.push_back(o);
    }
    sr_Polygon_Board screen(30, 23);
    sr_Material flash;
    flash.SetDiffuse(0, 0, 0);
    flash.SetEmissive(0.1f, 0.1f, 0.2f);
    flash.SetBlendMode(2);
    for (int i = 0; i < 2; ++i) {
        sr_Object3D* o = r->CreateObject(&screen);
        o->SetMaterial(&flash);
        o->ZMode = 0;
        o->EnableObjectFog(0);
        o->Position.Set(0, 2.0f + i, 0);
        objects.push_back(o);
    }

    // Mean and p99 of the milliseconds per frame with the objects as they are.
    auto measure = [&](double* p99) {
        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames + 10; ++i) {
            for (std::size_t k = 0; k < bullets.size(); ++k) bullets[k]->Move(0, 0, (i & 1) ? 0.01f : -0.01f);
            const auto t0 = std::chrono::steady_clock::now();
            r->Render();
            r->Present();
            r->BltFromBackBuffer();   // ends the frame: the pixels are read back
            const auto t1 = std::chrono::steady_clock::now();
            if (i >= 10) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        *p99 = bench::P99(ms);
        return bench::Mean(ms);
    };
    double p99 = 0, p99NoBullets = 0, p99Empty = 0;
    const double mean = measure(&p99);
    for (sr_Object3D* o : bullets) o->SetVisible(0);
    const double noBullets = measure(&p99NoBullets);
    for (sr_Object3D* o : objects) o->SetVisible(0);
    const double empty = measure(&p99Empty);
    std::printf("renderer frame (%d objects, %d frames, read back each frame): mean %.2f ms, p99 %.2f ms (goal: mean "
                "under 12 ms); without the 2,000 bullets %.2f ms (the bullets %.2f ms); baseline, the empty frame "
                "(clear, present, read back) %.2f ms\n",
                r->GetObjectCount() - 1, frames, mean, p99, noBullets, mean - noBullets, empty);
    delete r;
    for (sr_Object3D* o : objects) o->Delete();
    std::remove(tex.c_str());
    return 0;
}
