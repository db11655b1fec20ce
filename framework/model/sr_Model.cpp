// Model description and the reader of STOv3 files.
#include "sr_Model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sr_ErrorLog.h"
#include "sr_File.h"
#include "sr_ModelScanner.h"
#include "sr_ModelShared.h"

// Builds "format (reason): name", taking a null reason or name as empty and cutting the name to
// its first 300 bytes, then appends it to ErrorLog.txt under "sr_Model".
void sr_ModelLogFault(const char* format, const char* name, const char* reason) {
  std::string line = format;
  line += " (";
  line += reason ? reason : "";
  line += "): ";
  line.append(name ? name : "", name ? std::min<std::size_t>(std::strlen(name), 300) : 0);
  WriteErrorLog("sr_Model", line.c_str(), "ErrorLog.txt");
}

sr_Model::sr_Model(const char* fileName, float scale) : MaterialCount(0), Loaded(0), Scale(scale) {
  // Rows are zeroed first so meshes never read count no triangles; a failed read leaves Loaded at
  // 0.
  std::memset(FaceCounts, 0, sizeof FaceCounts);
  if (!fileName) return;
  std::vector<unsigned char> data;
  if (sr_ModelReadFile(fileName, data) != 1) return;
  LoadMemory(data.data(), data.size(), fileName);
}

sr_Model::~sr_Model() {
  // The meshes and their nodes, then the materials after the first; the two heads go with the model.
  while (sr_List* node = MeshList.GetNext()) {
    delete reinterpret_cast<sr_Polygon*>(node->GetValue());
    node->Delete();
  }
  while (sr_List* node = Material.GetNext()) node->Delete();
}

int sr_Model::LoadMemory(const void* data, std::size_t size, const char* name) {
  sr_ModelScanner scan(data, size);
  char word[1000];
  scan.Word(word, sizeof word);
  int r;
  // Prefixes are compared, so a first word that begins with a format word counts as that format.
  if (std::strncmp(word, "STOv3", 5) == 0)
    r = ReadSTOMemory(data, size, name);
  else if (std::strncmp(word, "Metasequoia", 11) == 0)
    r = ReadMetasequoiaMemory(data, size, name);
  else
    return 0;
  if (r != -1) Loaded = 1;
  return r == -1 ? -1 : 1;
}

int sr_Model::LoadFile(const char* fileName, int (sr_Model::*reader)(const void*, std::size_t, const char*)) {
  std::vector<unsigned char> data;
  if (sr_ModelReadFile(fileName, data) != 1) return -1;
  // Unlike LoadMemory, this path leaves Loaded unchanged, and the reader comes from the caller.
  return (this->*reader)(data.data(), data.size(), fileName);
}

int sr_Model::ReadSTO(const char* fileName) { return LoadFile(fileName, &sr_Model::ReadSTOMemory); }
int sr_Model::ReadMetasequoia(const char* fileName) { return LoadFile(fileName, &sr_Model::ReadMetasequoiaMemory); }

// One less than the node count, leaving out the anchor, which holds no mesh.
int sr_Model::GetMeshCount() { return MeshList.GetCount() - 1; }

sr_Polygon* sr_Model::GetMesh(int index) {
  if (index < 0) return nullptr;
  // Index 0 is the first node after the anchor.
  sr_List* node = MeshList.GetNext();
  for (int i = 0; node && i < index; ++i) node = node->GetNext();
  return node ? reinterpret_cast<sr_Polygon*>(node->GetValue()) : nullptr;
}

int sr_Model::GetMaterialListCount() { return Material.GetCount(); }

sr_Material* sr_Model::GetMaterial(int index) {
  if (index < 0) return nullptr;
  // Index 0 is the Material member itself; walking past the list's end yields null, which the cast
  // keeps null.
  sr_List* node = &Material;
  for (int i = 0; node && i < index; ++i) node = node->GetNext();
  return static_cast<sr_Material*>(node);
}

int sr_ModelReadFile(const char* fileName, std::vector<unsigned char>& out) {
  // Cleared first so a failed read leaves the caller with no data.
  out.clear();
  if (!fileName) return -1;
  sr_FileReader file(fileName);
  if (!file.IsValid()) return -1;
  const std::int32_t size = file.GetSize();
  if (size < 0) return -1;
  if (static_cast<std::size_t>(size) > sr_Model::MAX_FILE_SIZE) {
    sr_ModelLogFault("モデルファイルが大きすぎます", fileName, "16 MiB まで");
    return -1;
  }
  out.resize(static_cast<std::size_t>(size));
  const std::int32_t n = size > 0 ? file.TransferBlock(out.data(), size, size) : 0;
  // A short or failed transfer shrinks the buffer to what arrived; the result is still 1, so an
  // empty file gives 1 and no data.
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return 1;
}

