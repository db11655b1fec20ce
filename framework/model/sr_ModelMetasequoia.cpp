// The reader of Metasequoia text model files (the subset the renderer draws: materials and, per
// object, vertices, optional normals, triangles with texture coordinates and material indices).
#include <algorithm>
#include <cstring>
#include <new>

#include "sr_Model.h"
#include "sr_ModelScanner.h"
#include "sr_ModelShared.h"

namespace {

constexpr const char* kMqoFault = "Metasequoia ファイルが壊れています";

bool StartsWith(const char* word, const char* prefix) { return std::strncmp(word, prefix, std::strlen(prefix)) == 0; }

class MqoReader {
 public:
  MqoReader(sr_Model& model, const void* data, std::size_t size, const char* name)
      : m_model(model), m_scan(data, size), m_name(name ? name : "") {}

  int Read() {
    char word[1000];
    word[0] = 0;
    for (;;) {
      if (std::strcmp(word, "Material") == 0) {
        if (!ReadMaterials()) return -1;
      } else if (std::strcmp(word, "Object") == 0) {
        if (!ReadObject()) return -1;
      }
      if (m_scan.Word(word, sizeof word) < 0) return Fail("Eof がありません");
      if (std::strcmp(word, "Eof") == 0) {
        if (m_droppedIndex) sr_ModelLogFault("Metasequoia ファイルの面を読み飛ばしました", m_name, "頂点番号が頂点数を超えています");
        return 1;
      }
    }
  }

 private:
  int Fail(const char* reason) {
    sr_ModelLogFault(kMqoFault, m_name, reason);
    return -1;
  }
  bool FailB(const char* reason) {
    Fail(reason);
    return false;
  }

  // Loop bound for a count the file gives: no chunk can hold more lines than the bytes left allow.
  std::int32_t Bounded(std::int32_t count) const {
    if (count < 0) return 0;
    const std::size_t most = m_scan.Remaining() / 2 + 1;
    return static_cast<std::size_t>(count) > most ? static_cast<std::int32_t>(most) : count;
  }

  bool ReadMaterials() {
    std::int32_t count = 0;
    m_scan.Scan("%d {\n", &count);
    if (count > sr_Model::MAX_MATERIALS) return FailB("マテリアルが 50 を超えています");
    int made = 0;
    bool last = false;
    for (int i = 0; i < count && !last; ++i) {
      sr_Material m;
      char texture[1000];
      texture[0] = 0;
      int quoted = 0;
      char word[1000];
      for (;;) {
        const long len = m_scan.Word(word, sizeof word);
        if (len < 0) break;  // the end of the file ends the material
        if (word[0] == '}') {
          last = true;
          break;
        }
        if (word[0] == '"') {
          if (++quoted == 2) {
            m_scan.Seek(m_scan.Tell() - static_cast<std::size_t>(len));
            break;
          }
          continue;
        }
        if (StartsWith(word, "col(")) {
          m_red = sr_ModelScanner::TextToFloat(word + 4);
          m_scan.Scan("%f", &m_green);
          m_scan.Scan("%f", &m_blue);
          m_scan.Scan("%f", &m_alpha);
        } else if (StartsWith(word, "dif(")) {
          m_dif = sr_ModelScanner::TextToFloat(word + 4);
        } else if (StartsWith(word, "amb(")) {
          m_amb = sr_ModelScanner::TextToFloat(word + 4);
        } else if (StartsWith(word, "spc(")) {
          m_spc = sr_ModelScanner::TextToFloat(word + 4);
        } else if (StartsWith(word, "emi(")) {
          m_emi = sr_ModelScanner::TextToFloat(word + 4);
        } else if (StartsWith(word, "power(")) {
          m_power = sr_ModelScanner::TextToFloat(word + 6);
        } else if (StartsWith(word, "tex(\"")) {
          const std::size_t n = std::strlen(word + 5);
          const std::size_t keep = n >= 2 ? n - 2 : 0;
          std::memcpy(texture, word + 5, keep);
          texture[keep] = 0;
        }
        if (m_scan.AtEnd()) break;
      }
      m.SetDiffuse(m_red * m_dif, m_green * m_dif, m_blue * m_dif);
      m.SetAmbient(m_amb, m_amb, m_amb);
      m.SetSpecular(m_spc, m_spc, m_spc);
      m.SetEmissive(m_red * m_emi, m_green * m_emi, m_blue * m_emi);
      m.SetPower(m_power);
      m.SetAlpha(m_alpha);
      if (texture[0]) m.SetTexture(texture);  // a name too long for the material is dropped
      if (m_alpha != 1.0f) m.SetBlendMode(sr_Material::BLEND_ALPHA);
      if (sr_ModelAddMaterial(m_model, i == 0, m) != 1) return FailB("メモリが足りません");
      ++made;
    }
    // The count of materials actually made, not the one the chunk claimed.
    m_model.MaterialCount = made;
    return true;
  }

