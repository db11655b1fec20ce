/*
 * Loads, edits and saves the settings record, which is held in a fixed buffer of kBufferSize
 * bytes. Load zeroes the buffer before reading, so every field it does not reach reads as 0. The
 * byte and word accessors check their offsets and return 0 outside the buffer. Save writes only
 * the first kRecordSize bytes.
 */
#include "CSettings.h"

#include <cstring>

#include "pf_file.h"
#include "sr_File.h"

const char* const CSettings::kFileName = "Data\\System\\config.dat";

CSettings::CSettings() : m_loaded(0) { std::memset(m_bytes, 0, sizeof m_bytes); }

int CSettings::Load(const char* fileName) {
  std::memset(m_bytes, 0, sizeof m_bytes);
  m_loaded = 0;
  sr_FileReader file(fileName);
  if (!file.IsValid()) return -1;
  std::int32_t n = file.TransferBlock(m_bytes, kBufferSize, kBufferSize);
  m_loaded = n > 0 ? n : 0;
  if (m_loaded < kBufferSize) std::memset(m_bytes + m_loaded, 0, kBufferSize - m_loaded);
  return 1;
}

int CSettings::Byte(int offset) const {
  if (offset < 0 || offset >= kBufferSize) return 0;
  // The signed cast makes a stored 0xFF read as -1.
  return static_cast<signed char>(m_bytes[offset]);
}

std::uint16_t CSettings::Word(int offset) const {
  if (offset < 0 || offset + 1 >= kBufferSize) return 0;
  // Little-endian: bytes 0x34 then 0x12 give 0x1234. Offset 255 returns 0, because its second byte
  // would lie past the buffer.
  return static_cast<std::uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
}

void CSettings::SetByte(int offset, int value) {
  // Only the low 8 bits are kept: -1 is stored as 0xFF, and 300 is stored as 44.
  if (offset >= 0 && offset < kBufferSize) m_bytes[offset] = static_cast<unsigned char>(value & 0xFF);
}

void CSettings::SetWord(int offset, std::uint16_t value) {
  if (offset < 0 || offset + 1 >= kBufferSize) return;
  m_bytes[offset] = static_cast<unsigned char>(value & 0xFF);
  m_bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

int CSettings::Save(const char* fileName) const {
  // Replaced through a new file: a write that fails keeps the old settings.
  return pf::ReplaceFileContent(fileName, m_bytes, kRecordSize) ? 1 : -1;
}
