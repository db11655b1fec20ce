// Helpers of the sound tests: small wave and MIDI files written by the test, the error log's lines,
// a private working folder per test program, and timers that never fire (the tests run the timer
// work themselves).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sr_ErrorLog.h"
#include "sr_SoundTimer.h"

namespace soundtest {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// Appends byte by byte (g++ 12 warns falsely about range inserts into small vectors).
inline void Append(Bytes& b, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b.push_back(p[i]);
}
inline void Append(Bytes& b, const Bytes& more) { Append(b, more.data(), more.size()); }
inline void PutTag(Bytes& b, const char* tag) { Append(b, reinterpret_cast<const std::uint8_t*>(tag), 4); }
inline void PutBE16(Bytes& b, unsigned v) {
  b.push_back((v >> 8) & 0xFF);
  b.push_back(v & 0xFF);
}
inline void PutBE32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back((v >> (8 * i)) & 0xFF);
}

inline void WriteFile(const std::string& path, const Bytes& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// A plain wave file: RIFF, a 16-byte fmt chunk and the data.
inline Bytes Wave(int bits, int channels, int rate, const Bytes& samples) {
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<std::uint32_t>(36 + samples.size()));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  PutTag(b, "data");
  Put32(b, static_cast<std::uint32_t>(samples.size()));
  Append(b, samples);
  return b;
}

inline Bytes Samples16(const std::vector<std::int16_t>& s) {
  Bytes b;
  for (std::int16_t v : s) Put16(b, static_cast<std::uint16_t>(v));
  return b;
}

// A variable-length number.
inline void PutVar(Bytes& b, std::uint32_t v) {
  std::uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = 0x80 | (v & 0x7F);
  while (n) b.push_back(tmp[--n]);
}

// A Standard MIDI File from its tracks' event bytes (each track gets FF 2F 00 appended unless
// `endEvents` is false).
inline Bytes Smf(int format, int division, const std::vector<Bytes>& tracks, bool endEvents = true) {
  Bytes b;
  PutTag(b, "MThd");
  PutBE32(b, 6);
  PutBE16(b, format);
  PutBE16(b, static_cast<unsigned>(tracks.size()));
  PutBE16(b, division);
  for (const Bytes& t : tracks) {
    Bytes body = t;
    if (endEvents) Append(body, Bytes{0x00, 0xFF, 0x2F, 0x00});
    PutTag(b, "MTrk");
    PutBE32(b, static_cast<std::uint32_t>(body.size()));
    Append(b, body);
  }
  return b;
}

inline Bytes Tempo(std::uint32_t delta, std::uint32_t usPerBeat) {
  Bytes b;
  PutVar(b, delta);
  Append(b, Bytes{0xFF, 0x51, 0x03, static_cast<std::uint8_t>(usPerBeat >> 16),
                  static_cast<std::uint8_t>(usPerBeat >> 8), static_cast<std::uint8_t>(usPerBeat)});
  return b;
}

inline Bytes Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
  Bytes b;
  PutVar(b, delta);
  Append(b, Bytes(bytes));
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) Append(b, p);
  return b;
}

// Lines of ErrorLog.txt, newest first, without the date and time: "class::message".
inline std::vector<std::string> LogLines() {
  std::ifstream in("ErrorLog.txt", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find('\n', pos);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t tab = line.find('\t');
    lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    pos = end + 1;
  }
  return lines;
}

inline void ClearLog() { std::remove("ErrorLog.txt"); }

// Timers that never fire.
inline pf::UINT FakeStart(pf::UINT, pf::LPTIMECALLBACK, std::uintptr_t) {
  static pf::UINT next = 100;
  return ++next;
}
inline void FakeStop(pf::UINT) {}
inline const sr_SoundTimerHooks kFakeTimers = {FakeStart, FakeStop};

// Runs the test program in a folder of its own (test programs run side by side, and the error log
// is written into the working folder), with the log switched on.
class PrivateFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/talvik-sound-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    folder_ = dir;
    ASSERT_EQ(::chdir(dir), 0);
    EnableErrorLog();
  }
  void TearDown() override {
    if (folder_.empty()) return;
    const std::string cmd = "rm -rf '" + folder_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder_.c_str());
  }

 private:
  std::string folder_;
};

inline double Rms(const std::int16_t* s, std::size_t n) {
  if (n == 0) return 0;
  double a = 0;
  for (std::size_t i = 0; i < n; ++i) a += static_cast<double>(s[i]) * s[i];
  return std::sqrt(a / static_cast<double>(n));
}

}  // namespace soundtest
