// Writer of STOv3 model files, the binary model format that sr_Model reads.
//
// The writer is the exact inverse of the loader: every field the loader takes is written where the
// loader looks for it, and nothing the loader would misread is accepted. It depends on nothing but the
// C++ standard library, so data generators and tests can use it on its own.
//
// File layout produced (binary values little-endian, int32 and IEEE float32):
//   "STOv3\n"
//   per block:  "Model\n" int32 vertexCount int32 faceCount int32 paletteCount
//               meshName "\n"
//               "Material\n" int32 materialCount
//                 per material: 17 x float32 (diffuse rgba, ambient rgba, specular rgba,
//                               emissive rgba, power) int32 blendMode  textureWord "\n"
//               "\n" "Vertex\n"  vertexCount x (float32 x y z nx ny nz u v)
//               "\n" "Index\n"   faceCount x (int32 a b c)
//               "\n" "Palette\n" paletteCount x int32
//               "\n"
//   "Eof\n"
// The texture word is a three-character prefix followed by the texture file name; a material without
// texture gets the word "---".
//
// Limits checked (the loader refuses anything beyond them): at most 50 blocks, 50 materials per block
// and 50 palette entries; counts >= 0; palette entries >= 0 summing to at most the face count; vertex
// indices in 0..vertexCount-1; mesh names of 1..255 characters and texture names of at most 252
// characters, neither holding white space or a zero byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sr_StoMaterial {
  // Colours as the loader hands them to sr_Material: diffuse r, g, b and the diffuse a as the
  // material's alpha; ambient, specular and emissive r, g, b (their a is written but unused).
  float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float power = 0.5f;
  int32_t blendMode = 0;        // 0 opaque, 1 alpha blend, 2 additive, 4 premultiplied
  std::string texture;          // texture file name (e.g. "Data\\Texture\\ship.bmp"); empty: none
  std::string texturePrefix = "tx:";  // the three characters the loader skips before the name
};

struct sr_StoVertex {
  float x = 0, y = 0, z = 0;    // position, unscaled (the loader multiplies by the model's scale)
  float nx = 0, ny = 1, nz = 0; // normal (always used by the renderer for STOv3 meshes)
  float u = 0, v = 0;
};

struct sr_StoMesh {
  std::string name = "mesh";
  std::vector<sr_StoVertex> vertices;
  std::vector<std::array<int32_t, 3>> faces;  // vertex indices, clockwise = front face
  // Either give one material index per face in faceMaterial (the writer then stores the faces grouped
  // by material, stable within each group, and computes the palette), or leave faceMaterial empty and
  // give the faces already grouped together with their per-material counts in palette.
  std::vector<int32_t> faceMaterial;
  std::vector<int32_t> palette;
  // Material table written in this block. When empty, the file's shared table is written. The loader
  // overwrites the model's first material with each block's material 0 and appends the others, so a
  // file meant to load with N materials repeats one table of N materials in every block (the default).
  std::vector<sr_StoMaterial> materials;
};

struct sr_StoFile {
  std::vector<sr_StoMaterial> materials;  // shared table, written in every block without its own
  std::vector<sr_StoMesh> meshes;
};

// Encodes the file into bytes. Returns 1, or -1 with a reason in *error (when given) if the content
// breaks a limit above; out is left empty on failure.
int sr_StoEncode(const sr_StoFile& file, std::vector<uint8_t>& out, std::string* error = nullptr);

// Encodes and writes the file at path (a host path, opened as given). 1 on success, -1 on failure.
int sr_StoWrite(const char* path, const sr_StoFile& file, std::string* error = nullptr);
