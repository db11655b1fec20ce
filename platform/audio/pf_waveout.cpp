/*
 * A wave-out stream either hands its buffers to a test sink or becomes an audio source that the
 * shared output renders from. waveOutOpen chooses between the two once: without a sink it acquires
 * the output, works out a resampling step and registers the device with audio::AddSource.
 * waveOutWrite queues prepared headers under the output lock. Render reads frames from the head of
 * that queue, interpolating between two held frames, and marks each buffer done once it has been
 * used up. Flags are changed atomically because the application polls WHDR_DONE while another
 * thread sets it.
 */
#include "pf_waveout.h"

#include <deque>
#include <new>

#include "pf_audio_engine.h"

namespace pf {
namespace {

std::mutex g_sinkLock;
WaveOutSink* g_sink = nullptr;

// Flags are read and changed with atomic operations: the done bit is set on the rendering side
// while the owner of the buffer polls it with waveOutIsDone.
DWORD LoadFlags(const WAVEHDR* h) { return __atomic_load_n(&h->dwFlags, __ATOMIC_ACQUIRE); }
void SetFlags(WAVEHDR* h, DWORD bits) { __atomic_or_fetch(&h->dwFlags, bits, __ATOMIC_ACQ_REL); }
void ClearFlags(WAVEHDR* h, DWORD bits) { __atomic_and_fetch(&h->dwFlags, ~bits, __ATOMIC_ACQ_REL); }

// Accepts only what ReadFrame can decode, and nBlockAlign must be exactly one frame: 2 channels of
// 16 bits must give 4.
bool FormatSupported(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < 1 || f.nSamplesPerSec > 192000) return false;
  return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

}  // namespace

// A stream: queued buffers converted to the output format by linear interpolation.
struct WaveOutDevice final : audio::Source {
  WAVEFORMATEX format{};
  WaveOutSink* sink = nullptr;  // set: everything goes to the sink instead of the output
  std::deque<WAVEHDR*> queue;   // guarded by the output lock
  DWORD offset = 0;             // read offset into the head buffer
  std::uint64_t step = 0;       // input frames per output frame, 32.32 fixed point
  std::uint64_t phase = 0;      // fraction between cur and next, 0.32 fixed point
  std::int32_t cur[2] = {0, 0};
  std::int32_t next[2] = {0, 0};

  // Fills f with the next frame, scaled to 16 bits. Mono is copied to both channels, and unsigned
  // 8-bit data is centred and shifted, so 200 becomes 72 << 8 = 18432. A buffer too short for a
  // whole frame is finished and skipped. With nothing queued, the frame is silence.
  void ReadFrame(std::int32_t* f) {
    while (!queue.empty()) {
      WAVEHDR* h = queue.front();
      if (offset + format.nBlockAlign <= h->dwBufferLength) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(h->lpData) + offset;
        for (int c = 0; c < 2; ++c) {
          const int ch = format.nChannels == 2 ? c : 0;
          if (format.wBitsPerSample == 8) {
            f[c] = (static_cast<int>(p[ch]) - 128) << 8;
          } else {
            f[c] = static_cast<std::int16_t>(p[2 * ch] | (p[2 * ch + 1] << 8));
          }
        }
        offset += format.nBlockAlign;
        // The buffer is finished as soon as no whole frame remains, so it is marked done right
        // after its last frame is consumed rather than on the next read.
        if (offset + format.nBlockAlign > h->dwBufferLength) Finish();
        return;
      }
      Finish();
    }
    f[0] = f[1] = 0;
  }

  void Finish() {
    WAVEHDR* h = queue.front();
    queue.pop_front();
    offset = 0;
    ClearFlags(h, WHDR_INQUEUE);
    SetFlags(h, WHDR_DONE);
  }

  void Render(std::int32_t* acc, int frames) override {
    // The stream is idle only when the queue is empty and both held frames are zero. Nonzero held
    // frames must still be rendered so the last samples play out.
    if (queue.empty() && cur[0] == 0 && cur[1] == 0 && next[0] == 0 && next[1] == 0) return;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        // phase is a 0.32 fraction, so d >> 32 is (next - cur) times that fraction. For example,
        // cur 0, next 1000 and phase 2^31 add 500.
        const std::int64_t d = static_cast<std::int64_t>(next[c] - cur[c]) * static_cast<std::int64_t>(phase);
        acc[2 * i + c] += cur[c] + static_cast<std::int32_t>(d >> 32);
      }
      phase += step;
      // With step above 1 << 32 (input faster than output), several input frames can be consumed
      // for one output frame.
      while (phase >= (1ull << 32)) {
        phase -= 1ull << 32;
        cur[0] = next[0];
        cur[1] = next[1];
        ReadFrame(next);
      }
    }
  }

  // Finishes every queued buffer so its owner sees it done, and zeroes the held frames so Render
  // goes quiet at once.
  void ResetQueue() {
    while (!queue.empty()) Finish();
    cur[0] = cur[1] = next[0] = next[1] = 0;
    phase = 0;
  }
};

// A null header counts as not done.
bool waveOutIsDone(const WAVEHDR* hdr) { return hdr && (LoadFlags(hdr) & WHDR_DONE) != 0; }
void waveOutMarkDone(WAVEHDR* hdr) {
  if (!hdr) return;
  ClearFlags(hdr, WHDR_INQUEUE);
  SetFlags(hdr, WHDR_DONE);
}

void waveOutSetSink(WaveOutSink* sink) {
  std::lock_guard<std::mutex> g(g_sinkLock);
  g_sink = sink;
}

MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR, DWORD) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  if (!format) return MMSYSERR_INVALPARAM;
  if (device != WAVE_MAPPER && device != 0) return kMmBadDeviceId;
  if (callback != CALLBACK_NULL) return MMSYSERR_INVALPARAM;
  if (!FormatSupported(*format)) return WAVERR_BADFORMAT;
  auto* d = new (std::nothrow) WaveOutDevice;
  if (!d) return MMSYSERR_NOMEM;
  d->format = *format;
  {
    std::lock_guard<std::mutex> g(g_sinkLock);
    // The sink is sampled once at open; a later waveOutSetSink does not move streams that are
    // already open.
    d->sink = g_sink;
  }
  if (d->sink) {
    if (!d->sink->Open(*format)) {
      delete d;
      return MMSYSERR_NODRIVER;
    }
  } else {
    if (!audio::AcquireOutput()) {
      delete d;
      return MMSYSERR_NODRIVER;
    }
    // The step is the input rate over the output rate in 32.32 fixed point. Equal rates give
    // exactly 1 << 32, and an input at half the output rate gives 1 << 31, so one input frame
    // spans two output frames.
    d->step = (static_cast<std::uint64_t>(format->nSamplesPerSec) << 32) / audio::kOutputRate;
    audio::AddSource(d);
  }
  *out = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR) || !hdr->lpData) return MMSYSERR_INVALPARAM;
  SetFlags(hdr, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // A buffer still queued cannot be unprepared.
  if (LoadFlags(hdr) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  ClearFlags(hdr, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr, UINT size) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  const DWORD f = LoadFlags(hdr);
  if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // DONE is cleared before INQUEUE is set, so a poll never sees a rewritten buffer as already
  // finished.
  ClearFlags(hdr, WHDR_DONE);
  SetFlags(hdr, WHDR_INQUEUE);
  if (h->sink) {
    h->sink->Write(hdr);
    return MMSYSERR_NOERROR;
  }
  // The queue is shared with Render, so it is appended under the output lock.
  std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
  h->queue.push_back(hdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (h->sink) {
    h->sink->Reset();
    return MMSYSERR_NOERROR;
  }
  std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
  h->ResetQueue();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (h->sink) {
    h->sink->Close();
  } else {
    {
      std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
      // A stream with buffers still queued is refused; it must be reset or played out first.
      if (!h->queue.empty()) return WAVERR_STILLPLAYING;
    }
    // The device is removed from the output before it is deleted, so Render is not called on freed
    // memory.
    audio::RemoveSource(h);
    audio::ReleaseOutput();
  }
  delete h;
  return MMSYSERR_NOERROR;
}

// ---- capture sink ----

bool WaveCaptureSink::Open(const WAVEFORMATEX& format) {
  std::lock_guard<std::mutex> g(lock_);
  if (failOpen_) return false;
  format_ = format;
  open_ = true;
  ++opens_;
  return true;
}

void WaveCaptureSink::Write(WAVEHDR* hdr) {
  std::lock_guard<std::mutex> g(lock_);
  Block b;
  b.header = hdr;
  // The bytes are copied at write time, so reusing the buffer later leaves the record unchanged.
  b.bytes.assign(reinterpret_cast<const std::uint8_t*>(hdr->lpData),
                 reinterpret_cast<const std::uint8_t*>(hdr->lpData) + hdr->dwBufferLength);
  blocks_.push_back(std::move(b));
  // With autoDone the buffer is done inside Write. Otherwise it waits in pending_, in write order,
  // for Complete, Reset or Close.
  if (autoDone_) {
    waveOutMarkDone(hdr);
  } else {
    pending_.push_back(hdr);
  }
}

void WaveCaptureSink::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  ++resets_;
  // Every pending buffer is released so that no caller is left waiting on a buffer that will never
  // finish.
  for (WAVEHDR* h : pending_) waveOutMarkDone(h);
  pending_.clear();
}

void WaveCaptureSink::Close() {
  std::lock_guard<std::mutex> g(lock_);
  for (WAVEHDR* h : pending_) waveOutMarkDone(h);
  pending_.clear();
  open_ = false;
  ++closes_;
}

void WaveCaptureSink::SetAutoDone(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  autoDone_ = on;
}
void WaveCaptureSink::SetFailOpen(bool fail) {
  std::lock_guard<std::mutex> g(lock_);
  failOpen_ = fail;
}
bool WaveCaptureSink::Complete() {
  std::lock_guard<std::mutex> g(lock_);
  if (pending_.empty()) return false;
  waveOutMarkDone(pending_.front());
  pending_.erase(pending_.begin());
  return true;
}
std::vector<WaveCaptureSink::Block> WaveCaptureSink::Blocks() const {
  std::lock_guard<std::mutex> g(lock_);
  return blocks_;
}
std::vector<std::uint8_t> WaveCaptureSink::AllBytes() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::uint8_t> all;
  for (const Block& b : blocks_) all.insert(all.end(), b.bytes.begin(), b.bytes.end());
  return all;
}
WAVEFORMATEX WaveCaptureSink::Format() const {
  std::lock_guard<std::mutex> g(lock_);
  return format_;
}
int WaveCaptureSink::OpenCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return opens_;
}
int WaveCaptureSink::CloseCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return closes_;
}
int WaveCaptureSink::ResetCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return resets_;
}
bool WaveCaptureSink::IsOpen() const {
  std::lock_guard<std::mutex> g(lock_);
  return open_;
}
void WaveCaptureSink::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  // Drops the recorded blocks only; counts, pending buffers and the format stay.
  blocks_.clear();
}

}  // namespace pf
