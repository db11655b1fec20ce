/*
 * Builds Standard MIDI Files from timed events and reads them back into one tick-sorted list of
 * channel events. MidiTrack::Add records each event with its tick, a priority order and an
 * insertion sequence number. MidiTrack::Bytes sorts a copy by those three keys, writes delta times
 * as variable-length quantities and closes with an end-of-track meta event at the track's end
 * tick. MidiFile::Bytes writes a format 1 header and appends the tracks. ParseMidi walks each MTrk
 * chunk, resolves running status, keeps the first tempo it meets and returns false on any
 * truncated or malformed chunk.
 */
#include "dg_midi.h"
#include <algorithm>

namespace dg {

// Writes v as a MIDI variable-length quantity: 7 bits per byte, most significant group first, high
// bit set on every byte but the last. The groups are gathered low first into tmp and emitted in
// reverse; e.g. 200 fills tmp with {0x48, 0x81} and outputs 0x81 0x48. Five bytes cover any 32-bit
// value.
static void Vlq(std::vector<uint8_t>& o, uint32_t v) {
    uint8_t tmp[5]; int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7) tmp[n++] = 0x80 | (v & 0x7F);
    while (n) o.push_back(tmp[--n]);
}

// Events are only appended here; sorting happens in Bytes. end_ grows to the latest tick seen, so
// the end-of-track never comes before an event, and seq_ keeps insertion order as the last
// tie-breaker.
void MidiTrack::Add(uint32_t tick, int order, std::vector<uint8_t> data) {
    ev_.push_back({tick, order, seq_++, std::move(data)});
    end_ = std::max(end_, tick);
}
void MidiTrack::Note(uint32_t tick, int ch, int note, int vel, uint32_t dur) {
    // Keys are clamped to 0..127 and velocity to at least 1, because a note-on with velocity 0 is
    // read as a note-off. A zero duration becomes one tick so the note-off falls after its
    // note-on.
    note = std::clamp(note, 0, 127); vel = std::clamp(vel, 1, 127);
    if (dur == 0) dur = 1;
    // The order keys are 0 for note-off, 1 for every other event and 2 for note-on, so at one tick
    // a note ending sorts before program and controller changes, which sort before a note
    // starting; a key struck again on the tick its previous note ends keeps sounding.
    Add(tick, 2, {(uint8_t)(0x90 | ch), (uint8_t)note, (uint8_t)vel});
    Add(tick + dur, 0, {(uint8_t)(0x80 | ch), (uint8_t)note, 0});
}
void MidiTrack::Program(uint32_t tick, int ch, int program) { Add(tick, 1, {(uint8_t)(0xC0 | ch), (uint8_t)program}); }
void MidiTrack::Control(uint32_t tick, int ch, int cc, int value) {
    Add(tick, 1, {(uint8_t)(0xB0 | ch), (uint8_t)cc, (uint8_t)std::clamp(value, 0, 127)});
}
void MidiTrack::PitchBend(uint32_t tick, int ch, int v) {
    // The 14-bit value is split into two 7-bit data bytes, low part first; 8192 is the centre in
    // MIDI.
    v = std::clamp(v, 0, 16383);
    Add(tick, 1, {(uint8_t)(0xE0 | ch), (uint8_t)(v & 0x7F), (uint8_t)(v >> 7)});
}
void MidiTrack::Tempo(uint32_t tick, int bpm) {
    // The tempo meta event holds microseconds per quarter note in three big-endian bytes: 120 bpm
    // gives 500000. Precondition: bpm > 0.
    uint32_t us = 60000000u / (uint32_t)bpm;
    Add(tick, 1, {0xFF, 0x51, 0x03, (uint8_t)(us >> 16), (uint8_t)(us >> 8), (uint8_t)us});
}
void MidiTrack::TimeSignature(uint32_t tick, int num, int den) {
    // The denominator is stored as a power of two: 8 gives 3. A value that is not a power of two
    // rounds up, so 6 also gives 3. The last two bytes are 24 clocks per click and 8 thirty-second
    // notes per quarter.
    int pow2 = 0; while ((1 << pow2) < den) ++pow2;
    Add(tick, 1, {0xFF, 0x58, 0x04, (uint8_t)num, (uint8_t)pow2, 24, 8});
}

