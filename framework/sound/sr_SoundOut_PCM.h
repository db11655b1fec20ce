// RIFF wave sounds mixed in software into one shared wave-output stream.
//
// Up to 100 voices play at once; a voice is one playing of one sound, repeated a given number of
// times. A 60 ms timer runs the mixer, which refills the stream's two 120 ms buffers in turn once
// the device has played them. All sounds are mixed byte for byte in the format of the sound that
// opened the device; a sound of another format is refused when it is loaded.
#pragma once
#include <cstdint>

#include "pf_waveout.h"
#include "sr_SoundOut.h"

class sr_SoundOut_PCM : public sr_SoundOut {
 public:
  static constexpr int kVoices = 100;

  explicit sr_SoundOut_PCM(const char* fileName);

  bool IsValid() override;
  const char* GetClassName() override { return "sr_SoundOut_PCM"; }
  virtual ~sr_SoundOut_PCM();
  std::int32_t Open(const char* fileName) override;
  std::int32_t Release() override;
  std::int32_t Play(std::int32_t count) override;
  std::int32_t PlayAndRelease(std::int32_t count) override;
  std::int32_t GetPosition() override;
  std::int32_t SetPosition(std::int32_t offset) override;

  std::int32_t StartVoice(bool release, std::int32_t count);

  // The timer's work; tests call it directly.
  static void Mix();

  // Read access for tests and tools.
  const pf::WAVEFORMATEX& GetFormat() const { return m_format; }
  std::uint32_t GetDataSize() const { return m_dataSize; }
  bool IsLoaded() const { return m_loaded != 0; }
  static int ActiveVoices();
  static int InstanceCount();
  static pf::DWORD BufferSize();
  static bool DeviceOpen();

 private:
  static std::int32_t OpenDevice(sr_SoundOut_PCM* first);
  static void CloseDevice();

  pf::WAVEFORMATEX m_format;
  std::uint8_t* m_data;
  std::uint32_t m_dataSize;
  std::int32_t m_position;  // the stored offset into the data (GetPosition / SetPosition)
  std::uint8_t m_loaded;
  bool m_counted;  // this sound holds one of the instance counts
};
