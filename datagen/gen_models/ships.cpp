// The player's ship and shield, the enemies, the mid-boss and the boss with its wings.
// World units; +z is the top of the screen, +y points at the camera. Enemies face -z (their guns
// point down the screen), the player faces +z. The first mesh of an enemy is its hull: its bounds
// are the enemy's hit box, so it spans at least y -0.5 .. 0.5 and a depth of 1 or more.
#include "models.h"

#include <cmath>

namespace dg {
namespace {

// The enemy palette: gunmetal hull, crimson armour, dark trim, amber glow, magenta glass.
struct EnemyMats { int hull, armor, dark, glow, glass, metal; };
EnemyMats AddEnemyMats(ModelData& m, uint32_t armor = 0xB0303A, uint32_t glow = 0xFFA030) {
    EnemyMats e;
    e.hull = m.AddMaterial(Mat(0x5A6272, 0.18f, 0.4f));
    e.armor = m.AddMaterial(Mat(armor, 0.08f, 0.5f));
    e.dark = m.AddMaterial(Mat(0x2C3038, 0.08f, 0.2f));
    e.glow = m.AddMaterial(Mat(glow, 0.9f, 0.2f, 0.8f));
    e.glass = m.AddMaterial(Mat(0xFF50C0, 0.7f, 0.8f));
    e.metal = m.AddMaterial(Mat(0x9AA2AE, 0.0f, 0.8f));
    return e;
}

void Barrel(Mesh& me, float x, float y, float z0, float z1, float r, int mat, int tip) {
    me.CylinderZ(x, y, r, z0, z1, 6, mat, mat);
    me.CylinderZ(x, y, r * 1.25f, z1 - 0.12f * (z1 > z0 ? 1 : -1), z1, 6, tip, tip);
}

ModelData Player() {
    ModelData m;
    int hull = m.AddMaterial(Mat(0xD8E4F0, 0.1f, 0.8f));
    int blue = m.AddMaterial(Mat(0x2E6FD8, 0.15f, 0.6f));
    int dark = m.AddMaterial(Mat(0x2A3040, 0.0f, 0.3f));
    int glow = m.AddMaterial(Mat(0x60E0FF, 1.0f, 0.2f, 0.8f));
    int canopy = m.AddMaterial(Mat(0x80F0FF, 0.6f, 1.0f));
    Mesh& me = m.AddMesh("player");
    // fuselage
    me.Frustum(Sym({0, 0.85f, 0.17f, 0.4f, 0.22f, -0.45f, 0.14f, -0.72f}), -0.16f, 0.14f, blue, hull, dark, 0.7f, 0, -0.02f);
    // swept wings
    for (int s = -1; s <= 1; s += 2) {
        std::vector<float> w = {0.12f * s, 0.25f, 0.72f * s, -0.42f, 0.72f * s, -0.62f, 0.12f * s, -0.5f};
        me.Frustum(w, -0.06f, 0.05f, dark, hull, dark, 0.92f);
        // wing-tip guns at x +-0.5
        Barrel(me, 0.5f * s, 0.02f, -0.45f, 0.25f, 0.045f, dark, glow);
        // blue stripe
        std::vector<float> st = {0.28f * s, 0.02f, 0.6f * s, -0.38f, 0.6f * s, -0.46f, 0.28f * s, -0.12f};
        me.Frustum(st, 0.05f, 0.07f, blue, blue, -1);
        // tail fins
        std::vector<float> fin = {0.16f * s, -0.42f, 0.3f * s, -0.75f, 0.2f * s, -0.78f};
        me.Frustum(fin, 0.0f, 0.28f, hull, hull, -1, 0.8f);
        // engines
        me.CylinderZ(0.13f * s, -0.02f, 0.09f, -0.55f, -0.82f, 8, dark, glow);
    }
    // canopy
    me.Pyramid({-0.08f, 0.45f, 0.08f, 0.45f, 0.1f, 0.05f, -0.1f, 0.05f}, 0.13f, V3(0, 0.3f, 0.15f), canopy, -1);
    // nose light
    me.Box(V3(-0.03f, 0.1f, 0.7f), V3(0.03f, 0.16f, 0.8f), glow);
    return m;
}

ModelData Shield() {
    ModelData m;
    MeshMaterial mat = Mat(0x80D0FF, 1.0f, 0.0f, 1.0f);
    mat.texture = "Data\\Texture\\shield.bmp";
    mat.blend = 2;
    m.AddMaterial(mat);
    Mesh& me = m.AddMesh("shield");
    const int segs = 24;
    const float r = 1.1f, h = 0.15f;
    for (int i = 0; i < segs; ++i) {
        float a = 2 * (float)M_PI * i / segs, b = 2 * (float)M_PI * (i + 1) / segs;
        V3 p0(r * std::sin(a), -h, r * std::cos(a)), p1(r * std::sin(b), -h, r * std::cos(b));
        V3 q0(p0.x, h, p0.z), q1(p1.x, h, p1.z);
        float u0 = (float)i / segs * 4, u1 = (float)(i + 1) / segs * 4;
        V3 out(std::sin((a + b) / 2), 0, std::cos((a + b) / 2)), in = out * -1.0f;
        me.Quad(p0, p1, q1, q0, 0, &out, {u0, 1, u1, 1, u1, 0, u0, 0});
        me.Quad(p0, p1, q1, q0, 0, &in, {u0, 1, u1, 1, u1, 0, u0, 0});
    }
    return m;
}

// Type 1: a gunship with twin cannons reaching (+-0.9, -2.4).
ModelData Enemy01() {
    ModelData m; EnemyMats e = AddEnemyMats(m);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -2.1f, 0.7f, -1.4f, 1.3f, 0.3f, 1.1f, 1.8f, 0.5f, 2.2f}), -0.5f, 0.5f, e.hull, e.armor, e.dark, 0.72f);
    Mesh& d = m.AddMesh("detail");
    for (int s = -1; s <= 1; s += 2) {
        Barrel(d, 0.9f * s, 0.1f, 0.2f, -2.4f, 0.14f, e.dark, e.glow);
        d.Frustum({0.7f * s, 0.8f, 1.45f * s, 1.6f, 1.45f * s, 2.4f, 0.7f * s, 2.0f}, -0.2f, 0.25f, e.armor, e.armor, e.dark, 0.9f);
        d.CylinderZ(0.55f * s, 0.0f, 0.22f, 1.9f, 2.5f, 8, e.dark, e.glow);
    }
    d.Pyramid(Sym({0, -0.9f, 0.35f, -0.3f, 0.3f, 0.6f}), 0.5f, V3(0, 0.85f, 0.1f), e.glass, -1);
    return m;
}

