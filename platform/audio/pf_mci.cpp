/*
 * Plays media files as numbered devices through the shared audio output, following the
 * mciSendCommand calling pattern. Decoder wraps the media libraries and turns one file into
 * interleaved 16-bit stereo at a fixed rate, decoding only as Mix asks for more frames. Open
 * builds a MediaDevice around a decoder and stores it in g_devices. While any device exists, the
 * single MediaSource is one of the output's sources, and its Render mixes every playing device and
 * posts the owed notification when a file runs out. Commands look devices up under the output
 * lock, which g_devices is marked as guarded by. DecodeMediaFile and EncodeWmaFile use the same
 * libraries on whole files.
 */
#include "pf_mci.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "pf_audio_engine.h"
#include "pf_file.h"

namespace pf {
namespace {

// ---- decoding ----

// One media file decoded step by step into 16-bit stereo at a fixed rate.
class Decoder {
 public:
  // Close can run more than once, because each library free call sets its pointer back to null.
  ~Decoder() { Close(); }

  // Opens the file and decodes its first frame, so that a file without decodable sound fails
  // here and not while playing.
  MCIERROR Open(const std::string& path, int rate) {
    // MakeResampler reads rate_ as the output rate, so it must be set before that call.
    rate_ = rate;
    // Only a regular file is opened: a named pipe or a device would block the open.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return MCIERR_FILE_NOT_FOUND;
    if (!S_ISREG(st.st_mode)) return MCIERR_FILE_NOT_FOUND;
    AVDictionary* opts = nullptr;
    // The whitelist allows only the file protocol. With the "file:" prefix, a path that contains a
    // colon is still read as a local file name.
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    int r = avformat_open_input(&fmt_, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
      // fmt_ stays null so that Close leaves it alone.
      fmt_ = nullptr;
      return r == AVERROR(ENOENT) ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
    }
    // From here on, each early return leaves its partial allocations in the members. The
    // destructor's Close releases them.
    if (avformat_find_stream_info(fmt_, nullptr) < 0) return MCIERR_INVALID_FILE;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return MCIERR_INVALID_FILE;
    dec_ = avcodec_alloc_context3(codec);
    if (!dec_) return MCIERR_OUT_OF_MEMORY;
    if (avcodec_parameters_to_context(dec_, fmt_->streams[stream_]->codecpar) < 0) return MCIERR_INVALID_FILE;
    if (avcodec_open2(dec_, codec, nullptr) < 0) return MCIERR_INVALID_FILE;
    // A zero sample rate or channel count could not be used to set up the resampler.
    if (dec_->sample_rate <= 0 || dec_->ch_layout.nb_channels <= 0) return MCIERR_INVALID_FILE;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!pkt_ || !frame_) return MCIERR_OUT_OF_MEMORY;
    if (!MakeResampler()) return MCIERR_INVALID_FILE;
    // The first decode fills pending_, and Mix then starts reading it at pos_ 0.
    if (!Decode() || pending_.empty()) return MCIERR_INVALID_FILE;
    return 0;
  }

  // Adds up to `frames` frames into acc; returns the number of frames the file still gave
  // (fewer at its end).
  int Mix(std::int32_t* acc, int frames) {
    // done counts stereo frames, while pending_ and pos_ count single samples. Say pending_ holds
    // 1000 samples, pos_ is 400 and 1000 frames are asked for: n = min(1000, 300) = 300, so 600
    // samples are added and pos_ reaches 1000, which triggers the next decode. Samples are added
    // rather than stored, so several devices can share one accumulator.
    int done = 0;
    while (done < frames) {
      if (pos_ >= pending_.size()) {
        pending_.clear();
        pos_ = 0;
        // When the file ends, the loop stops early and the return value is below `frames`. Callers
        // treat that as the end of the file.
        if (!Decode() || pending_.empty()) break;
      }
      const int n = std::min<int>(frames - done, static_cast<int>((pending_.size() - pos_) / 2));
      for (int i = 0; i < 2 * n; ++i) acc[2 * done + i] += pending_[pos_ + i];
      pos_ += 2 * n;
      done += n;
    }
    return done;
  }

