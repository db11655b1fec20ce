// Model description: the materials and meshes of a model file, with the number of triangles of each
// material in each mesh. Two file formats are read: the system's own binary format (first word
// "STOv3") and the Metasequoia text format (first word "Metasequoia"). The renderer makes one mesh
// object per mesh of the model (sr_Canvas3D::CreateObject), so the field order is shared with it.
//
// The loaders meet damaged or hostile files with -1 and one error-log line under "sr_Model" naming
// the file and the fault; the model keeps the meshes and materials completed before the fault and
// stays usable. Nothing is logged for a file that does not open or is of neither format.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sr_List.h"
#include "sr_Material.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

class sr_Model : public sr_ObjectDesc {
 public:
  enum { MAX_MESHES = 50, MAX_MATERIALS = 50 };
  // Files larger than this are refused.
  static constexpr std::size_t MAX_FILE_SIZE = 16u * 1024u * 1024u;

  // Material 0 and the head of the material list; materials 1, 2, ... are made with new and linked
  // after it.
  sr_Material Material;
  // Anchors the mesh list: each node after it holds the address of one sr_Polygon in its value.
  sr_List MeshList;
  // Row m belongs to mesh m (in list order), entry k is the number of its triangles drawn with
  // material k. A mesh's triangles are stored grouped by material, in material order.
  std::int32_t FaceCounts[MAX_MESHES][MAX_MATERIALS];
  // Number of materials k for which the rows hold counts.
  std::int32_t MaterialCount;
  // 1 when the file was read to its end without error.
  std::int32_t Loaded;
  // Factor applied to every vertex position read.
  float Scale;

  // Reads the model file (a null name gives an empty model to fill with LoadMemory).
  sr_Model(const char* fileName, float scale);
  int GetModelKind() override { return KIND_MODEL; }
  virtual ~sr_Model();
  sr_Model(const sr_Model&) = delete;
  sr_Model& operator=(const sr_Model&) = delete;

  // Read the file of that format into the model: 1 on success, -1 on failure.
  int ReadSTO(const char* fileName);
  int ReadMetasequoia(const char* fileName);

  // The same readers on a file image in memory; `name` only names the file in error-log lines.
  int ReadSTOMemory(const void* data, std::size_t size, const char* name = "");
  int ReadMetasequoiaMemory(const void* data, std::size_t size, const char* name = "");
  // What the constructor does with a file's content: chooses the reader by the first word and sets
  // Loaded. 1 when read, -1 on a failure, 0 for a first word of neither format.
  int LoadMemory(const void* data, std::size_t size, const char* name = "");

  int GetMeshCount();                 // meshes in the list
  sr_Polygon* GetMesh(int index);     // null beyond the list
  int GetMaterialListCount();         // materials in the list, the first one included
  sr_Material* GetMaterial(int index);

 private:
  int LoadFile(const char* fileName, int (sr_Model::*reader)(const void*, std::size_t, const char*));
};