// Type 2: a round heavy bomber (drawn turned by 180 degrees: its nose points up the screen).
ModelData Enemy02() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x7A3AA8);
    Mesh& me = m.AddMesh("hull");
    std::vector<float> oct;
    for (int i = 0; i < 10; ++i) {
        float a = 2 * (float)M_PI * (i + 0.5f) / 10;
        oct.push_back(1.5f * std::sin(a)); oct.push_back(1.7f * std::cos(a));
    }
    me.Frustum(oct, -0.55f, 0.5f, e.hull, e.armor, e.dark, 0.7f);
    Mesh& d = m.AddMesh("detail");
    d.Cylinder(0, 0, 0.55f, 0.5f, 0.8f, 10, e.dark, e.glow);
    for (int s = -1; s <= 1; s += 2) {
        d.Frustum({1.2f * s, 0.4f, 1.9f * s, 0.9f, 1.9f * s, -0.9f, 1.2f * s, -0.6f}, -0.25f, 0.2f, e.armor, e.armor, e.dark, 0.9f);
        d.CylinderZ(0.7f * s, 0, 0.25f, -1.4f, -1.9f, 8, e.dark, e.glow);
    }
    return m;
}

// Type 101: a small dart that rolls as it flies; gun at (0, -1.5).
ModelData EnemyD01() {
    ModelData m; EnemyMats e = AddEnemyMats(m);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -1.0f, 0.3f, -0.2f, 0.8f, 0.7f, 0.2f, 0.9f}), -0.5f, 0.5f, e.hull, e.armor, e.dark, 0.55f);
    Mesh& d = m.AddMesh("detail");
    Barrel(d, 0, 0, -0.4f, -1.5f, 0.08f, e.dark, e.glow);
    d.CylinderZ(0, 0, 0.2f, 0.7f, 1.0f, 6, e.dark, e.glow);
    return m;
}