  // The seek first asks for timestamp 0 on the default stream. If that fails, it accepts any
  // timestamp up to 0. The decoder is then flushed and the resampler rebuilt, so samples buffered
  // before the seek are dropped. The next Mix decodes from the start.
  bool Rewind() {
    pending_.clear();
    pos_ = 0;
    eof_ = false;
    flushed_ = false;
    if (av_seek_frame(fmt_, -1, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(fmt_, -1, INT64_MIN, 0, 0, 0) < 0) {
      return false;
    }
    avcodec_flush_buffers(dec_);
    swr_free(&swr_);
    return MakeResampler();
  }

  // Release runs in order from resampler to format context, the reverse of the order in which Open
  // acquires them.
  void Close() {
    if (swr_) swr_free(&swr_);
    if (frame_) av_frame_free(&frame_);
    if (pkt_) av_packet_free(&pkt_);
    if (dec_) avcodec_free_context(&dec_);
    if (fmt_) avformat_close_input(&fmt_);
  }

 private:
  // Used by Open and by Rewind. Rewind frees swr_ first, so swr_alloc_set_opts2 always allocates a
  // new context here.
  bool MakeResampler() {
    // A mono file is converted as mono and doubled here: the resampler would lower it by 3 dB as a
    // centre channel.
    mono_ = dec_->ch_layout.nb_channels == 1;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    if (mono_) out = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, rate_, &dec_->ch_layout, dec_->sample_fmt,
                            dec_->sample_rate, 0, nullptr) < 0) {
      return false;
    }
    return swr_init(swr_) >= 0;
  }

  // A null frame drains the samples the resampler still holds. Space for 2 * maxOut samples is
  // reserved, enough for stereo even when the resampler writes mono. In mono, only the first `got`
  // slots are written; they are then spread from the back, so no value is overwritten before it is
  // copied. With got = 3: p[4], p[5] = p[2], then p[2], p[3] = p[1], then p[0], p[1] = p[0]. A
  // negative conversion result counts as 0, so the buffer shrinks back to `base`.
  void Convert(const AVFrame* f) {
    const int in = f ? f->nb_samples : 0;
    const int maxOut = swr_get_out_samples(swr_, in);
    if (maxOut <= 0) return;
    const std::size_t base = pending_.size();
    pending_.resize(base + 2 * static_cast<std::size_t>(maxOut));
    auto* o = reinterpret_cast<std::uint8_t*>(pending_.data() + base);
    const int got = std::max(0, swr_convert(swr_, &o, maxOut, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr, in));
    if (mono_) {
      std::int16_t* p = pending_.data() + base;
      for (int i = got - 1; i >= 0; --i) p[2 * i] = p[2 * i + 1] = p[i];
    }
    pending_.resize(base + 2 * static_cast<std::size_t>(got));
  }

  // Decodes until some frames are pending or the file ends. False at the end.
  bool Decode() {
    // The guard bounds a file whose packets keep producing no samples. After 4096 steps it returns
    // false, as at the end of the file.
    for (int guard = 0; guard < 4096 && pending_.empty(); ++guard) {
      const int r = avcodec_receive_frame(dec_, frame_);
      if (r == 0) {
        Convert(frame_);
        av_frame_unref(frame_);
        continue;
      }
      if (r == AVERROR_EOF) {
        if (!flushed_) {
          flushed_ = true;
          Convert(nullptr);  // the resampler's last frames
          continue;
        }
        return false;
      }
      // EAGAIN means the decoder needs another packet. Any other error ends decoding.
      if (r != AVERROR(EAGAIN)) return false;
      // Once the null packet has been sent, the decoder should not ask for more input, so a
      // repeated EAGAIN ends decoding.
      if (eof_) return false;
      const int rr = av_read_frame(fmt_, pkt_);
      if (rr < 0) {
        eof_ = true;
        avcodec_send_packet(dec_, nullptr);
        continue;
      }
      // Packets from other streams are dropped. A packet the decoder rejects simply yields no
      // frame.
      if (pkt_->stream_index == stream_) avcodec_send_packet(dec_, pkt_);  // a bad packet is skipped
      av_packet_unref(pkt_);
    }
    return !pending_.empty();
  }

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int rate_ = audio::kOutputRate;
  // eof_ means the null draining packet has been sent. flushed_ means the resampler has been
  // drained. Rewind clears both.
  bool eof_ = false;
  bool flushed_ = false;
  bool mono_ = false;
  std::vector<std::int16_t> pending_;
  // Index of the next unread sample (not frame) in pending_.
  std::size_t pos_ = 0;
};

