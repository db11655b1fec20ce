// Writes a few small STOv3 files into the folder given, as the seed corpus of fuzz_sto.
#include <string>

#include "sr_StoWriter.h"

namespace {

// Vertices lie on a grid three wide, 10 units apart. Faces form a strip of vertices - 2 triangles
// whose material index cycles through 0..materials-1, so materials must be at least 1. Example:
// Mesh("body", 6, 2) gives 4 faces with materials 0,1,0,1.
sr_StoMesh Mesh(const char* name, int vertices, int materials) {
  sr_StoMesh m;
  m.name = name;
  for (int i = 0; i < vertices; ++i) {
    sr_StoVertex v;
    v.x = float(i % 3) * 10;
    v.y = float(i / 3) * 10;
    v.z = float(i);
    v.u = float(i) / float(vertices);
    m.vertices.push_back(v);
  }
  for (int i = 0; i + 2 < vertices; ++i) {
    m.faces.push_back({i, i + 1, i + 2});
    m.faceMaterial.push_back(i % materials);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  sr_StoMaterial plain, textured;
  textured.texture = "Data\\Texture\\ship.bmp";
  textured.blendMode = 1;
  textured.diffuse[3] = 0.5f;

  sr_StoFile empty;
  sr_StoFile one;
  one.materials = {plain};
  one.meshes = {Mesh("hull", 4, 1)};
  sr_StoFile two;
  two.materials = {plain, textured};
  two.meshes = {Mesh("body", 6, 2), Mesh("wing", 5, 2)};
  // A copy of two whose second mesh carries its own list of materials.
  sr_StoFile own = two;
  own.meshes[1].materials = {textured, plain, plain};

  int status = 0;
  const struct {
    const char* name;
    const sr_StoFile* file;
  } seeds[] = {{"empty.sto", &empty}, {"one.sto", &one}, {"two.sto", &two}, {"own.sto", &own}};
  for (const auto& s : seeds)
    if (sr_StoWrite((dir + "/" + s.name).c_str(), *s.file) != 1) status = 1;
  return status;
}
