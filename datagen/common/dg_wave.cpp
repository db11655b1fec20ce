/*
 * Turns float stereo buffers into 16-bit PCM RIFF wave files. Normalize can scale a buffer to a
 * peak first, ToPcm16 interleaves and quantizes, WavBytes adds the header, and WriteWav chains the
 * last two and writes the file.
 */
#include "dg_wave.h"
#include "dg_util.h"
#include <algorithm>
#include <cmath>

namespace dg {

void Normalize(Stereo& s, float peak) {
    float m = 0;
    for (size_t i = 0; i < s.Frames(); ++i) m = std::max(m, std::max(std::fabs(s.l[i]), std::fabs(s.r[i])));
    // A silent buffer (peak 0) is left unchanged instead of being divided by zero.
    if (m <= 0) return;
    float k = peak / m;
    for (size_t i = 0; i < s.Frames(); ++i) { s.l[i] *= k; s.r[i] *= k; }
}

std::vector<int16_t> ToPcm16(const Stereo& s) {
    std::vector<int16_t> o(s.Frames() * 2);
    auto q = [](float v) {
        // Samples are scaled by 32767 and rounded; anything beyond ±1.0 is clamped, so 1.2 gives
        // 32767.
        long x = std::lround((double)v * 32767.0);
        return (int16_t)std::clamp(x, -32768L, 32767L);
    };
    for (size_t i = 0; i < s.Frames(); ++i) { o[2 * i] = q(s.l[i]); o[2 * i + 1] = q(s.r[i]); }
    return o;
}

std::vector<uint8_t> WavBytes(const std::vector<int16_t>& pcm, int channels, int rate) {
    Bytes b;
    uint32_t dataSize = (uint32_t)(pcm.size() * 2);
    // The RIFF size is 36 + data: 4 for "WAVE", 8 + 16 for the fmt chunk and 8 for the data chunk
    // header. The byte rate is rate × channels × 2, which is 176400 at 44100 Hz stereo.
    b.Str("RIFF"); b.U32(36 + dataSize); b.Str("WAVE");
    b.Str("fmt "); b.U32(16);
    b.U16(1); b.U16((uint16_t)channels); b.U32((uint32_t)rate); b.U32((uint32_t)rate * channels * 2);
    b.U16((uint16_t)(channels * 2)); b.U16(16);
    b.Str("data"); b.U32(dataSize);
    for (int16_t v : pcm) b.U16((uint16_t)v);
    return b.b;
}

bool WriteWav(const std::string& path, const Stereo& s) {
    return WriteFile(path, WavBytes(ToPcm16(s)));
}

} // namespace dg
