/*
 * Renders one model into an image with an orthographic camera. It builds a view basis from the
 * view's direction and up vector, then projects every vertex once to find the model's extent and a
 * scale that fits it inside the margin. Each triangle is then rasterised with barycentric tests at
 * pixel centres and a per-pixel depth buffer. Faces are shaded flat with their group's material
 * under one fixed light, then multiplied by the nearest texel of the material's texture, which is
 * loaded once per name into a cache shared by every call.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "pf_file.h"
#include "sr_Model.h"

namespace dg {
namespace {

struct Vec { float x, y, z; };
float DotV(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec CrossV(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Norm(Vec a) { float l = std::sqrt(DotV(a, a)); return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : a; }

// Loads a texture by name on first use. A file that fails to read is cached as an empty image, so
// it is not tried again and yields nullptr every time. Returned pointers stay valid because
// std::map never moves its entries on insertion.
const Image* Texture(const char* name) {
    static std::map<std::string, Image> cache;
    if (!name || !*name) return nullptr;
    auto it = cache.find(name);
    if (it == cache.end()) {
        Image img;
        if (!ReadBMP(pf::ResolvePath(name), img)) img = Image();
        it = cache.emplace(name, img).first;
    }
    return it->second.W() ? &it->second : nullptr;
}

} // namespace

void RenderModel(sr_Model& m, const View& view, Image& img, int margin) {
    const int W = img.W(), H = img.H();
    Vec fwd = Norm({view.dir[0], view.dir[1], view.dir[2]});
    Vec up = {view.up[0], view.up[1], view.up[2]};
    // right is up × fwd and vup is fwd × right, so vup is the part of up square to fwd. If up is
    // parallel to dir, right comes out zero and every vertex projects onto one line.
    Vec right = Norm(CrossV(up, fwd));   // left-handed look-at, as the renderer's camera
    Vec vup = CrossV(fwd, right);
    // fit
    float mnx = 1e30f, mxx = -1e30f, mny = 1e30f, mxy = -1e30f;
    for (int i = 0; i < m.GetMeshCount(); ++i) {
        sr_Polygon* p = m.GetMesh(i);
        for (int k = 0; k < p->VertexCount; ++k) {
            Vec v{p->Vertices[k].x, p->Vertices[k].y, p->Vertices[k].z};
            float sx = DotV(v, right), sy = DotV(v, vup);
            mnx = std::min(mnx, sx); mxx = std::max(mxx, sx); mny = std::min(mny, sy); mxy = std::max(mxy, sy);
        }
    }
    // A model with no vertices leaves the minima above the maxima, and nothing is drawn.
    if (mnx > mxx) return;
    // A 240-pixel image with margin 12 leaves 216 pixels; an extent of 4 by 2 units gives min(54,
    // 108) = 54 pixels per unit. The 1e-3 floor keeps a flat extent from dividing by zero.
    float scale = std::min((W - 2 * margin) / std::max(1e-3f, mxx - mnx), (H - 2 * margin) / std::max(1e-3f, mxy - mny));
    float cx = (mnx + mxx) / 2, cy = (mny + mxy) / 2;
    std::vector<float> depth((size_t)W * H, 1e30f);
    Vec light = Norm({1, -2, 1});
    // materials by index: the first MaterialCount of the list
    std::vector<sr_Material*> mats;
    for (int k = 0; k < m.MaterialCount; ++k) mats.push_back(m.GetMaterial(k));
    for (int i = 0; i < m.GetMeshCount(); ++i) {
        sr_Polygon* p = m.GetMesh(i);
        int face = 0;
        // A mesh's faces are taken in runs, FaceCounts[i][k] faces for material k in order. With
        // no materials the loop runs once over all faces and uses no material. face never passes
        // FaceCount, even if the counts add up to more.
        for (int k = 0; k < std::max(1, m.MaterialCount); ++k) {
            int count = m.MaterialCount ? m.FaceCounts[i][k] : p->FaceCount;
            sr_Material* mt = k < (int)mats.size() ? mats[(size_t)k] : nullptr;
            const Image* tex = mt ? Texture(mt->TextureName) : nullptr;
            for (int f = 0; f < count && face < p->FaceCount; ++f, ++face) {
                int* ix = p->Faces[face];
                Vec v[3];
                float sx[3], sy[3], sz[3];
                for (int j = 0; j < 3; ++j) {
                    v[j] = {p->Vertices[ix[j]].x, p->Vertices[ix[j]].y, p->Vertices[ix[j]].z};
                    sx[j] = (DotV(v[j], right) - cx) * scale + W / 2.0f;
                    sy[j] = (DotV(v[j], vup) - cy) * scale;   // y up
                    sz[j] = DotV(v[j], fwd);
                }
                float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
                if (area >= 0) continue;   // counter-clockwise on screen: culled
                const sr_Vector& n0 = p->Normals[ix[0]];
                Vec n = Norm({n0.x, n0.y, n0.z});
                // Lambert term against the reversed light: a normal of (0, 1, 0) gives 2/√6 ≈
                // 0.82. The whole face uses its first vertex's normal.
                float lam = std::max(0.0f, -DotV(n, light));
                Color base(1, 1, 1), emi, amb(1, 1, 1);
                float spec = 0;
                if (mt) {
                    base = Color(mt->Diffuse.x, mt->Diffuse.y, mt->Diffuse.z);
                    emi = Color(mt->Emissive.x, mt->Emissive.y, mt->Emissive.z);
                    amb = Color(mt->Ambient.x, mt->Ambient.y, mt->Ambient.z);
                    spec = mt->Specular.x;
                }
                // Without a material this is 0.3 + lam on the default emissive, for example 1.12
                // for the normal above; values over 1 wait for the final Clamp.
                Color shade = emi + amb * 0.3f + base * lam;
                (void)spec;
                int x0 = std::max(0, (int)std::floor(std::min({sx[0], sx[1], sx[2]})));
                int x1 = std::min(W - 1, (int)std::ceil(std::max({sx[0], sx[1], sx[2]})));
                float syd[3] = {H / 2.0f - sy[0], H / 2.0f - sy[1], H / 2.0f - sy[2]};  // to image rows
                int y0 = std::max(0, (int)std::floor(std::min({syd[0], syd[1], syd[2]})));
                int y1 = std::min(H - 1, (int)std::ceil(std::max({syd[0], syd[1], syd[2]})));
                // den is twice the signed area in row coordinates; near-zero triangles are skipped
                // so it is never divided by.
                float den = (sx[1] - sx[0]) * (syd[2] - syd[0]) - (sx[2] - sx[0]) * (syd[1] - syd[0]);
                if (std::fabs(den) < 1e-9f) continue;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        float px = x + 0.5f, py = y + 0.5f;
                        float b1 = ((px - sx[0]) * (syd[2] - syd[0]) - (sx[2] - sx[0]) * (py - syd[0])) / den;
                        float b2 = ((sx[1] - sx[0]) * (py - syd[0]) - (px - sx[0]) * (syd[1] - syd[0])) / den;
                        float b0 = 1 - b1 - b2;
                        // A pixel centre outside the triangle has a negative weight; centres
                        // exactly on an edge are kept.
                        if (b0 < 0 || b1 < 0 || b2 < 0) continue;
                        float z = b0 * sz[0] + b1 * sz[1] + b2 * sz[2];
                        float& d = depth[(size_t)y * W + x];
                        // Smaller z is nearer along fwd. The buffer starts at 1e30, so the first
                        // triangle to cover a pixel always passes.
                        if (z >= d) continue;
                        d = z;
                        Color c = shade;
                        if (tex) {
                            // U and V are interpolated in screen space, which is exact for an
                            // orthographic view. The texel is floor(u × width), wrapped by
                            // GetWrap.
                            float u = b0 * p->U[ix[0]] + b1 * p->U[ix[1]] + b2 * p->U[ix[2]];
                            float vv = b0 * p->V[ix[0]] + b1 * p->V[ix[1]] + b2 * p->V[ix[2]];
                            Color t = tex->GetWrap((int)std::floor(u * tex->W()), (int)std::floor(vv * tex->H()));
                            c = c * t;
                        }
                        img.Set(x, y, c);
                    }
            }
        }
    }
    img.Clamp();
}

} // namespace dg
