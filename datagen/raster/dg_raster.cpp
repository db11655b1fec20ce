/*
 * Draws models into an image through a Canvas, which fixes an orthographic camera: a view basis,
 * the view-plane point placed at the picture's centre, a pixel scale and a depth buffer sized to
 * the image. Draw can be called several times on one Canvas, each time with the model turned,
 * moved and faded, and all the draws share the depth buffer so models hide each other. Extent
 * projects a model with the same basis, so RenderModel can pick the centre and scale before it
 * builds a Canvas. Textures are cached by name across all calls.
 */
#include "dg_raster.h"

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

// A file that fails to load is cached as an empty image and yields nullptr from then on; std::map
// entries never move, so the returned pointers stay valid.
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

// right is up × fwd and up becomes fwd × right, the given up made square to fwd. An up parallel to
// dir makes right zero.
void Basis(const View& view, Vec& fwd, Vec& right, Vec& up) {
    fwd = Norm({view.dir[0], view.dir[1], view.dir[2]});
    right = Norm(CrossV({view.up[0], view.up[1], view.up[2]}, fwd));  // left-handed look-at
    up = CrossV(fwd, right);
}

// Rolls about z first, then yaws about y; normals get the same turn so the lighting follows the
// model. A yaw of 90° sends (1, 0, 0) to (0, 0, -1).
Vec Turn(Vec p, float yaw, float roll) {
    float cr = std::cos(roll), sr = std::sin(roll);
    Vec a{p.x * cr - p.y * sr, p.x * sr + p.y * cr, p.z};
    float cy = std::cos(yaw), sy = std::sin(yaw);
    return {a.x * cy + a.z * sy, a.y, -a.x * sy + a.z * cy};
}

} // namespace

// The Canvas keeps a reference to img, and the depth buffer is sized from img's dimensions now, so
// both must stay as they are while the Canvas is used.
Canvas::Canvas(Image& img, const View& view, float centreX, float centreY, float pixelsPerUnit)
    : img_(img), cx_(centreX), cy_(centreY), scale_(pixelsPerUnit), depth_((size_t)img.W() * img.H(), 1e30f) {
    Vec f, r, u;
    Basis(view, f, r, u);
    fwd_[0] = f.x; fwd_[1] = f.y; fwd_[2] = f.z;
    right_[0] = r.x; right_[1] = r.y; right_[2] = r.z;
    up_[0] = u.x; up_[1] = u.y; up_[2] = u.z;
}

// The minima start at 1e30 and the maxima at -1e30, so a model with no vertices returns min > max.
// No turn or offset is applied, so the extent matches only a Draw at the default placement.
void Canvas::Extent(sr_Model& m, const View& view, float& mnx, float& mxx, float& mny, float& mxy) {
    Vec f, r, u;
    Basis(view, f, r, u);
    mnx = mny = 1e30f; mxx = mxy = -1e30f;
    for (int i = 0; i < m.GetMeshCount(); ++i) {
        sr_Polygon* p = m.GetMesh(i);
        for (int k = 0; k < p->VertexCount; ++k) {
            Vec v{p->Vertices[k].x, p->Vertices[k].y, p->Vertices[k].z};
            float sx = DotV(v, r), sy = DotV(v, u);
            mnx = std::min(mnx, sx); mxx = std::max(mxx, sx); mny = std::min(mny, sy); mxy = std::max(mxy, sy);
        }
    }
}

