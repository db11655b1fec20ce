/*
 * Provides the MIDI output calls on top of one shared FluidSynth synthesiser, or passes them to an
 * installed sink instead. The synthesiser is loaded at most once, either by midiOutPreload's
 * thread or by the first open, and is kept in g_synth for the whole run. A handle chooses the sink
 * or the synthesiser when it opens and keeps that choice. Synthesiser handles are counted in
 * g_synthUsers. The first attaches SynthSource to the audio output after a reset, the last close
 * detaches it, and each such handle holds one output reference. MidiRecordSink records sink calls
 * for inspection, and RenderSmfToPcm renders a standard MIDI file offline with its own private
 * synthesiser.
 */
#include "pf_midiout.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <thread>

#include "pf_audio_engine.h"

namespace pf {
namespace {

constexpr double kGain = 0.6;  // FluidSynth's default of 0.2 is far quieter than the wave effects

bool FileExists(const std::string& p) {
  struct stat st;
  // Only an existing regular file counts, and an empty path never does.
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

fluid_settings_t* NewSettings(int rate) {
  fluid_settings_t* s = new_fluid_settings();
  if (!s) return nullptr;
  fluid_settings_setnum(s, "synth.sample-rate", rate);
  fluid_settings_setnum(s, "synth.gain", kGain);
  // Lets callers' messages and the output's Render use the synthesiser from different threads
  // without locking here.
  fluid_settings_setint(s, "synth.threadsafe-api", 1);
  fluid_settings_setint(s, "synth.polyphony", 128);
  // No driver of FluidSynth's own: we render its audio ourselves.
  fluid_settings_setstr(s, "player.timing-source", "sample");
  return s;
}

// The shared synthesiser: made once, kept for the whole run (loading the font takes ~0.1 s).
struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // Set on the first load attempt, so a failed load is not retried and later calls return null.
  bool tried = false;
  ~Synth();
};

std::mutex g_synthLock;
Synth g_synth;
std::thread g_preload;
// Joins the preload thread during static destruction. A still-joinable std::thread would terminate
// the program on destruction. Being defined after g_preload, it is destroyed first.
struct PreloadJoiner {
  ~PreloadJoiner() {
    if (g_preload.joinable()) g_preload.join();
  }
} g_preloadJoiner;

std::mutex g_sinkLock;
MidiOutSink* g_sink = nullptr;

// Loads the synthesiser (once). Call with g_synthLock held.
fluid_synth_t* LoadSynthLocked() {
  if (g_synth.tried) return g_synth.synth;
  g_synth.tried = true;
  const std::string font = midiOutSoundFontPath();
  // A missing font leaves the synthesiser null for the rest of the run.
  if (font.empty()) return nullptr;
  g_synth.settings = NewSettings(audio::kOutputRate);
  if (!g_synth.settings) return nullptr;
  g_synth.synth = new_fluid_synth(g_synth.settings);
  if (!g_synth.synth) return nullptr;
  // Linear interpolation: about a fifth less work than the default fourth order, and no audible
  // loss with this soundfont.
  fluid_synth_set_interp_method(g_synth.synth, -1, FLUID_INTERP_LINEAR);
  // If the font fails to load, the synthesiser is deleted but the settings are kept; ~Synth frees
  // them.
  if (fluid_synth_sfload(g_synth.synth, font.c_str(), 1) == FLUID_FAILED) {
    delete_fluid_synth(g_synth.synth);
    g_synth.synth = nullptr;
  }
  return g_synth.synth;
}

fluid_synth_t* GetSynth() {
  // The preload thread takes g_synthLock itself: join it outside the lock.
  {
    std::unique_lock<std::mutex> g(g_synthLock);
    if (g_preload.joinable()) {
      // Moving the thread out under the lock means only one caller joins it.
      std::thread t = std::move(g_preload);
      g.unlock();
      t.join();
    }
  }
  std::lock_guard<std::mutex> g(g_synthLock);
  return LoadSynthLocked();
}

// Byte 0 is the status, bytes 1 and 2 are the data, and each data byte is cut to 7 bits. For
// example, 0x00643C90 is a note-on on channel 0 with key 60 and velocity 100. Pitch bend joins
// both bytes into 14 bits: d1 = 0 and d2 = 0x40 give 8192.
void SendShort(fluid_synth_t* s, DWORD msg) {
  const int status = msg & 0xFF;
  const int d1 = (msg >> 8) & 0x7F;
  const int d2 = (msg >> 16) & 0x7F;
  const int ch = status & 0x0F;
  // The synthesiser reports a note-off for a key that is not sounding as a failure: results are
  // of no interest here.
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, ch, d1); break;
    case 0x90: fluid_synth_noteon(s, ch, d1, d2); break;
    case 0xA0: fluid_synth_key_pressure(s, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, ch, d1); break;
    case 0xE0: fluid_synth_pitch_bend(s, ch, d1 | (d2 << 7)); break;
    default: break;  // system and real-time bytes: nothing to play
  }
}

