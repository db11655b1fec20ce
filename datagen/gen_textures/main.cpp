// Writes every texture of the Data folder.
#include "tex.h"
#include "dg_util.h"
#include <cstdio>

namespace dg {
// A negative keyThreshold skips KeyClean. Clamping always comes first, before the image is
// written.
bool Save(const std::string& root, const std::string& winPath, Image img, float keyThreshold) {
    img.Clamp();
    if (keyThreshold >= 0) img.KeyClean(keyThreshold);
    bool ok = img.WriteBMP(DataPath(root, "Texture\\" + winPath));
    if (!ok) std::fprintf(stderr, "failed: %s\n", winPath.c_str());
    return ok;
}
} // namespace dg

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: %s <Data folder>\n", argv[0]); return 2; }
    std::string root = argv[1];
    bool ok = dg::MakeSprites(root);
    // The call comes before && ok, so every generator runs even after an earlier one fails.
    ok = dg::MakeScreens(root) && ok;
    ok = dg::MakeMaps(root) && ok;
    return ok ? 0 : 1;
}
