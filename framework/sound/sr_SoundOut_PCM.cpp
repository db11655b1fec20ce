#include "sr_SoundOut_PCM.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pf_lock.h"
#include "sr_File.h"
#include "sr_SoundTimer.h"

namespace {

struct Voice {
  sr_SoundOut_PCM* owner;
  std::uint8_t* start;
  std::uint8_t* current;
  std::uint32_t length;
  std::int32_t remaining;  // plays left; 0 or less: without end
  std::uint8_t release;    // release the owner when the voice ends
};

// The output shared by every sound of the class.
struct Output {
  pf::HWAVEOUT device;
  pf::WAVEFORMATEX format;
  std::uint8_t* buffers[2];
  pf::DWORD bufferSize;
  pf::WAVEHDR headers[2];
  int next;
};

pf::CRITICAL_SECTION s_lock;  // the voices, the active bytes, the device state, the instance count
Output s_out;
int s_deviceState = -1;  // 0 open, -1 not
Voice s_voices[sr_SoundOut_PCM::kVoices];
std::uint8_t s_active[sr_SoundOut_PCM::kVoices];
int s_instances = 0;
pf::UINT s_timer = 0;

struct Lock {
  Lock() { pf::EnterCriticalSection(&s_lock); }
  ~Lock() { pf::LeaveCriticalSection(&s_lock); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

void TimerProc(pf::UINT, pf::UINT, std::uintptr_t, std::uintptr_t, std::uintptr_t) { sr_SoundOut_PCM::Mix(); }

void FillSilence(std::uint8_t* buf, pf::DWORD size, int bits) {
  if (bits == 8) {
    std::memset(buf, 0x80, size);
  } else if (bits == 16) {
    std::memset(buf, 0, size);
  }
}

// What the mixing depends on; the block alignment and the average byte rate of a later sound play
// no part in it.
bool SameFormat(const pf::WAVEFORMATEX& a, const pf::WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

// One sample of every channel: the unit the mixer reads the samples and fills the buffers in. Taken
// from the channels and the sample size, whatever the file's block alignment says.
pf::DWORD FrameSize(const pf::WAVEFORMATEX& f) { return static_cast<pf::DWORD>(f.nChannels) * (f.wBitsPerSample / 8); }

// The fastest stream the device plays (192 kHz, 16 bits, two channels); a byte rate above it is no
// sound, and multiplied by 120 it would no longer fit 32 bits.
constexpr pf::DWORD kMaxBytesPerSecond = 192000u * 4u;

// 120 ms of the average byte rate, cut to whole frames so that a buffer never ends inside one (the
// next buffer would start on the wrong channel). 0 when the rate gives less than one frame or is
// beyond any stream.
pf::DWORD OutputBufferSize(const pf::WAVEFORMATEX& f) {
  const pf::DWORD frame = FrameSize(f);
  if (frame == 0 || f.nAvgBytesPerSec > kMaxBytesPerSecond) return 0;
  const pf::DWORD size = f.nAvgBytesPerSec * 120u / 1000u;
  return size - size % frame;
}

std::uint32_t ReadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

sr_SoundOut_PCM::sr_SoundOut_PCM(const char* fileName)
    : m_format{}, m_data(nullptr), m_dataSize(0), m_position(0), m_loaded(0), m_counted(false) {
  if (Open(fileName) != 1) return;
  Lock lock;
  if (s_instances > 0 && s_deviceState == 0 && !SameFormat(m_format, s_out.format)) {
    // Sounds are mixed byte for byte in the device's format: another format would play as noise.
    m_loaded = 0;
    Error("WAVEファイルの形式が出力デバイスと違います", 0);
    return;
  }
  m_counted = true;
  if (++s_instances == 1) {
    s_timer = sr_StartSoundTimer(60, TimerProc, 0);
    std::memset(&s_out, 0, sizeof s_out);
    s_deviceState = -1;
    if (OpenDevice(this) == 1) s_deviceState = 0;
    std::memset(s_active, 0, sizeof s_active);
  }
}

sr_SoundOut_PCM::~sr_SoundOut_PCM() {
  {
    Lock lock;
    for (int i = 0; i < kVoices; ++i) {
      if (s_active[i] && s_voices[i].owner == this) s_active[i] = 0;
    }
    if (m_counted && --s_instances == 0) {
      // The mixer only tries the lock, so waiting for its tick here cannot deadlock; from the
      // mixer's own thread the stop returns at once.
      sr_StopSoundTimer(s_timer);
      s_timer = 0;
      CloseDevice();
    }
    m_counted = false;
  }
  delete[] m_data;
  m_data = nullptr;
}

bool sr_SoundOut_PCM::IsValid() {
  Lock lock;
  return s_out.device != nullptr && m_loaded;
}

std::int32_t sr_SoundOut_PCM::Release() {
  delete this;
  return 1;
}

std::int32_t sr_SoundOut_PCM::Play(std::int32_t count) { return StartVoice(false, count); }
std::int32_t sr_SoundOut_PCM::PlayAndRelease(std::int32_t count) { return StartVoice(true, count); }

std::int32_t sr_SoundOut_PCM::GetPosition() { return m_position; }

std::int32_t sr_SoundOut_PCM::SetPosition(std::int32_t offset) {
  if (!IsValid()) return -1;
  m_position = offset;  // kept as an offset: any value may be stored, none is read from
  return 1;
}

std::int32_t sr_SoundOut_PCM::StartVoice(bool release, std::int32_t count) {
  if (!m_data || !m_loaded) return -1;
  Lock lock;
  if (!m_counted) return -1;
  for (int i = 0; i < kVoices; ++i) {
    if (s_active[i]) continue;
    Voice& v = s_voices[i];
    v.owner = this;
    v.start = v.current = m_data;
    v.length = m_dataSize;
    v.remaining = count;
    v.release = release ? 1 : 0;
    s_active[i] = 1;
    return 1;
  }
  return -1;
}

std::int32_t sr_SoundOut_PCM::Open(const char* fileName) {
  m_loaded = 0;
  sr_FileReader file(fileName ? fileName : "");
  if (!file.IsValid()) return Error("ファイルが開けません", 0);
  const std::int32_t fileSize = file.GetSize();
  std::uint8_t head[12];
  if (file.Transfer(head, 8) != 8 || std::memcmp(head, "RIFF", 4) != 0) {
    return Error("読み込んだファイルが不正か、RIFF形式ではありません", 0);
  }
  if (file.Transfer(head, 12) != 12 || std::memcmp(head, "WAVEfmt", 7) != 0) {
    return Error("読み込んだファイルがWAVE形式でないか、フレームが壊れています", 0);
  }
  std::int32_t n = static_cast<std::int32_t>(ReadLE32(head + 8));
  if (n > 18) n = 18;  // the rest of a longer fmt chunk is not skipped
  std::memset(&m_format, 0, sizeof m_format);
  if (n < 0 || file.Transfer(&m_format, n) != n) return Error("読み込んだファイルのフレームが壊れています", 0);
  m_format.cbSize = 18;
  if (file.Transfer(head, 8) != 8) return Error("読み込んだファイルのフレームが壊れています", 0);
  if (std::memcmp(head, "fact", 4) == 0) {
    const std::uint32_t skip = ReadLE32(head + 4);
    if (skip > static_cast<std::uint32_t>(std::max(0, fileSize - file.Tell())) ||
        file.Skip(static_cast<std::int32_t>(skip)) != 0 || file.Transfer(head, 8) != 8) {
      return Error("読み込んだファイルのフレームが壊れています (fact)", 0);
    }
  }
  if (std::memcmp(head, "data", 4) != 0) return Error("読み込んだファイルのフレームが壊れています", 0);
  // Only PCM of 8 or 16 bits in one or two channels can be mixed, and only with output buffers of
  // at least one frame and of a sane size. The rate is the device's to accept.
  const pf::WAVEFORMATEX& f = m_format;
  if (f.wFormatTag != pf::WAVE_FORMAT_PCM || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) ||
      f.nChannels < 1 || f.nChannels > 2 || OutputBufferSize(f) == 0) {
    return Error("対応していない形式のWAVEファイルです", 0);
  }
  const std::uint32_t size = ReadLE32(head + 4);
  // A size beyond the file cannot be read: refuse it before allocating.
  if (size > static_cast<std::uint32_t>(std::max(0, fileSize - file.Tell()))) {
    return Error("読み込んだWAVEファイルが壊れています", 0);
  }
  m_data = new (std::nothrow) std::uint8_t[size ? size : 1];
  if (!m_data) return Error("WAVEファイルを読み込むメモリが足りません", 0);
  m_position = 0;
  m_dataSize = size;
  if (file.Transfer(m_data, static_cast<std::int32_t>(size)) != static_cast<std::int32_t>(size)) {
    return Error("読み込んだWAVEファイルが壊れています", 0);
  }
  // Whole frames only: a stray last byte of a 16-bit sound would be read past the end, and a stray
  // sample of a stereo one would put its repeat on the wrong channel.
  m_dataSize -= m_dataSize % FrameSize(f);
  m_loaded = 1;
  return 1;
}

std::int32_t sr_SoundOut_PCM::OpenDevice(sr_SoundOut_PCM* first) {
  Lock lock;
  std::memset(&s_out, 0, sizeof s_out);
  s_out.format = first->m_format;
  // The device is told the stream the mixer writes: whole frames of the sound's channels and sample
  // size at its rate, even where the file's block alignment or byte rate say otherwise.
  pf::WAVEFORMATEX stream = s_out.format;
  stream.nBlockAlign = static_cast<pf::WORD>(FrameSize(stream));
  stream.nAvgBytesPerSec = stream.nSamplesPerSec * stream.nBlockAlign;
  if (pf::waveOutOpen(&s_out.device, pf::WAVE_MAPPER, &stream, 0, 0, pf::WAVE_ALLOWSYNC) != pf::MMSYSERR_NOERROR ||
      !s_out.device) {
    s_out.device = nullptr;
    first->Error("waveOutOpenに失敗", 0);
    return -1;
  }
  s_out.bufferSize = OutputBufferSize(s_out.format);
  for (int i = 0; i < 2; ++i) {
    s_out.buffers[i] = new (std::nothrow) std::uint8_t[s_out.bufferSize ? s_out.bufferSize : 1];
    if (!s_out.buffers[i]) {
      CloseDevice();
      first->Error("waveOutOpenに失敗", 0);
      return -1;
    }
    FillSilence(s_out.buffers[i], s_out.bufferSize, s_out.format.wBitsPerSample);
    std::memset(&s_out.headers[i], 0, sizeof s_out.headers[i]);
    s_out.headers[i].lpData = reinterpret_cast<char*>(s_out.buffers[i]);
    s_out.headers[i].dwBufferLength = s_out.bufferSize;
    pf::waveOutPrepareHeader(s_out.device, &s_out.headers[i], sizeof(pf::WAVEHDR));
  }
  pf::waveOutWrite(s_out.device, &s_out.headers[0], sizeof(pf::WAVEHDR));
  pf::waveOutWrite(s_out.device, &s_out.headers[1], sizeof(pf::WAVEHDR));
  s_out.next = 0;
  return 1;
}

void sr_SoundOut_PCM::CloseDevice() {
  if (s_out.device) {
    pf::waveOutReset(s_out.device);
    for (auto& h : s_out.headers) {
      if (h.lpData) pf::waveOutUnprepareHeader(s_out.device, &h, sizeof h);
    }
    pf::waveOutClose(s_out.device);
  }
  delete[] s_out.buffers[0];
  delete[] s_out.buffers[1];
  std::memset(&s_out, 0, sizeof s_out);
  s_deviceState = -1;
}

void sr_SoundOut_PCM::Mix() {
  // The owners of PlayAndRelease voices that ended: released once the buffer is out and the lock
  // is free, since the last release closes the device this tick is still using.
  sr_SoundOut_PCM* toRelease[kVoices];
  int releases = 0;
  if (!pf::TryEnterCriticalSection(&s_lock)) return;  // the main thread is at the voices: skip
  if (s_deviceState != 0 || !s_out.device) {
    pf::LeaveCriticalSection(&s_lock);
    return;
  }
  pf::WAVEHDR* h = &s_out.headers[s_out.next];
  if (!pf::waveOutIsDone(h)) {
    pf::LeaveCriticalSection(&s_lock);
    return;
  }
  auto* out = reinterpret_cast<std::uint8_t*>(h->lpData);
  const pf::DWORD size = s_out.bufferSize;
  const int bits = s_out.format.wBitsPerSample;
  FillSilence(out, size, bits);
  const pf::DWORD step = bits == 16 ? 2 : 1;
  // A voice that ends: its owner goes with it when it was played to be released.
  auto end = [&](int i) {
    s_active[i] = 0;
    if (!s_voices[i].release) return;
    for (int k = 0; k < releases; ++k) {
      if (toRelease[k] == s_voices[i].owner) return;
    }
    toRelease[releases++] = s_voices[i].owner;
  };
  for (int i = 0; i < kVoices; ++i) {
    if (!s_active[i] || (bits != 8 && bits != 16)) continue;
    Voice& v = s_voices[i];
    if (v.length < step) {  // shorter than one sample: nothing to play, it ends here
      end(i);
      continue;
    }
    for (pf::DWORD o = 0; o + step <= size; o += step) {
      if (bits == 8) {
        out[o] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(*v.current) + out[o] - 128, 0, 255));
      } else {
        const int a = static_cast<std::int16_t>(v.current[0] | v.current[1] << 8);
        const int b = static_cast<std::int16_t>(out[o] | out[o + 1] << 8);
        const int s = std::clamp(a + b, -32768, 32767);
        out[o] = static_cast<std::uint8_t>(s & 0xFF);
        out[o + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
      }
      v.current += step;
      if (v.current >= v.start + v.length) {
        v.remaining -= 1;
        if (v.remaining < -1) v.remaining = -1;
        if (v.remaining == 0) {
          end(i);
          break;
        }
        v.current = v.start;
      }
    }
  }
  pf::waveOutWrite(s_out.device, h, sizeof(pf::WAVEHDR));
  s_out.next = 1 - s_out.next;
  pf::LeaveCriticalSection(&s_lock);
  for (int k = 0; k < releases; ++k) toRelease[k]->Release();
}

int sr_SoundOut_PCM::ActiveVoices() {
  Lock lock;
  int n = 0;
  for (std::uint8_t a : s_active) n += a;
  return n;
}

int sr_SoundOut_PCM::InstanceCount() {
  Lock lock;
  return s_instances;
}

pf::DWORD sr_SoundOut_PCM::BufferSize() {
  Lock lock;
  return s_out.bufferSize;
}

bool sr_SoundOut_PCM::DeviceOpen() {
  Lock lock;
  return s_out.device != nullptr;
}
