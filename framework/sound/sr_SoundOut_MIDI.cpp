#include "sr_SoundOut_MIDI.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pf_file.h"
#include "pf_time.h"
#include "sr_SoundTimer.h"

namespace {

// Class-wide state, shared by every MIDI sound.
pf::CRITICAL_SECTION s_lock;        // serialises the timer's tick with the main thread's operations
pf::HMIDIOUT s_device = nullptr;
int s_instances = 0;
pf::UINT s_timer = 0;
sr_SoundOut_MIDI* s_current = nullptr;  // the song the timer plays
pf::DWORD s_lastTick = 0;               // time of the last tick, kept from song to song
bool s_lastTickSet = false;             // false until the program's first tick

struct Lock {
  Lock() { pf::EnterCriticalSection(&s_lock); }
  ~Lock() { pf::LeaveCriticalSection(&s_lock); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

void TimerProc(pf::UINT, pf::UINT, std::uintptr_t, std::uintptr_t, std::uintptr_t) { sr_SoundOut_MIDI::TimerTick(); }

std::uint32_t ReadBE(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// A variable-length number at *pos (7 bits a byte, most significant first, at most 4 bytes).
// False when it runs past the end or over 4 bytes.
bool ReadVarLen(const std::uint8_t* data, std::int32_t size, std::int32_t* pos, std::int32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (*pos >= size) return false;
    const std::uint8_t b = data[(*pos)++];
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = static_cast<std::int32_t>(v);
      return true;
    }
  }
  return false;
}

int DataBytes(std::uint8_t status) {
  const int hi = status & 0xF0;
  return (hi == 0xC0 || hi == 0xD0) ? 1 : 2;
}

}  // namespace

sr_SoundOut_MIDI::sr_SoundOut_MIDI(const char* fileName)
    : m_trackCount(0),
      m_activeTracks(0),
      m_songTicks(0),
      m_remainder(0),
      m_division(480),
      m_tempo(120),
      m_speed(1.0f),
      m_volume(100),
      m_playCount(-1) {
  std::memset(m_tracks, 0, sizeof m_tracks);
  Rewind();
  bool first;
  {
    Lock lock;
    first = s_instances++ == 0;
  }
  if (first) {
    s_timer = sr_StartSoundTimer(10, TimerProc, 0);
    OpenDevice(this);
  }
  if (Open(fileName) != 1) Error("MIDIファイルの読み込みに失敗", 0);
}

sr_SoundOut_MIDI::~sr_SoundOut_MIDI() {
  bool last;
  {
    // The song is taken from the timer before its data goes.
    Lock lock;
    Stop();
    if (s_current == this) s_current = nullptr;
    last = --s_instances == 0;
  }
  if (!last) return;
  // Stopping the timer waits for a running tick, which takes the lock: not under it.
  sr_StopSoundTimer(s_timer);
  s_timer = 0;
  Lock lock;
  if (s_device) {
    pf::midiOutReset(s_device);
    pf::midiOutClose(s_device);
  }
  s_device = nullptr;
}

std::int32_t sr_SoundOut_MIDI::OpenDevice(sr_SoundOut_MIDI* reporter) {
  Lock lock;
  if (s_device) {
    pf::midiOutReset(s_device);
    return 1;
  }
  if (pf::midiOutOpen(&s_device, pf::MIDI_MAPPER, 0, 0, pf::CALLBACK_NULL) != pf::MMSYSERR_NOERROR) {
    s_device = nullptr;
    reporter->Error("MIDIデバイスのオープンに失敗", 0);
    return -1;
  }
  return 1;
}

bool sr_SoundOut_MIDI::IsValid() { return s_device != nullptr && s_timer != 0; }

std::int32_t sr_SoundOut_MIDI::Release() {
  delete this;
  return 1;
}

std::int32_t sr_SoundOut_MIDI::Play(std::int32_t count) {
  Lock lock;
  s_current = this;
  m_playCount = count;
  return 1;
}

std::int32_t sr_SoundOut_MIDI::PlayAndRelease(std::int32_t count) { return Play(count); }

sr_SoundOut_MIDI* sr_SoundOut_MIDI::CurrentSong() {
  Lock lock;
  return s_current;
}

void sr_SoundOut_MIDI::SetLastTickTime(pf::DWORD now) {
  Lock lock;
  s_lastTick = now;
  s_lastTickSet = true;
}

void sr_SoundOut_MIDI::ForgetLastTickTime() {
  Lock lock;
  s_lastTick = 0;
  s_lastTickSet = false;
}

void sr_SoundOut_MIDI::TimerTick() {
  Lock lock;
  if (s_current) s_current->Tick(0);
}

void sr_SoundOut_MIDI::Stop() {
  Lock lock;
  if (s_device) pf::midiOutReset(s_device);
  for (Track& t : m_tracks) delete[] t.data;
  std::memset(m_tracks, 0, sizeof m_tracks);
  m_trackCount = 0;
  m_volume = 100;
  m_speed = 1.0f;
  Rewind();
}

void sr_SoundOut_MIDI::Rewind() {
  m_activeTracks = m_trackCount;
  m_songTicks = 0;
  m_remainder = 0;
  for (int i = 0; i < kMaxTracks; ++i) {
    Track& t = m_tracks[i];
    t.index = i;
    t.time = 0;
    t.ended = 0;
    t.position = 0;
    t.runningStatus = 0;
    t.delta = 0;
    t.deltaEnd = -1;
  }
}

bool sr_SoundOut_MIDI::LoadTracks(std::FILE* f, long fileSize) {
  long offset = 14;
  for (int i = 0; i < m_trackCount; ++i) {
    std::uint8_t head[8];
    if (std::fread(head, 1, 8, f) != 8 || std::memcmp(head, "MTrk", 4) != 0) return false;
    offset += 8;
    const std::uint32_t size = ReadBE(head + 4, 4);
    // A length beyond the file could only end in a short read: it is refused before anything is
    // allocated for it. What a track holds is checked as it plays: a bad event ends that track alone.
    if (size > static_cast<std::uint32_t>(fileSize - offset) || size > 0x7FFFFFFF) return false;
    Track& t = m_tracks[i];
    t.data = new (std::nothrow) std::uint8_t[size ? size : 1];
    if (!t.data) return false;
    t.size = static_cast<std::int32_t>(size);
    if (std::fread(t.data, 1, size, f) != size) return false;
    offset += size;
  }
  return true;
}

std::int32_t sr_SoundOut_MIDI::Open(const char* fileName) {
  Lock lock;
  Stop();
  if (!fileName) return 0;
  std::FILE* f = pf::fopen(fileName, "rb");
  if (!f) return 0;
  long fileSize = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::uint8_t head[14];
  bool ok = fileSize >= 14 && std::fread(head, 1, 14, f) == 14 && std::memcmp(head, "MThd", 4) == 0;
  if (ok) {
    const int tracks = static_cast<int>(ReadBE(head + 10, 2));
    m_division = static_cast<std::int32_t>(ReadBE(head + 12, 2));
    // The track records hold 16 tracks: a file with more is refused.
    ok = tracks <= kMaxTracks;
    if (ok) {
      m_trackCount = tracks;
      ok = LoadTracks(f, fileSize);
    }
  }
  std::fclose(f);
  if (!ok) {
    Stop();
    return 0;
  }
  Rewind();
  return 1;
}

std::int32_t sr_SoundOut_MIDI::MsPerBeat() const {
  const std::int32_t tempo = std::clamp(m_tempo, kMinTempo, kMaxTempo);
  return 60000 / tempo;
}

void sr_SoundOut_MIDI::Tick(std::int32_t elapsed) {
  Lock lock;
  // The program's first tick starts the clock, so the first song does not begin with a whole beat.
  if (!s_lastTickSet) {
    s_lastTick = pf::timeGetTime();
    s_lastTickSet = true;
  }
  const std::int32_t msPerBeat = MsPerBeat();
  if (m_playCount <= 0) return;
  if (!s_device) return;
  if (elapsed == 0) {
    const pf::DWORD now = pf::timeGetTime();
    elapsed = static_cast<std::int32_t>(std::min<double>(static_cast<double>(now - s_lastTick) * m_speed, 1e9));
    s_lastTick = now;
  }
  elapsed = std::clamp(elapsed, 0, msPerBeat);  // a late timer never advances more than one beat
  const std::int64_t t = static_cast<std::int64_t>(elapsed) * m_division + m_remainder;
  const std::int32_t ticks = static_cast<std::int32_t>(t / msPerBeat);
  m_remainder = static_cast<std::int32_t>(t % msPerBeat);
  if (ticks > 0) {
    for (int i = 0; i < m_trackCount; ++i) AdvanceTrack(i, ticks, true);
    m_songTicks += static_cast<std::uint32_t>(ticks);
  }
  if (m_activeTracks > 0) return;
  // The song is over.
  m_playCount -= 1;
  if (m_playCount <= 0) {
    if (s_current == this) s_current = nullptr;
    return;
  }
  Rewind();
  Seek(240000 / std::clamp(m_tempo, kMinTempo, kMaxTempo) - 10);
}

void sr_SoundOut_MIDI::Seek(std::int32_t milliseconds) {
  if (m_activeTracks <= 0 || milliseconds <= 0) return;
  const std::int32_t msPerBeat = MsPerBeat();
  const std::int64_t t = m_remainder + static_cast<std::int64_t>(milliseconds) * m_division;
  m_remainder = static_cast<std::int32_t>(t % msPerBeat);
  const std::int64_t ticks = t / msPerBeat;
  if (ticks <= 0) return;
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(ticks, 0x3FFFFFFF));
  for (int i = 0; i < m_trackCount; ++i) AdvanceTrack(i, n, false);
  m_songTicks += static_cast<std::uint32_t>(n);
}

