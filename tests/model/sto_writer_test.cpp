// The STOv3 writer: the byte layout of a small file, and the contents it refuses to write.
#include "sr_StoWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads a little-endian 32-bit integer at byte offset at, whatever the host byte order; each byte
// is widened to uint32_t before shifting, so the top byte cannot sign-extend.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}

// Takes the same four bytes as a float bit pattern; memcpy copies the bits without a pointer cast.
float FloatAt(const std::vector<uint8_t>& b, size_t at) {
  uint32_t u = uint32_t(IntAt(b, at));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Returns the offset of the first match of word at or after from, or npos; the bound i + n <= size
// keeps memcmp inside the buffer.
size_t Find(const std::vector<uint8_t>& b, const char* word, size_t from = 0) {
  const size_t n = std::strlen(word);
  for (size_t i = from; i + n <= b.size(); ++i)
    if (std::memcmp(b.data() + i, word, n) == 0) return i;
  return std::string::npos;
}

// Three vertices and three faces over two materials: faceMaterial {1, 0, 1} puts face 1 in
// material 0 and faces 0 and 2 in material 1, which the writer must regroup.
sr_StoFile Triangle() {
  sr_StoFile f;
  sr_StoMaterial m0, m1;
  m0.diffuse[0] = 0.25f;
  m1.texture = "ship.bmp";
  m1.blendMode = 2;
  f.materials = {m0, m1};
  sr_StoMesh mesh;
  mesh.name = "hull";
  mesh.vertices.resize(3);
  mesh.vertices[1].x = 100.0f;
  mesh.vertices[2].z = 100.0f;
  mesh.faces = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
  mesh.faceMaterial = {1, 0, 1};
  f.meshes.push_back(mesh);
  return f;
}

// Offsets traced: "STOv3\nModel\n" is 12 bytes, three counts end at 24, "hull\nMaterial\n" (14
// bytes) puts the material count at 38 and material 0 at 42, with 72 bytes of numbers per material
// before its texture word.
TEST(StoWriter, LaysOutOneBlock) {
  std::vector<uint8_t> b;
  std::string err;
  ASSERT_EQ(sr_StoEncode(Triangle(), b, &err), 1) << err;
  ASSERT_EQ(Find(b, "STOv3\nModel\n"), 0u);
  EXPECT_EQ(IntAt(b, 12), 3);  // vertices
  EXPECT_EQ(IntAt(b, 16), 3);  // faces
  EXPECT_EQ(IntAt(b, 20), 2);  // palette entries: one per material
  ASSERT_EQ(Find(b, "hull\nMaterial\n"), 24u);
  EXPECT_EQ(IntAt(b, 38), 2);
  EXPECT_FLOAT_EQ(FloatAt(b, 42), 0.25f);       // material 0 diffuse r
  EXPECT_FLOAT_EQ(FloatAt(b, 42 + 64), 0.5f);   // power
  EXPECT_EQ(IntAt(b, 42 + 68), 0);              // blend mode
  ASSERT_EQ(Find(b, "---\n", 42), 42u + 72u);   // no texture
  // Material 1 starts after material 0's 72 bytes and its 4-byte "---\n" line.
  const size_t m1 = 42 + 72 + 4;
  EXPECT_EQ(IntAt(b, m1 + 68), 2);
  ASSERT_EQ(Find(b, "tx:ship.bmp\n", m1), m1 + 72);
  const size_t vtx = Find(b, "\nVertex\n");
  ASSERT_NE(vtx, std::string::npos);
  // Each vertex takes 32 bytes after the 8-byte "\nVertex\n", so vertex 1 begins at vtx + 8 + 32.
  EXPECT_FLOAT_EQ(FloatAt(b, vtx + 8 + 32), 100.0f);  // vertex 1 x
  const size_t idx = Find(b, "\nIndex\n");
  ASSERT_EQ(idx, vtx + 8 + 3 * 32);
  // Faces grouped by material: the material-0 face first, then the two material-1 faces in order.
  const int32_t want[9] = {0, 2, 1, 0, 1, 2, 1, 2, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(IntAt(b, idx + 7 + 4 * i), want[i]) << i;
  const size_t pal = Find(b, "\nPalette\n");
  ASSERT_EQ(pal, idx + 7 + 36);
  // Palette counts faces per material: one face of material 0, two of material 1.
  EXPECT_EQ(IntAt(b, pal + 9), 1);
  EXPECT_EQ(IntAt(b, pal + 13), 2);
  EXPECT_EQ(Find(b, "\nEof\n", pal + 17), pal + 17);
  // "\nEof\n" is 5 bytes, so pal + 17 + 5 is the end and nothing follows.
  EXPECT_EQ(b.size(), pal + 22);
}

TEST(StoWriter, RefusesWhatTheLoaderCannotRead) {
  struct Case {
    const char* what;
    void (*spoil)(sr_StoFile&);
  };
  const Case cases[] = {
      {"blank in mesh name", [](sr_StoFile& f) { f.meshes[0].name = "a b"; }},
      {"empty mesh name", [](sr_StoFile& f) { f.meshes[0].name.clear(); }},
      {"long mesh name", [](sr_StoFile& f) { f.meshes[0].name.assign(256, 'a'); }},
      {"blank in texture", [](sr_StoFile& f) { f.materials[1].texture = "a b.bmp"; }},
      {"long texture", [](sr_StoFile& f) { f.materials[1].texture.assign(253, 'a'); }},
      {"short prefix", [](sr_StoFile& f) { f.materials[1].texturePrefix = "t:"; }},
      {"index beyond vertices", [](sr_StoFile& f) { f.meshes[0].faces[2][1] = 3; }},
      {"negative index", [](sr_StoFile& f) { f.meshes[0].faces[0][0] = -1; }},
      {"face material beyond table", [](sr_StoFile& f) { f.meshes[0].faceMaterial[0] = 2; }},
      {"faceMaterial size", [](sr_StoFile& f) { f.meshes[0].faceMaterial.pop_back(); }},
      {"palette sum", [](sr_StoFile& f) { f.meshes[0].faceMaterial.clear(); f.meshes[0].palette = {2, 2}; }},
      {"negative palette", [](sr_StoFile& f) { f.meshes[0].faceMaterial.clear(); f.meshes[0].palette = {-1}; }},
      {"51 meshes", [](sr_StoFile& f) { f.meshes.resize(51, f.meshes[0]); }},
      {"51 materials", [](sr_StoFile& f) { f.materials.resize(51); }},
  };
  for (const Case& c : cases) {
    sr_StoFile f = Triangle();
    c.spoil(f);
    // The buffer starts non-empty, so the check below shows the encoder clears it on refusal.
    std::vector<uint8_t> b{1};
    std::string err;
    EXPECT_EQ(sr_StoEncode(f, b, &err), -1) << c.what;
    EXPECT_TRUE(b.empty()) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
  // Boundary that still encodes: 50 meshes, and a 252-character texture, which with the "tx:"
  // prefix makes a 255-character word; 253 above makes 256.
  sr_StoFile ok = Triangle();
  ok.meshes.resize(50, ok.meshes[0]);
  ok.materials[1].texture.assign(252, 'a');
  std::vector<uint8_t> b;
  EXPECT_EQ(sr_StoEncode(ok, b), 1);
}

TEST(StoWriter, WritesFileAndReportsUnwritablePath) {
  const std::string path = ::testing::TempDir() + "sto_writer_test.sto";
  ASSERT_EQ(sr_StoWrite(path.c_str(), Triangle()), 1);
  std::vector<uint8_t> want;
  ASSERT_EQ(sr_StoEncode(Triangle(), want), 1);
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  // The buffer is 8 bytes larger than expected, so a longer file shows up as a size mismatch.
  std::vector<uint8_t> got(want.size() + 8);
  got.resize(std::fread(got.data(), 1, got.size(), fp));
  std::fclose(fp);
  EXPECT_EQ(got, want);
  std::string err;
  // A path in a missing folder cannot be opened: -1 with a message.
  EXPECT_EQ(sr_StoWrite("/nonexistent-dir/x.sto", Triangle(), &err), -1);
  EXPECT_FALSE(err.empty());
}

}  // namespace