// Type 3: a swooping fighter with its guns at the rear (local z +1.5).
ModelData Enemy03() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0xC85A20);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -1.5f, 0.45f, -0.6f, 1.1f, 0.9f, 0.9f, 1.3f, 0.3f, 1.0f}), -0.5f, 0.5f, e.hull, e.armor, e.dark, 0.65f);
    Mesh& d = m.AddMesh("detail");
    for (int s = -1; s <= 1; s += 2) {
        Barrel(d, 0.2f * s, 0.2f, 0.6f, 1.5f, 0.07f, e.dark, e.glow);
        Barrel(d, 1.0f * s, 0.0f, 0.9f, 1.5f, 0.09f, e.dark, e.glow);
    }
    d.Pyramid(Sym({0, -0.9f, 0.25f, -0.3f, 0.22f, 0.3f}), 0.5f, V3(0, 0.8f, -0.2f), e.glass, -1);
    return m;
}

// Type 102: a fast interceptor, flown banked.
ModelData EnemyD02() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0xB03070);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -0.9f, 0.35f, -0.3f, 0.8f, 0.4f, 0.8f, 0.8f, 0.25f, 0.6f}), -0.5f, 0.5f, e.hull, e.armor, e.dark, 0.6f);
    Mesh& d = m.AddMesh("detail");
    d.CylinderZ(0, 0, 0.18f, 0.5f, 0.9f, 6, e.dark, e.glow);
    d.Box(V3(-0.05f, 0.5f, -0.6f), V3(0.05f, 0.62f, 0.2f), e.glow);
    return m;
}

// Type 4: the smallest drone (depth 1.4 so that no shot steps over it).
ModelData Enemy04() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x3A8A50, 0x80FF60);
    Mesh& me = m.AddMesh("hull");
    std::vector<float> hex;
    for (int i = 0; i < 6; ++i) {
        float a = 2 * (float)M_PI * i / 6;
        hex.push_back(0.6f * std::sin(a)); hex.push_back(0.7f * std::cos(a));
    }
    me.Frustum(hex, -0.5f, 0.5f, e.hull, e.armor, e.dark, 0.6f);
    Mesh& d = m.AddMesh("detail");
    d.Cylinder(0, 0, 0.2f, 0.5f, 0.62f, 8, e.dark, e.glow);
    return m;
}

// Type 104: a wide flyer; guns at (+-0.4, -1.0) and (+-1.0, -1.0).
ModelData EnemyD04() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x2F6FB0, 0x60D0FF);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -0.8f, 0.6f, -0.7f, 1.1f, 0.0f, 0.9f, 0.8f, 0.3f, 1.0f}), -0.5f, 0.5f, e.hull, e.armor, e.dark, 0.6f);
    Mesh& d = m.AddMesh("detail");
    for (int s = -1; s <= 1; s += 2) {
        Barrel(d, 0.4f * s, 0.1f, -0.3f, -1.0f, 0.07f, e.dark, e.glow);
        Barrel(d, 1.0f * s, 0.0f, -0.2f, -1.0f, 0.07f, e.dark, e.glow);
    }
    d.Cylinder(0, 0.2f, 0.3f, 0.5f, 0.7f, 8, e.glass, e.glass);
    return m;
}

