/*
 * Composes six looping songs as MIDI data from compact text notation: chord progressions, melodies
 * written as pitch:sixteenths tokens, and 16-step patterns for bass, arpeggios and drums. Each
 * song function fills a Song, builds an Arranger on it and registers its parts with Part before
 * writing notes, because T finds a part's track by its channel. It then writes the intro at tick 0
 * and loops over the loop bars, calling Pad, Bass, Arp, Melody and Drums, which place notes at
 * BarTick (after the intro bars) and take the bar's chord from the progression. Finish runs last
 * and stamps the end tick on all tracks. ComposeAll returns the songs in a fixed order.
 */
#include "compose.h"
#include "dg_util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace dg {
namespace {

// Ticks per quarter note is 480, so a sixteenth is 120 ticks and a 4/4 bar is 1920 ticks; all note
// times and lengths below are built from these.
constexpr int Q = 480, S16 = Q / 4, BAR = 4 * Q;
// Channels are zero-based, so kDrums = 9 is the General MIDI percussion channel, where the note
// number picks the instrument.
enum Ch { kLead = 0, kBass = 1, kPad = 2, kArp = 3, kRiff = 4, kCounter = 5, kDrums = 9 };

int NoteNumber(const std::string& s) {  // "C#5" -> 73 (C4 = 60)
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    // The letter is upper-cased, so "c4" works too; an unknown letter makes map::at throw
    // std::out_of_range. Flats go down one: "Bb3" gives 12 * 4 + 11 - 1 = 58.
    int n = base.at((char)std::toupper(s[0]));
    size_t i = 1;
    if (i < s.size() && s[i] == '#') { ++n; ++i; }
    else if (i < s.size() && s[i] == 'b') { --n; ++i; }
    // Octave -1 maps to note 0, so "A#5" in the boss melody gives 12 * 6 + 10 = 82.
    int oct = std::atoi(s.c_str() + i);
    return 12 * (oct + 1) + n;
}

struct Chord { int root; std::vector<int> tones; };  // root as pitch class 0..11, tones as intervals
// Unlike NoteNumber, the letter is not upper-cased, so chord names must start with a capital A to
// G.
Chord ParseChord(const std::string& s) {
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    Chord c;
    c.root = base.at(s[0]);
    size_t i = 1;
    if (i < s.size() && s[i] == '#') { ++c.root; ++i; }
    else if (i < s.size() && s[i] == 'b') { --c.root; ++i; }
    // Wraps the root into 0..11, so "Cb" gives -1, which becomes 11, and "B#" gives 12, which
    // becomes 0.
    c.root = (c.root + 12) % 12;
    std::string q = s.substr(i);
    // Only these suffixes are recognised; anything else, including an empty suffix, gives a major
    // triad. "Bbmaj7" gives root 10 and tones {0, 4, 7, 11}.
    if (q == "m") c.tones = {0, 3, 7};
    else if (q == "7") c.tones = {0, 4, 7, 10};
    else if (q == "maj7") c.tones = {0, 4, 7, 11};
    else if (q == "m7") c.tones = {0, 3, 7, 10};
    else if (q == "sus4") c.tones = {0, 5, 7};
    else c.tones = {0, 4, 7};
    return c;
}

// Both spaces and bar lines separate tokens, and runs of separators produce no empty tokens, so
// "Am  F | C" yields three chords.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '|') { if (!cur.empty()) out.push_back(cur); cur.clear(); }
        else cur += c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Everything of one song: tracks by role, the chord of every loop bar, helpers for parts.
class Arranger {
public:
    // The progression is parsed once; ChordAt cycles through it, so a progression shorter than
    // loopBars repeats.
    Arranger(Song& song, const std::string& chords, uint64_t seed) : song_(song), rng_(seed) {
        for (auto& c : Split(chords)) chords_.push_back(ParseChord(c));
        // The first track holds only tempo and meter at tick 0; Finish also ends this track, since
        // it walks all tracks.
        MidiTrack& cond = song.midi.AddTrack("Talvik");
        cond.Tempo(0, song.bpm);
        cond.TimeSignature(0, 4, 4);
        // The shared end tick is the intro plus one pass of the loop, e.g. 16 loop bars give at
        // least 16 * 1920 ticks.
        end_ = (uint32_t)(song.introBars + song.loopBars) * BAR;
    }
    // Controllers 7, 10, 91 and 93 are volume, pan, reverb and chorus send; drums skip the program
    // change because the percussion channel chooses sounds by note number.
    MidiTrack& Part(const std::string& name, int ch, int program, int volume, int pan, int reverb, int chorus = 0) {
        MidiTrack& t = song_.midi.AddTrack(name);
        if (ch != kDrums) t.Program(0, ch, program);
        t.Control(0, ch, 7, volume);
        t.Control(0, ch, 10, pan);
        t.Control(0, ch, 91, reverb);
        t.Control(0, ch, 93, chorus);
        // Maps the channel to this track's index. Registering the same channel again points T at
        // the newer track.
        parts_[ch] = (int)song_.midi.Tracks().size() - 1;
        return t;
    }
    // Looks up by index on every call rather than keeping a reference; it throws std::out_of_range
    // for a channel that Part never registered.
    MidiTrack& T(int ch) { return song_.midi.Tracks()[parts_.at(ch)]; }
    const Chord& ChordAt(int loopBar) const { return chords_[(size_t)loopBar % chords_.size()]; }
    // Loop bar 0 starts right after the intro bars, so intro material is written at absolute ticks
    // from 0 instead.
    uint32_t BarTick(int loopBar) const { return (uint32_t)(song_.introBars + loopBar) * BAR; }
    // Adds a random offset in -spread..spread to humanise dynamics; with the default 6, there are
    // 13 possible values around v.
    int Vel(int v, int spread = 6) { return v + (int)(rng_.Next() % (2 * spread + 1)) - spread; }

