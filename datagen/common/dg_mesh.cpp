/*
 * Builds triangle meshes from primitive solids and writes them out as a binary model buffer or as
 * Metasequoia text. Every primitive ends in Tri, which drops degenerate triangles, turns the
 * winding to face a given outward direction and appends three unshared vertices, one triangle and
 * its material index; so v_ holds three vertices per triangle and t_ and tm_ stay the same length.
 * Transform, Mirror and Append then edit the collected vertices, and StoBytes and MqoText read
 * them back together with the ModelData material table.
 */
#include "dg_mesh.h"
#include "dg_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dg {

V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector yields +y rather than dividing by zero, so normals always come out with
// unit length.
V3 Normalized(const V3& a) {
    float l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0f / l) : V3(0, 1, 0);
}

// Ambient and emissive are the diffuse colour scaled by their factors and specular is grey; the
// shininess power is fixed at 12.
MeshMaterial Mat(uint32_t rgb, float emissive, float specular, float ambient) {
    MeshMaterial m;
    float r = ((rgb >> 16) & 0xFF) / 255.0f, g = ((rgb >> 8) & 0xFF) / 255.0f, b = (rgb & 0xFF) / 255.0f;
    m.diffuse[0] = r; m.diffuse[1] = g; m.diffuse[2] = b; m.diffuse[3] = 1;
    m.ambient[0] = r * ambient; m.ambient[1] = g * ambient; m.ambient[2] = b * ambient;
    m.specular[0] = m.specular[1] = m.specular[2] = specular;
    m.emissive[0] = r * emissive; m.emissive[1] = g * emissive; m.emissive[2] = b * emissive;
    m.power = 12;
    return m;
}

// The outward direction only picks the winding. For example, a=(0,0,0), b=(1,0,0), c=(0,0,1) gives
// n=(0,-1,0); with out=(0,1,0) the dot is -1, so b and c and their UVs swap and n becomes (0,1,0).
// Vertices are never shared, so each triangle is flat shaded.
void Mesh::Tri(V3 a, V3 b, V3 c, int mat, const V3* out, std::array<float, 6> uv) {
    V3 n = Cross(b - a, c - a);
    if (Dot(n, n) < 1e-12f) return;  // degenerate
    if (out && Dot(n, *out) < 0) {
        std::swap(b, c);
        std::swap(uv[2], uv[4]); std::swap(uv[3], uv[5]);
        n = n * -1.0f;
    }
    n = Normalized(n);
    int base = (int)v_.size();
    v_.push_back({a, n, uv[0], uv[1]});
    v_.push_back({b, n, uv[2], uv[3]});
    v_.push_back({c, n, uv[4], uv[5]});
    t_.push_back({base, base + 1, base + 2});
    tm_.push_back(mat);
}

void Mesh::Quad(V3 a, V3 b, V3 c, V3 d, int mat, const V3* out, std::array<float, 8> uv) {
    // Without a direction the first half's normal is used, so both halves get the same winding.
    V3 o = out ? *out : Cross(b - a, c - a);
    Tri(a, b, c, mat, &o, {uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]});
    Tri(a, c, d, mat, &o, {uv[0], uv[1], uv[4], uv[5], uv[6], uv[7]});
}