// The F0 and F7 framing bytes are stripped before sending, so F0 41 10 F7 sends two bytes. The
// length must fit the library's int.
void SendSysex(fluid_synth_t* s, const std::uint8_t* bytes, std::size_t n) {
  if (n > 0 && bytes[0] == 0xF0) {
    ++bytes;
    --n;
  }
  if (n > 0 && bytes[n - 1] == 0xF7) --n;
  if (n == 0 || n > 0x7FFFFFFF) return;
  fluid_synth_sysex(s, reinterpret_cast<const char*>(bytes), static_cast<int>(n), nullptr, nullptr,
                    nullptr, 0);
}

void ResetSynth(fluid_synth_t* s) {
  for (int ch = 0; ch < 16; ++ch) {
    // The pedal goes up first, so the notes turned off below are not held by it.
    fluid_synth_cc(s, ch, 64, 0);  // sustain pedal up
    fluid_synth_all_notes_off(s, ch);
  }
}

// The synthesiser as a source of the audio output.
struct SynthSource final : audio::Source {
  fluid_synth_t* synth = nullptr;
  float left[1024];
  float right[1024];
  // Renders in blocks of up to 1024 frames, the size of the float buffers. Each sample is clamped
  // and scaled, so 0.25 adds 8192. If a write fails, the rest of the request is left unmixed.
  void Render(std::int32_t* acc, int frames) override {
    while (frames > 0) {
      const int n = std::min(frames, 1024);
      if (fluid_synth_write_float(synth, n, left, 0, 1, right, 0, 1) != FLUID_OK) return;
      for (int i = 0; i < n; ++i) {
        acc[2 * i] += static_cast<std::int32_t>(std::lrintf(std::clamp(left[i], -1.0f, 1.0f) * 32767.0f));
        acc[2 * i + 1] += static_cast<std::int32_t>(std::lrintf(std::clamp(right[i], -1.0f, 1.0f) * 32767.0f));
      }
      acc += 2 * n;
      frames -= n;
    }
  }
};

SynthSource g_source;
int g_synthUsers = 0;  // open handles playing on the synthesiser; guarded by g_synthLock

// At exit, a synthesiser still in use (a handle never closed, a timer still ticking) is left alone.
Synth::~Synth() {
  if (g_synthUsers > 0) return;
  if (synth) delete_fluid_synth(synth);
  if (settings) delete_fluid_settings(settings);
}

}  // namespace

// A handle has either a sink or a synthesiser set, never both.
struct MidiOutDevice {
  MidiOutSink* sink = nullptr;
  fluid_synth_t* synth = nullptr;
};

std::string midiOutSoundFontPath() {
  // A non-empty variable overrides the built-in list, even when its file is missing; in that case
  // no font is found.
  if (const char* env = std::getenv("TALVIK_SOUNDFONT"); env && *env) {
    return FileExists(env) ? std::string(env) : std::string();
  }
  static const char* const kFonts[] = {
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf3/default-GM.sf3",
  };
  for (const char* f : kFonts) {
    if (FileExists(f)) return f;
  }
  return std::string();
}