// Type 105: a heavy cruiser; bullets from (+-1.5, -3.4), fans from the flanks near z +0.5.
ModelData EnemyD05() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x9A2A2A);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -3.6f, 1.0f, -3.0f, 2.3f, -0.8f, 2.5f, 1.5f, 1.6f, 3.6f}), -0.8f, 0.8f, e.hull, e.armor, e.dark, 0.75f);
    Mesh& d = m.AddMesh("detail");
    for (int s = -1; s <= 1; s += 2) {
        Barrel(d, 1.5f * s, 0.3f, -2.2f, -3.4f, 0.16f, e.dark, e.glow);
        for (int k = 0; k < 3; ++k) d.Box(V3((1.3f + 0.5f * k) * s - 0.15f, 0.2f, 0.2f), V3((1.3f + 0.5f * k) * s + 0.15f, 0.75f, 0.8f), e.dark, e.glow);
        d.CylinderZ(0.9f * s, 0, 0.4f, 3.2f, 3.9f, 8, e.dark, e.glow);
    }
    d.Frustum(Sym({0, -1.2f, 0.6f, -0.6f, 0.7f, 1.4f, 0.3f, 1.8f}), 0.8f, 1.2f, e.metal, e.armor, -1, 0.7f);
    d.Box(V3(-0.25f, 1.2f, -0.8f), V3(0.25f, 1.35f, -0.4f), e.glass);
    return m;
}

// Type 106: a broad fortress ship; guns at (0, -0.4) and (+-2.0, -2.2).
ModelData EnemyD06() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x8A6A20, 0xFFC040);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -1.2f, 1.5f, -1.6f, 2.75f, -2.5f, 2.6f, 0.8f, 1.4f, 2.5f}), -0.8f, 0.8f, e.hull, e.armor, e.dark, 0.78f);
    Mesh& d = m.AddMesh("detail");
    for (int s = -1; s <= 1; s += 2) {
        Barrel(d, 2.0f * s, 0.3f, -1.2f, -2.2f, 0.15f, e.dark, e.glow);
        d.CylinderZ(1.2f * s, 0, 0.35f, 2.2f, 2.8f, 8, e.dark, e.glow);
    }
    Barrel(d, 0, 0.5f, 0.3f, -0.4f, 0.12f, e.dark, e.glow);
    d.Cylinder(0, 0.6f, 0.7f, 0.8f, 1.1f, 10, e.metal, e.glass);
    return m;
}

// Type 201: a side-entering carrier; its missile pods are separate models.
ModelData EnemyH01() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x3A7A8A, 0x70F0FF);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -1.5f, 0.7f, -1.0f, 1.2f, 0.4f, 0.9f, 1.4f, 0.3f, 1.5f}), -0.7f, 0.7f, e.hull, e.armor, e.dark, 0.7f);
    Mesh& d = m.AddMesh("detail");
    d.Pyramid(Sym({0, -0.8f, 0.3f, -0.2f, 0.3f, 0.5f}), 0.7f, V3(0, 1.0f, 0.0f), e.glass, -1);
    for (int s = -1; s <= 1; s += 2) d.Box(V3(1.1f * s - 0.2f, -0.1f, -0.4f), V3(1.1f * s + 0.2f, 0.3f, 0.4f), e.dark, e.glow);
    return m;
}

ModelData EnemyH01Pod(float side) {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x3A7A8A, 0x70F0FF);
    Mesh& me = m.AddMesh("pod");
    float x = 1.5f * side;
    me.Frustum({x - 0.3f, -0.6f, x + 0.3f, -0.6f, x + 0.3f, 0.8f, x - 0.3f, 0.8f}, -0.3f, 0.3f, e.hull, e.armor, e.dark, 0.8f);
    for (int k = -1; k <= 1; k += 2) me.CylinderZ(x + 0.13f * k, 0.05f, 0.1f, -0.4f, -0.8f, 6, e.dark, e.glow);
    me.CylinderZ(x, 0, 0.18f, 0.8f, 1.0f, 6, e.dark, e.glow);
    return m;
}

