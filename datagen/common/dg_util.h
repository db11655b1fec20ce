// Small helpers shared by the Data generators: folders, files, a deterministic random source.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dg {

// Creates the folder and all its parents; true when it exists afterwards.
bool MakeDirs(const std::string& path);
// Writes the bytes to the file (parent folders are created); true on success.
bool WriteFile(const std::string& path, const void* data, size_t size);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);
// Reads a whole file; empty on failure.
std::vector<uint8_t> ReadFile(const std::string& path);
// Joins a Data root and a path written with backslashes ("Texture\font.bmp").
std::string DataPath(const std::string& root, const std::string& winPath);

// A small deterministic generator (xorshift64*), independent of the C library.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) { if (!s_) s_ = 1; }
    uint64_t Next() { s_ ^= s_ >> 12; s_ ^= s_ << 25; s_ ^= s_ >> 27; return s_ * 0x2545F4914F6CDD1Dull; }
    double Uniform() { return (double)(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double a, double b) { return a + (b - a) * Uniform(); }
    int Int(int n) { return (int)(Next() % (uint64_t)n); }
private:
    uint64_t s_;
};

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xFF); U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
    void I32(int32_t v) { U32((uint32_t)v); }
    void F32(float f);
    void Str(const std::string& s) { for (char c : s) b.push_back((uint8_t)c); }
    void Raw(const void* p, size_t n) { auto c = (const uint8_t*)p; for (size_t i = 0; i < n; ++i) b.push_back(c[i]); }
};

} // namespace dg
