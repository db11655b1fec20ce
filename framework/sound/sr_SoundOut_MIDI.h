// Standard MIDI File player (format 0 or 1, up to 16 tracks) on the MIDI synthesiser.
//
// A 10 ms timer calls the player; each call turns the elapsed milliseconds into MIDI ticks at the
// current tempo and sends every event that has fallen due. One song plays at a time: the object on
// which Play was called last. At the end of a song with repeats left, playback starts again from
// 10 ms before the end of its first bar. The device and the timer are shared by all objects: the
// first live object opens them, the last one closes them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "pf_lock.h"
#include "pf_types.h"
#include "pf_midiout.h"
#include "sr_SoundOut.h"

class sr_SoundOut_MIDI : public sr_SoundOut {
 public:
  static constexpr int kMaxTracks = 16;

  struct Track {
    std::int32_t index;
    std::uint8_t* data;   // owned: the track chunk's bytes
    std::int32_t size;
    std::uint8_t ended;
    std::int32_t position;
    std::int32_t time;     // ticks received and not yet spent on events
    std::uint8_t runningStatus;
    std::int32_t delta;    // the next event's delta time, once decoded
    std::int32_t deltaEnd;  // the position after that delta; -1 while not decoded
  };

  explicit sr_SoundOut_MIDI(const char* fileName);

  bool IsValid() override;
  const char* GetClassName() override { return "sr_SoundOut_MIDI"; }
  virtual ~sr_SoundOut_MIDI();
  std::int32_t Open(const char* fileName) override;
  std::int32_t Release() override;
  std::int32_t Play(std::int32_t count) override;
  std::int32_t PlayAndRelease(std::int32_t count) override;

  // Plays the elapsed time (0: the time since the last tick, by the millisecond clock).
  void Tick(std::int32_t elapsed);
  void Stop();
  void Rewind();
  // Plays silently forward by the given milliseconds.
  void Seek(std::int32_t milliseconds);
  std::int32_t SendShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
  std::int32_t SendLongMessage(const std::uint8_t* bytes, std::int32_t count);

  // The timer's work: the current song's Tick under the class lock. Tests call it directly.
  static void TimerTick();
  static sr_SoundOut_MIDI* CurrentSong();
  // Sets the time of the last tick (the clock reading the next tick measures from).
  static void SetLastTickTime(pf::DWORD now);
  // Back to the state before the program's first tick, which sets the time of the last tick itself.
  static void ForgetLastTickTime();

  // Read access for tests and tools.
  std::int32_t GetTrackCount() const { return m_trackCount; }
  std::int32_t GetActiveTracks() const { return m_activeTracks; }
  std::int32_t GetSongTicks() const { return static_cast<std::int32_t>(m_songTicks); }
  std::int32_t GetRemainder() const { return m_remainder; }
  std::int32_t GetDivision() const { return m_division; }
  std::int32_t GetTempo() const { return m_tempo; }
  std::int32_t GetPlayCount() const { return m_playCount; }

  static constexpr std::int32_t kMinTempo = 1;
  static constexpr std::int32_t kMaxTempo = 60000;  // one millisecond per beat

 private:
  static std::int32_t OpenDevice(sr_SoundOut_MIDI* reporter);
  void AdvanceTrack(int track, std::int32_t ticks, bool send);
  void EndTrack(Track& t);
  std::int32_t MsPerBeat() const;
  bool LoadTracks(std::FILE* f, long fileSize);

  Track m_tracks[kMaxTracks];
  std::int32_t m_trackCount;
  std::int32_t m_activeTracks;
  std::uint32_t m_songTicks;
  std::int32_t m_remainder;
  std::int32_t m_division;
  std::int32_t m_tempo;
  float m_speed;
  std::int32_t m_volume;
  std::int32_t m_playCount;
};
