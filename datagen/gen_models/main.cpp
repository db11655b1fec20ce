// Writes every model of the Data folder.
#include "models.h"
#include "dg_util.h"
#include "sr_StoWriter.h"

#include <cstdio>

namespace dg {

std::vector<float> Sym(const std::vector<float>& r) {
    std::vector<float> out;
    size_t n = r.size() / 2;
    for (size_t i = 0; i < n; ++i) { out.push_back(r[2 * i]); out.push_back(r[2 * i + 1]); }
    // Walks back from the tail to the nose, so the mirrored points continue the outline around;
    // e.g. {0,0.85, 0.17,0.4, 0.14,-0.72} gives (0,0.85) (0.17,0.4) (0.14,-0.72) (-0.14,-0.72)
    // (-0.17,0.4).
    for (size_t i = n; i-- > 0;) {
        if (r[2 * i] == 0.0f) continue;  // points on the axis are not doubled
        out.push_back(-r[2 * i]); out.push_back(r[2 * i + 1]);
    }
    return out;
}

bool SaveSto(const std::string& root, const std::string& winPath, const ModelData& m) {
    sr_StoFile f;
    for (const MeshMaterial& mm : m.materials) {
        sr_StoMaterial s;
        for (int i = 0; i < 4; ++i) s.diffuse[i] = mm.diffuse[i];
        for (int i = 0; i < 3; ++i) {
            s.ambient[i] = mm.ambient[i]; s.specular[i] = mm.specular[i]; s.emissive[i] = mm.emissive[i];
        }
        // The source colours give only RGB for these three, so their alpha is set to 1.
        s.ambient[3] = s.specular[3] = s.emissive[3] = 1.0f;
        s.power = mm.power;
        s.blendMode = mm.blend;
        s.texture = mm.texture;
        s.texturePrefix = "..\\";
        f.materials.push_back(s);
    }
    for (const Mesh& me : m.meshes) {
        sr_StoMesh sm;
        sm.name = me.Name();
        for (const MeshVertex& v : me.Vertices())
            sm.vertices.push_back({v.p.x * 100, v.p.y * 100, v.p.z * 100, v.n.x, v.n.y, v.n.z, v.u, v.v});
        for (auto& t : me.Triangles()) sm.faces.push_back({t[0], t[1], t[2]});
        // One material index per triangle, in the same order as the faces.
        for (int mi : me.TriMaterials()) sm.faceMaterial.push_back(mi);
        f.meshes.push_back(std::move(sm));
    }
    std::vector<uint8_t> bytes;
    std::string err;
    // On an encoding failure the error is printed with the model's path and nothing is written.
    if (sr_StoEncode(f, bytes, &err) != 1) {
        std::fprintf(stderr, "%s: %s\n", winPath.c_str(), err.c_str());
        return false;
    }
    return WriteFile(DataPath(root, "Model\\" + winPath), bytes);
}

bool SaveMqo(const std::string& root, const std::string& winPath, const ModelData& m) {
    return WriteText(DataPath(root, "Model\\" + winPath), MqoText(m));
}

} // namespace dg

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: %s <Data folder>\n", argv[0]); return 2; }
    std::string root = argv[1];
    bool ok = dg::MakeShips(root);
    // MakeStage comes first in the expression, so the stage models are written even when a ship
    // failed.
    ok = dg::MakeStage(root) && ok;
    return ok ? 0 : 1;
}
