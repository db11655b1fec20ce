// Standard MIDI File writing (format 1, ticks per quarter note).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dg {

class MidiTrack {
public:
    explicit MidiTrack(std::string name = "") : name_(std::move(name)) {}
    void Note(uint32_t tick, int ch, int note, int vel, uint32_t dur);
    void Program(uint32_t tick, int ch, int program);
    void Control(uint32_t tick, int ch, int cc, int value);
    void PitchBend(uint32_t tick, int ch, int value14);
    void Tempo(uint32_t tick, int bpm);
    void TimeSignature(uint32_t tick, int num, int den);
    // The end-of-track event; without it the track ends at its last event.
    void End(uint32_t tick) { if (tick > end_) end_ = tick; }
    std::vector<uint8_t> Bytes() const;
    const std::string& Name() const { return name_; }
private:
    struct Ev { uint32_t tick; int order; uint32_t seq; std::vector<uint8_t> data; };
    void Add(uint32_t tick, int order, std::vector<uint8_t> data);
    std::string name_;
    std::vector<Ev> ev_;
    uint32_t end_ = 0;
    uint32_t seq_ = 0;
};

class MidiFile {
public:
    explicit MidiFile(int division = 480) : division_(division) {}
    MidiTrack& AddTrack(const std::string& name) { tracks_.emplace_back(name); return tracks_.back(); }
    std::vector<MidiTrack>& Tracks() { return tracks_; }
    std::vector<uint8_t> Bytes() const;
    int Division() const { return division_; }
private:
    int division_;
    std::vector<MidiTrack> tracks_;
};

} // namespace dg

namespace dg {
// A parsed Standard MIDI File: every channel event of every track on one time line.
struct MidiEvent { uint32_t tick; uint8_t status, d1, d2; };
struct ParsedMidi {
    int format = 0, tracks = 0, division = 0;
    int tempoBpm = 120;          // the first tempo event, in whole beats per minute
    uint32_t endTick = 0;        // the last end-of-track
    std::vector<MidiEvent> events;  // sorted by tick (stable)
};
// Parses the file; false on a malformed file.
bool ParseMidi(const std::vector<uint8_t>& bytes, ParsedMidi& out);
} // namespace dg