void midiOutPreload() {
  std::lock_guard<std::mutex> g(g_synthLock);
  // Does nothing if a load was already tried or a preload thread is already running.
  if (g_synth.tried || g_preload.joinable()) return;
  g_preload = std::thread([] {
    std::lock_guard<std::mutex> lk(g_synthLock);
    LoadSynthLocked();
  });
}

void midiOutSetSink(MidiOutSink* sink) {
  std::lock_guard<std::mutex> g(g_sinkLock);
  g_sink = sink;
}

MMRESULT midiOutOpen(HMIDIOUT* out, UINT device, DWORD_PTR callback, DWORD_PTR, DWORD) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  // Only device 0 or the mapper is accepted, and only without a callback.
  if (device != MIDI_MAPPER && device != 0) return kMmBadDeviceId;
  if (callback != CALLBACK_NULL) return MMSYSERR_INVALPARAM;
  MidiOutSink* sink;
  {
    std::lock_guard<std::mutex> g(g_sinkLock);
    sink = g_sink;
  }
  auto* d = new (std::nothrow) MidiOutDevice;
  if (!d) return MMSYSERR_NOMEM;
  if (sink) {
    if (!sink->Open()) {
      delete d;
      return MMSYSERR_NODRIVER;
    }
    d->sink = sink;
    *out = d;
    return MMSYSERR_NOERROR;
  }
  fluid_synth_t* s = GetSynth();
  // The synthesiser is loaded before the output reference is taken. If either fails, no user is
  // counted.
  if (!s || !audio::AcquireOutput()) {
    delete d;
    return MMSYSERR_NODRIVER;
  }
  d->synth = s;
  {
    std::lock_guard<std::mutex> g(g_synthLock);
    // The first user resets the channels and attaches the source. Later users share it.
    if (g_synthUsers++ == 0) {
      ResetSynth(s);
      g_source.synth = s;
      audio::AddSource(&g_source);
    }
  }
  *out = d;
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT h, DWORD msg) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (h->sink) {
    h->sink->ShortMsg(msg);
  } else {
    SendShort(h->synth, msg);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT h, MIDIHDR* hdr, UINT size) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(MIDIHDR) || !hdr->lpData) return MMSYSERR_INVALPARAM;
  hdr->dwFlags |= MHDR_PREPARED;
  hdr->dwFlags &= ~MHDR_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT h, MIDIHDR* hdr, UINT size) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  // A header still flagged as queued cannot be unprepared.
  if (hdr->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  hdr->dwFlags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutLongMsg(HMIDIOUT h, MIDIHDR* hdr, UINT size) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (!(hdr->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(hdr->lpData);
  if (h->sink) {
    h->sink->LongMsg(bytes, hdr->dwBufferLength);
  } else {
    SendSysex(h->synth, bytes, hdr->dwBufferLength);
  }
  // The message has already been handled by this point, so the header is marked done at once.
  hdr->dwFlags |= MHDR_DONE;  // played synchronously
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutReset(HMIDIOUT h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (h->sink) {
    h->sink->Reset();
  } else {
    ResetSynth(h->synth);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (h->sink) {
    h->sink->Close();
  } else {
    bool last;
    {
      std::lock_guard<std::mutex> g(g_synthLock);
      last = --g_synthUsers == 0;
    }
    // The last user detaches the source before resetting, so sounding notes stop. Every
    // synthesiser handle releases its own output reference.
    if (last) {
      audio::RemoveSource(&g_source);
      ResetSynth(h->synth);
    }
    audio::ReleaseOutput();
  }
  delete h;
  return MMSYSERR_NOERROR;
}

// ---- recording sink ----

bool MidiRecordSink::Open() {
  std::lock_guard<std::mutex> g(lock_);
  // A refused open is not counted.
  if (failOpen_) return false;
  ++opens_;
  return true;
}
void MidiRecordSink::ShortMsg(DWORD msg) {
  std::lock_guard<std::mutex> g(lock_);
  // Each event carries the stamp current at the time of the call.
  events_.push_back(Event{Event::kShort, msg, {}, stamp_});
}
void MidiRecordSink::LongMsg(const std::uint8_t* bytes, std::size_t count) {
  std::lock_guard<std::mutex> g(lock_);
  events_.push_back(Event{Event::kLong, 0, std::vector<std::uint8_t>(bytes, bytes + count), stamp_});
}
void MidiRecordSink::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  events_.push_back(Event{Event::kReset, 0, {}, stamp_});
}
void MidiRecordSink::Close() {
  std::lock_guard<std::mutex> g(lock_);
  ++closes_;
}
void MidiRecordSink::SetFailOpen(bool fail) {
  std::lock_guard<std::mutex> g(lock_);
  failOpen_ = fail;
}
void MidiRecordSink::SetStamp(DWORD stamp) {
  std::lock_guard<std::mutex> g(lock_);
  stamp_ = stamp;
}
// Returns a copy taken under the lock.
std::vector<MidiRecordSink::Event> MidiRecordSink::Events() const {
  std::lock_guard<std::mutex> g(lock_);
  return events_;
}
std::vector<DWORD> MidiRecordSink::ShortMessages() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<DWORD> v;
  for (const Event& e : events_) {
    if (e.kind == Event::kShort) v.push_back(e.msg);
  }
  return v;
}
int MidiRecordSink::OpenCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return opens_;
}
int MidiRecordSink::CloseCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return closes_;
}
void MidiRecordSink::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  // Clears the events only; the open and close counts are kept.
  events_.clear();
}