int sr_ModelAddMaterial(sr_Model& model, bool first, const sr_Material& values) {
  // The first material overwrites the list head; later ones are copied into new nodes, and a node
  // that cannot be appended is deleted.
  if (first) {
    model.Material.Assign(values);
    return 1;
  }
  sr_Material* m = new (std::nothrow) sr_Material;
  if (!m) return -1;
  m->Assign(values);
  return model.Material.Append(m) == 1 ? 1 : (delete m, -1);
}

int sr_ModelAddMesh(sr_Model& model, sr_Polygon* mesh) {
  // The mesh pointer is stored as the node value; on -1 the caller still owns the mesh.
  return model.MeshList.AppendValue(reinterpret_cast<sr_ListValue>(mesh)) == 1 ? 1 : -1;
}

// ---------------------------------------------------------------------------------------------------
// STOv3

namespace {

constexpr const char* kStoFault = "STOv3 ファイルが壊れています";

// Reads one STOv3 image through a scanner in a single pass; every fault goes through Fail, which
// logs one line and yields -1 or false, so callers only pass the result up.
class StoReader {
 public:
  StoReader(sr_Model& model, const void* data, std::size_t size, const char* name)
      : m_model(model), m_scan(data, size), m_name(name ? name : "") {}

  int Read() {
    char word[256];
    word[0] = 0;
    for (;;) {
      // Each "Model" word makes the next pass read its block before fetching another word; other
      // words are skipped until "Eof", and running out of words fails.
      if (std::strcmp(word, "Model") == 0 && !ReadBlock()) return -1;
      if (m_scan.Word(word, sizeof word) < 0) return Fail("Eof がありません");
      if (std::strcmp(word, "Eof") == 0) return 1;
    }
  }

 private:
  int Fail(const char* reason) {
    sr_ModelLogFault(kStoFault, m_name, reason);
    return -1;
  }
  bool FailB(const char* reason) {
    Fail(reason);
    return false;
  }
  bool Keyword(const char* keyword) {
    char word[256];
    if (m_scan.Word(word, sizeof word) < 0 || std::strcmp(word, keyword) != 0) {
      // The built text is kept in m_reason while it is logged.
      m_reason = std::string(keyword) + " がありません";
      return FailB(m_reason.c_str());
    }
    if (!m_scan.Skip(1)) return FailB("ファイルが途中で終わっています");
    return true;
  }

  bool ReadBlock() {
    // The mesh count so far is the FaceCounts row and list index this block will take.
    const int row = m_model.GetMeshCount();
    if (row >= sr_Model::MAX_MESHES) return FailB("メッシュが 50 を超えています");
    if (!m_scan.Skip(1)) return FailB("ファイルが途中で終わっています");
    std::int32_t vertices, faces, palette;
    if (!m_scan.Int32(&vertices) || !m_scan.Int32(&faces) || !m_scan.Int32(&palette))
      return FailB("ファイルが途中で終わっています");
    if (vertices < 0 || faces < 0 || palette < 0) return FailB("負の個数");
    if (palette > sr_Model::MAX_MATERIALS) return FailB("パレットが 50 を超えています");
    // The data the counts announce must be there before anything is allocated for it.
    const std::size_t need = static_cast<std::size_t>(vertices) * 32 + static_cast<std::size_t>(faces) * 12 +
                             static_cast<std::size_t>(palette) * 4;
    if (need > m_scan.Remaining()) return FailB("個数がファイルの大きさを超えています");

    char name[256];
    bool cut = false;
    if (m_scan.Word(name, sizeof name, &cut) < 0) return FailB("ファイルが途中で終わっています");
    if (cut) return FailB("メッシュ名が 255 文字を超えています");

    sr_Polygon* mesh = new (std::nothrow) sr_Polygon(vertices, faces);
    // A mesh whose counts differ from those requested is refused as out of memory.
    if (!mesh || mesh->VertexCount != vertices || mesh->FaceCount != faces) {
      delete mesh;
      return FailB("メモリが足りません");
    }
    mesh->SetName(name);
    // ReadBody sets MaterialCount on entry, so the earlier value is kept for a rollback.
    const std::int32_t materialCount = m_model.MaterialCount;
    if (!ReadBody(*mesh, row, palette)) {
      // The mesh is discarded; the count goes back to that of the materials completed before.
      m_model.MaterialCount = materialCount;
      delete mesh;
      return false;
    }
    if (sr_ModelAddMesh(m_model, mesh) != 1) {
      delete mesh;
      // ReadBody has already copied the counts into the row, so the row is cleared along with the
      // mesh.
      std::memset(m_model.FaceCounts[row], 0, sizeof m_model.FaceCounts[row]);
      return FailB("メモリが足りません");
    }
    return true;
  }

