// Wave output: a PCM stream fed with application-owned buffers.
//
// Each written buffer is played in turn; once the device has finished with it, WHDR_DONE is set in
// its flags (read it with waveOutIsDone from another thread). Reset stops playing and marks every
// pending buffer done. The stream is converted to the output's rate and channels on the way.
//
// A test can put a sink in place of the device (waveOutSetSink) to capture what is written.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "pf_mmsystem.h"

namespace pf {

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr DWORD WAVE_ALLOWSYNC = 0x0002;

// The 18-byte wave format record, as it is stored in files.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;  // written by the audio thread: read with waveOutIsDone
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

// Opens a stream in the given format (PCM, 8 or 16 bits, 1 or 2 channels, 1..192000 Hz).
MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size);
MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr, UINT size);
MMRESULT waveOutReset(HWAVEOUT h);
MMRESULT waveOutClose(HWAVEOUT h);

// True once the device has finished with the buffer (thread-safe read of WHDR_DONE).
bool waveOutIsDone(const WAVEHDR* hdr);

// Replaces the device for tests. Opened streams go to the sink until it is removed (null).
class WaveOutSink {
 public:
  virtual ~WaveOutSink() = default;
  virtual bool Open(const WAVEFORMATEX& format) = 0;
  // The sink owns the buffer until it sets WHDR_DONE (through waveOutMarkDone).
  virtual void Write(WAVEHDR* hdr) = 0;
  virtual void Reset() = 0;
  virtual void Close() = 0;
};
void waveOutSetSink(WaveOutSink* sink);
void waveOutMarkDone(WAVEHDR* hdr);

// A sink that keeps a copy of every buffer written. By default a written buffer is done at once;
// with autoDone false it stays pending until Complete.
class WaveCaptureSink : public WaveOutSink {
 public:
  bool Open(const WAVEFORMATEX& format) override;
  void Write(WAVEHDR* hdr) override;
  void Reset() override;
  void Close() override;

  void SetAutoDone(bool on);
  void SetFailOpen(bool fail);
  // Marks the oldest pending buffer done; false when none is pending.
  bool Complete();

  struct Block {
    const WAVEHDR* header;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Block> Blocks() const;
  std::vector<std::uint8_t> AllBytes() const;
  WAVEFORMATEX Format() const;
  int OpenCount() const;
  int CloseCount() const;
  int ResetCount() const;
  bool IsOpen() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  WAVEFORMATEX format_{};
  std::vector<Block> blocks_;
  std::vector<WAVEHDR*> pending_;
  bool autoDone_ = true;
  bool failOpen_ = false;
  bool open_ = false;
  int opens_ = 0, closes_ = 0, resets_ = 0;
};

}  // namespace pf