// Extrudes a polygon in the xz plane from y0 to y1; the top ring is scaled about the centroid by
// topScale and shifted by sx, sz. With topScale 0 every top point collapses to ct, so the top fan
// and one half of each side quad are degenerate and Tri drops them, which leaves a cone.
void Mesh::Frustum(const std::vector<float>& xz, float y0, float y1, int matSide, int matTop, int matBottom,
                   float topScale, float sx, float sz) {
    size_t n = xz.size() / 2;
    // Fewer than three points cannot enclose an area, so nothing is emitted.
    if (n < 3) return;
    float cx = 0, cz = 0;
    for (size_t i = 0; i < n; ++i) { cx += xz[2 * i]; cz += xz[2 * i + 1]; }
    cx /= n; cz /= n;
    auto bot = [&](size_t i) { return V3(xz[2 * (i % n)], y0, xz[2 * (i % n) + 1]); };
    auto top = [&](size_t i) {
        return V3(cx + (xz[2 * (i % n)] - cx) * topScale + sx, y1, cz + (xz[2 * (i % n) + 1] - cz) * topScale + sz);
    };
    V3 up(0, 1, 0), down(0, -1, 0);
    V3 ct(cx + sx, y1, cz + sz), cb(cx, y0, cz);
    for (size_t i = 0; i < n; ++i) {
        if (matTop >= 0) Tri(ct, top(i), top(i + 1), matTop, &up);
        if (matBottom >= 0) Tri(cb, bot(i), bot(i + 1), matBottom, &down);
        V3 mid = (bot(i) + bot(i + 1)) * 0.5f;
        // The side's outward direction is horizontal, from the centroid to the midpoint of the
        // bottom edge.
        V3 out(mid.x - cx, 0, mid.z - cz);
        Quad(bot(i), bot(i + 1), top(i + 1), top(i), matSide, &out);
    }
}

