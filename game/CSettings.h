// The settings file Data\System\config.dat: a 49-byte little-endian record (byte 0 reserved,
// bytes 1 to 8 one setting each, bytes 9 to 38 reserved, four 16-bit pad codes at 39, 41, 43 and 45,
// bytes 47 and 48 reserved). The game reads up to 256 bytes into a zeroed buffer, so a missing or
// short file reads as zeros where it has no bytes, and a longer one is read in its first 256 bytes.
#pragma once
#include <cstdint>

class CSettings {
 public:
  static constexpr int kRecordSize = 49;
  static constexpr int kBufferSize = 256;
  static const char* const kFileName;  // "Data\\System\\config.dat"

  // Offsets of the record's fields.
  enum Offset {
    kDrawingMethod = 1,
    kScreenMode = 2,
    kSkipFrames = 3,
    kVSync = 4,
    kEffectOutput = 5,
    kMusicOutput = 6,
    kCaptionDetails = 7,
    kTexturePrecision = 8,
    kPadShot1 = 39,
    kPadShot2 = 41,
    kPadSlow1 = 43,
    kPadSlow2 = 45,
    kReserved47 = 47,
    kBeyond49 = 49,
  };

  CSettings();  // every byte 0

  // Zeroes the buffer, then reads up to 256 bytes of the file. 1 when the file opened, -1 when not
  // (every field stays 0).
  int Load(const char* fileName = kFileName);
  // Number of bytes the last Load read.
  int GetLoadedSize() const { return m_loaded; }

  // A byte taken as signed 8-bit; 0 outside the buffer.
  int Byte(int offset) const;
  // A 16-bit little-endian word; 0 where it would reach outside the buffer.
  std::uint16_t Word(int offset) const;
  void SetByte(int offset, int value);
  void SetWord(int offset, std::uint16_t value);

  // Writes the first 49 bytes as the record, replacing the file through a new one (the folder is not
  // created). 1, or -1 when it cannot be written (the old file then stays as it was).
  int Save(const char* fileName = kFileName) const;

  int ScreenMode() const { return Byte(kScreenMode); }
  int SkipFrames() const { return Byte(kSkipFrames); }
  int VSync() const { return Byte(kVSync); }
  int EffectOutput() const { return Byte(kEffectOutput); }
  int MusicOutput() const { return Byte(kMusicOutput); }
  int CaptionDetails() const { return Byte(kCaptionDetails); }
  int TexturePrecision() const { return Byte(kTexturePrecision); }
  const unsigned char* Data() const { return m_bytes; }

 private:
  unsigned char m_bytes[kBufferSize];
  int m_loaded;
};
