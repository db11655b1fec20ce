// sr_Model with Metasequoia text files: materials, z mirroring, faces grouped by material, and how
// damaged files fail.
#include "model_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sr_ErrorLog.h"

namespace {

// A minimal document head and scene chunk, with CR LF line ends as the loader reads them.
const char* const kHeader = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nScene {\r\n\tpos 0 0 1500\r\n"
                            "\tambient 0.250 0.250 0.250\r\n}\r\n";

// m1 has alpha 0.5 and a red colour. m2 gives only col and dif, so its other properties come from
// the line before.
std::string Materials() {
  return "Material 3 {\r\n"
         "\t\"m0\" shader(3) col(1.000 1.000 1.000 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.000) "
         "power(5.00) tex(\"Data\\Texture\\ship.bmp\")\r\n"
         "\t\"m1\" col(1.000 0.000 0.000 0.500) dif(0.800) amb(0.250) emi(0.500) spc(0.100) power(3.00)\r\n"
         "\t\"m2\" col(0.500 0.500 1.000 1.000) dif(1.000)\r\n"
         "}\r\n";
}

// Four vertices, with vertex 0 at (1, 2, 3). The caller's face lines are spliced into the face
// chunk, and faceCount must equal the number of lines given.
std::string Triangles(const char* name, const char* faces, int faceCount) {
  std::string s = std::string("Object \"") + name + "\" {\r\n\tdepth 0\r\n\tfolding 0\r\n\tscale 1 1 1\r\n"
                  "\tvertex 4 {\r\n\t\t1 2 3\r\n\t\t100 0 0\r\n\t\t0 0 100\r\n\t\t100 0 100\r\n\t}\r\n";
  s += "\tface " + std::to_string(faceCount) + " {\r\n" + faces + "\t}\r\n}\r\n";
  return s;
}

TEST(MqoModel, MaterialsFollowTheColourRules) {
  const std::string text = kHeader + Materials() +
                           Triangles("hull", "\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n", 1) + "Eof\r\n";
  sr_Model m(WriteBytes("mat.mqo", text).c_str(), 0.01f);
  ASSERT_EQ(m.Loaded, 1);
  EXPECT_EQ(m.MaterialCount, 3);
  ASSERT_EQ(m.GetMaterialListCount(), 3);
  const sr_Material* m0 = m.GetMaterial(0);
  // Diffuse is col times dif: 1.0 × 0.8 = 0.8. Ambient is amb in every channel. Alpha 1 gives
  // BlendMode 0, while m1's alpha 0.5 gives BlendMode 1.
  EXPECT_FLOAT_EQ(m0->Diffuse.x, 0.8f);
  EXPECT_FLOAT_EQ(m0->Ambient.y, 0.6f);
  EXPECT_EQ(m0->BlendMode, 0);
  ASSERT_NE(m0->TextureName, nullptr);
  EXPECT_STREQ(m0->TextureName, "Data\\Texture\\ship.bmp");
  const sr_Material* m1 = m.GetMaterial(1);
  EXPECT_FLOAT_EQ(m1->Diffuse.x, 0.8f);
  EXPECT_FLOAT_EQ(m1->Diffuse.y, 0);
  EXPECT_FLOAT_EQ(m1->Alpha, 0.5f);
  EXPECT_EQ(m1->BlendMode, 1);
  EXPECT_FLOAT_EQ(m1->Ambient.x, 0.25f);
  EXPECT_FLOAT_EQ(m1->Ambient.z, 0.25f);  // amb is grey whatever the colour
  // Emissive is col times emi, giving (0.5, 0, 0) for red. Specular is not tinted: its z is 0.1
  // although col's blue is 0.
  EXPECT_FLOAT_EQ(m1->Emissive.x, 0.5f);
  EXPECT_FLOAT_EQ(m1->Emissive.y, 0);
  EXPECT_FLOAT_EQ(m1->Specular.z, 0.1f);
  EXPECT_FLOAT_EQ(m1->Power, 3);
  EXPECT_EQ(m1->TextureName, nullptr);
  // A line that leaves properties out keeps those of the line before.
  const sr_Material* m2 = m.GetMaterial(2);
  // Carried values are the factors, applied to the new colour. emi 0.5 from m1 times m2's blue of
  // 1.0 gives Emissive.z 0.5, where m1's own Emissive.z was 0.
  EXPECT_FLOAT_EQ(m2->Diffuse.x, 0.5f);
  EXPECT_FLOAT_EQ(m2->Diffuse.z, 1.0f);
  EXPECT_FLOAT_EQ(m2->Ambient.x, 0.25f);
  EXPECT_FLOAT_EQ(m2->Emissive.z, 0.5f);
  EXPECT_FLOAT_EQ(m2->Power, 3);
  EXPECT_EQ(m2->BlendMode, 0);
}

// With a single material, the model's own Material is filled, and the list holds that one entry.
TEST(MqoModel, OneMaterialFillsTheFirst) {
  const std::string text = std::string(kHeader) + "Material 1 {\r\n\t\"only\" col(0.2 0.4 0.6 1) dif(1)\r\n}\r\n" +
                           Triangles("a", "\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n", 1) + "Eof\r\n";
  sr_Model m(WriteBytes("one.mqo", text).c_str(), 1);
  ASSERT_EQ(m.Loaded, 1);
  EXPECT_EQ(m.MaterialCount, 1);
  EXPECT_EQ(m.GetMaterialListCount(), 1);
  EXPECT_FLOAT_EQ(m.Material.Diffuse.y, 0.4f);
}

TEST(MqoModel, VerticesFacesAndTextureCoordinates) {
  const std::string faces =
      "\t\t3 V(0 1 2) M(1) UV(0.1 0.2 0.3 0.4 0.5 0.6)\r\n"
      "\t\t3 V(1 3 2) M(0) UV(0.7 0.8 0.9 1.0 0.5 0.5)\r\n"
      "\t\t3 V(2 1 0) M(1) UV(0 0 0 0 0 0)\r\n"
      "\t\t3 V(0 1 3) M(3) UV(0 0 0 0 0 0)\r\n"    // material = count: dropped
      "\t\t3 V(0 1 3) M(-1) UV(0 0 0 0 0 0)\r\n";  // negative: dropped
  const std::string text = kHeader + Materials() + Triangles("hull", faces.c_str(), 5) + "Eof\r\n";
  sr_Model m(WriteBytes("faces.mqo", text).c_str(), 0.01f);
  ASSERT_EQ(m.Loaded, 1);
  ASSERT_EQ(m.GetMeshCount(), 1);
  sr_Polygon* p = m.GetMesh(0);
  EXPECT_STREQ(p->Name, "hull");
  ASSERT_EQ(p->VertexCount, 4);
  // FaceCount keeps all five lines read, while the per-material counts below add up to only three.
  ASSERT_EQ(p->FaceCount, 5);
  EXPECT_EQ(p->ComputeNormals, 1);  // no normal chunk: the renderer computes them
  // The z axis is mirrored and everything scaled.
  EXPECT_FLOAT_EQ(p->Vertices[0].x, 0.01f);
  EXPECT_FLOAT_EQ(p->Vertices[0].y, 0.02f);
  EXPECT_FLOAT_EQ(p->Vertices[0].z, -0.03f);
  EXPECT_FLOAT_EQ(p->Vertices[2].z, -1.0f);
  // Material 0's face first, then material 1's in file order.
  const int want[3][3] = {{1, 3, 2}, {0, 1, 2}, {2, 1, 0}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p->Faces[i][k], want[i][k]) << i;
  // FaceCounts is indexed by mesh, then material.
  EXPECT_EQ(m.FaceCounts[0][0], 1);
  EXPECT_EQ(m.FaceCounts[0][1], 2);
  EXPECT_EQ(m.FaceCounts[0][2], 0);
  // A vertex keeps the coordinates of the last triangle that used it, in material order: vertex 0
  // was last given (0, 0) by the third face; vertex 3 by the second.
  EXPECT_FLOAT_EQ(p->U[0], 0);
  EXPECT_FLOAT_EQ(p->U[3], 0.9f);
  EXPECT_FLOAT_EQ(p->V[3], 1.0f);
}

// The second object has its own normal chunk, so ComputeNormals is 0. Its normal (0, 0, 1) keeps z
// = +1, while vertex 2 at (0, 0, 1) becomes -1. Its one face is counted under material 2 in row 1.
TEST(MqoModel, NormalsAndSeveralObjects) {
  const std::string second =
      "Object \"b\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 0 1\r\n\t}\r\n"
      "\tnormal 3 {\r\n\t\t0 1 0\r\n\t\t0 0 1\r\n\t\t1 0 0\r\n\t}\r\n"
      "\tface 1 {\r\n\t\t3 V(0 1 2) M(2) UV(0 0 1 0 0 1)\r\n\t}\r\n}\r\n";
  const std::string text = kHeader + Materials() + Triangles("a", "\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n", 1) +
                           second + "Eof\r\n";
  sr_Model m(WriteBytes("two.mqo", text).c_str(), 1);
  ASSERT_EQ(m.Loaded, 1);
  ASSERT_EQ(m.GetMeshCount(), 2);
  sr_Polygon* b = m.GetMesh(1);
  EXPECT_STREQ(b->Name, "b");
  EXPECT_EQ(b->ComputeNormals, 0);
  EXPECT_FLOAT_EQ(b->Normals[1].z, 1);  // normals are not mirrored
  EXPECT_FLOAT_EQ(b->Vertices[2].z, -1);
  EXPECT_EQ(m.FaceCounts[1][2], 1);
  EXPECT_EQ(m.FaceCounts[1][0], 0);
}

TEST(MqoModel, RepairsAndRefusals) {
  {  // The material count is what was read, not what the chunk claimed.
    const std::string text = std::string(kHeader) + "Material 7 {\r\n\t\"a\" col(1 1 1 1)\r\n\t\"b\" col(1 1 1 1)\r\n}\r\n" +
                             Triangles("a", "\t\t3 V(0 1 2) M(1) UV(0 0 1 0 0 1)\r\n", 1) + "Eof\r\n";
    sr_Model m(WriteBytes("t.mqo", text).c_str(), 0.01f);
    EXPECT_EQ(m.Loaded, 1);
    EXPECT_EQ(m.MaterialCount, 2);
    EXPECT_EQ(m.GetMaterialListCount(), 2);
    EXPECT_EQ(m.FaceCounts[0][1], 1);
  }
  {  // A face naming a vertex beyond the object's is dropped.
    const std::string text = kHeader + Materials() +
                             Triangles("a", "\t\t3 V(0 1 4) M(0) UV(0 0 1 0 0 1)\r\n\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n", 2) +
                             "Eof\r\n";
    sr_Model m(WriteBytes("t.mqo", text).c_str(), 0.01f);
    EXPECT_EQ(m.Loaded, 1);
    EXPECT_EQ(m.FaceCounts[0][0], 1);
    // The remaining face (0, 1, 2) moves up into slot 0.
    EXPECT_EQ(m.GetMesh(0)->Faces[0][2], 2);
  }
  {  // An object without a face chunk does not take the next object's chunks.
    const std::string text = kHeader + Materials() +
                             "Object \"empty\" {\r\n\tvertex 1 {\r\n\t\t0 0 0\r\n\t}\r\n}\r\n" +
                             Triangles("b", "\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n", 1) + "Eof\r\n";
    sr_Model m(WriteBytes("t.mqo", text).c_str(), 0.01f);
    EXPECT_EQ(m.Loaded, 1);
    ASSERT_EQ(m.GetMeshCount(), 2);
    EXPECT_EQ(m.GetMesh(0)->VertexCount, 1);
    EXPECT_EQ(m.GetMesh(0)->FaceCount, 0);
    EXPECT_EQ(m.GetMesh(1)->VertexCount, 4);
    EXPECT_EQ(m.FaceCounts[1][0], 1);
  }
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string object = Triangles("a", "\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n", 1);
  // Fifty-one copies of one object, one over the limit of 50.
  std::string fiftyOne = kHeader + Materials();
  for (int i = 0; i < 51; ++i) fiftyOne += object;
  fiftyOne += "Eof\r\n";
  // Every text here must fail with -1 and leave Loaded at 0. A declared count of 51 materials is
  // refused even with no material lines, unlike the count of 7 above, which was repaired. Meshes
  // built before a failure never exceed 50.
  const Case cases[] = {
      {"missing Eof", kHeader + Materials() + object},
      {"51 objects", fiftyOne},
      {"51 materials", std::string(kHeader) + "Material 51 {\r\n}\r\nEof\r\n"},
      {"negative vertex count", kHeader + Materials() + "Object \"a\" {\r\n\tvertex -3 {\r\n\t}\r\n}\r\nEof\r\n"},
      {"huge face count", kHeader + Materials() + "Object \"a\" {\r\n\tvertex 3 {\r\n\t}\r\n\tface 2000000000 {\r\n"
                                                  "\t}\r\n}\r\nEof\r\n"},
      {"huge vertex count", kHeader + Materials() + "Object \"a\" {\r\n\tvertex 99999999 {\r\n\t}\r\n\tface 1 {\r\n"
                                                    "\t}\r\n}\r\nEof\r\n"},
  };
  for (const Case& c : cases) {
    // The model is built without reading a file and is filled only by LoadMemory.
    sr_Model m(nullptr, 1);
    EXPECT_EQ(m.LoadMemory(c.text.data(), c.text.size(), c.what), -1) << c.what;
    EXPECT_EQ(m.Loaded, 0) << c.what;
    EXPECT_LE(m.GetMeshCount(), 50) << c.what;
  }
}

// Lines of the error log in the working folder that hold the text.
int LogLinesWith(const std::string& text) {
  std::FILE* fp = std::fopen("ErrorLog.txt", "rb");
  if (!fp) return 0;
  int n = 0;
  char buf[2048];
  while (std::fgets(buf, sizeof buf, fp))
    if (std::strstr(buf, text.c_str())) ++n;
  std::fclose(fp);
  return n;
}

// Faces of four (or two) vertices among triangles: each such line is passed over whole, the
// triangles around it are read as written, and the file is logged once.
TEST(MqoModel, FacesOtherThanTrianglesArePassedOverWhole) {
  // A folder of its own for the error log, which other test processes write beside this one.
  char cwd[4096];
  // The current folder is kept so it can be restored at the end of the test.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string folder = TempPath("mqo_log_" + std::to_string(getpid()));
  ::mkdir(folder.c_str(), 0700);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  // The log is enabled after the change of folder, and ErrorLog.txt is read from the working
  // folder.
  EnableErrorLog();
  // Seven lines: a triangle (M0), a quad (M0), a triangle (M1), a quad (M1), a two-vertex line
  // (M0), a triangle with a COL part (M0), and a triangle (M1).
  const std::string mixed =
      "Object \"box\" {\r\n\tvertex 6 {\r\n"
      "\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t1 0 1\r\n\t\t0 0 1\r\n\t\t0 1 0\r\n\t\t1 1 0\r\n\t}\r\n"
      "\tface 7 {\r\n"
      "\t\t3 V(0 1 2) M(0) UV(0.1 0.1 0.2 0.2 0.3 0.3)\r\n"
      "\t\t4 V(0 1 2 3) M(0) UV(0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9)\r\n"
      "\t\t3 V(2 3 0) M(1) UV(0.4 0.4 0.5 0.5 0.6 0.6)\r\n"
      "\t\t4 V(4 5 1 0) M(1) UV(0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9)\r\n"
      "\t\t2 V(4 5) M(0)\r\n"
      "\t\t3 V(4 5 1) M(0) UV(0.7 0.7 0.8 0.8 0.0 0.0) COL(0xffffffff)\r\n"
      "\t\t3 V(3 2 5) M(1) UV(0.2 0.3 0.4 0.5 0.6 0.7)\r\n"
      "\t}\r\n}\r\n";
  const std::string quadOnly = "Object \"lid\" {\r\n\tvertex 4 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t1 0 1\r\n"
                               "\t\t0 0 1\r\n\t}\r\n\tface 2 {\r\n\t\t4 V(0 1 2 3) M(2) UV(0 0 1 0 1 1 0 1)\r\n"
                               "\t\t3 V(3 2 1) M(2) UV(0 1 1 1 1 0)\r\n\t}\r\n}\r\n";
  const std::string text = kHeader + Materials() + mixed + quadOnly +
                           Triangles("after", "\t\t3 V(1 2 3) M(0) UV(0 0 1 0 0 1)\r\n", 1) + "Eof\r\n";
  const std::string fault = "三角形でない面";
  // The count is taken before loading, so earlier lines already in the log do not matter.
  const int logged = LogLinesWith(fault);
  sr_Model m(WriteBytes("mixed.mqo", text).c_str(), 1);
  ASSERT_EQ(m.Loaded, 1);
  ASSERT_EQ(m.GetMeshCount(), 3);
  // Only one new line, although the box and the lid together hold four lines that were passed
  // over.
  EXPECT_EQ(LogLinesWith(fault), logged + 1) << "one line for the file";

  sr_Polygon* box = m.GetMesh(0);
  // FaceCount counts all seven lines, but only the four triangles are grouped.
  EXPECT_EQ(box->FaceCount, 7);
  // Material 0: the first triangle and the one with a vertex colour; material 1: the other two.
  EXPECT_EQ(m.FaceCounts[0][0], 2);
  EXPECT_EQ(m.FaceCounts[0][1], 2);
  EXPECT_EQ(m.FaceCounts[0][2], 0);
  // The material 0 triangles come first in file order, then those of material 1.
  const int want[4][3] = {{0, 1, 2}, {4, 5, 1}, {2, 3, 0}, {3, 2, 5}};
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(box->Faces[f][k], want[f][k]) << f;
  // No coordinate of the passed-over faces reaches a vertex.
  for (int v = 0; v < 6; ++v) EXPECT_NE(box->U[v], 0.9f) << v;
  // Vertex 4 gets u 0.7 from face (4 5 1); its COL part is skipped. Vertex 5 gets (0.8, 0.8)
  // there, then (0.6, 0.7) from the later material 1 face (3 2 5), so V[5] is 0.7.
  EXPECT_FLOAT_EQ(box->U[4], 0.7f);
  EXPECT_FLOAT_EQ(box->V[5], 0.7f);

  // The lid's quad is passed over; its triangle (3, 2, 1) is kept under material 2.
  sr_Polygon* lid = m.GetMesh(1);
  EXPECT_STREQ(lid->Name, "lid");
  EXPECT_EQ(m.FaceCounts[1][2], 1);
  EXPECT_EQ(lid->Faces[0][0], 3);
  EXPECT_EQ(lid->Faces[0][2], 1);

  // The object after the passed-over lines is read with its own four vertices and its face (1, 2,
  // 3).
  sr_Polygon* after = m.GetMesh(2);
  EXPECT_STREQ(after->Name, "after");
  EXPECT_EQ(after->VertexCount, 4);
  EXPECT_EQ(m.FaceCounts[2][0], 1);
  EXPECT_EQ(after->Faces[0][0], 1);
  EXPECT_EQ(after->Faces[0][2], 3);

  // A file of triangles only logs nothing.
  sr_Model plain(WriteBytes("plain.mqo", kHeader + Materials() + Triangles("a", "\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n", 1) +
                                             "Eof\r\n").c_str(),
                 1);
  EXPECT_EQ(plain.Loaded, 1);
  EXPECT_EQ(LogLinesWith(fault), logged + 1);
  // Removing the log leaves the folder empty, so rmdir can remove it after the old folder is
  // restored.
  std::remove("ErrorLog.txt");
  EXPECT_EQ(chdir(cwd), 0);
  ::rmdir(folder.c_str());
}

// n stops six bytes short of the end, so no prefix reaches the Eof line. Every prefix must fail
// with Loaded 0 and leave what was built consistent: the material count within the list, the
// grouped faces within FaceCount, and their vertex indices below VertexCount.
TEST(MqoModel, EveryTruncationEndsCleanly) {
  const std::string faces = "\t\t3 V(0 1 2) M(1) UV(0.1 0.2 0.3 0.4 0.5 0.6)\r\n\t\t3 V(1 3 2) M(0) UV(0 0 1 1 0 1)\r\n";
  const std::string text = kHeader + Materials() + Triangles("hull", faces.c_str(), 2) + "Eof\r\n";
  for (size_t n = 0; n + 5 < text.size(); ++n) {
    sr_Model m(nullptr, 1);
    EXPECT_NE(m.LoadMemory(text.data(), n), 1) << n;
    EXPECT_EQ(m.Loaded, 0) << n;
    EXPECT_LE(m.MaterialCount, m.GetMaterialListCount()) << n;
    for (int i = 0; i < m.GetMeshCount(); ++i) {
      sr_Polygon* p = m.GetMesh(i);
      int sum = 0;
      // Each mesh has MAX_MATERIALS counters; their sum is the number of grouped faces at the
      // front of Faces.
      for (int k = 0; k < sr_Model::MAX_MATERIALS; ++k) sum += m.FaceCounts[i][k];
      EXPECT_LE(sum, p->FaceCount) << n;
      for (int f = 0; f < sum; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_LT(p->Faces[f][k], p->VertexCount) << n;
    }
  }
}

}  // namespace