  // A word that starts the next object or ends the file: an object's chunks stop before it.
  static bool EndsObject(const char* word) { return std::strcmp(word, "Object") == 0 || std::strcmp(word, "Eof") == 0; }

  bool ReadObject() {
    const int row = m_model.GetMeshCount();
    if (row >= sr_Model::MAX_MESHES) return FailB("オブジェクトが 50 を超えています");
    char word[1000];
    const long nameLen = m_scan.Word(word, sizeof word);
    if (nameLen < 0) return FailB("Eof がありません");
    char name[256] = {};
    {
      const std::size_t n = std::strlen(word);
      if (n >= 2) {
        const std::size_t keep = std::min<std::size_t>(n - 2, sizeof name - 1);
        std::memcpy(name, word + 1, keep);
        name[keep] = 0;
      }
    }

    // Counting pass.
    const std::size_t start = m_scan.Tell();
    std::int32_t vertices = 0, faces = 0;
    while (vertices == 0 || faces == 0) {
      if (m_scan.Word(word, sizeof word) < 0 || EndsObject(word)) break;
      if (std::strcmp(word, "vertex") == 0) m_scan.Scan("%d", &vertices);
      else if (std::strcmp(word, "face") == 0) m_scan.Scan("%d", &faces);
      if (vertices < 0 || faces < 0) return FailB("負の個数");
    }
    m_scan.Seek(start);
    // A vertex line takes at least four bytes and a face line two: counts beyond what the rest of the
    // file can hold are refused before anything is allocated for them.
    if (static_cast<std::size_t>(vertices) > m_scan.Remaining() / 4 + 1 ||
        static_cast<std::size_t>(faces) > m_scan.Remaining() / 2 + 1)
      return FailB("個数がファイルの大きさを超えています");

    sr_Polygon* mesh = new (std::nothrow) sr_Polygon(vertices, faces);
    if (!mesh || mesh->VertexCount != vertices || mesh->FaceCount != faces) {
      delete mesh;
      return FailB("メモリが足りません");
    }
    mesh->SetName(name);

    // Reading pass.
    const float scale = m_model.Scale;
    bool haveVertices = false, haveFaces = false;
    while (!haveVertices || !haveFaces) {
      const long len = m_scan.Word(word, sizeof word);
      if (len < 0) break;
      if (EndsObject(word)) {
        m_scan.Seek(m_scan.Tell() - static_cast<std::size_t>(len));
        break;
      }
      if (std::strcmp(word, "normal") == 0 || std::strcmp(word, "vertex") == 0) {
        const bool normals = word[0] == 'n';
        std::int32_t count = 0;
        m_scan.Scan("%d", &count);
        m_scan.Word(word, sizeof word);
        count = Bounded(count);
        for (std::int32_t i = 0; i < count; ++i) {
          float x = 0, y = 0, z = 0;
          const std::size_t before = m_scan.Tell();
          if (m_scan.Scan("%f %f %f", &x, &y, &z) < 0) break;
          if (normals)
            mesh->SetNormal(i, x, y, z);
          else
            mesh->SetVertex(i, x * scale, y * scale, -z * scale);
          // A line that matches nothing moves nothing: every later one would read the same zeros.
          if (m_scan.Tell() == before) break;
        }
        haveVertices = true;
      } else if (std::strcmp(word, "face") == 0) {
        std::int32_t count = 0;
        m_scan.Scan("%d", &count);
        m_scan.Word(word, sizeof word);
        ReadFaces(*mesh, row, Bounded(count));
        haveFaces = true;
      }
    }
    if (sr_ModelAddMesh(m_model, mesh) != 1) {
      delete mesh;
      std::memset(m_model.FaceCounts[row], 0, sizeof m_model.FaceCounts[row]);
      return FailB("メモリが足りません");
    }
    return true;
  }