// ---- offline rendering ----

bool RenderSmfToPcm(const std::uint8_t* smf, std::size_t size, int rate, double tailSeconds,
                    double maxSeconds, std::vector<std::int16_t>* out) {
  if (!smf || !out || size < 14 || rate < 8000 || rate > 192000) return false;
  // The file must start with "MThd", and its two-byte track count at bytes 10 and 11 must not be
  // zero.
  if (std::memcmp(smf, "MThd", 4) != 0 || (smf[10] == 0 && smf[11] == 0)) return false;
  const std::string font = midiOutSoundFontPath();
  if (font.empty()) return false;
  fluid_settings_t* settings = NewSettings(rate);
  if (!settings) return false;
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_player_t* player = nullptr;
  bool ok = false;
  if (synth && fluid_synth_sfload(synth, font.c_str(), 1) != FLUID_FAILED) {
    player = new_fluid_player(synth);
    if (player && fluid_player_add_mem(player, smf, size) == FLUID_OK &&
        fluid_player_play(player) == FLUID_OK) {
      out->clear();
      constexpr int kBlock = 512;
      std::int16_t buf[kBlock * 2];
      // Caps the output even if the song never ends.
      const long maxFrames = static_cast<long>(maxSeconds * rate);
      long frames = 0;
      // -1 means the song is still playing. When it ends, the tail is set to tailSeconds * rate
      // frames and counts down by one block per pass. At 44100 Hz with 1.0 s, that is 87 more
      // blocks. The output is always whole 512-frame blocks.
      long tail = -1;
      while (frames < maxFrames) {
        // The song is over when the player says so or has passed its last tick (it may wait for
        // the last notes to die away before it says so).
        const int total = fluid_player_get_total_ticks(player);
        if (tail < 0 && (fluid_player_get_status(player) != FLUID_PLAYER_PLAYING ||
                         (total > 0 && fluid_player_get_current_tick(player) >= total))) {
          tail = static_cast<long>(tailSeconds * rate);
        }
        if (tail == 0) break;
        // Writes left to even slots and right to odd slots of the same buffer.
        fluid_synth_write_s16(synth, kBlock, buf, 0, 2, buf, 1, 2);
        out->insert(out->end(), buf, buf + kBlock * 2);
        frames += kBlock;
        if (tail > 0) tail = std::max(0L, tail - kBlock);
      }
      ok = frames > 0;
      fluid_player_stop(player);
    }
  }
  // The player is deleted before the synthesiser it drives, and the settings last.
  if (player) delete_fluid_player(player);
  if (synth) delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return ok;
}

}  // namespace pf
