// What the renderer relies on in every model a loader leaves behind, whatever the file held.
#pragma once
#include <cstdlib>

#include "sr_Model.h"

inline void CheckModel(sr_Model& m) {
  const int meshes = m.GetMeshCount();
  if (meshes < 0 || meshes > sr_Model::MAX_MESHES) std::abort();
  if (m.MaterialCount < 0 || m.MaterialCount > sr_Model::MAX_MATERIALS) std::abort();
  // MaterialCount may not exceed the number of materials actually stored.
  if (m.MaterialCount > m.GetMaterialListCount()) std::abort();
  if (m.Loaded != 0 && m.Loaded != 1) std::abort();
  for (int i = 0; i < meshes; ++i) {
    sr_Polygon* p = m.GetMesh(i);
    if (!p || p->VertexCount < 0 || p->FaceCount < 0) std::abort();
    if ((p->VertexCount > 0 || p->FaceCount > 0) && (!p->Vertices || !p->Faces)) std::abort();
    long long sum = 0;
    for (int k = 0; k < sr_Model::MAX_MATERIALS; ++k) {
      if (m.FaceCounts[i][k] < 0) std::abort();
      sum += m.FaceCounts[i][k];
    }
    // A mesh's per-material face counts add up to at most its FaceCount. Only those first sum
    // faces have their vertex indices checked against VertexCount.
    if (sum > p->FaceCount) std::abort();
    for (long long f = 0; f < sum; ++f)
      for (int k = 0; k < 3; ++k)
        if (p->Faces[f][k] < 0 || p->Faces[f][k] >= p->VertexCount) std::abort();
  }
}