  // Reads the face lines once per material, storing each material's triangles in file order.
  void ReadFaces(sr_Polygon& mesh, int row, std::int32_t lines) {
    const std::size_t start = m_scan.Tell();
    std::int32_t next = 0;
    std::int32_t corners = 0, a = 0, b = 0, c = 0;
    float uv[6] = {0, 0, 0, 0, 0, 0};
    const int materials = m_model.MaterialCount < sr_Model::MAX_MATERIALS ? m_model.MaterialCount
                                                                          : sr_Model::MAX_MATERIALS;
    for (int m = 0; m < materials; ++m) {
      m_scan.Seek(start);
      std::int32_t stored = 0;
      for (std::int32_t i = 0; i < lines; ++i) {
        std::int32_t material = 0;
        m_scan.SkipSpace();
        if (m_scan.AtEnd()) break;
        // A face line is read on its own: whatever it holds, the next one starts on the next line.
        sr_ModelScanner line = m_scan.RestOfLine();
        // A line that does not start with a number is no face line and moves nothing, so every later
        // line of this pass reads the same values: stop once they can store nothing more.
        const bool stuck = line.Scan("%d", &corners) != 1;
        if (!stuck) {
          m_scan.SkipLine();
          if (corners != 3) {
            // Only triangles are drawn: the face is passed over whole.
            if (!m_skippedPolygon) {
              m_skippedPolygon = true;
              sr_ModelLogFault("Metasequoia ファイルの面を読み飛ばしました", m_name, "三角形でない面");
            }
            continue;
          }
          line.Scan(" V(%d %d %d) M(%d) UV(%f %f %f %f %f %f)", &a, &b, &c, &material, &uv[0], &uv[1], &uv[2],
                    &uv[3], &uv[4], &uv[5]);
        }
        if (stuck && (material != m || next >= mesh.FaceCount)) break;
        if (material != m) continue;
        if (a < 0 || b < 0 || c < 0 || a >= mesh.VertexCount || b >= mesh.VertexCount || c >= mesh.VertexCount) {
          m_droppedIndex = true;
          if (stuck) break;
          continue;
        }
        if (next >= mesh.FaceCount) continue;
        mesh.SetFace(next++, a, b, c);
        mesh.SetUV(a, uv[0], uv[1]);
        mesh.SetUV(b, uv[2], uv[3]);
        mesh.SetUV(c, uv[4], uv[5]);
        ++stored;
      }
      m_model.FaceCounts[row][m] = stored;
    }
  }

  sr_Model& m_model;
  sr_ModelScanner m_scan;
  const char* m_name;
  bool m_droppedIndex = false;
  bool m_skippedPolygon = false;  // a face with other than three vertices was passed over
  // Material properties: a material line that leaves one out keeps the value of the line before;
  // before the first line, the modeller's defaults.
  float m_red = 1, m_green = 1, m_blue = 1, m_alpha = 1;
  float m_dif = 0.8f, m_amb = 0.6f, m_emi = 0, m_spc = 0, m_power = 5;
};

}  // namespace

int sr_Model::ReadMetasequoiaMemory(const void* data, std::size_t size, const char* name) {
  MqoReader reader(*this, data, size, name);
  return reader.Read();
}