    // A melody in the notation "E5:4 G5:2 r:2 ..." (durations in sixteenths), from loop bar 'bar'.
    void Melody(int ch, int bar, const std::string& notes, int vel, int transpose = 0, double legato = 0.92) {
        // start is kept only to check that the notes add up to whole bars.
        uint32_t t = BarTick(bar), start = t;
        for (auto& tok : Split(notes)) {
            size_t colon = tok.find(':');
            // "E5:4" gives 4 * 120 = 480 ticks; the note sounds for len * legato, i.e. 441 ticks
            // at 0.92, and rests still advance time.
            int len = std::atoi(tok.c_str() + colon + 1) * S16;
            std::string p = tok.substr(0, colon);
            if (p != "r") T(ch).Note(t, ch, NoteNumber(p) + transpose, Vel(vel), (uint32_t)(len * legato));
            t += (uint32_t)len;
        }
        // The melody is written anyway; a wrong length only prints a warning, and any following
        // bar written by a separate call is not shifted.
        if ((t - start) % BAR) std::fprintf(stderr, "melody of bar %d is not whole bars: %s\n", bar, notes.c_str());
    }
    // Sustained chord for the bar, voiced upward from the given low note.
    void Pad(int ch, int bar, int low, int vel, int split = 1) {
        // split re-strikes the chord that many times in equal slices, each held 10 ticks short of
        // its slice.
        const Chord& c = ChordAt(bar);
        for (int k = 0; k < split; ++k) {
            uint32_t t = BarTick(bar) + (uint32_t)(k * BAR / split);
            for (int iv : c.tones) {
                // Picks the lowest note at or above low with the tone's pitch class. For Am with
                // low 52: A gives 57, C gives 60 and E gives 52.
                int n = low + ((c.root + iv - low) % 12 + 12) % 12;
                T(ch).Note(t, ch, n, Vel(vel, 4), (uint32_t)(BAR / split - 10));
            }
        }
    }
    // Bass line from a 16-step pattern: R root, 5 fifth, o octave, 7 seventh (minor), . rest, - hold.
    void Bass(int ch, int bar, const std::string& pat, int low, int vel) {
        // Also drives the riff parts, so the same pattern letters make guitar lines.
        const Chord& c = ChordAt(bar);
        // Root voiced at or above low: E minor with low 28 gives 28 itself, and D gives 38.
        int root = low + ((c.root - low) % 12 + 12) % 12;
        for (int i = 0; i < 16; ++i) {
            char p = pat[(size_t)i];
            // Holds are skipped here because they were already folded into the preceding note's
            // length.
            if (p == '.' || p == '-') continue;
            int len = 1;
            while (i + len < 16 && pat[(size_t)(i + len)] == '-') ++len;
            // '3' uses the chord's second tone, so it is a minor or major third (or the fourth for
            // sus4); any other letter plays the root.
            int n = root + (p == '5' ? 7 : p == 'o' ? 12 : p == '7' ? 10 : p == '3' ? c.tones[1] : 0);
            // Notes on quarter-note steps get 8 more velocity before the random spread.
            T(ch).Note(BarTick(bar) + (uint32_t)(i * S16), ch, n, Vel(vel + (i % 4 == 0 ? 8 : 0)), (uint32_t)(len * S16 - 20));
        }
    }
    // Arpeggio over the chord tones: 'step' sixteenths per note, 'shape' indices into the voiced tones.
    void Arp(int ch, int bar, int low, int step, const std::vector<int>& shape, int vel) {
        const Chord& c = ChordAt(bar);
        // Three octaves of voiced tones, sorted, e.g. 9 notes for a triad, so shape indices can
        // span more than one octave.
        std::vector<int> tones;
        for (int oct = 0; oct < 3; ++oct)
            for (int iv : c.tones) tones.push_back(low + ((c.root + iv - low) % 12 + 12) % 12 + 12 * oct);
        std::sort(tones.begin(), tones.end());
        int k = 0;
        for (int i = 0; i < 16; i += step, ++k) {
            // The shape repeats cyclically and an index past the pool wraps around, so the pattern
            // never reads out of range.
            int n = tones[(size_t)shape[(size_t)k % shape.size()] % tones.size()];
            // With step 2 there are 8 notes per bar; notes off the quarter-note grid are 10
            // softer, and each lasts 15 ticks less than its step.
            T(ch).Note(BarTick(bar) + (uint32_t)(i * S16), ch, n, Vel(vel - (i % 4 ? 10 : 0)), (uint32_t)(step * S16 - 15));
        }
    }
    // Drums from 16-step lanes (x accent, o normal, . rest) for General MIDI percussion notes.
    void Drums(int bar, const std::vector<std::pair<int, std::string>>& lanes, int vel) {
        // Lanes longer than 16 steps are cut off; shorter ones simply stop. A lane of only dots,
        // like the crash lanes in some intros, writes nothing.
        for (auto& lane : lanes)
            for (int i = 0; i < 16 && i < (int)lane.second.size(); ++i) {
                char c = lane.second[(size_t)i];
                if (c == '.') continue;
                // 'x' accents by 12 and 'g' is a ghost note 35 softer; 'o' or any other mark plays
                // at the base velocity.
                int v = c == 'x' ? vel + 12 : (c == 'g' ? vel - 35 : vel);
                T(kDrums).Note(BarTick(bar) + (uint32_t)(i * S16), kDrums, lane.first, Vel(v, 5), S16 / 2);
            }
    }
    // Places the hits from tick 0 regardless of introBars, uses a narrower random spread of 4 and
    // has no ghost notes.
    void Intro(const std::vector<std::pair<int, std::string>>& lanes, int vel) {  // bar 0 = the intro bar
        for (auto& lane : lanes)
            for (int i = 0; i < 16 && i < (int)lane.second.size(); ++i) {
                char c = lane.second[(size_t)i];
                if (c == '.') continue;
                T(kDrums).Note((uint32_t)(i * S16), kDrums, lane.first, Vel(c == 'x' ? vel + 12 : vel, 4), S16 / 2);
            }
    }
    // Must run after every note has been written, since all tracks end at the same fixed tick.
    void Finish() {
        for (auto& t : song_.midi.Tracks()) t.End(end_);
    }
private:
    Song& song_;
    Rng rng_;
    std::vector<Chord> chords_;
    // Channel to track index, filled by Part.
    std::map<int, int> parts_;
    uint32_t end_;
};

// General MIDI percussion
enum Drum { kKick = 36, kSnare = 38, kClap = 39, kHatC = 42, kHatO = 46, kTomL = 45, kTomM = 47, kTomH = 50,
            kCrash = 49, kRide = 51, kRim = 37, kShaker = 70 };

// A minor ballad at 100 bpm over 16 bars: the first 8 are softer and sparser, the last 8 louder
// with busier drums and bass.
Song Title() {
    Song s; s.name = "Talvik_end of Pellin"; s.bpm = 100; s.loopBars = 16;
    Arranger a(s, "Am F C G Am F G E F G Am Am F G E E", 101);
    a.Part("Lead", kLead, 81, 92, 64, 70, 30);
    a.Part("Bass", kBass, 38, 100, 64, 20);
    a.Part("Strings", kPad, 49, 80, 50, 90, 20);
    a.Part("Harp", kArp, 46, 78, 84, 70);
    a.Part("Bells", kCounter, 10, 60, 40, 90);
    a.Part("Drums", kDrums, 0, 96, 64, 40);
    // intro bar: a swell on the tonic
    a.T(kPad).Note(0, kPad, NoteNumber("A3"), 70, BAR - 20);
    // A3, E4 and C5 together form the A minor chord held for the intro bar.
    a.T(kPad).Note(0, kPad, NoteNumber("E4"), 70, BAR - 20);
    a.T(kPad).Note(0, kPad, NoteNumber("C5"), 70, BAR - 20);
    a.Intro({{kTomL, "........o.o.o.xx"}, {kCrash, "................"}}, 70);
    const char* mel[16] = {
        "A4:4 C5:4 E5:6 D5:2", "C5:6 A4:2 F5:8", "E5:4 G5:4 C6:6 B5:2", "B5:4 A5:2 G5:2 D5:8",
        "A5:6 G5:2 E5:4 C5:4", "F5:4 A5:4 C6:4 A5:4", "B5:6 A5:2 G5:4 B5:4", "G#5:8 E5:4 B4:4",
        "A5:4 C6:4 F6:8", "E6:4 D6:4 B5:4 G5:4", "C6:6 B5:2 A5:8", "E5:4 A5:4 C6:4 E6:4",
        "F6:6 E6:2 C6:4 A5:4", "D6:6 C6:2 B5:4 G5:4", "G#5:4 B5:4 E6:8", "D6:2 C6:2 B5:2 A5:2 G#5:4 E5:4"};
    // Lead melody starts in bar 2; bars 0 and 1 carry only the bells counter-line, so mel[0] and
    // mel[1] are never played.
    for (int b = 0; b < 16; ++b) {
        bool first = b < 8;
        a.Pad(kPad, b, 52, first ? 60 : 72);
        a.Arp(kArp, b, 57, 2, {0, 1, 2, 3, 4, 3, 2, 1}, first ? 62 : 70);
        a.Bass(kBass, b, first ? "R-------5---R---" : "R---R-5-R---o-5-", 33, 92);
        if (b >= 2) a.Melody(kLead, b, mel[b], first ? 84 : 96);
        if (b < 2) a.Melody(kCounter, b, b == 0 ? "E6:8 A6:8" : "C6:8 F6:8", 60);
        if (b % 4 == 0) a.Drums(b, {{kCrash, "x..............."}}, 80);
        if (first) a.Drums(b, {{kKick, "x.........x....."}, {kSnare, "........o......."}, {kHatC, "o.g.o.g.o.g.o.g."}}, 78);
        else a.Drums(b, {{kKick, "x.....x...x....."}, {kSnare, "....o.......o..."}, {kHatC, "o.o.o.o.o.o.o.oo"}}, 86);
        // Tom fill in the last bar of each half, leading back into the next phrase or into the
        // loop.
        if (b == 7 || b == 15) a.Drums(b, {{kTomH, "........o.o....."}, {kTomM, "............o.o."}, {kTomL, "..............o."}}, 90);
    }
    a.Finish();
    return s;
}

// Loop of 32 bars in four 8-bar sections: riff and brass, lead melody, a louder lead with brass
// doubling, then a breakdown.
Song Stage() {
    Song s; s.name = "TalviK_Let be action begin"; s.bpm = 150; s.loopBars = 32;
    Arranger a(s,
        "Em Em C C D D B B "
        "Em C G D Em C D B "
        "C D Em Em C D B B "
        "Am Am Em Em C D B B", 202);
    a.Part("Lead", kLead, 30, 96, 64, 50, 10);        // distortion guitar lead
    a.Part("Bass", kBass, 38, 104, 64, 10);
    a.Part("Pad", kPad, 90, 66, 44, 80, 40);
    a.Part("Arp", kArp, 81, 62, 88, 50, 20);
    a.Part("Rhythm", kRiff, 29, 78, 30, 40);          // overdriven rhythm guitar
    a.Part("Brass", kCounter, 62, 74, 96, 60);
    a.Part("Drums", kDrums, 0, 104, 64, 30);
    // Snare roll ending on a full 16th run, plus a kick on beats 1 and 3, fills the intro bar.
    a.Intro({{kSnare, "x.x.x.x.xxxxxxxx"}, {kKick, "x.......x.......", }, {kCrash, "................"}}, 84);
    // A half-bar E2 pedal under the intro roll anticipates the E minor tonic of loop bar 0.
    a.T(kBass).Note(0, kBass, NoteNumber("E2"), 100, BAR / 2);
    const char* melB[8] = {"E5:4 G5:2 A5:2 B5:6 A5:2", "G5:3 A5:3 G5:2 E5:4 D5:4", "D5:2 E5:2 G5:4 B5:4 D6:4",
                           "A5:6 F#5:2 D5:4 E5:2 F#5:2", "E5:4 G5:2 A5:2 B5:4 E6:4", "D6:2 C6:2 B5:2 A5:2 G5:4 E5:4",
                           "F#5:4 A5:4 D6:4 C6:2 A5:2", "B5:8 A5:2 G5:2 F#5:2 D#5:2"};
    const char* melC[8] = {"G5:2 C6:2 E6:4 D6:2 C6:2 G5:4", "F#5:2 A5:2 D6:4 C6:2 A5:2 F#5:4", "G5:4 B5:4 E6:8",
                           "D6:2 E6:2 D6:2 B5:2 G5:4 B5:4", "E6:6 D6:2 C6:4 G5:4", "F#6:6 E6:2 D6:4 A5:4",
                           "D#6:4 F#6:4 B6:8", "A6:2 F#6:2 D#6:2 B5:2 A5:2 F#5:2 D#5:2 B4:2"};
    const char* brassA[8] = {"E4:12 G4:4", "B4:16", "G4:12 E4:4", "C5:16", "F#4:12 A4:4", "D5:16", "D#4:8 F#4:8", "B4:16"};
    for (int b = 0; b < 32; ++b) {
        // sec selects the 8-bar section and i the bar within it, which indexes the 8-entry melody
        // tables.
        int sec = b / 8, i = b % 8;
        // Section 3 drops the full groove: the first 4 bars have only kick and ride, the last 4
        // rebuild with straight hats.
        bool breakdown = sec == 3;
        if (b % 8 == 0) a.Drums(b, {{kCrash, "x..............."}}, 96);
        if (!breakdown) {
            a.Drums(b, {{kKick, "x...x...x...x.x."}, {kSnare, "....x.......x..."}, {kHatC, "o.o.o.o.o.o.o.o."}, {kHatO, "..o...o...o...o."}}, 92);
            a.Bass(kBass, b, sec == 0 ? "R.R.o.R.R.R.o.R." : "RRo.RRo.RRo.R5o.", 28, 96);
            a.Pad(kPad, b, 55, 58);
            a.Arp(kArp, b, 64, 1, {0, 1, 2, 4, 2, 1, 3, 2}, 54);
        } else {
            a.Drums(b, i < 4 ? std::vector<std::pair<int, std::string>>{{kKick, "x.........x....."}, {kRide, "o...o...o...o..."}}
                             : std::vector<std::pair<int, std::string>>{{kKick, "x...x...x...x..."}, {kSnare, "..............o."}, {kHatC, "oooooooooooooooo"}}, 84);
            a.Bass(kBass, b, "R-------R---5---", 28, 90);
            a.Pad(kPad, b, 55, 72, 2);
            a.Arp(kArp, b, 64, 2, {0, 2, 1, 3, 2, 4, 3, 5}, 62);
        }
        if (sec == 0) {
            a.Bass(kRiff, b, "R.R.R.5.R.R.o.5.", 40, 74);
            a.Melody(kCounter, b, brassA[i], 74);
        }
        if (sec == 1) { a.Melody(kLead, b, melB[i], 98); a.Bass(kRiff, b, "R---R---R---R-5-", 40, 70); }
        // Brass repeats the section-0 line one octave up under the lead.
        if (sec == 2) { a.Melody(kLead, b, melC[i], 104); a.Bass(kRiff, b, "R.R.R.R.R.R.R.R.", 40, 72); a.Melody(kCounter, b, brassA[i], 64, 12); }
        // Brass returns an octave up only in the second half of the breakdown, building back to
        // the loop start.
        if (breakdown && i >= 4) a.Melody(kCounter, b, brassA[i], 80, 12);
        // Tom and snare fill in each section's last bar, except in the breakdown.
        if (i == 7 && !breakdown) a.Drums(b, {{kTomH, "........x.x....."}, {kTomM, "............x.x."}, {kSnare, "..............xx"}}, 96);
    }
    a.Finish();
    return s;
}

// Loop of 24 bars at 160 bpm in three sections; drums, bass, riff, pad and arp play throughout,
// and only the top lines change.
Song Boss() {
    Song s; s.name = "Talvik_attack satellite of tulip"; s.bpm = 160; s.loopBars = 24;
    Arranger a(s,
        "Dm Dm Bb C Dm Dm Bb A "
        "Gm A Dm Bb Gm A A A "
        "Bb C Dm Dm Bb C A A", 303);
    a.Part("Lead", kLead, 81, 98, 64, 50, 20);
    a.Part("Bass", kBass, 39, 106, 64, 10);
    a.Part("Strings", kPad, 48, 76, 40, 70);
    a.Part("Arp", kArp, 80, 60, 90, 40);
    a.Part("Power", kRiff, 30, 84, 24, 30);
    a.Part("Choir", kCounter, 52, 66, 100, 90);
    a.Part("Drums", kDrums, 0, 108, 64, 30);
    a.Intro({{kTomH, "x.x.x.x........."}, {kTomM, "........x.x....."}, {kTomL, "............x.x."}, {kKick, "x...x...x...x..."}}, 90);
    const char* melB[8] = {"G5:2 A#5:2 D6:4 C6:2 A#5:2 A5:4", "A5:2 C#6:2 E6:4 D6:2 C#6:2 A5:4", "D6:4 F6:4 A6:6 G6:2",
                           "F6:4 D6:4 A#5:4 D6:4", "G6:6 F6:2 D6:4 A#5:4", "A5:4 C#6:4 E6:4 G6:4", "F6:4 E6:4 C#6:4 A5:4",
                           "E6:2 F6:2 E6:2 C#6:2 A5:8"};
    const char* melC[8] = {"D6:2 F6:2 A#6:4 A6:2 F6:2 D6:4", "E6:2 G6:2 C7:4 A#6:2 G6:2 E6:4", "F6:6 E6:2 D6:4 A5:4",
                           "D6:2 E6:2 F6:2 G6:2 A6:8", "A#6:4 A6:4 F6:4 D6:4", "C7:4 A#6:4 G6:4 E6:4", "C#7:8 A6:4 E6:4",
                           "G6:2 F6:2 E6:2 D6:2 C#6:2 D6:2 E6:2 C#6:2"};
    for (int b = 0; b < 24; ++b) {
        int sec = b / 8, i = b % 8;
        if (i == 0) a.Drums(b, {{kCrash, "x..............."}}, 100);
        a.Drums(b, {{kKick, "x.x...x.x.x...x."}, {kSnare, "....x.......x..."}, {kHatC, "oooooooooooooooo"}}, 94);
        a.Bass(kBass, b, "RRoRRRoR5RoRRRoR", 26, 92);
        a.Bass(kRiff, b, sec == 0 ? "R..R..R.R..R..5." : "R-R-R-R-R-R-5-o-", 38, 80);
        a.Pad(kPad, b, 50, sec == 0 ? 64 : 74, 2);
        a.Arp(kArp, b, 62, 1, {0, 2, 4, 2, 1, 3, 5, 3}, 52);
        if (sec == 0) a.Melody(kCounter, b, i % 2 ? "A4:16" : "D5:16", 70);
        if (sec == 1) a.Melody(kLead, b, melB[i], 100);
        // Choir doubles the lead one octave lower with near-full legato 0.98, so the notes join.
        if (sec == 2) { a.Melody(kLead, b, melC[i], 106); a.Melody(kCounter, b, melC[i], 58, -12, 0.98); }
        if (i == 7) a.Drums(b, {{kSnare, "........x.x.xxxx"}, {kTomL, "..............x."}}, 100);
    }
    a.Finish();
    return s;
}

// Short 8-bar major fanfare; the melody climbs from C5 to C7 over the loop.
Song Clear() {
    Song s; s.name = "morva_clear"; s.bpm = 120; s.loopBars = 8;
    Arranger a(s, "C F G C Am F G C", 404);
    a.Part("Brass", kLead, 61, 100, 64, 60);
    a.Part("Bass", kBass, 33, 96, 64, 20);
    a.Part("Strings", kPad, 48, 80, 40, 80);
    a.Part("Bells", kArp, 9, 64, 90, 70);
    a.Part("Drums", kDrums, 0, 96, 64, 40);
    a.Intro({{kSnare, "x.x.x.x.x.x.xxxx"}, {kCrash, "................"}}, 80);
    const char* mel[8] = {"C5:2 E5:2 G5:2 C6:6 r:4", "A5:4 C6:4 F6:8", "D6:4 B5:4 G5:4 D6:4", "E6:12 r:4",
                          "C6:4 E6:4 A6:8", "F6:4 A6:4 C7:8", "B6:4 G6:4 D6:4 B6:4", "C7:12 r:4"};
    for (int b = 0; b < 8; ++b) {
        if (b % 4 == 0) a.Drums(b, {{kCrash, "x..............."}}, 90);
        a.Drums(b, {{kKick, "x.......x......."}, {kSnare, "....x.......x..."}, {kHatC, "o.o.o.o.o.o.o.o."}}, 86);
        a.Melody(kLead, b, mel[b], 100);
        a.Pad(kPad, b, 55, 70);
        a.Bass(kBass, b, "R---5---R---o---", 36, 90);
        a.Arp(kArp, b, 72, 2, {0, 1, 2, 3}, 60);
    }
    a.Finish();
    return s;
}

Song Ending() {
    Song s; s.name = "Talvik_end"; s.bpm = 96; s.loopBars = 16;
    Arranger a(s, "D A Bm G D A G A Bm G D A G A D D", 505);
    a.Part("Flute", kLead, 73, 90, 64, 80, 20);
    a.Part("Bass", kBass, 32, 92, 64, 30);
    a.Part("Strings", kPad, 48, 74, 44, 100, 20);
    a.Part("Piano", kArp, 0, 84, 80, 70);
    a.Part("Horn", kCounter, 60, 60, 30, 90);
    a.Part("Drums", kDrums, 0, 80, 64, 60);
    // The piano plays a D major chord for the intro bar: D4 and A4 on the downbeat and F#5 at half
    // a bar (Q * 2 = 960 ticks).
    a.T(kArp).Note(0, kArp, NoteNumber("D4"), 70, BAR - 20);
    a.T(kArp).Note(0, kArp, NoteNumber("A4"), 66, BAR - 20);
    a.T(kArp).Note(Q * 2, kArp, NoteNumber("F#5"), 66, BAR / 2 - 20);
    const char* mel[16] = {
        "F#5:4 A5:4 D6:6 C#6:2", "C#6:4 A5:4 E5:8", "D6:4 B5:4 F#5:6 A5:2", "G5:6 F#5:2 E5:4 D5:4",
        "F#5:4 A5:4 D6:4 F#6:4", "E6:6 D6:2 C#6:4 A5:4", "B5:4 D6:4 G6:6 F#6:2", "E6:8 r:4 A5:4",
        "D6:6 C#6:2 B5:4 F#5:4", "G5:4 B5:4 D6:8", "F#6:6 E6:2 D6:4 A5:4", "C#6:4 E6:4 A6:8",
        "B6:4 A6:4 G6:4 D6:4", "E6:4 F#6:4 C#6:8", "D6:16", "r:8 A5:4 C#6:4"};
    for (int b = 0; b < 16; ++b) {
        bool second = b >= 8;
        a.Pad(kPad, b, 50, second ? 68 : 56);
        a.Arp(kArp, b, 50, 2, {0, 2, 4, 5, 4, 2, 3, 1}, 70);
        a.Bass(kBass, b, "R-------5---R---", 38, 84);
        if (b >= 1) a.Melody(kLead, b, mel[b], second ? 92 : 84);
        if (second) a.Melody(kCounter, b, b % 2 ? "A4:16" : "F#4:16", 56);
        // Drums stay out for the first four bars and enter softly with rim and shaker.
        if (b >= 4) a.Drums(b, {{kKick, "x.......x......."}, {kRim, "....o.......o..."}, {kShaker, "o.o.o.o.o.o.o.o."}}, 66);
        if (b == 0 || b == 8) a.Drums(b, {{kCrash, "o..............."}}, 60);
    }
    a.Finish();
    return s;
}

// Jazzy loop of 16 bars over seventh chords; the e-piano melody uses legato 0.8 for a more
// detached touch.
Song Ranking() {
    Song s; s.name = "Talvik_Ranking"; s.bpm = 120; s.loopBars = 16;
    Arranger a(s, "Fmaj7 Em7 Dm7 C Bbmaj7 Am7 Gm7 C7 Fmaj7 Em7 Dm7 C Bbmaj7 C F F", 606);
    a.Part("E.Piano", kLead, 4, 96, 64, 60, 40);
    a.Part("Bass", kBass, 33, 98, 64, 20);
    a.Part("Pad", kPad, 88, 62, 40, 90, 40);
    a.Part("Vibes", kArp, 11, 66, 90, 70);
    a.Part("Drums", kDrums, 0, 88, 64, 40);
    a.Intro({{kKick, "x..x..x........."}, {kClap, "....x.......x..."}, {kHatC, "..o...o...o...o."}}, 76);
    const char* mel[16] = {
        "A5:4 C6:4 E6:6 r:2", "D6:4 B5:4 G5:8", "F5:4 A5:4 C6:4 A5:4", "G5:12 r:4",
        "D6:4 F6:4 A6:6 G6:2", "E6:4 C6:4 A5:8", "A#5:4 D6:4 F6:4 D6:4", "E6:12 r:4",
        "C6:4 E6:4 G6:6 r:2", "F6:4 D6:4 B5:8", "A5:4 C6:4 F6:4 E6:4", "D6:4 C6:4 G5:8",
        "F6:6 E6:2 D6:4 F6:4", "G6:6 F6:2 E6:4 C6:4", "A6:8 G6:4 F6:4", "C6:8 r:8"};
    for (int b = 0; b < 16; ++b) {
        a.Drums(b, {{kKick, "x..x..x...x....."}, {kClap, "....x.......x..."}, {kHatC, "..o...o...o...o."}, {kShaker, "o.o.o.o.o.o.o.o."}}, 80);
        a.Bass(kBass, b, "R..R..5...o.5...", 29, 90);
        a.Pad(kPad, b, 53, 56);
        a.Arp(kArp, b, 65, 4, {0, 2, 1, 3}, 58);
        a.Melody(kLead, b, mel[b], 86, 0, 0.8);
        if (b % 8 == 0) a.Drums(b, {{kCrash, "o..............."}}, 64);
    }
    a.Finish();
    return s;
}

} // namespace

// Songs are built in this order, each seeded with its own value in its constructor.
std::vector<Song> ComposeAll() {
    std::vector<Song> v;
    v.push_back(Title());
    v.push_back(Stage());
    v.push_back(Boss());
    v.push_back(Clear());
    v.push_back(Ending());
    v.push_back(Ranking());
    return v;
}

} // namespace dg
