// The stage pieces: 20 x 20 ground tiles (road and fields, and their turned variants, which are
// written in the Metasequoia text format), the road's glow overlay, the elevator shaft and the
// three layers of the earth.
#include "models.h"

#include <cmath>

namespace dg {
namespace {

MeshMaterial Textured(const char* tex, float emissive = 0.15f) {
    MeshMaterial m = Mat(0xFFFFFF, emissive, 0.1f, 0.6f);
    m.texture = tex;
    return m;
}

// A flat 20 x 20 tile at y = 0 facing up, split in n x n quads; u runs along x, v down the screen.
void Ground(Mesh& me, int mat, int n = 4) {
    V3 up(0, 1, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float x0 = -10 + 20.0f * i / n, x1 = -10 + 20.0f * (i + 1) / n;
            float z0 = -10 + 20.0f * j / n, z1 = -10 + 20.0f * (j + 1) / n;
            auto U = [](float x) { return (x + 10) / 20; };
            auto Vv = [](float z) { return (10 - z) / 20; };
            me.Quad(V3(x0, 0, z1), V3(x1, 0, z1), V3(x1, 0, z0), V3(x0, 0, z0), mat, &up,
                    {U(x0), Vv(z1), U(x1), Vv(z1), U(x1), Vv(z0), U(x0), Vv(z0)});
        }
}

ModelData RoadTile(bool turned) {
    ModelData m;
    int road = m.AddMaterial(Textured("Data\\Texture\\Map\\stage1_road.bmp"));
    int rail = m.AddMaterial(Mat(0x707888, 0.05f, 0.6f));
    int lamp = m.AddMaterial(Mat(0x90E8FF, 1.0f, 0.2f, 0.8f));
    Mesh& me = m.AddMesh(turned ? "road_y90" : "road");
    Ground(me, road);
    for (int s = -1; s <= 1; s += 2) {
        me.Box(V3(4.35f * s - 0.12f, 0, -10), V3(4.35f * s + 0.12f, 0.35f, 10), rail);
        for (int k = 0; k < 2; ++k) me.Box(V3(4.35f * s - 0.15f, 0.35f, -5.2f + 10 * k), V3(4.35f * s + 0.15f, 0.5f, -4.8f + 10 * k), lamp);
    }
    if (turned) me.Transform(90, 0, 0, V3());
    return m;
}

ModelData FieldTile(uint64_t seed, bool turned) {
    ModelData m;
    int field = m.AddMaterial(Textured("Data\\Texture\\Map\\stage1_field.bmp", 0.1f));
    int wall = m.AddMaterial(Mat(0x3A4450, 0.0f, 0.3f));
    int roof = m.AddMaterial(Mat(0x5A6470, 0.05f, 0.5f));
    int light = m.AddMaterial(Mat(0xFFC060, 1.0f, 0.1f, 0.8f));
    Mesh& me = m.AddMesh(turned ? "field_y90" : "field");
    Ground(me, field);
    // a few low farm buildings and silos for depth during the opening flight
    Rng r(seed);
    for (int k = 0; k < 3; ++k) {
        float cx = (float)r.Range(-7, 7), cz = (float)r.Range(-7, 7);
        float w = (float)r.Range(0.8, 1.6), d = (float)r.Range(0.8, 2.0), h = (float)r.Range(0.4, 1.2);
        me.Box(V3(cx - w, 0, cz - d), V3(cx + w, h, cz + d), wall, roof);
        me.Box(V3(cx - 0.1f, h, cz - 0.1f), V3(cx + 0.1f, h + 0.08f, cz + 0.1f), light);
    }
    float sx = (float)r.Range(-6, 6), sz = (float)r.Range(-6, 6);
    me.Cylinder(sx, sz, 0.6f, 0, 1.6f, 8, wall, roof);
    if (turned) me.Transform(90, 0, 0, V3());
    return m;
}

ModelData RoadGlow() {
    ModelData m;
    MeshMaterial mat = Textured("Data\\Texture\\Map\\stg1_load3.bmp", 1.0f);
    mat.blend = 2;
    m.AddMaterial(mat);
    Mesh& me = m.AddMesh("road_glow");
    Ground(me, 0, 2);
    me.Transform(0, 0, 0, V3(0, 0.05f, 0));
    return m;
}

// One 48-unit piece of the shaft, along local +y.  The stage rolls the ground so that local
// -x points up at the camera and +x down toward the red sky and, later, the star field far
// below: the shaft is open on both of those sides (side walls facing inward, with girders
// across the far side only, thin enough for the sky and the stars to show between them).
ModelData Elevator() {
    ModelData m;
    int wall = m.AddMaterial(Textured("Data\\Texture\\Map\\stage1_elevator.bmp", 0.2f));
    int girder = m.AddMaterial(Mat(0x585860, 0.05f, 0.5f));
    int light = m.AddMaterial(Mat(0xFF5030, 1.0f, 0.2f, 0.8f));
    Mesh& me = m.AddMesh("shaft");
    const float back = 8, front = -4, half = 14;
    for (int j = 0; j < 4; ++j) {
        float y0 = 12.0f * j, y1 = 12.0f * (j + 1);
        float v0 = y0 / 24, v1 = y1 / 24;
        // side walls, facing inward
        for (int s = -1; s <= 1; s += 2) {
            V3 in(0, 0, (float)-s);
            me.Quad(V3(front, y0, half * s), V3(back, y0, half * s), V3(back, y1, half * s), V3(front, y1, half * s), wall,
                    &in, {0, v0, 0.45f, v0, 0.45f, v1, 0, v1});
        }
        // a girder across the far side and warning lamps on the side walls
        me.Box(V3(back - 1.2f, y0 + 5.5f, -half), V3(back, y0 + 6.5f, half), girder);
        for (int s = -1; s <= 1; s += 2)
            me.Box(V3(front + 1, y0 + 2, half * s - 0.3f * s - 0.2f), V3(front + 1.6f, y0 + 2.6f, half * s - 0.3f * s + 0.2f), light);
    }
    return m;
}

// Earth layers: a strip of a cylinder (axis along z) seen from outside, its top at y = 0.
void Arc(Mesh& me, float radius, float halfAngleDeg, float z0, float z1, int across, int along, float vRepeat, int mat) {
    const float ha = halfAngleDeg * (float)M_PI / 180;
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < across; ++i) {
            float a0 = -ha + 2 * ha * i / across, a1 = -ha + 2 * ha * (i + 1) / across;
            float za = z0 + (z1 - z0) * j / along, zb = z0 + (z1 - z0) * (j + 1) / along;
            auto P = [&](float a, float z) { return V3(radius * std::sin(a), radius * std::cos(a) - radius, z); };
            float u0 = (float)i / across, u1 = (float)(i + 1) / across;
            float va = vRepeat * j / along, vb = vRepeat * (j + 1) / along;
            V3 out(std::sin((a0 + a1) / 2), std::cos((a0 + a1) / 2), 0);
            // v runs with z, so that each row (and the next segment, where v starts again from 0 on a
            // texture that tiles) continues where the one before ends
            me.Quad(P(a0, zb), P(a1, zb), P(a1, za), P(a0, za), mat, &out, {u0, vb, u1, vb, u1, va, u0, va});
        }
}

ModelData Earth(const char* tex, float radius, float halfAngle, float z0, float z1, int along, float vRepeat, int blend,
                float lift) {
    ModelData m;
    MeshMaterial mat = Textured(tex, 1.0f);
    mat.blend = blend;
    m.AddMaterial(mat);
    Mesh& me = m.AddMesh("earth");
    Arc(me, radius, halfAngle, z0, z1, 16, along, vRepeat, 0);
    me.Transform(0, 0, 0, V3(0, lift, 0));
    return m;
}

} // namespace