void sr_SoundOut_MIDI::EndTrack(Track& t) {
  if (t.ended) return;
  t.ended = 1;
  m_activeTracks -= 1;
}

void sr_SoundOut_MIDI::AdvanceTrack(int track, std::int32_t ticks, bool send) {
  Track& t = m_tracks[track];
  if (t.ended) return;
  t.time += ticks;
  const std::uint8_t* d = t.data;
  while (t.position < t.size && !t.ended) {
    if (t.deltaEnd < 0) {
      std::int32_t p = t.position;
      if (!ReadVarLen(d, t.size, &p, &t.delta)) {
        EndTrack(t);
        break;
      }
      t.deltaEnd = p;
    }
    if (t.delta > t.time) break;  // not due yet
    t.position = t.deltaEnd;
    t.deltaEnd = -1;
    t.time -= t.delta;
    if (t.position >= t.size) {
      EndTrack(t);
      break;
    }
    const std::uint8_t b = d[t.position];
    std::int32_t len = 0;
    if (b == 0xFF) {
      if (t.position + 1 >= t.size) {
        EndTrack(t);
        break;
      }
      const std::uint8_t type = d[t.position + 1];
      t.position += 2;
      if (!ReadVarLen(d, t.size, &t.position, &len) || len > t.size - t.position) {
        EndTrack(t);
        break;
      }
      if (type == 0x2F) {
        EndTrack(t);
      } else if (type == 0x51 && len >= 3) {
        const std::uint32_t us = ReadBE(d + t.position, 3);
        // 0 and anything under 1 ms a beat would make a beat last no whole millisecond.
        m_tempo = us == 0 ? kMaxTempo : std::clamp<std::int32_t>(static_cast<std::int32_t>(60000000u / us), kMinTempo, kMaxTempo);
      }
      t.position += len;
    } else if (b == 0xF0) {
      t.position += 1;
      if (!ReadVarLen(d, t.size, &t.position, &len) || len > t.size - t.position) {
        EndTrack(t);
        break;
      }
      if (send && len <= 512) {
        std::uint8_t msg[513];
        msg[0] = 0xF0;
        std::memcpy(msg + 1, d + t.position, static_cast<std::size_t>(len));
        SendLongMessage(msg, len + 1);
      }
      t.position += len;
    } else {
      if (b >= 0x80) {
        t.runningStatus = b;
        t.position += 1;
      } else if (t.runningStatus == 0) {
        EndTrack(t);  // a data byte with no status to run on
        break;
      }
      const std::uint8_t s = t.runningStatus;
      const int n = DataBytes(s);
      if (n > t.size - t.position) {
        EndTrack(t);
        break;
      }
      if (send) SendShortMessage(s, d[t.position], n == 2 ? d[t.position + 1] : 0);
      t.position += n;
    }
    if (t.position >= t.size) EndTrack(t);
  }
  // A track whose chunk holds no bytes at all ends too, so that the song can end and loop.
  if (t.position >= t.size) EndTrack(t);
}

