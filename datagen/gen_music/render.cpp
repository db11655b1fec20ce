#include "render.h"
#include "dg_midi.h"
#include "dg_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fluidsynth.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace dg {

namespace {
// Every setting that shapes the samples is fixed here rather than left to FluidSynth's defaults,
// so the rendering does not change with the machine: one synthesis thread, a fixed rate, the
// samples loaded whole before the first note, and the effects always on.
fluid_settings_t* NewSynthSettings() {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 0);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 1);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.min-note-length", 10);
    return settings;
}
} // namespace

void PrepareSynthesis() {
    // FluidSynth fills its process-wide tables (default modulators among them) when the first
    // synth is made, and a synth made by another thread meanwhile copies them half-filled: the
    // songs rendered first then came out different from run to run. One synth made and dropped
    // before the rendering threads start leaves the tables complete for all of them.
    fluid_settings_t* settings = NewSynthSettings();
    if (fluid_synth_t* synth = new_fluid_synth(settings)) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

Stereo RenderLoop(const Song& song, const std::string& soundfont) {
    Stereo out;
    ParsedMidi pm;
    if (!ParseMidi(song.midi.Bytes(), pm)) return out;
    const uint32_t bar = 4u * (uint32_t)pm.division;
    const uint32_t loopStart = bar * (uint32_t)song.introBars, loopLen = bar * (uint32_t)song.loopBars;
    // The intro, one pass of the loop and the first bars of the next pass. The loop's opening bars
    // are taken from the second pass, where the end of the loop rings into them, and the rest from
    // the first pass: by the splice the sound of what came before has died away in both.
    const uint32_t spliceBars = (uint32_t)std::min(4, std::max(1, song.loopBars / 2));
    const uint32_t splice = spliceBars * bar;
    std::vector<MidiEvent> ev;
    for (const MidiEvent& e : pm.events) ev.push_back(e);
    for (const MidiEvent& e : pm.events)
        if (e.tick >= loopStart && e.tick < loopStart + splice && (e.status & 0xF0) != 0xC0 && (e.status & 0xF0) != 0xB0) {
            MidiEvent c = e; c.tick += loopLen; ev.push_back(c);
        }
    // notes begun in the copied bars end by the splice
    for (MidiEvent& e : ev)
        if (e.tick > loopStart + loopLen + splice) e.tick = loopStart + loopLen + splice;
    std::stable_sort(ev.begin(), ev.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    const double samplesPerTick = (double)kRate * 60.0 / ((double)pm.tempoBpm * pm.division);
    auto toSample = [&](uint32_t tick) { return (size_t)std::llround(tick * samplesPerTick); };

    fluid_settings_t* settings = NewSynthSettings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, soundfont.c_str(), 1) == FLUID_FAILED) {
        if (synth) delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return out;
    }
    const size_t total = toSample(loopStart + loopLen + splice) + (size_t)kRate / 50;
    std::vector<float> l(total), r(total);
    size_t pos = 0, k = 0;
    while (pos < total) {
        while (k < ev.size() && toSample(ev[k].tick) <= pos) {
            const MidiEvent& e = ev[k++];
            int ch = e.status & 0x0F;
            switch (e.status & 0xF0) {
                case 0x80: fluid_synth_noteoff(synth, ch, e.d1); break;
                case 0x90: if (e.d2) fluid_synth_noteon(synth, ch, e.d1, e.d2); else fluid_synth_noteoff(synth, ch, e.d1); break;
                case 0xB0: fluid_synth_cc(synth, ch, e.d1, e.d2); break;
                case 0xC0: fluid_synth_program_change(synth, ch, e.d1); break;
                case 0xE0: fluid_synth_pitch_bend(synth, ch, e.d1 | (e.d2 << 7)); break;
                default: break;
            }
        }
        size_t next = k < ev.size() ? std::min(total, toSample(ev[k].tick)) : total;
        size_t n = std::max<size_t>(1, std::min<size_t>(next - pos, 4096));
        if (pos + n > total) n = total - pos;
        fluid_synth_write_float(synth, (int)n, l.data(), (int)pos, 1, r.data(), (int)pos, 1);
        pos += n;
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    const size_t first = toSample(loopStart), second = toSample(loopStart + loopLen);
    const size_t n = second - first, cut = toSample(loopStart + splice) - first;
    const size_t fade = (size_t)kRate / 50;  // 20 ms crossfade into the first pass
    out.Resize(n);
    for (size_t i = 0; i < n; ++i) {
        float w = i + fade < cut ? 0.0f : (i >= cut ? 1.0f : (float)(i + fade - cut) / fade);
        out.l[i] = l[second + i < total ? second + i : total - 1] * (1 - w) + l[first + i] * w;
        out.r[i] = r[second + i < total ? second + i : total - 1] * (1 - w) + r[first + i] * w;
        if (i >= cut) { out.l[i] = l[first + i]; out.r[i] = r[first + i]; }
    }
    return out;
}

bool WriteWma(const std::string& path, const std::vector<int16_t>& pcm, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec) { error = "no wmav2 encoder"; return false; }
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "asf", path.c_str()) < 0 || !fmt) { error = "no asf muxer"; return false; }
    fmt->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* st = avformat_new_stream(fmt, nullptr);
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    bool ok = false;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    do {
        if (!st || !cc || !frame || !pkt) { error = "out of memory"; break; }
        cc->sample_rate = kRate;
        cc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        cc->bit_rate = 128000;
        cc->flags |= AV_CODEC_FLAG_BITEXACT;
        av_channel_layout_default(&cc->ch_layout, 2);
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) cc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(cc, codec, nullptr) < 0) { error = "cannot open the encoder"; break; }
        if (avcodec_parameters_from_context(st->codecpar, cc) < 0) { error = "parameters"; break; }
        st->time_base = AVRational{1, kRate};
        size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) MakeDirs(path.substr(0, slash));
        if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) { error = "cannot open " + path; break; }
        av_dict_set(&fmt->metadata, "title", "", 0);
        if (avformat_write_header(fmt, nullptr) < 0) { error = "header"; break; }
        const int fs = cc->frame_size > 0 ? cc->frame_size : 2048;
        frame->nb_samples = fs;
        frame->format = cc->sample_fmt;
        frame->sample_rate = kRate;
        av_channel_layout_copy(&frame->ch_layout, &cc->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) { error = "frame"; break; }
        const size_t frames = pcm.size() / 2;
        int64_t pts = 0;
        bool failed = false;
        auto drain = [&]() {
            while (avcodec_receive_packet(cc, pkt) == 0) {
                av_packet_rescale_ts(pkt, cc->time_base, st->time_base);
                pkt->stream_index = st->index;
                if (av_interleaved_write_frame(fmt, pkt) < 0) failed = true;
            }
        };
        for (size_t i = 0; i < frames && !failed; i += (size_t)fs) {
            if (av_frame_make_writable(frame) < 0) { failed = true; break; }
            float* L = (float*)frame->data[0];
            float* R = (float*)frame->data[1];
            for (int j = 0; j < fs; ++j) {
                size_t f = i + (size_t)j;
                L[j] = f < frames ? pcm[2 * f] / 32768.0f : 0.0f;
                R[j] = f < frames ? pcm[2 * f + 1] / 32768.0f : 0.0f;
            }
            frame->pts = pts;
            pts += fs;
            if (avcodec_send_frame(cc, frame) < 0) { failed = true; break; }
            drain();
        }
        avcodec_send_frame(cc, nullptr);
        drain();
        if (failed) { error = "encoding failed"; break; }
        if (av_write_trailer(fmt) < 0) { error = "trailer"; break; }
        ok = true;
    } while (false);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&cc);
    if (fmt && fmt->pb) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

} // namespace dg
