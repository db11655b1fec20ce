// RIFF wave writing: 16-bit PCM, stereo, 44,100 Hz, the one format of every wave file of the game.
// The file holds exactly a 16-byte fmt chunk followed by the data chunk (no other chunks).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dg {

constexpr int kRate = 44100;

struct Stereo {
    std::vector<float> l, r;
    size_t Frames() const { return l.size(); }
    void Resize(size_t n) { l.resize(n, 0.0f); r.resize(n, 0.0f); }
};

// Scales the sound so that its peak is the given level (no change when silent).
void Normalize(Stereo& s, float peak);
// 16-bit interleaved samples (rounded, clamped).
std::vector<int16_t> ToPcm16(const Stereo& s);
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& interleaved, int channels = 2, int rate = kRate);
bool WriteWav(const std::string& path, const Stereo& s);

} // namespace dg