std::vector<uint8_t> MidiTrack::Bytes() const {
    // Sorting a copy keeps Bytes const and repeatable; with seq as the final key the order is
    // total.
    std::vector<Ev> ev = ev_;
    std::stable_sort(ev.begin(), ev.end(), [](const Ev& a, const Ev& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    std::vector<uint8_t> body;
    // The optional track name is a meta event at delta 0, ahead of every event.
    if (!name_.empty()) {
        body.push_back(0); body.push_back(0xFF); body.push_back(0x03);
        Vlq(body, (uint32_t)name_.size());
        body.insert(body.end(), name_.begin(), name_.end());
    }
    uint32_t last = 0;
    for (const Ev& e : ev) {
        Vlq(body, e.tick - last);
        last = e.tick;
        body.insert(body.end(), e.data.begin(), e.data.end());
    }
    // end_ is at least every event tick, so this delta is never negative; it is 0 when End was
    // never given a later tick.
    Vlq(body, end_ - last);
    body.push_back(0xFF); body.push_back(0x2F); body.push_back(0x00);
    std::vector<uint8_t> out = {'M', 'T', 'r', 'k'};
    uint32_t n = (uint32_t)body.size();
    out.push_back(n >> 24); out.push_back(n >> 16); out.push_back(n >> 8); out.push_back(n);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> MidiFile::Bytes() const {
    // Header chunk: length 6, format 1, then the track count and the ticks per quarter note as
    // big-endian 16-bit values.
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    out.push_back((uint8_t)(tracks_.size() >> 8)); out.push_back((uint8_t)tracks_.size());
    out.push_back((uint8_t)(division_ >> 8)); out.push_back((uint8_t)division_);
    for (const MidiTrack& t : tracks_) {
        auto b = t.Bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

} // namespace dg

namespace dg {
bool ParseMidi(const std::vector<uint8_t>& b, ParsedMidi& out) {
    // out is reset first; on a false return it may still hold events from the tracks read so far.
    out = ParsedMidi();
    if (b.size() < 14 || b[0] != 'M' || b[1] != 'T' || b[2] != 'h' || b[3] != 'd') return false;
    out.format = b[8] << 8 | b[9];
    out.tracks = b[10] << 8 | b[11];
    out.division = b[12] << 8 | b[13];
    size_t pos = 14;
    bool tempoSeen = false;
    for (int t = 0; t < out.tracks; ++t) {
        if (pos + 8 > b.size() || b[pos] != 'M' || b[pos + 1] != 'T' || b[pos + 2] != 'r' || b[pos + 3] != 'k') return false;
        uint32_t len = (uint32_t)b[pos + 4] << 24 | (uint32_t)b[pos + 5] << 16 | (uint32_t)b[pos + 6] << 8 | b[pos + 7];
        pos += 8;
        if (pos + len > b.size()) return false;
        size_t p = pos, end = pos + len;
        uint32_t tick = 0;
        uint8_t running = 0;
        bool ended = false;
        // Reads a variable-length quantity of at most four bytes (28 bits) and fails if it runs
        // past the chunk or never ends.
        auto vlq = [&](uint32_t& v) {
            v = 0;
            for (int k = 0; k < 4; ++k) {
                if (p >= end) return false;
                uint8_t c = b[p++];
                v = (v << 7) | (c & 0x7F);
                if (!(c & 0x80)) return true;
            }
            return false;
        };
        while (p < end && !ended) {
            uint32_t delta;
            if (!vlq(delta)) return false;
            tick += delta;
            if (p >= end) return false;
            uint8_t c = b[p];
            // For meta events, 0x2F ends the track. Only the first tempo across all tracks is
            // kept, in whole bpm: 500000 µs gives 120.
            if (c == 0xFF) {
                if (p + 2 > end) return false;
                uint8_t type = b[p + 1];
                p += 2;
                uint32_t l;
                if (!vlq(l) || p + l > end) return false;
                if (type == 0x2F) ended = true;
                if (type == 0x51 && l == 3 && !tempoSeen) {
                    uint32_t us = (uint32_t)b[p] << 16 | (uint32_t)b[p + 1] << 8 | b[p + 2];
                    if (us == 0) return false;
                    out.tempoBpm = (int)(60000000u / us);
                    tempoSeen = true;
                }
                p += l;
            } else if (c == 0xF0 || c == 0xF7) {
                ++p;
                uint32_t l;
                if (!vlq(l) || p + l > end) return false;
                p += l;
            } else {
                // Running status: a status byte is remembered, and a data byte in its place reuses
                // the last one; a data byte before any status fails. Program change (0xC0) and
                // channel pressure (0xD0) take one data byte, the others take two.
                if (c & 0x80) { running = c; ++p; }
                if (!(running & 0x80)) return false;
                int n = ((running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0) ? 1 : 2;
                if (p + n > end) return false;
                MidiEvent e{tick, running, b[p], n == 2 ? b[p + 1] : (uint8_t)0};
                if ((e.d1 | e.d2) & 0x80) return false;
                out.events.push_back(e);
                p += n;
            }
        }
        // A track without an end-of-track event is rejected. endTick is the latest end over all
        // tracks.
        if (!ended) return false;
        out.endTick = std::max(out.endTick, tick);
        // Jumps to the end given by the chunk length, so any bytes after the end-of-track are
        // skipped.
        pos = end;
    }
    // A stable sort by tick merges the tracks but keeps each track's own order, and at equal ticks
    // earlier tracks come first.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b2) { return a.tick < b2.tick; });
    return true;
}
} // namespace dg
