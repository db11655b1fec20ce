// MIDI output: a General MIDI synthesiser (FluidSynth with a GM soundfont) whose audio goes to
// the process's audio output beside the wave streams.
//
// Short messages are packed status | data1 << 8 | data2 << 16. Long messages carry system
// exclusive bytes (F0 ... F7) and are played synchronously: the header is done on return.
// Reset switches every note off on all 16 channels (and releases the sustain pedal).
//
// A test can put a sink in place of the synthesiser (midiOutSetSink) to record what is sent.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pf_mmsystem.h"

namespace pf {

struct MidiOutDevice;
using HMIDIOUT = MidiOutDevice*;

constexpr UINT MIDI_MAPPER = 0xFFFFFFFFu;

constexpr DWORD MHDR_DONE = 0x00000001;
constexpr DWORD MHDR_PREPARED = 0x00000002;
constexpr DWORD MHDR_INQUEUE = 0x00000004;

struct MIDIHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  MIDIHDR* lpNext;
  DWORD_PTR reserved;
  DWORD dwOffset;
  DWORD_PTR dwReserved[8];
};

MMRESULT midiOutOpen(HMIDIOUT* out, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiOutShortMsg(HMIDIOUT h, DWORD msg);
MMRESULT midiOutPrepareHeader(HMIDIOUT h, MIDIHDR* hdr, UINT size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT h, MIDIHDR* hdr, UINT size);
MMRESULT midiOutLongMsg(HMIDIOUT h, MIDIHDR* hdr, UINT size);
MMRESULT midiOutReset(HMIDIOUT h);
MMRESULT midiOutClose(HMIDIOUT h);

// Starts loading the soundfont on a thread of its own, so that a later midiOutOpen does not wait
// for it. Harmless when called more than once.
void midiOutPreload();

// The soundfont used: $TALVIK_SOUNDFONT when set, else the first of the GM fonts Debian installs
// (TimGM6mb, default-GM, FluidR3_GM). Empty when none exists.
std::string midiOutSoundFontPath();

// Replaces the synthesiser for tests.
class MidiOutSink {
 public:
  virtual ~MidiOutSink() = default;
  virtual bool Open() = 0;
  virtual void ShortMsg(DWORD msg) = 0;
  virtual void LongMsg(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual void Reset() = 0;
  virtual void Close() = 0;
};
void midiOutSetSink(MidiOutSink* sink);

// Records every message, with the value of a clock the test provides (0 without one).
class MidiRecordSink : public MidiOutSink {
 public:
  struct Event {
    enum Kind { kShort, kLong, kReset } kind;
    DWORD msg;                       // short messages
    std::vector<std::uint8_t> bytes;  // long messages
    DWORD stamp;
  };
  bool Open() override;
  void ShortMsg(DWORD msg) override;
  void LongMsg(const std::uint8_t* bytes, std::size_t count) override;
  void Reset() override;
  void Close() override;

  void SetFailOpen(bool fail);
  void SetStamp(DWORD stamp);
  std::vector<Event> Events() const;
  std::vector<DWORD> ShortMessages() const;
  int OpenCount() const;
  int CloseCount() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<Event> events_;
  DWORD stamp_ = 0;
  bool failOpen_ = false;
  int opens_ = 0, closes_ = 0;
};

// Renders a Standard MIDI File (held in memory) through the synthesiser into interleaved 16-bit
// stereo PCM at `rate`, until the song ends plus `tailSeconds`, at most maxSeconds in all.
// Independent of the output and of any open MIDI device. False when the file or the soundfont
// cannot be loaded. Used by the data generators to make wave music from their MIDI songs.
bool RenderSmfToPcm(const std::uint8_t* smf, std::size_t size, int rate, double tailSeconds,
                    double maxSeconds, std::vector<std::int16_t>* stereoOut);

}  // namespace pf