  // Reads the Material, Vertex, Index and Palette sections in that order, each opened by its
  // keyword.
  bool ReadBody(sr_Polygon& mesh, int row, std::int32_t palette) {
    const float scale = m_model.Scale;
    if (!Keyword("Material")) return false;
    std::int32_t count;
    if (!m_scan.Int32(&count)) return FailB("ファイルが途中で終わっています");
    if (count < 0 || count > sr_Model::MAX_MATERIALS) return FailB("マテリアル数が 0 から 50 の外です");
    m_model.MaterialCount = count;
    for (std::int32_t i = 0; i < count; ++i) {
      float c[17];
      std::int32_t blend;
      for (float& f : c)
        if (!m_scan.Float32(&f)) return FailB("ファイルが途中で終わっています");
      if (!m_scan.Int32(&blend)) return FailB("ファイルが途中で終わっています");
      char texture[256];
      bool cut = false;
      const long len = m_scan.Word(texture, sizeof texture, &cut);
      if (len < 0) return FailB("ファイルが途中で終わっています");
      if (cut) return FailB("テクスチャ名が 255 文字を超えています");
      if (!m_scan.Skip(1)) return FailB("ファイルが途中で終わっています");
      sr_Material m;
      m.SetDiffuse(c[0], c[1], c[2]);
      m.SetAlpha(c[3]);
      m.SetAmbient(c[4], c[5], c[6]);
      m.SetSpecular(c[8], c[9], c[10]);
      m.SetEmissive(c[12], c[13], c[14]);
      m.SetPower(c[16]);
      m.SetBlendMode(blend);
      // The first three characters of the texture word are passed over, and a word of three or
      // fewer sets no texture. Example: a 10-character word sets the texture from its fourth
      // character.
      if (len > 3) m.SetTexture(texture + 3);
      if (sr_ModelAddMaterial(m_model, i == 0, m) != 1) return FailB("メモリが足りません");
    }

    if (!Keyword("Vertex")) return false;
    for (std::int32_t i = 0; i < mesh.VertexCount; ++i) {
      float v[8];
      for (float& f : v)
        if (!m_scan.Float32(&f)) return FailB("ファイルが途中で終わっています");
      // Only positions are scaled; normals and texture coordinates are stored as read.
      mesh.SetVertex(i, v[0] * scale, v[1] * scale, v[2] * scale);
      mesh.SetNormal(i, v[3], v[4], v[5]);
      mesh.SetUV(i, v[6], v[7]);
    }

    if (!Keyword("Index")) return false;
    for (std::int32_t i = 0; i < mesh.FaceCount; ++i) {
      std::int32_t t[3];
      for (std::int32_t& x : t)
        if (!m_scan.Int32(&x)) return FailB("ファイルが途中で終わっています");
      for (std::int32_t x : t)
        if (x < 0 || x >= mesh.VertexCount) return FailB("頂点番号が頂点数を超えています");
      mesh.SetFace(i, t[0], t[1], t[2]);
    }

    if (!Keyword("Palette")) return false;
    // Counts per material; together they may not claim more triangles than the mesh has.
    std::int32_t counts[sr_Model::MAX_MATERIALS] = {};
    // Fifty counts of at most 2^31 − 1 each cannot overflow a 64-bit sum.
    std::int64_t sum = 0;
    for (std::int32_t k = 0; k < palette; ++k) {
      if (!m_scan.Int32(&counts[k])) return FailB("ファイルが途中で終わっています");
      if (counts[k] < 0) return FailB("負の三角形数");
      sum += counts[k];
    }
    // The sum may fall short of the face count; only an excess is refused.
    if (sum > mesh.FaceCount) return FailB("パレットの合計が三角形数を超えています");
    std::memcpy(m_model.FaceCounts[row], counts, sizeof counts);
    return true;
  }

  sr_Model& m_model;
  sr_ModelScanner m_scan;
  const char* m_name;
  std::string m_reason;
};

}  // namespace

int sr_Model::ReadSTOMemory(const void* data, std::size_t size, const char* name) {
  // A fresh reader is made for each call; the result is 1 or -1.
  StoReader reader(*this, data, size, name);
  return reader.Read();
}
