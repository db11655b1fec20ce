// The model generators.
#pragma once
#include "dg_mesh.h"
#include "dg_util.h"
#include <string>

namespace dg {
// Writes the model as STOv3 (through sr_StoEncode) or as Metasequoia text.
bool SaveSto(const std::string& root, const std::string& winPath, const ModelData& m);
bool SaveMqo(const std::string& root, const std::string& winPath, const ModelData& m);
bool MakeShips(const std::string& root);   // player, shield, enemies, mid-boss, boss
bool MakeStage(const std::string& root);   // ground tiles, overlay, elevator shaft, earth
// An outline from its right half (x >= 0), listed from the nose (front) to the tail; the left half
// is its mirror. The result runs around the outline once.
std::vector<float> Sym(const std::vector<float>& rightHalf);
} // namespace dg