// Type 202: a ring ship; the mesh "Ring" spins about the model's centre.
ModelData EnemyH02() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x6A4AB0, 0xC080FF);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -1.8f, 0.5f, -1.2f, 0.7f, 0.6f, 0.4f, 1.7f}), -0.7f, 0.7f, e.hull, e.armor, e.dark, 0.7f);
    Mesh& d = m.AddMesh("detail");
    for (int s = -1; s <= 1; s += 2) Barrel(d, 0.9f * s, 0, -0.6f, -2.4f, 0.09f, e.dark, e.glow);
    d.Cylinder(0, 0, 0.35f, 0.7f, 0.95f, 8, e.glass, e.glass);
    Mesh& ring = m.AddMesh("Ring");
    ring.Annulus(0, 0, 1.15f, 1.4f, -0.15f, 0.15f, 20, e.dark, e.armor, e.metal);
    for (int k = 0; k < 4; ++k) {  // spokes, so the spin shows
        Mesh spoke("s");
        spoke.Box(V3(-0.08f, -0.08f, 0.55f), V3(0.08f, 0.08f, 1.2f), e.glow);
        spoke.Transform(45.0f + 90.0f * k, 0, 0, V3());
        ring.Append(spoke);
    }
    return m;
}

// The mid-boss: a heavy interceptor with laser emitters at the front and twin gun clusters.
ModelData EnemyY01() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x2A5AA0, 0x60E0FF);
    Mesh& me = m.AddMesh("hull");
    me.Frustum(Sym({0, -2.4f, 0.9f, -1.9f, 2.0f, -0.6f, 2.5f, 1.6f, 1.6f, 3.0f, 0.6f, 2.6f}), -0.8f, 0.8f, e.hull, e.armor, e.dark, 0.72f);
    Mesh& d = m.AddMesh("detail");
    for (int s = -1; s <= 1; s += 2) {
        Barrel(d, 0.6f * s, 0.3f, -0.8f, -1.5f, 0.1f, e.dark, e.glow);
        d.Frustum({1.6f * s, -1.4f, 2.6f * s, -2.6f, 2.9f * s, -2.3f, 2.2f * s, -0.6f}, -0.3f, 0.35f, e.armor, e.armor, e.dark, 0.85f);
        d.CylinderZ(1.2f * s, 0, 0.4f, 2.6f, 3.3f, 8, e.dark, e.glow);
    }
    d.Box(V3(-0.5f, 0.2f, -2.5f), V3(0.5f, 0.5f, -2.1f), e.dark, e.glow);   // laser emitter bar
    d.Frustum(Sym({0, -1.0f, 0.6f, -0.5f, 0.7f, 1.2f, 0.3f, 1.6f}), 0.8f, 1.25f, e.metal, e.armor, -1, 0.65f);
    d.Box(V3(-0.3f, 1.25f, -0.6f), V3(0.3f, 1.4f, -0.2f), e.glass);
    return m;
}

// The boss body: a core with a turret "Gun1" and two rings "Ring" and "Ring2", all centred on
// the origin, about which the game turns them.
ModelData Boss() {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x6A2A6A, 0xFF60D0);
    Mesh& me = m.AddMesh("Body");
    me.Frustum(Sym({0, -2.5f, 1.3f, -2.1f, 2.25f, -0.6f, 2.25f, 1.0f, 1.3f, 2.5f, 0, 2.4f}), -0.9f, 0.8f, e.hull, e.armor, e.dark, 0.7f);
    me.Frustum(Sym({0, -1.6f, 0.9f, -1.2f, 1.2f, 0.6f, 0.6f, 1.6f}), 0.8f, 1.1f, e.metal, e.hull, -1, 0.8f);
    for (int s = -1; s <= 1; s += 2) {
        me.CylinderZ(0.9f * s, -0.2f, 0.45f, 2.2f, 3.0f, 10, e.dark, e.glow);
        me.Box(V3(1.7f * s - 0.25f, 0.6f, -0.4f), V3(1.7f * s + 0.25f, 0.95f, 0.4f), e.dark, e.glow);
    }
    Mesh& gun = m.AddMesh("Gun1");
    gun.Cylinder(0, 0, 0.55f, 1.1f, 1.5f, 10, e.armor, e.metal);
    for (int s = -1; s <= 1; s += 2) Barrel(gun, 0.18f * s, 1.3f, -0.3f, -1.2f, 0.09f, e.dark, e.glow);
    gun.Box(V3(-0.15f, 1.5f, 0.0f), V3(0.15f, 1.62f, 0.3f), e.glass);
    Mesh& ring = m.AddMesh("Ring");
    ring.Annulus(0, 0, 2.55f, 2.8f, -0.12f, 0.12f, 28, e.dark, e.glow, e.metal);
    Mesh& ring2 = m.AddMesh("Ring2");
    ring2.Annulus(0, 0, 3.0f, 3.15f, -0.08f, 0.08f, 32, e.dark, e.armor, e.glow);
    return m;
}

