/*
 * sr_File adds position helpers over the stdio stream each subclass owns and routes Transfer to
 * the direction's TransferBlock. Block transfers and formatted reads measure their result with
 * ftell before and after, so they report how far the position moved. The reader's TransferLine
 * reads ahead, copies one line and seeks back to just past it.
 */
#include "sr_File.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pf_file.h"

// --- sr_File ---

std::int32_t sr_File::Transfer(void* buffer, std::int32_t size) { return TransferBlock(buffer, size, size); }

std::int32_t sr_File::Seek(std::int32_t position) {
  std::FILE* f = GetHandle();
  if (f == nullptr) return -1;
  return std::fseek(f, position, SEEK_SET);
}

std::int32_t sr_File::Skip(std::int32_t offset) {
  std::FILE* f = GetHandle();
  if (f == nullptr) return -1;
  return std::fseek(f, offset, SEEK_CUR);
}

std::int32_t sr_File::Tell() {
  std::FILE* f = GetHandle();
  if (f == nullptr) return -1;
  return static_cast<std::int32_t>(std::ftell(f));
}

std::int32_t sr_File::GetSize() {
  std::FILE* f = GetHandle();
  if (f == nullptr) return -1;
  // The current position is saved and restored around the seek to the end, so the size can be
  // asked for in the middle of a read.
  long here = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return static_cast<std::int32_t>(size);
}

// --- sr_FileReader ---

sr_FileReader::sr_FileReader(const char* fileName) : m_stream(fileName != nullptr ? pf::fopen(fileName, "rb") : nullptr) {}

sr_FileReader::~sr_FileReader() {
  if (m_stream != nullptr) std::fclose(m_stream);
  m_stream = nullptr;
}

std::int32_t sr_FileReader::TransferBlock(void* buffer, std::int32_t /*capacity*/, std::int32_t size) {
  if (m_stream == nullptr) return 0;
  if (buffer == nullptr || size <= 0) return 0;
  // The result is the movement of the position rather than fread's count; when ftell fails, the
  // count of bytes read is returned instead.
  long before = std::ftell(m_stream);
  std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), m_stream);
  long after = std::ftell(m_stream);
  if (before < 0 || after < 0) return static_cast<std::int32_t>(got);
  return static_cast<std::int32_t>(after - before);
}

std::int32_t sr_FileReader::TransferFormat(const char* format, ...) {
  if (m_stream == nullptr || format == nullptr) return -1;
  long before = std::ftell(m_stream);
  va_list args;
  va_start(args, format);
  int r = std::vfscanf(m_stream, format, args);
  va_end(args);
  // The result is the number of bytes the scan consumed, not the number of conversions; a scan
  // that meets the end before converting anything gives 0.
  if (r == EOF) return 0;
  return static_cast<std::int32_t>(std::ftell(m_stream) - before);
}

namespace {
// Length of the UTF-8 sequence a lead byte starts (0 for a byte that starts none).
int SequenceLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}
}  // namespace

std::int32_t sr_FileReader::TransferLine(char* text, std::int32_t size, std::int32_t) {
  if (m_stream == nullptr || text == nullptr || size < 1) return -1;
  text[0] = '\0';
  long start = std::ftell(m_stream);
  if (size > 0x7FFFFFFF - 16) return -1;
  std::int32_t workSize = size + 16;
  unsigned char* work = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(workSize), 1));
  if (work == nullptr) return Error("一時バッファの確保に失敗", 0);
  // The 16 spare bytes let the CR LF check and a sequence's continuation bytes be seen beyond the
  // last byte that fits in the text.
  std::int32_t n = Transfer(work, workSize);
  std::int32_t i = 0;
  std::int32_t o = 0;
  while (i < n && i < size - 1) {
    unsigned char c = work[i];
    // A CR followed by LF is consumed as one two-byte terminator; any other terminator is one
    // byte.
    if (c == '\r' || c == '\n' || c == 0) {
      i += (c == '\r' && i + 1 < n && work[i + 1] == '\n') ? 2 : 1;
      break;
    }
    // A byte that starts no sequence, or a sequence with a bad or missing continuation byte, falls
    // through and is copied one byte at a time.
    int len = SequenceLength(c);
    bool whole = len > 1 && i + len <= n;
    for (int k = 1; whole && k < len; ++k)
      if ((work[i + k] & 0xC0) != 0x80) whole = false;
    if (whole) {
      // A multi-byte character is copied whole, or left for the next read when it does not fit.
      if (i + len > size - 1) break;
      for (int k = 0; k < len; ++k) text[o++] = static_cast<char>(work[i + k]);
      text[o] = '\0';
      i += len;
      continue;
    }
    text[o++] = static_cast<char>(c);
    text[o] = '\0';
    ++i;
  }
  std::free(work);
  // The stream was read past the line; seeking to start + i leaves it just after what was
  // consumed, which is also the return value.
  if (start >= 0) std::fseek(m_stream, start + i, SEEK_SET);
  return i;
}

// --- sr_FileWriter ---

sr_FileWriter::sr_FileWriter(const char* fileName) : m_stream(fileName != nullptr ? pf::fopen(fileName, "wb") : nullptr) {}

sr_FileWriter::~sr_FileWriter() {
  if (m_stream != nullptr) std::fclose(m_stream);
  m_stream = nullptr;
}

std::int32_t sr_FileWriter::TransferBlock(void* buffer, std::int32_t /*capacity*/, std::int32_t size) {
  if (m_stream == nullptr) return -1;
  if (buffer == nullptr || size <= 0) return 0;
  long before = std::ftell(m_stream);
  std::size_t put = std::fwrite(buffer, 1, static_cast<std::size_t>(size), m_stream);
  long after = std::ftell(m_stream);
  if (before < 0 || after < 0) return static_cast<std::int32_t>(put);
  return static_cast<std::int32_t>(after - before);
}

std::int32_t sr_FileWriter::TransferFormat(const char* format, ...) {
  if (m_stream == nullptr || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  int r = std::vfprintf(m_stream, format, args);
  va_end(args);
  return r;
}

// A null text writes only CR LF; the result is vfprintf's character count.
std::int32_t sr_FileWriter::TransferLine(char* text, std::int32_t, std::int32_t) {
  return TransferFormat("%s\r\n", text != nullptr ? text : "");
}
