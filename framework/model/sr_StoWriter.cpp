// Writer of STOv3 model files (see sr_StoWriter.h for the layout).
#include "sr_StoWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The limits the loader enforces, per the header: blocks, materials per block, palette entries,
// and the length of a word.
constexpr size_t kMaxBlocks = 50;
constexpr size_t kMaxMaterials = 50;
constexpr size_t kMaxPalette = 50;
constexpr size_t kMaxWord = 255;

bool IsBlank(unsigned char c) {
  // The characters the loader's word scan treats as white space.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An empty string passes, so callers that need a non-empty word check size on their own.
bool IsWord(const std::string& s) {
  for (unsigned char c : s)
    if (c == 0 || IsBlank(c)) return false;
  return true;
}

void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

void PutText(std::vector<uint8_t>& out, const char* s) { PutBytes(out, s, std::strlen(s)); }

// Lowest byte first: 1 is written as 01 00 00 00.
void PutInt(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  PutBytes(out, b, 4);
}

// Writes the float's bit pattern unchanged, as an int32.
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutInt(out, static_cast<int32_t>(u));
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool CheckMaterial(const sr_StoMaterial& m, std::string* error) {
  if (m.texturePrefix.size() != 3 || !IsWord(m.texturePrefix))
    return Fail(error, "texture prefix must be three non-blank characters");
  if (!m.texture.empty()) {
    if (!IsWord(m.texture)) return Fail(error, "texture name holds white space: " + m.texture);
    // The prefix and the name are written as one word, so the name may take at most 252
    // characters.
    if (m.texture.size() + 3 > kMaxWord) return Fail(error, "texture name too long: " + m.texture);
  }
  return true;
}

bool EncodeBlock(const sr_StoMesh& mesh, const std::vector<sr_StoMaterial>& shared,
                 std::vector<uint8_t>& out, std::string* error) {
  // A mesh's own table replaces the shared one for this block only.
  const std::vector<sr_StoMaterial>& mats = mesh.materials.empty() ? shared : mesh.materials;
  const std::string where = "mesh " + mesh.name + ": ";
  if (mesh.name.empty() || mesh.name.size() > kMaxWord || !IsWord(mesh.name))
    return Fail(error, where + "mesh name must be 1..255 non-blank characters");
  if (mats.size() > kMaxMaterials) return Fail(error, where + "more than 50 materials");
  for (const sr_StoMaterial& m : mats)
    if (!CheckMaterial(m, error)) return false;

  const size_t nv = mesh.vertices.size();
  const size_t nf = mesh.faces.size();
  // A vertex takes 32 bytes and a face 12, so these bounds keep each section's byte size, and each
  // count cast to int32, inside the int32 range.
  if (nv > 0x7FFFFFFF / 32 || nf > 0x7FFFFFFF / 12) return Fail(error, where + "mesh too large");
  for (const auto& f : mesh.faces)
    for (int32_t i : f)
      if (i < 0 || static_cast<size_t>(i) >= nv) return Fail(error, where + "vertex index out of range");

  // Order the faces by material and count them, or take the caller's grouping as given.
  std::vector<std::array<int32_t, 3>> faces;
  std::vector<int32_t> palette;
  if (!mesh.faceMaterial.empty()) {
    if (mesh.faceMaterial.size() != nf) return Fail(error, where + "faceMaterial needs one entry per face");
    // faceMaterial is not empty here, so after the loop top is at least 0.
    int32_t top = -1;
    for (int32_t m : mesh.faceMaterial) {
      if (m < 0 || static_cast<size_t>(m) >= kMaxPalette) return Fail(error, where + "face material out of range");
      if (m > top) top = m;
    }
    // When the table is empty, any index below kMaxPalette is accepted.
    if (mats.size() > 0 && static_cast<size_t>(top) >= mats.size())
      return Fail(error, where + "face material beyond the material table");
    // One entry per material of the table (trailing materials without faces count 0).
    palette.assign(std::max(static_cast<size_t>(top + 1), mats.size()), 0);
    faces.reserve(nf);
    // One pass per material keeps each group in the faces' original order.
    for (int32_t m = 0; m <= top; ++m)
      for (size_t i = 0; i < nf; ++i)
        if (mesh.faceMaterial[i] == m) {
          faces.push_back(mesh.faces[i]);
          ++palette[static_cast<size_t>(m)];
        }
  } else {
    // The caller's grouping is taken as given: only the counts are checked, and faces beyond their
    // sum fall under no palette entry.
    faces = mesh.faces;
    palette = mesh.palette;
    if (palette.size() > kMaxPalette) return Fail(error, where + "more than 50 palette entries");
    long long sum = 0;
    for (int32_t c : palette) {
      if (c < 0) return Fail(error, where + "negative palette entry");
      sum += c;
    }
    if (sum > static_cast<long long>(nf)) return Fail(error, where + "palette counts exceed the face count");
  }

  PutText(out, "Model\n");
  PutInt(out, static_cast<int32_t>(nv));
  PutInt(out, static_cast<int32_t>(nf));
  PutInt(out, static_cast<int32_t>(palette.size()));
  // The name is written raw, ended by the line feed, which is why it may hold no white space.
  PutText(out, mesh.name.c_str());
  PutText(out, "\nMaterial\n");
  PutInt(out, static_cast<int32_t>(mats.size()));
  for (const sr_StoMaterial& m : mats) {
    for (float f : m.diffuse) PutFloat(out, f);
    for (float f : m.ambient) PutFloat(out, f);
    for (float f : m.specular) PutFloat(out, f);
    for (float f : m.emissive) PutFloat(out, f);
    PutFloat(out, m.power);
    PutInt(out, m.blendMode);
    // "---" is the word that stands for a material without a texture.
    if (m.texture.empty()) {
      PutText(out, "---");
    } else {
      PutText(out, m.texturePrefix.c_str());
      PutText(out, m.texture.c_str());
    }
    PutText(out, "\n");
  }
  PutText(out, "\nVertex\n");
  for (const sr_StoVertex& v : mesh.vertices) {
    const float f[8] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
    for (float x : f) PutFloat(out, x);
  }
  PutText(out, "\nIndex\n");
  for (const auto& f : faces)
    for (int32_t i : f) PutInt(out, i);
  PutText(out, "\nPalette\n");
  for (int32_t c : palette) PutInt(out, c);
  PutText(out, "\n");
  return true;
}

}  // namespace