// A wing: root at the pivot (the model's origin), extending along +x (side +1) or -x (side -1),
// with its laser gun where the game fires it from (twice the pivot: |x| 2.025 out, z 1.52 out).
ModelData BossWing(float side, float zSide) {
    ModelData m; EnemyMats e = AddEnemyMats(m, 0x6A2A6A, 0xFF60D0);
    Mesh& me = m.AddMesh("wing");
    std::vector<float> w = {0.0f, -0.9f * zSide, 3.0f * side, -1.6f * zSide, 3.2f * side, -0.6f * zSide,
                            2.2f * side, 0.9f * zSide, 0.0f, 0.9f * zSide};
    me.Frustum(w, -0.25f, 0.25f, e.hull, e.armor, e.dark, 0.9f);
    me.CylinderZ(2.025f * side, 0.05f, 0.22f, -1.2f * zSide + 0.3f * zSide, -1.52f * zSide - 0.5f * zSide, 8, e.dark, e.glow);
    for (int k = 0; k < 3; ++k) {
        float x = (0.8f + 0.7f * k) * side;
        me.Box(V3(x - 0.08f, 0.25f, -0.5f), V3(x + 0.08f, 0.32f, 0.5f), e.glow);
    }
    return m;
}

} // namespace

bool MakeShips(const std::string& root) {
    bool ok = true;
    ok &= SaveSto(root, "player_001.sto", Player());
    ok &= SaveSto(root, "player_shield.sto", Shield());
    ok &= SaveSto(root, "Enemy_01.sto", Enemy01());
    ok &= SaveSto(root, "Enemy_02.sto", Enemy02());
    ok &= SaveSto(root, "Enemy_d01.sto", EnemyD01());
    ok &= SaveSto(root, "enemy_03.sto", Enemy03());
    ok &= SaveSto(root, "Enemy_d02.sto", EnemyD02());
    ok &= SaveSto(root, "Enemy_04.sto", Enemy04());
    ok &= SaveSto(root, "Enemy_d04.sto", EnemyD04());
    ok &= SaveSto(root, "Enemy_d05.sto", EnemyD05());
    ok &= SaveSto(root, "Enemy_d06.sto", EnemyD06());
    ok &= SaveSto(root, "enemy_h01.sto", EnemyH01());
    ok &= SaveSto(root, "enemy_h01_podL.sto", EnemyH01Pod(-1));
    ok &= SaveSto(root, "enemy_h01_podR.sto", EnemyH01Pod(1));
    ok &= SaveSto(root, "enemy_h02.sto", EnemyH02());
    ok &= SaveSto(root, "enemy_y01.sto", EnemyY01());
    ok &= SaveSto(root, "Boss_01.sto", Boss());
    ok &= SaveSto(root, "Boss_01_wing1.sto", BossWing(1, 1));
    ok &= SaveSto(root, "Boss_01_wing2.sto", BossWing(-1, 1));
    ok &= SaveSto(root, "Boss_01_wing3.sto", BossWing(-1, -1));
    ok &= SaveSto(root, "Boss_01_wing4.sto", BossWing(1, -1));
    return ok;
}

} // namespace dg