// ---- devices ----

struct MediaDevice {
  // Stays 0 until Open registers the device.
  MCIDEVICEID id = 0;
  Decoder decoder;
  bool playing = false;
  // Cleared by EndNotify before it posts, so one play notifies at most once.
  bool notify = false;    // a notification is owed for the running play
  HWND window = nullptr;  // where it goes
  DWORD timeFormat = MCI_FORMAT_MILLISECONDS;
};

MciNotifyPoster g_poster = nullptr;
MciPathResolver g_resolver = nullptr;
// Guards only the two hook pointers. Callers copy a hook under this lock and call it after
// releasing it.
std::mutex g_hookLock;
std::map<MCIDEVICEID, std::unique_ptr<MediaDevice>> g_devices;  // guarded by the output lock
// The next candidate id. Open skips 0, MCI_ALL_DEVICE_ID and ids already in use.
MCIDEVICEID g_nextId = 1;

void Post(HWND window, WPARAM code, MCIDEVICEID id) {
  MciNotifyPoster poster;
  {
    std::lock_guard<std::mutex> g(g_hookLock);
    poster = g_poster;
  }
  // Without a poster, the notification is dropped.
  if (poster) poster(window, MM_MCINOTIFY, code, static_cast<LPARAM>(id));
}

// Ends a play that owes a notification with the given code.
void EndNotify(MediaDevice* d, WPARAM code) {
  if (d->notify) {
    d->notify = false;
    Post(d->window, code, d->id);
  }
}

struct MediaSource final : audio::Source {
  void Render(std::int32_t* acc, int frames) override {
    for (auto& [id, d] : g_devices) {
      if (!d->playing) continue;
      // A short mix means the file has ended. The device stays open with its decoder at the end,
      // so a later play without a seek to start gets 0 frames on the next render and ends at once.
      if (d->decoder.Mix(acc, frames) < frames) {
        d->playing = false;
        EndNotify(d.get(), MCI_NOTIFY_SUCCESSFUL);
      }
    }
  }
};
MediaSource g_source;

std::string ResolvePath(const char* name) {
  MciPathResolver r;
  {
    std::lock_guard<std::mutex> g(g_hookLock);
    r = g_resolver;
  }
  // The hook, if set, replaces the platform resolver entirely.
  return r ? r(name) : pf::ResolvePath(name);
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  // Both strings must end together: "CDAudio" matches "cdaudio", but "cdaudio2" does not.
  return *a == *b;
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMS* p) {
  if (!p) return MCIERR_MISSING_PARAMETER;
  if (!(flags & MCI_OPEN_ELEMENT)) {
    // A device by type alone: the only one asked for is the CD player, and there is none.
    if ((flags & MCI_OPEN_TYPE) && p->lpstrDeviceType && EqualNoCase(p->lpstrDeviceType, "cdaudio")) {
      return MCIERR_DEVICE_NOT_INSTALLED;
    }
    // Any type other than "cdaudio" with no element gives MCIERR_CANNOT_LOAD_DRIVER. Missing both
    // flags gives MCIERR_MISSING_PARAMETER.
    return (flags & MCI_OPEN_TYPE) ? MCIERR_CANNOT_LOAD_DRIVER : MCIERR_MISSING_PARAMETER;
  }
  if (!p->lpstrElementName || !*p->lpstrElementName) return MCIERR_MISSING_PARAMETER;
  if ((flags & MCI_OPEN_TYPE) && p->lpstrDeviceType && EqualNoCase(p->lpstrDeviceType, "cdaudio")) {
    return MCIERR_DEVICE_NOT_INSTALLED;
  }
  auto d = std::unique_ptr<MediaDevice>(new (std::nothrow) MediaDevice);
  if (!d) return MCIERR_OUT_OF_MEMORY;
  av_log_set_level(AV_LOG_FATAL);
  // The file is opened before the output is acquired or the lock taken. A failed open therefore
  // frees the device through the unique_ptr and holds no output reference.
  if (MCIERROR e = d->decoder.Open(ResolvePath(p->lpstrElementName), audio::kOutputRate)) return e;
  // Each open device holds one output reference, which CloseOne releases.
  if (!audio::AcquireOutput()) return MCIERR_CANNOT_LOAD_DRIVER;
  std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
  // The first device attaches the shared source, and CloseOne detaches it after the last one.
  if (g_devices.empty()) audio::AddSource(&g_source);
  while (g_nextId == 0 || g_nextId == MCI_ALL_DEVICE_ID || g_devices.count(g_nextId)) ++g_nextId;
  d->id = g_nextId++;
  p->wDeviceID = d->id;
  g_devices[d->id] = std::move(d);
  return 0;
}

