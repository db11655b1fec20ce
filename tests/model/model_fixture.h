// Fixtures for the model tests: files written into the test's temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sr_Model.h"
#include "sr_StoWriter.h"

// The name is appended to gtest's TempDir as is.
inline std::string TempPath(const std::string& name) { return ::testing::TempDir() + name; }

// The file is written in binary mode, so CR LF line ends reach the loader unchanged. A failed open
// fails the test, but the path is still returned, and the loader then meets a missing file.
inline std::string WriteBytes(const std::string& name, const std::string& bytes) {
  const std::string path = TempPath(name);
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  EXPECT_NE(fp, nullptr) << path;
  if (fp) {
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
  }
  return path;
}

// If the encoder does not return 1, the test fails with the encoder's message; the encoded bytes
// come back as a string.
inline std::string Encode(const sr_StoFile& file) {
  std::vector<uint8_t> b;
  std::string err;
  EXPECT_EQ(sr_StoEncode(file, b, &err), 1) << err;
  return std::string(b.begin(), b.end());
}

inline sr_StoMaterial StoMaterial(float r, float g, float b, float a, const char* texture = "") {
  sr_StoMaterial m;
  m.diffuse[0] = r;
  m.diffuse[1] = g;
  m.diffuse[2] = b;
  m.diffuse[3] = a;
  m.texture = texture;
  return m;
}

// A quad of two triangles over four vertices; the faces use materials 1 and 0 as given.
inline sr_StoMesh StoQuad(const char* name, int material0, int material1) {
  sr_StoMesh m;
  m.name = name;
  // Vertex i sits at (100i, 10i, -i) with u = i/4 and v = 1 - i/4. For example, vertex 2 is (200,
  // 20, -2) with uv (0.5, 0.5). Every normal points along +z.
  for (int i = 0; i < 4; ++i) {
    sr_StoVertex v;
    v.x = float(i * 100);
    v.y = float(i * 10);
    v.z = float(-i);
    v.nx = 0;
    v.ny = 0;
    v.nz = 1;
    v.u = float(i) / 4;
    v.v = 1.0f - float(i) / 4;
    m.vertices.push_back(v);
  }
  // Both triangles share the diagonal from vertex 0 to vertex 2.
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  m.faceMaterial = {material0, material1};
  return m;
}