void Mesh::Box(V3 a, V3 b, int mat, int matTop) {
    // A negative top material means the top uses the side material.
    if (matTop < 0) matTop = mat;
    V3 p[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z},
               {a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    V3 nx(-1, 0, 0), px(1, 0, 0), ny(0, -1, 0), py(0, 1, 0), nz(0, 0, -1), pz(0, 0, 1);
    // Each face passes its own axis direction, so Tri sets the winding whatever the corner order.
    Quad(p[4], p[5], p[6], p[7], matTop, &py);
    Quad(p[0], p[1], p[2], p[3], mat, &ny);
    Quad(p[0], p[1], p[5], p[4], mat, &nz);
    Quad(p[3], p[2], p[6], p[7], mat, &pz);
    Quad(p[0], p[3], p[7], p[4], mat, &nx);
    Quad(p[1], p[2], p[6], p[5], mat, &px);
}

void Mesh::Pyramid(const std::vector<float>& xz, float y0, V3 apex, int matSide, int matBottom) {
    size_t n = xz.size() / 2;
    float cx = 0, cz = 0;
    for (size_t i = 0; i < n; ++i) { cx += xz[2 * i]; cz += xz[2 * i + 1]; }
    cx /= n; cz /= n;
    V3 down(0, -1, 0), cb(cx, y0, cz);
    // The reference point sits halfway up between the base and the apex, so a side whose cross
    // product points back toward it is flipped.
    V3 centre(cx, (y0 + apex.y) * 0.5f, cz);
    for (size_t i = 0; i < n; ++i) {
        V3 a(xz[2 * i], y0, xz[2 * i + 1]), b(xz[2 * ((i + 1) % n)], y0, xz[2 * ((i + 1) % n) + 1]);
        V3 out = Cross(b - a, apex - a);
        V3 mid = (a + b + apex) * (1.0f / 3);
        if (Dot(out, mid - centre) < 0) out = out * -1.0f;
        Tri(a, b, apex, matSide, &out);
        if (matBottom >= 0) Tri(cb, a, b, matBottom, &down);
    }
}

void Mesh::Cylinder(float cx, float cz, float r, float y0, float y1, int segs, int matSide, int matCaps) {
    std::vector<float> xz;
    // Angle 0 lies on +z, because sin drives x and cos drives z.
    for (int i = 0; i < segs; ++i) {
        float a = 2 * (float)M_PI * i / segs;
        xz.push_back(cx + r * std::sin(a)); xz.push_back(cz + r * std::cos(a));
    }
    // Both caps take matCaps; the top scale and shift keep Frustum's defaults.
    Frustum(xz, y0, y1, matSide, matCaps, matCaps);
}

void Mesh::CylinderZ(float cx, float cy, float r, float z0, float z1, int segs, int matSide, int matCaps, float r1) {
    // A negative r1 means the same radius at both ends; r1 of 0 makes a cone, and the front cap is
    // then skipped.
    if (r1 < 0) r1 = r;
    V3 c0(cx, cy, z0), c1(cx, cy, z1);
    // The z0 cap faces away from z1 whichever way the axis runs.
    V3 back(0, 0, z0 < z1 ? -1.0f : 1.0f), front = back * -1.0f;
    for (int i = 0; i < segs; ++i) {
        float a = 2 * (float)M_PI * i / segs, b = 2 * (float)M_PI * (i + 1) / segs;
        V3 p0(cx + r * std::cos(a), cy + r * std::sin(a), z0), p1(cx + r * std::cos(b), cy + r * std::sin(b), z0);
        V3 q0(cx + r1 * std::cos(a), cy + r1 * std::sin(a), z1), q1(cx + r1 * std::cos(b), cy + r1 * std::sin(b), z1);
        float m = (a + b) * 0.5f;
        V3 out(std::cos(m), std::sin(m), 0);
        Quad(p0, p1, q1, q0, matSide, &out);
        if (matCaps >= 0) {
            Tri(c0, p0, p1, matCaps, &back);
            if (r1 > 0) Tri(c1, q0, q1, matCaps, &front);
        }
    }
}

void Mesh::Annulus(float cx, float cz, float rIn, float rOut, float y0, float y1, int segs, int matSide, int matTop,
                   int matOuter) {
    // The top and bottom faces both use matTop; the outer wall falls back to matSide.
    if (matOuter < 0) matOuter = matSide;
    V3 up(0, 1, 0), down(0, -1, 0);
    for (int i = 0; i < segs; ++i) {
        float a = 2 * (float)M_PI * i / segs, b = 2 * (float)M_PI * (i + 1) / segs;
        auto P = [&](float r, float ang, float y) { return V3(cx + r * std::sin(ang), y, cz + r * std::cos(ang)); };
        float m = (a + b) * 0.5f;
        // The inner wall faces the axis, so its direction is the outward radial reversed.
        V3 out(std::sin(m), 0, std::cos(m)), in = out * -1.0f;
        Quad(P(rIn, a, y1), P(rOut, a, y1), P(rOut, b, y1), P(rIn, b, y1), matTop, &up);
        Quad(P(rIn, a, y0), P(rOut, a, y0), P(rOut, b, y0), P(rIn, b, y0), matTop, &down);
        Quad(P(rOut, a, y0), P(rOut, b, y0), P(rOut, b, y1), P(rOut, a, y1), matOuter, &out);
        Quad(P(rIn, a, y0), P(rIn, b, y0), P(rIn, b, y1), P(rIn, a, y1), matSide, &in);
    }
}

// Two-sided: the same quad is added twice with opposite directions, so Tri gives the copies
// opposite windings.
void Mesh::Panel(V3 a, V3 b, V3 c, V3 d, int mat) {
    V3 n = Cross(b - a, c - a), m = n * -1.0f;
    Quad(a, b, c, d, mat, &n);
    Quad(a, b, c, d, mat, &m);
}

static V3 Rot(const V3& p, float yaw, float pitch, float roll) {
    // roll about z, then pitch about x, then yaw about y (row-vector convention of the renderer)
    float cr = std::cos(roll), sr = std::sin(roll);
    V3 a(p.x * cr - p.y * sr, p.x * sr + p.y * cr, p.z);
    float cp = std::cos(pitch), sp = std::sin(pitch);
    V3 b(a.x, a.y * cp - a.z * sp, a.y * sp + a.z * cp);
    float cy = std::cos(yaw), sy = std::sin(yaw);
    return V3(b.x * cy + b.z * sy, b.y, -b.x * sy + b.z * cy);
}

// Normals are rotated but not moved, then renormalised against rounding.
void Mesh::Transform(float yawDeg, float pitchDeg, float rollDeg, V3 move) {
    const float k = (float)M_PI / 180.0f;
    for (auto& v : v_) {
        v.p = Rot(v.p, yawDeg * k, pitchDeg * k, rollDeg * k) + move;
        v.n = Normalized(Rot(v.n, yawDeg * k, pitchDeg * k, rollDeg * k));
    }
}

void Mesh::Mirror(int axis) {
    for (auto& v : v_) {
        if (axis == 0) { v.p.x = -v.p.x; v.n.x = -v.n.x; }
        if (axis == 1) { v.p.y = -v.p.y; v.n.y = -v.n.y; }
        if (axis == 2) { v.p.z = -v.p.z; v.n.z = -v.n.z; }
    }
    // A reflection reverses the winding, so swapping two corners restores the facing of every
    // triangle.
    for (auto& t : t_) std::swap(t[1], t[2]);
}

void Mesh::Append(const Mesh& o) {
    int base = (int)v_.size();
    v_.insert(v_.end(), o.v_.begin(), o.v_.end());
    // Indices from the other mesh are offset by this mesh's old vertex count.
    for (auto t : o.t_) t_.push_back({t[0] + base, t[1] + base, t[2] + base});
    tm_.insert(tm_.end(), o.tm_.begin(), o.tm_.end());
}

void Mesh::Bounds(V3& mn, V3& mx) const {
    // On an empty mesh the bounds stay inverted, with mn above mx.
    mn = V3(1e30f, 1e30f, 1e30f); mx = V3(-1e30f, -1e30f, -1e30f);
    for (auto& v : v_) {
        mn.x = std::min(mn.x, v.p.x); mn.y = std::min(mn.y, v.p.y); mn.z = std::min(mn.z, v.p.z);
        mx.x = std::max(mx.x, v.p.x); mx.y = std::max(mx.y, v.p.y); mx.z = std::max(mx.z, v.p.z);
    }
}

// Triangles of a mesh in material order (stable within a material), as both formats need.
static std::vector<int> MaterialOrder(const Mesh& m, int materials) {
    std::vector<int> order;
    // Triangles whose material index is outside [0, materials) get no place in the order.
    for (int k = 0; k < materials; ++k)
        for (size_t i = 0; i < m.Triangles().size(); ++i)
            if (m.TriMaterials()[i] == k) order.push_back((int)i);
    return order;
}

// Each mesh writes a header (vertex count, ordered triangle count, material count, name), the
// whole material table again, the vertices with positions times S, the indices in material order
// and a palette of triangles per material. The palette counts match the runs in the index order,
// so each count covers that material's triangles.
std::vector<uint8_t> StoBytes(const ModelData& md) {
    const float S = 100.0f;
    Bytes b;
    b.Str("STOv3\n");
    int nm = (int)md.materials.size();
    for (const Mesh& m : md.meshes) {
        std::vector<int> order = MaterialOrder(m, nm);
        b.Str("Model\n");
        b.I32((int32_t)m.Vertices().size());
        b.I32((int32_t)order.size());
        b.I32(nm);
        b.Str(m.Name());
        b.Str("\nMaterial\n");
        b.I32(nm);
        for (const MeshMaterial& mt : md.materials) {
            for (int i = 0; i < 4; ++i) b.F32(mt.diffuse[i]);
            for (int i = 0; i < 3; ++i) b.F32(mt.ambient[i]);
            // The ambient, specular and emissive blocks each get a fourth component fixed at 1.
            b.F32(1);
            for (int i = 0; i < 3; ++i) b.F32(mt.specular[i]);
            b.F32(1);
            for (int i = 0; i < 3; ++i) b.F32(mt.emissive[i]);
            b.F32(1);
            b.F32(mt.power);
            b.I32(mt.blend);
            // A material without a texture writes "---"; one with a texture gets a "..\\" prefix.
            b.Str(mt.texture.empty() ? std::string("---") : "..\\" + mt.texture);
            b.Str("\n");
        }
        b.Str("Vertex\n");
        for (const MeshVertex& v : m.Vertices()) {
            b.F32(v.p.x * S); b.F32(v.p.y * S); b.F32(v.p.z * S);
            b.F32(v.n.x); b.F32(v.n.y); b.F32(v.n.z);
            b.F32(v.u); b.F32(v.v);
        }
        b.Str("Index\n");
        for (int i : order)
            for (int k = 0; k < 3; ++k) b.I32(m.Triangles()[i][k]);
        b.Str("Palette\n");
        for (int k = 0; k < nm; ++k) {
            int c = 0;
            for (int t : m.TriMaterials()) c += (t == k);
            b.I32(c);
        }
        b.Str("\n");
    }
    b.Str("Eof\n");
    return b.b;
}

static std::string F(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    // Rounding can print small negatives such as -0.00004 as "-0.0000", which is written as plain
    // zero.
    if (s == "-0.0000") s = "0.0000";
    return s;
}

std::string MqoText(const ModelData& md) {
    const float S = 100.0f;
    std::string o;
    auto line = [&](const std::string& s) { o += s; o += "\r\n"; };
    line("Metasequoia Document");
    line("Format Text Ver 1.0");
    line("");
    line("Scene {");
    line("\tamb 0.250 0.250 0.250");
    line("}");
    line("Material " + std::to_string(md.materials.size()) + " {");
    int idx = 0;
    for (const MeshMaterial& m : md.materials) {
        // col carries the diffuse colour; dif scales it (1 here), emi is given relative to col.
        float r = m.diffuse[0], g = m.diffuse[1], bl = m.diffuse[2];
        float mx = std::max(r, std::max(g, bl));
        // Emission is written relative to the brightest diffuse channel: Mat(0x804000, 0.4, ...)
        // gives diffuse about (0.5, 0.25, 0) and emissive (0.2, 0.1, 0), so emi = 0.2 / 0.5 = 0.4,
        // the factor given to Mat.
        float emi = mx > 0 ? std::max(m.emissive[0], std::max(m.emissive[1], m.emissive[2])) / mx : 0;
        // Ambient becomes one grey level, the mean of its three channels; specular takes only its
        // red channel.
        float amb = (m.ambient[0] + m.ambient[1] + m.ambient[2]) / 3;
        std::string l = "\t\"mat" + std::to_string(idx++) + "\" col(" + F(r) + " " + F(g) + " " + F(bl) + " " +
                        F(m.diffuse[3]) + ") dif(1.000) amb(" + F(amb) + ") emi(" + F(emi) + ") spc(" +
                        F(m.specular[0]) + ") power(" + F(m.power) + ")";
        if (!m.texture.empty()) l += " tex(\"" + m.texture + "\")";
        line(l);
    }
    line("}");
    for (const Mesh& m : md.meshes) {
        line("Object \"" + m.Name() + "\" {");
        line("\tvisible 15");
        line("\tshading 0");
        // The reader mirrors z, so positions are written with z negated; normals are not mirrored.
        line("\tvertex " + std::to_string(m.Vertices().size()) + " {");
        for (const MeshVertex& v : m.Vertices()) line("\t\t" + F(v.p.x * S) + " " + F(v.p.y * S) + " " + F(-v.p.z * S));
        line("\t}");
        line("\tnormal " + std::to_string(m.Vertices().size()) + " {");
        for (const MeshVertex& v : m.Vertices()) line("\t\t" + F(v.n.x) + " " + F(v.n.y) + " " + F(v.n.z));
        line("\t}");
        line("\tface " + std::to_string(m.Triangles().size()) + " {");
        // Faces keep their stored order; each corner carries its own vertex's UV.
        for (size_t i = 0; i < m.Triangles().size(); ++i) {
            auto t = m.Triangles()[i];
            const auto& V = m.Vertices();
            line("\t\t3 V(" + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + ") M(" +
                 std::to_string(m.TriMaterials()[i]) + ") UV(" + F(V[t[0]].u) + " " + F(V[t[0]].v) + " " +
                 F(V[t[1]].u) + " " + F(V[t[1]].v) + " " + F(V[t[2]].u) + " " + F(V[t[2]].v) + ")");
        }
        line("\t}");
        line("}");
    }
    line("Eof");
    return o;
}

} // namespace dg
