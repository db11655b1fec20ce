// Contact sheets of the Data folder: every texture, scaled to fit a cell, with its name and size,
// on a checker background that shows pure black (the colour key) apart from dark texels.
#include "dg_image.h"
#include "dg_util.h"
#include "dg_raster.h"
#include "sr_Model.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Collects, relative to dir, every file whose name ends in ext, descending into subfolders. Names
// are sorted per folder so the order doesn't depend on readdir. A folder that won't open adds
// nothing.
void ListFiles(const std::string& dir, const std::string& rel, const std::string& ext, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& n : names) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (stat(p.c_str(), &st) != 0) continue;
        // A file b.bmp in subfolder a comes out as "a/b.bmp". The name must be longer than ext,
        // and the match is case-sensitive.
        if (S_ISDIR(st.st_mode)) ListFiles(p, rel + n + "/", ext, out);
        else if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) out.push_back(rel + n);
    }
}

bool TextureSheet(const std::string& data, const std::string& outPath) {
    std::vector<std::string> files;
    ListFiles(data + "/Texture", "", ".bmp", files);
    const int cell = 280, cols = 6, label = 26;
    // Rows round up: 13 files in 6 columns give 3 rows, each one a cell plus a label strip.
    int rows = ((int)files.size() + cols - 1) / cols;
    dg::Image sheet(cols * cell, rows * (cell + label), dg::Color(0.12f, 0.12f, 0.14f));
    dg::TextStyle st; st.font = dg::Font::Sans; st.size = 11; st.color = dg::Color(0.9f, 0.9f, 0.9f);
    for (size_t i = 0; i < files.size(); ++i) {
        dg::Image img;
        int cx = (int)(i % cols) * cell, cy = (int)(i / cols) * (cell + label);
        // A texture that fails to read leaves its cell blank and unlabelled.
        if (!dg::ReadBMP(data + "/Texture/" + files[i], img)) continue;
        // Cells leave 264 pixels. A large texture shrinks but is never enlarged here: 512x256
        // gives k ≈ 0.516 and is drawn 264x132.
        float k = std::min(1.0f, std::min((cell - 16.0f) / img.W(), (cell - 16.0f) / img.H()));
        // A texture of at most 64x64 is enlarged instead: 32x16 gives k = 8.25, drawn 264x132.
        // Sizes from 65 to 264 keep their own size.
        if (img.W() <= 64 && img.H() <= 64) k = std::min((cell - 16.0f) / img.W(), (cell - 16.0f) / img.H());
        int w = std::max(1, (int)(img.W() * k)), h = std::max(1, (int)(img.H() * k));
        int ox = cx + (cell - w) / 2, oy = cy + 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Nearest texel: dividing by k maps back into the texture, clamped to the last
                // texel.
                dg::Color c = img.Get(std::min(img.W() - 1, (int)(x / k)), std::min(img.H() - 1, (int)(y / k)));
                // Only exact black is replaced, by 8-pixel checks counted from the cell's corner.
                if (c.r == 0 && c.g == 0 && c.b == 0)
                    c = (((x / 8) + (y / 8)) & 1) ? dg::Color(0.3f, 0.0f, 0.3f) : dg::Color(0.2f, 0.0f, 0.2f);
                sheet.Set(ox + x, oy + y, c);
            }
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s  %dx%d", files[i].c_str(), img.W(), img.H());
        dg::DrawText(sheet, (float)cx + 6, (float)cy + cell + 14, buf, st);
    }
    return sheet.WritePNG(outPath);
}

bool ModelSheet(const std::string& data, const std::string& outPath) {
    std::vector<std::string> files;
    ListFiles(data + "/Model", "", ".sto", files);
    const int cell = 240, label = 22;
    const int cols = 6;
    // two views per model: the game's camera (straight down, +z up the screen) and a three-quarter view
    const dg::View views[2] = {{{0, -1, 0.0001f}, {0, 0, 1}}, {{-0.55f, -0.8f, 0.6f}, {0, 1, 0}}};
    // Each model takes two consecutive slots, so the row count is worked out from slots, not
    // files.
    int rows = ((int)files.size() * 2 + cols - 1) / cols;
    dg::Image sheet(cols * cell, rows * (cell + label), dg::Color(0.1f, 0.1f, 0.12f));
    dg::TextStyle st; st.font = dg::Font::Sans; st.size = 11; st.color = dg::Color(0.9f, 0.9f, 0.9f);
    int slot = 0;
    for (auto& f : files) {
        sr_Model m((data + "/Model/" + f).c_str(), 0.01f);
        for (int v = 0; v < 2; ++v, ++slot) {
            dg::Image img(cell, cell, dg::Color(0.16f, 0.17f, 0.2f));
            dg::RenderModel(m, views[v], img, 12);
            int cx = (slot % cols) * cell, cy = (slot / cols) * (cell + label);
            sheet.Blit(img, cx, cy);
            char buf[256];
            std::snprintf(buf, sizeof buf, "%s%s  %d mesh%s", f.c_str(), v ? " (3/4)" : "", m.GetMeshCount(),
                          m.GetMeshCount() == 1 ? "" : "es");
            dg::DrawText(sheet, (float)cx + 6, (float)cy + cell + 15, buf, st);
        }
    }
    return sheet.WritePNG(outPath);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) { std::fprintf(stderr, "usage: %s <Data folder> <output folder>\n", argv[0]); return 2; }
    std::string data = argv[1], out = argv[2];
    dg::MakeDirs(out);
    bool ok = TextureSheet(data, out + "/textures.png");
    // ModelSheet comes first in this expression, so it runs even when the texture sheet failed.
    // The exit code is 1 if either write failed.
    ok = ModelSheet(data, out + "/models.png") && ok;
    std::printf("%s/textures.png\n%s/models.png\n", out.c_str(), out.c_str());
    return ok ? 0 : 1;
}
