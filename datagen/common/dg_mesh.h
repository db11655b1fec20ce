// Meshes for the model generators, in world units, and writers of the two model formats the
// game reads: the binary STOv3 format and the Metasequoia text format. Both are written at
// 100 file units per world unit (the game loads every model at scale 0.01).
//
// Triangles are stored so that (b - a) x (c - a) points out of the solid: clockwise seen from
// outside in the renderer's left-handed frame, which is the side it does not cull.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dg {

struct V3 {
    float x = 0, y = 0, z = 0;
    V3() = default;
    V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(float k) const { return {x * k, y * k, z * k}; }
};
V3 Cross(const V3& a, const V3& b);
float Dot(const V3& a, const V3& b);
V3 Normalized(const V3& a);

struct MeshMaterial {
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float ambient[3] = {0.4f, 0.4f, 0.4f};
    float specular[3] = {0.3f, 0.3f, 0.3f};
    float emissive[3] = {0, 0, 0};
    float power = 10;
    int blend = 0;
    std::string texture;  // path as the game opens it ("Data\Texture\...") or empty
};
MeshMaterial Mat(uint32_t rgb, float emissive = 0.0f, float specular = 0.3f, float ambient = 0.5f);

struct MeshVertex { V3 p, n; float u = 0, v = 0; };

class Mesh {
public:
    explicit Mesh(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    // One flat triangle; the order is fixed so that its normal agrees with 'out' (when given).
    void Tri(V3 a, V3 b, V3 c, int mat, const V3* out = nullptr,
             std::array<float, 6> uv = {0, 0, 0, 0, 0, 0});
    void Quad(V3 a, V3 b, V3 c, V3 d, int mat, const V3* out = nullptr,
              std::array<float, 8> uv = {0, 0, 0, 1, 1, 1, 1, 0});
    // A prism over a star-shaped outline (x, z pairs) from y0 to y1; the top outline is the bottom
    // one scaled by topScale about the outline's centre and shifted by topShift (x, z).
    void Frustum(const std::vector<float>& xz, float y0, float y1, int matSide, int matTop, int matBottom,
                 float topScale = 1.0f, float topShiftX = 0, float topShiftZ = 0);
    // A box from min to max.
    void Box(V3 mn, V3 mx, int mat, int matTop = -1);
    // A pyramid/wedge: the outline at y0, apex at (ax, y1, az).
    void Pyramid(const std::vector<float>& xz, float y0, V3 apex, int matSide, int matBottom);
    // A cylinder around the axis through c along y (radius r, from y0 to y1).
    void Cylinder(float cx, float cz, float r, float y0, float y1, int segs, int matSide, int matCaps);
    // A cylinder along z (for barrels and engines): centre (cx, cy), from z0 to z1.
    void CylinderZ(float cx, float cy, float r, float z0, float z1, int segs, int matSide, int matCaps, float r1 = -1);
    // A flat ring band (annulus) around the y axis through (cx, cz), of thickness h.
    void Annulus(float cx, float cz, float rIn, float rOut, float y0, float y1, int segs, int matSide, int matTop,
                 int matOuter = -1);
    // A double-sided thin panel (both faces drawn).
    void Panel(V3 a, V3 b, V3 c, V3 d, int mat);
    void Transform(float yawDeg, float pitchDeg, float rollDeg, V3 move);
    void Mirror(int axis);  // mirrors positions and normals and fixes the winding
    void Append(const Mesh& o);
    const std::vector<MeshVertex>& Vertices() const { return v_; }
    const std::vector<std::array<int, 3>>& Triangles() const { return t_; }
    const std::vector<int>& TriMaterials() const { return tm_; }
    void Bounds(V3& mn, V3& mx) const;
private:
    std::string name_;
    std::vector<MeshVertex> v_;
    std::vector<std::array<int, 3>> t_;
    std::vector<int> tm_;
};

struct ModelData {
    std::vector<MeshMaterial> materials;
    std::vector<Mesh> meshes;
    int AddMaterial(const MeshMaterial& m) { materials.push_back(m); return (int)materials.size() - 1; }
    Mesh& AddMesh(const std::string& name) { meshes.emplace_back(name); return meshes.back(); }
};

std::vector<uint8_t> StoBytes(const ModelData& m);
std::string MqoText(const ModelData& m);

} // namespace dg
