// sr_Model with STOv3 files: what loads (meshes, names, materials, face counts, scale) and how damaged
// files fail.
#include "model_fixture.h"

#include <cstring>

#include "sr_ErrorLog.h"

namespace {

sr_StoFile TwoMeshes() {
  sr_StoFile f;
  f.materials = {StoMaterial(1, 0, 0, 0.5f, "Data\\Texture\\a.bmp"), StoMaterial(0, 1, 0, 1)};
  f.materials[0].ambient[0] = 0.1f;
  f.materials[0].specular[1] = 0.2f;
  f.materials[0].emissive[2] = 0.3f;
  f.materials[0].power = 7;
  f.materials[0].blendMode = 2;
  f.meshes = {StoQuad("hull", 1, 0), StoQuad("wing", 0, 0)};
  return f;
}

TEST(StoModel, LoadsWhatTheWriterWrote) {
  const std::string path = WriteBytes("two.sto", Encode(TwoMeshes()));
  sr_Model m(path.c_str(), 0.01f);
  ASSERT_EQ(m.Loaded, 1);
  EXPECT_EQ(m.GetModelKind(), 3);
  ASSERT_EQ(m.GetMeshCount(), 2);
  EXPECT_EQ(m.MaterialCount, 2);
  // Every block repeats the table: material 0 is overwritten, material 1 appended once per block.
  EXPECT_EQ(m.GetMaterialListCount(), 3);
  const sr_Material& m0 = m.Material;
  EXPECT_FLOAT_EQ(m0.Diffuse.x, 1);
  EXPECT_FLOAT_EQ(m0.Diffuse.y, 0);
  EXPECT_FLOAT_EQ(m0.Alpha, 0.5f);
  EXPECT_FLOAT_EQ(m0.Ambient.x, 0.1f);
  EXPECT_FLOAT_EQ(m0.Specular.y, 0.2f);
  EXPECT_FLOAT_EQ(m0.Emissive.z, 0.3f);
  EXPECT_FLOAT_EQ(m0.Power, 7);
  EXPECT_EQ(m0.BlendMode, 2);
  ASSERT_NE(m0.TextureName, nullptr);
  EXPECT_STREQ(m0.TextureName, "Data\\Texture\\a.bmp");
  const sr_Material* m1 = m.GetMaterial(1);
  ASSERT_NE(m1, nullptr);
  EXPECT_FLOAT_EQ(m1->Diffuse.y, 1);
  EXPECT_EQ(m1->TextureName, nullptr);

  sr_Polygon* hull = m.GetMesh(0);
  ASSERT_NE(hull, nullptr);
  EXPECT_STREQ(hull->Name, "hull");
  ASSERT_EQ(hull->VertexCount, 4);
  ASSERT_EQ(hull->FaceCount, 2);
  EXPECT_EQ(hull->ComputeNormals, 0);
  // Positions scaled, normals and texture coordinates not.
  EXPECT_FLOAT_EQ(hull->Vertices[3].x, 3.0f);
  EXPECT_FLOAT_EQ(hull->Vertices[3].y, 0.3f);
  EXPECT_FLOAT_EQ(hull->Vertices[3].z, -0.03f);
  EXPECT_FLOAT_EQ(hull->Normals[3].z, 1);
  EXPECT_FLOAT_EQ(hull->U[3], 0.75f);
  EXPECT_FLOAT_EQ(hull->V[3], 0.25f);
  // Faces grouped by material: the material-0 face (0, 2, 3) first.
  EXPECT_EQ(hull->Faces[0][1], 2);
  EXPECT_EQ(hull->Faces[1][1], 1);
  EXPECT_EQ(m.FaceCounts[0][0], 1);
  EXPECT_EQ(m.FaceCounts[0][1], 1);
  EXPECT_EQ(m.FaceCounts[1][0], 2);
  EXPECT_EQ(m.FaceCounts[1][1], 0);
  EXPECT_STREQ(m.GetMesh(1)->Name, "wing");
  EXPECT_EQ(m.GetMesh(2), nullptr);
}

TEST(StoModel, WordsSignatureAndTextures) {
  {  // Only the signature and Eof: no mesh, loaded.
    sr_Model m(WriteBytes("empty.sto", "STOv3\nEof\n").c_str(), 1);
    EXPECT_EQ(m.Loaded, 1);
    EXPECT_EQ(m.GetMeshCount(), 0);
  }
  {  // Only five characters of the signature are compared; other words between blocks are passed over.
    sr_StoFile f;
    f.materials = {StoMaterial(1, 1, 1, 1)};
    f.meshes = {StoQuad("a", 0, 0)};
    std::string bytes = Encode(f);
    bytes.replace(0, 5, "STOv3xyz junk words");
    bytes.insert(bytes.size() - 4, "more words here ");
    sr_Model m(WriteBytes("extra.sto", bytes).c_str(), 1);
    EXPECT_EQ(m.Loaded, 1);
    EXPECT_EQ(m.GetMeshCount(), 1);
  }
  {  // A texture word of three characters gives no texture; one of eight its last five.
    sr_StoFile f;
    f.materials = {StoMaterial(1, 1, 1, 1, "")};
    f.meshes = {StoQuad("a", 0, 0)};
    sr_Model none(WriteBytes("tex3.sto", Encode(f)).c_str(), 1);
    EXPECT_EQ(none.Material.TextureName, nullptr);
    f.materials[0].texture = "b.bmp";
    f.materials[0].texturePrefix = "abc";
    sr_Model five(WriteBytes("tex8.sto", Encode(f)).c_str(), 1);
    ASSERT_NE(five.Material.TextureName, nullptr);
    EXPECT_STREQ(five.Material.TextureName, "b.bmp");
  }
  {  // Unknown first word, missing file, null name: an empty model.
    const std::string other = WriteBytes("other.sto", "STOv2 Model Eof");
    for (const std::string& path : {other, std::string("/nonexistent/x.sto")}) {
      sr_Model m(path.c_str(), 1);
      EXPECT_EQ(m.Loaded, 0);
      EXPECT_EQ(m.GetMeshCount(), 0);
      EXPECT_EQ(m.MaterialCount, 0);
      EXPECT_EQ(m.GetMaterialListCount(), 1);
    }
    sr_Model n(nullptr, 1);
    EXPECT_EQ(n.Loaded, 0);
  }
}

TEST(StoModel, BlocksWithTheirOwnTables) {
  // Two blocks each with 2 materials: count 2, list b2m0, b1m1, b2m1.
  sr_StoFile f;
  sr_StoMesh a = StoQuad("a", 0, 1), b = StoQuad("b", 1, 1);
  a.materials = {StoMaterial(0.1f, 0, 0, 1), StoMaterial(0.2f, 0, 0, 1)};
  b.materials = {StoMaterial(0.3f, 0, 0, 1), StoMaterial(0.4f, 0, 0, 1)};
  f.meshes = {a, b};
  sr_Model m(WriteBytes("own.sto", Encode(f)).c_str(), 1);
  ASSERT_EQ(m.Loaded, 1);
  EXPECT_EQ(m.MaterialCount, 2);
  ASSERT_EQ(m.GetMaterialListCount(), 3);
  EXPECT_FLOAT_EQ(m.GetMaterial(0)->Diffuse.x, 0.3f);
  EXPECT_FLOAT_EQ(m.GetMaterial(1)->Diffuse.x, 0.2f);
  EXPECT_FLOAT_EQ(m.GetMaterial(2)->Diffuse.x, 0.4f);
}

// Offsets in a one-block file with one material, 4 vertices, 2 faces, palette 1 (from the layout).
constexpr size_t kCounts = 12;         // after "STOv3\nModel\n"
constexpr size_t kMaterialCount = 35;  // after "a\nMaterial\n"

std::string OneBlock() {
  sr_StoFile f;
  f.materials = {StoMaterial(1, 1, 1, 1)};
  f.meshes = {StoQuad("a", 0, 0)};
  return Encode(f);
}

void PutInt(std::string& s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(uint32_t(v) >> (8 * i));
}

TEST(StoModel, DamagedFilesFailCleanly) {
  const std::string good = OneBlock();
  ASSERT_EQ(good.substr(kCounts - 6, 6), "Model\n");
  ASSERT_EQ(good.substr(kMaterialCount - 9, 9), "Material\n");
  struct Case {
    const char* what;
    std::string bytes;
  };
  auto with = [&](auto change) {
    std::string s = good;
    change(s);
    return s;
  };
  auto replaced = [&](const char* from, const char* to) {
    return with([&](std::string& s) { s.replace(s.find(from), std::strlen(from), to); });
  };
  const size_t index = good.find("\nIndex\n") + 7;
  const size_t palette = good.find("\nPalette\n") + 9;
  const Case cases[] = {
      {"missing Eof", good.substr(0, good.size() - 4)},
      {"missing Material", replaced("Material", "Materiel")},
      {"missing Vertex", replaced("Vertex", "Vortex")},
      {"missing Index", replaced("Index", "Indox")},
      {"missing Palette", replaced("Palette", "Palatte")},
      {"negative vertex count", with([](std::string& s) { PutInt(s, kCounts, -1); })},
      {"negative face count", with([](std::string& s) { PutInt(s, kCounts + 4, -5); })},
      {"negative palette count", with([](std::string& s) { PutInt(s, kCounts + 8, -1); })},
      {"palette count over 50", with([](std::string& s) { PutInt(s, kCounts + 8, 51); })},
      {"huge vertex count", with([](std::string& s) { PutInt(s, kCounts, 0x7FFFFFFF); })},
      {"huge face count", with([](std::string& s) { PutInt(s, kCounts + 4, 100000000); })},
      {"negative material count", with([](std::string& s) { PutInt(s, kMaterialCount, -1); })},
      {"material count over 50", with([](std::string& s) { PutInt(s, kMaterialCount, 51); })},
      {"index beyond vertices", with([&](std::string& s) { PutInt(s, index + 4, 4); })},
      {"negative index", with([&](std::string& s) { PutInt(s, index, -1); })},
      {"palette over faces", with([&](std::string& s) { PutInt(s, palette, 3); })},
      {"negative palette entry", with([&](std::string& s) { PutInt(s, palette, -1); })},
      {"mesh name over 255", replaced("a\nMaterial", (std::string(300, 'n') + "\nMaterial").c_str())},
      {"texture word over 255", replaced("---", std::string(256, 't').c_str())},
  };
  for (const Case& c : cases) {
    sr_Model m(nullptr, 1);
    EXPECT_EQ(m.LoadMemory(c.bytes.data(), c.bytes.size(), c.what), -1) << c.what;
    EXPECT_EQ(m.Loaded, 0) << c.what;
    // The one mesh is complete only when nothing but Eof is missing; a discarded mesh leaves no counts.
    const int kept = c.bytes.size() < good.size() && c.bytes == good.substr(0, c.bytes.size()) ? 1 : 0;
    EXPECT_EQ(m.GetMeshCount(), kept) << c.what;
    EXPECT_EQ(m.FaceCounts[0][0], kept ? 2 : 0) << c.what;
  }
  sr_Model ok(nullptr, 1);
  EXPECT_EQ(ok.LoadMemory(good.data(), good.size()), 1);
  EXPECT_EQ(ok.Loaded, 1);
}

TEST(StoModel, EveryTruncationFailsAndKeepsCompletedMeshes) {
  sr_StoFile f = TwoMeshes();
  const std::string bytes = Encode(f);
  const size_t second = bytes.find("Model\n", 7);
  for (size_t n = 0; n + 4 < bytes.size(); ++n) {
    sr_Model m(nullptr, 1);
    const int r = m.LoadMemory(bytes.data(), n);
    EXPECT_NE(r, 1) << n;
    EXPECT_EQ(m.Loaded, 0) << n;
    // A mesh is complete once its palette has been read.
    const int complete = n >= bytes.size() - 5 ? 2 : n >= second - 1 ? 1 : 0;
    EXPECT_EQ(m.GetMeshCount(), complete) << n;
    EXPECT_LE(m.MaterialCount, m.GetMaterialListCount()) << n;
  }
}

TEST(StoModel, FiftyMeshesAtMost) {
  sr_StoFile f;
  f.materials = {StoMaterial(1, 1, 1, 1)};
  f.meshes.assign(50, StoQuad("a", 0, 0));
  std::string bytes = Encode(f);
  sr_Model fifty(nullptr, 1);
  EXPECT_EQ(fifty.LoadMemory(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(fifty.GetMeshCount(), 50);
  // A 51st block (here: the first block repeated before Eof) is refused; the fifty stay.
  const std::string block = bytes.substr(6, bytes.find("Model\n", 7) - 6);
  bytes.insert(bytes.size() - 4, block);
  sr_Model more(nullptr, 1);
  EXPECT_EQ(more.LoadMemory(bytes.data(), bytes.size()), -1);
  EXPECT_EQ(more.GetMeshCount(), 50);
}

}  // namespace

namespace {

// The first line of the error log in the working folder.
std::string NewestLogLine() {
  std::FILE* fp = std::fopen("ErrorLog.txt", "rb");
  if (!fp) return "";
  char buf[1024] = {};
  std::fgets(buf, sizeof buf, fp);
  std::fclose(fp);
  return buf;
}

TEST(ModelLog, DamagedFileWritesOneLineNamingFileAndFault) {
  EnableErrorLog();
  std::string bytes = OneBlock();
  bytes.replace(bytes.find("Index"), 5, "Indox");
  const std::string path = WriteBytes("broken.sto", bytes);
  sr_Model m(path.c_str(), 1);
  EXPECT_EQ(m.Loaded, 0);
  const std::string line = NewestLogLine();
  EXPECT_NE(line.find("sr_Model::STOv3 ファイルが壊れています (Index がありません)"), std::string::npos) << line;
  EXPECT_NE(line.find("broken.sto"), std::string::npos) << line;
  // A file of neither format, or none at all, is not logged.
  sr_Model other(WriteBytes("plain.txt", "hello").c_str(), 1);
  sr_Model none("/nonexistent/x.sto", 1);
  EXPECT_EQ(NewestLogLine(), line);
}

}  // namespace