void Canvas::Draw(sr_Model& m, float ox, float oy, float oz, float yawDeg, float rollDeg, float alpha) {
    const int W = img_.W(), H = img_.H();
    const Vec fwd{fwd_[0], fwd_[1], fwd_[2]}, right{right_[0], right_[1], right_[2]}, vup{up_[0], up_[1], up_[2]};
    // Degrees to radians: 90 becomes π/2.
    const float yaw = yawDeg * (float)M_PI / 180, roll = rollDeg * (float)M_PI / 180;
    const Vec light = Norm({1, -2, 1});
    for (int i = 0; i < m.GetMeshCount(); ++i) {
        sr_Polygon* p = m.GetMesh(i);
        int face = 0;
        for (int k = 0; k < std::max(1, m.MaterialCount); ++k) {
            int count = m.MaterialCount ? m.FaceCounts[i][k] : p->FaceCount;
            sr_Material* mt = k < m.MaterialCount ? m.GetMaterial(k) : nullptr;
            const Image* tex = mt ? Texture(mt->TextureName) : nullptr;
            int blend = mt ? mt->BlendMode : 0;
            // The material's alpha is multiplied by the call's: 0.5 and 0.8 give 0.4, which sends
            // even a blend-0 material down the blended path.
            float matAlpha = (mt ? mt->Alpha : 1.0f) * alpha;
            for (int f = 0; f < count && face < p->FaceCount; ++f, ++face) {
                int* ix = p->Faces[face];
                float sx[3], sy[3], sz[3];
                for (int j = 0; j < 3; ++j) {
                    Vec v = Turn({p->Vertices[ix[j]].x, p->Vertices[ix[j]].y, p->Vertices[ix[j]].z}, yaw, roll);
                    v = {v.x + ox, v.y + oy, v.z + oz};
                    sx[j] = (DotV(v, right) - cx_) * scale_ + W / 2.0f;
                    sy[j] = H / 2.0f - (DotV(v, vup) - cy_) * scale_;  // image rows run down
                    sz[j] = DotV(v, fwd);
                }
                // on screen with y up, the renderer keeps clockwise triangles only
                float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
                // Rows already run down here, so a triangle clockwise with y up has a positive
                // area. Zero-area triangles are dropped too, which keeps den below from ever being
                // zero.
                if (area <= 0) continue;
                const sr_Vector& n0 = p->Normals[ix[0]];
                Vec n = Norm(Turn({n0.x, n0.y, n0.z}, yaw, roll));
                float lam = std::max(0.0f, -DotV(n, light));
                Color base(1, 1, 1), emi, amb(1, 1, 1);
                if (mt) {
                    base = Color(mt->Diffuse.x, mt->Diffuse.y, mt->Diffuse.z);
                    emi = Color(mt->Emissive.x, mt->Emissive.y, mt->Emissive.z);
                    amb = Color(mt->Ambient.x, mt->Ambient.y, mt->Ambient.z);
                }
                Color shade = emi + amb * 0.3f + base * lam;
                int x0 = std::max(0, (int)std::floor(std::min({sx[0], sx[1], sx[2]})));
                int x1 = std::min(W - 1, (int)std::ceil(std::max({sx[0], sx[1], sx[2]})));
                int y0 = std::max(0, (int)std::floor(std::min({sy[0], sy[1], sy[2]})));
                int y1 = std::min(H - 1, (int)std::ceil(std::max({sy[0], sy[1], sy[2]})));
                float den = area;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        float px = x + 0.5f, py = y + 0.5f;
                        float b1 = ((px - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (py - sy[0])) / den;
                        float b2 = ((sx[1] - sx[0]) * (py - sy[0]) - (px - sx[0]) * (sy[1] - sy[0])) / den;
                        float b0 = 1 - b1 - b2;
                        if (b0 < 0 || b1 < 0 || b2 < 0) continue;
                        float z = b0 * sz[0] + b1 * sz[1] + b2 * sz[2];
                        float& d = depth_[(size_t)y * W + x];
                        if (z >= d) continue;
                        Color c = shade;
                        if (tex) {
                            float u = b0 * p->U[ix[0]] + b1 * p->U[ix[1]] + b2 * p->U[ix[2]];
                            float vv = b0 * p->V[ix[0]] + b1 * p->V[ix[1]] + b2 * p->V[ix[2]];
                            c = c * tex->GetWrap((int)std::floor(u * tex->W()), (int)std::floor(vv * tex->H()));
                        }
                        // Each channel is capped at 1 before it reaches Add, Blend or Set.
                        c = Color(std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f));
                        // Blend 2 adds, while blend 1 or any alpha below 1 blends, and everything
                        // else is opaque. Only opaque pixels write depth, so a translucent face
                        // hides nothing drawn after it, and an opaque face drawn later in front of
                        // it covers it.
                        if (blend == 2) {
                            img_.Add(x, y, c, matAlpha);
                        } else if (blend == 1 || matAlpha < 1) {
                            img_.Blend(x, y, c, matAlpha);
                        } else {
                            d = z;
                            img_.Set(x, y, c);
                        }
                    }
            }
        }
    }
    // Each Draw clamps the whole image, including pixels from earlier draws.
    img_.Clamp();
}

void RenderModel(sr_Model& m, const View& view, Image& img, int margin) {
    float mnx, mxx, mny, mxy;
    Canvas::Extent(m, view, mnx, mxx, mny, mxy);
    if (mnx > mxx) return;
    // Fits the extent inside the margin on both axes, with a 1e-3 floor so that a flat model does
    // not divide by zero.
    float scale = std::min((img.W() - 2 * margin) / std::max(1e-3f, mxx - mnx),
                           (img.H() - 2 * margin) / std::max(1e-3f, mxy - mny));
    Canvas c(img, view, (mnx + mxx) / 2, (mny + mxy) / 2, scale);
    c.Draw(m);
}

} // namespace dg