bool MakeStage(const std::string& root) {
    bool ok = true;
    ok &= SaveSto(root, "Map\\stage1_road.sto", RoadTile(false));
    ok &= SaveSto(root, "Map\\stage1_01l.sto", FieldTile(11, false));
    ok &= SaveSto(root, "Map\\stage1_01r.sto", FieldTile(12, false));
    ok &= SaveSto(root, "Map\\stage1_road2.sto", RoadGlow());
    // the turned tiles are Metasequoia documents (the loader tells the format by the first word)
    ok &= SaveMqo(root, "Map\\stage1_01_y90.sto", RoadTile(true));
    ok &= SaveMqo(root, "Map\\stage1_01l_y90.sto", FieldTile(13, true));
    ok &= SaveMqo(root, "Map\\stage1_01r_y90.sto", FieldTile(14, true));
    ok &= SaveSto(root, "Map\\stage1_elevator2.sto", Elevator());
    ok &= SaveSto(root, "Map\\earth_01.sto", Earth("Data\\Texture\\Map\\earth_1.bmp", 70, 35, -25, 25, 4, 1, 0, 0));
    ok &= SaveSto(root, "Map\\earth_02.sto", Earth("Data\\Texture\\Map\\earth_2.bmp", 71, 35, -25, 25, 4, 1, 1, 1));
    ok &= SaveSto(root, "Map\\earth_03.sto", Earth("Data\\Texture\\Map\\earth_3.bmp", 74, 38, -250, 250, 20, 10, 2, 4));
    return ok;
}

} // namespace dg