int sr_StoEncode(const sr_StoFile& file, std::vector<uint8_t>& out, std::string* error) {
  // Cleared first and filled only by the swap at the end, so out is empty after any failure.
  out.clear();
  if (file.meshes.size() > kMaxBlocks) {
    Fail(error, "more than 50 meshes");
    return -1;
  }
  if (file.materials.size() > kMaxMaterials) {
    Fail(error, "more than 50 materials");
    return -1;
  }
  std::vector<uint8_t> bytes;
  PutText(bytes, "STOv3\n");
  for (const sr_StoMesh& mesh : file.meshes)
    if (!EncodeBlock(mesh, file.materials, bytes, error)) return -1;
  PutText(bytes, "Eof\n");
  out.swap(bytes);
  return 1;
}

int sr_StoWrite(const char* path, const sr_StoFile& file, std::string* error) {
  if (!path) {
    Fail(error, "no path");
    return -1;
  }
  std::vector<uint8_t> bytes;
  if (sr_StoEncode(file, bytes, error) != 1) return -1;
  // Binary mode, so no line-end translation alters the bytes.
  std::FILE* fp = std::fopen(path, "wb");
  if (!fp) {
    Fail(error, std::string("cannot create ") + path);
    return -1;
  }
  const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), fp);
  // The close result is checked as well, since buffered data can fail to reach the file only at
  // close.
  const int closed = std::fclose(fp);
  if (n != bytes.size() || closed != 0) {
    Fail(error, std::string("cannot write ") + path);
    return -1;
  }
  return 1;
}