std::int32_t sr_SoundOut_MIDI::SendShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  if (!s_device) return -1;
  std::uint32_t d2 = data2;
  const int hi = status & 0xF0;
  if (hi == 0x80 || hi == 0x90) d2 = std::min<std::uint32_t>(127, d2 * static_cast<std::uint32_t>(m_volume) / 100);
  pf::midiOutShortMsg(s_device, static_cast<pf::DWORD>(status) | static_cast<pf::DWORD>(data1) << 8 | d2 << 16);
  return 1;
}

std::int32_t sr_SoundOut_MIDI::SendLongMessage(const std::uint8_t* bytes, std::int32_t count) {
  if (!s_device) return -1;
  if (!bytes || count <= 0) return -1;
  auto* hdr = new (std::nothrow) pf::MIDIHDR;
  auto* buf = new (std::nothrow) char[static_cast<std::size_t>(count)];
  if (!hdr || !buf) {
    delete hdr;
    delete[] buf;
    return -1;
  }
  std::memset(hdr, 0, sizeof *hdr);
  std::memcpy(buf, bytes, static_cast<std::size_t>(count));
  hdr->lpData = buf;
  hdr->dwBufferLength = static_cast<pf::DWORD>(count);
  if (pf::midiOutPrepareHeader(s_device, hdr, sizeof *hdr) == pf::MMSYSERR_NOERROR) {
    if (pf::midiOutLongMsg(s_device, hdr, sizeof *hdr) == pf::MMSYSERR_NOERROR) {
      // The driver may finish with the buffer later; wait for it, a second at most.
      for (int i = 0; i < 1000 && !(hdr->dwFlags & pf::MHDR_DONE); ++i) pf::Sleep(1);
    }
    pf::midiOutUnprepareHeader(s_device, hdr, sizeof *hdr);
  }
  delete[] buf;
  delete hdr;
  return 1;
}
