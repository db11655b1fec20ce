/*
 * File helpers for the generators: creating folder chains, writing whole files together with their
 * parent folders, reading whole files, and mapping backslash paths under a root. The pointer form
 * of WriteFile does all the writing; the vector and text forms forward to it.
 */
#include "dg_util.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace dg {

bool MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    // Calls mkdir on every prefix that ends before a slash, and on the full path, accepting
    // EEXIST. A leading slash gives the prefix "/", which is skipped. The final stat is needed
    // because EEXIST is also returned when a plain file has the name.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty() && cur != "/") {
                if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
            }
        }
        if (i < path.size()) cur += path[i];
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && !MakeDirs(path.substr(0, slash))) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) { std::fprintf(stderr, "cannot write %s\n", path.c_str()); return false; }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose is checked too, because buffered data can fail to reach the file only when it is
    // closed.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFile(path, bytes.data(), bytes.size());
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFile(path, text.data(), text.size());
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Only backslashes are converted: root "Data" and "Texture\font.bmp" give "Data/Texture/font.bmp".
std::string DataPath(const std::string& root, const std::string& winPath) {
    std::string p = winPath;
    for (char& c : p) if (c == '\\') c = '/';
    return root + "/" + p;
}

// Copies the float's bits into an integer with memcpy and writes them little-endian like U32.
void Bytes::F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
}

} // namespace dg
