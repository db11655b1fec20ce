// Writes the seed corpus of a sound fuzz target: fuzz_wave_seeds <folder> (built with
// SOUND_SEEDS_WAVE) or fuzz_midi_seeds <folder>.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, least significant first; Be writes them most significant first.
void Le(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void Be(Bytes& b, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back((v >> (8 * i)) & 0xFF);
}
void Tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}

[[maybe_unused]] Bytes Wave(int bits, int ch, int rate, int frames, bool fact) {
  Bytes b;
  Tag(b, "RIFF");
  // The RIFF size is left at zero.
  Le(b, 0, 4);
  Tag(b, "WAVE");
  Tag(b, "fmt ");
  Le(b, 16, 4);
  Le(b, 1, 2);
  Le(b, ch, 2);
  Le(b, rate, 4);
  // Byte rate and block align follow from the format. Wave(16, 2, 44100, 200, true) gives 176400
  // and 4, plus 800 data bytes.
  Le(b, rate * ch * bits / 8, 4);
  Le(b, ch * bits / 8, 2);
  Le(b, bits, 2);
  if (fact) {
    Tag(b, "fact");
    Le(b, 4, 4);
    Le(b, frames, 4);
  }
  Tag(b, "data");
  Le(b, frames * ch * bits / 8, 4);
  // Sample bytes follow a fixed i*37 pattern, truncated to 8 bits.
  for (int i = 0; i < frames * ch * bits / 8; ++i) b.push_back(static_cast<std::uint8_t>(i * 37));
  return b;
}

[[maybe_unused]] Bytes Midi(int format, const std::vector<Bytes>& tracks) {
  Bytes b;
  Tag(b, "MThd");
  Be(b, 6, 4);
  Be(b, format, 2);
  Be(b, static_cast<std::uint32_t>(tracks.size()), 2);
  // Division is 96 ticks per quarter note. Each track is written as given, after its big-endian
  // length.
  Be(b, 96, 2);
  for (const Bytes& t : tracks) {
    Tag(b, "MTrk");
    Be(b, static_cast<std::uint32_t>(t.size()), 4);
    for (std::uint8_t c : t) b.push_back(c);
  }
  return b;
}

bool Save(const std::string& path, const Bytes& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
#ifdef SOUND_SEEDS_WAVE
  // Byte rate and block align that disagree with the rest (offsets 28 and 32), and a sound of one
  // byte, shorter than a 16-bit sample.
  Bytes fields = Wave(16, 2, 22050, 3000, false);
  fields[28] = 0x7E;
  fields[32] = 0;
  Bytes tiny = Wave(16, 1, 11025, 0, false);
  // Offset 40 is the data chunk's size (12 for RIFF, 24 for fmt, 4 for the tag). It is set to 1 to
  // cover the single byte appended.
  tiny[40] = 1;
  tiny.push_back(0x55);
  // The && chain stops at the first failed save, so later files are not written.
  const bool ok = Save(dir + "/mono8.wav", Wave(8, 1, 11025, 300, false)) &&
                  Save(dir + "/stereo16.wav", Wave(16, 2, 44100, 200, true)) && Save(dir + "/fields.wav", fields) &&
                  Save(dir + "/tiny.wav", tiny);
#else
  const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes notes = {0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x64, 0x30, 0x3E, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x3E, 0x00,
                       0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x10, 0xE0, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  // The format 1 file has the tempo track first, then the note track.
  const bool ok = Save(dir + "/format0.mid", Midi(0, {notes})) && Save(dir + "/format1.mid", Midi(1, {tempo, notes}));
#endif
  return ok ? 0 : 1;
}