MCIERROR CloseOne(MCIDEVICEID id) {
  std::unique_ptr<MediaDevice> d;
  {
    std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
    auto it = g_devices.find(id);
    if (it == g_devices.end()) return MCIERR_INVALID_DEVICE_ID;
    d = std::move(it->second);
    g_devices.erase(it);
    if (g_devices.empty()) audio::RemoveSource(&g_source);
  }
  // The device, and its decoder's library state, is destroyed after the output lock is released.
  d.reset();
  audio::ReleaseOutput();
  return 0;
}

}  // namespace

void mciSetNotifyPoster(MciNotifyPoster poster) {
  std::lock_guard<std::mutex> g(g_hookLock);
  g_poster = poster;
}

void mciSetPathResolver(MciPathResolver resolver) {
  std::lock_guard<std::mutex> g(g_hookLock);
  g_resolver = resolver;
}

int mciOpenDeviceCount() {
  // Takes the output lock because g_devices is marked as guarded by it.
  std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
  return static_cast<int>(g_devices.size());
}

MCIERROR mciSendCommand(MCIDEVICEID id, UINT command, DWORD_PTR flags, DWORD_PTR params) {
  // MCI_OPEN ignores `id`, and the new id is returned in the parameters.
  if (command == MCI_OPEN) return Open(flags, reinterpret_cast<MCI_OPEN_PARMS*>(params));
  if (command == MCI_CLOSE && id == MCI_ALL_DEVICE_ID) {
    std::vector<MCIDEVICEID> ids;
    {
      std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
      // The ids are copied first, and each CloseOne then takes the lock and releases one output
      // reference on its own.
      for (auto& kv : g_devices) ids.push_back(kv.first);
    }
    for (MCIDEVICEID i : ids) CloseOne(i);
    return 0;
  }
  if (command == MCI_CLOSE) return CloseOne(id);

  std::lock_guard<std::recursive_mutex> g(audio::OutputLock());
  auto it = g_devices.find(id);
  if (it == g_devices.end()) return MCIERR_INVALID_DEVICE_ID;
  MediaDevice* d = it->second.get();
  // Every parameter struct starts with dwCallback, so this view is valid for any command that
  // passes one.
  const auto* generic = reinterpret_cast<const MCI_GENERIC_PARMS*>(params);
  switch (command) {
    case MCI_SET: {
      const auto* p = reinterpret_cast<const MCI_SET_PARMS*>(params);
      if ((flags & MCI_SET_TIME_FORMAT) && p) d->timeFormat = p->dwTimeFormat;
      return 0;
    }
    case MCI_SEEK:
    case MCI_STOP: {
      // Seek and stop both end a running play, posting ABORTED if a notification is owed. This
      // happens even when the seek then fails as unrecognized.
      if (d->playing) {
        d->playing = false;
        EndNotify(d, MCI_NOTIFY_ABORTED);
      }
      if (command == MCI_SEEK) {
        // Only a seek to the start is handled.
        if (!(flags & MCI_SEEK_TO_START)) return MCIERR_UNRECOGNIZED_COMMAND;
        if (!d->decoder.Rewind()) return MCIERR_INVALID_FILE;
      }
      // A notify request on seek or stop is answered at once as successful, to the window in
      // dwCallback.
      if ((flags & MCI_NOTIFY) && generic) Post(reinterpret_cast<HWND>(generic->dwCallback), MCI_NOTIFY_SUCCESSFUL, id);
      return 0;
    }
    case MCI_PLAY: {
      const auto* p = reinterpret_cast<const MCI_PLAY_PARMS*>(params);
      if (flags & (MCI_FROM | MCI_TO)) return MCIERR_UNRECOGNIZED_COMMAND;  // positions: CD tracks only
      // A previous play that still owes a notification gets SUPERSEDED. Play then continues from
      // the current position.
      EndNotify(d, MCI_NOTIFY_SUPERSEDED);
      d->playing = true;
      // Without MCI_NOTIFY, notify stays false after EndNotify, so the earlier window is not
      // reused.
      if ((flags & MCI_NOTIFY) && p) {
        d->notify = true;
        d->window = reinterpret_cast<HWND>(p->dwCallback);
      }
      return 0;
    }
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

// ---- whole-file helpers ----

bool DecodeMediaFile(const char* path, int rate, std::vector<std::int16_t>* out) {
  // The path goes to the decoder as given, with no resolver.
  if (!path || !out || rate < 8000 || rate > 192000) return false;
  av_log_set_level(AV_LOG_FATAL);
  Decoder dec;
  if (dec.Open(path, rate) != 0) return false;
  out->clear();
  // acc is zeroed before each block because Mix adds into it. A single decoder over zeroed values
  // stays within 16 bits, so the narrowing cast keeps each sample.
  std::vector<std::int32_t> acc(2 * 4096);
  for (;;) {
    std::fill(acc.begin(), acc.end(), 0);
    const int n = dec.Mix(acc.data(), 4096);
    for (int i = 0; i < 2 * n; ++i) out->push_back(static_cast<std::int16_t>(acc[i]));
    // Only the last block comes back short, including a short block of 0 frames.
    if (n < 4096) break;
  }
  return true;
}

bool EncodeWmaFile(const char* path, const std::int16_t* pcm, std::size_t frames, int channels, int rate,
                   int bitRate) {
  // pcm may be null only when frames is 0. Samples are interleaved by channel.
  if (!path || (!pcm && frames) || channels < 1 || channels > 2 || rate < 8000 || bitRate <= 0) return false;
  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  if (!enc) return false;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "asf", path) < 0 || !oc) return false;
  AVCodecContext* c = avcodec_alloc_context3(enc);
  AVFrame* f = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  bool ok = false;
  AVStream* st = avformat_new_stream(oc, nullptr);
  // The cleanup at the end runs whichever of these allocations succeeded, since the library free
  // calls accept null.
  if (c && f && pkt && st) {
    c->sample_rate = rate;
    // Planar float: each channel has its own plane in f->data[ch], filled below.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = bitRate;
    av_channel_layout_default(&c->ch_layout, channels);
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, enc, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0 &&
        avio_open(&oc->pb, path, AVIO_FLAG_WRITE) >= 0) {
      // Timestamps count samples. The muxer may change the stream time base, so each packet is
      // rescaled below.
      st->time_base = AVRational{1, rate};
      if (avformat_write_header(oc, nullptr) >= 0) {
        f->nb_samples = c->frame_size;
        f->format = c->sample_fmt;
        av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
        ok = av_frame_get_buffer(f, 0) >= 0;
        std::size_t t = 0;
        bool flushing = false;
        while (ok) {
          // Each pass fills one codec-sized frame starting at sample t. Past the input end, it
          // pads with zeros. With 5000 frames and a frame size of 2048, passes start at 0, 2048
          // and 4096, and the third has 904 real samples. Dividing by 32768 maps -32768 to -1.0.
          if (t < frames) {
            // The encoder may still hold the previous frame's buffer, so the frame is made
            // writable before it is overwritten.
            ok = av_frame_make_writable(f) >= 0;
            for (int ch = 0; ok && ch < channels; ++ch) {
              auto* d = reinterpret_cast<float*>(f->data[ch]);
              for (int i = 0; i < f->nb_samples; ++i) {
                const std::size_t k = t + i;
                d[i] = k < frames ? pcm[k * channels + ch] / 32768.0f : 0.0f;
              }
            }
            f->pts = static_cast<std::int64_t>(t);
            t += f->nb_samples;
            if (ok) ok = avcodec_send_frame(c, f) >= 0;
          } else {
            // After the last frame, a null frame drains the encoder. The inner loop then writes
            // the remaining packets, and the outer loop ends.
            avcodec_send_frame(c, nullptr);
            flushing = true;
          }
          while (ok && avcodec_receive_packet(c, pkt) == 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            ok = av_interleaved_write_frame(oc, pkt) >= 0;
          }
          if (flushing) break;
        }
        // The trailer is written whenever the header was, so a failure partway still closes the
        // container.
        if (av_write_trailer(oc) < 0) ok = false;
      }
      avio_closep(&oc->pb);
    }
  }
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&c);
  avformat_free_context(oc);
  return ok;
}

}  // namespace pf
