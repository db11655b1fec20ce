// Shared by the sound fuzz targets: the loaders read files, so each input is written to a file of
// this process's own; the devices are recording sinks and the timers never fire.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "pf_midiout.h"
#include "pf_waveout.h"
#include "sr_SoundTimer.h"

namespace soundfuzz {

inline pf::UINT NoStart(pf::UINT, pf::LPTIMECALLBACK, std::uintptr_t) { return 1; }
inline void NoStop(pf::UINT) {}
inline const sr_SoundTimerHooks kNoTimers = {NoStart, NoStop};

// In a folder of its own: the path resolver lists each folder on the way.
inline const std::string& InputPath(const char* ext) {
  static const std::string path = [ext] {
    const std::string dir = "/tmp/talvik-fuzz-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    return dir + "/input" + ext;
  }();
  return path;
}

inline bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

// Devices that record nothing worth keeping: the fuzzer runs millions of inputs.
class NullWave : public pf::WaveOutSink {
 public:
  bool Open(const pf::WAVEFORMATEX&) override { return true; }
  void Write(pf::WAVEHDR* h) override { pf::waveOutMarkDone(h); }
  void Reset() override {}
  void Close() override {}
};
class NullMidi : public pf::MidiOutSink {
 public:
  bool Open() override { return true; }
  void ShortMsg(pf::DWORD) override {}
  void LongMsg(const std::uint8_t*, std::size_t) override {}
  void Reset() override {}
  void Close() override {}
};

}  // namespace soundfuzz
