/*
 * Implements the bounded reads of sr_ModelScanner over a byte range, where m_pos never passes
 * m_size. Word, ScanInt and ScanFloat skip leading white space first, so that space stays consumed
 * even when no value follows. Scan reads a format string and hands each %d or %f to ScanInt or
 * ScanFloat, matching the characters in between. The binary readers stack up: Float32 reinterprets
 * the bits that Int32 builds from four bytes read by Bytes.
 */
#include "sr_ModelScanner.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// At most capacity - 1 characters are stored, but the whole word is consumed and its full length
// returned. For example, capacity 4 and "Material" give "Mat", 8, and *cut set, so seeking back by
// the result returns to the word's first byte.
long sr_ModelScanner::Word(char* out, std::size_t capacity, bool* cut) {
  if (cut) *cut = false;
  if (capacity > 0) out[0] = 0;
  SkipSpace();
  if (m_pos >= m_size) return -1;
  std::size_t n = 0;
  while (m_pos < m_size && !IsSpace(m_data[m_pos])) {
    if (n + 1 < capacity) {
      out[n] = static_cast<char>(m_data[m_pos]);
    } else if (cut) {
      *cut = true;
    }
    ++n;
    ++m_pos;
  }
  // The zero goes after the last stored character; with capacity 0 nothing is written at all.
  if (capacity > 0) out[n < capacity ? n : capacity - 1] = 0;
  return static_cast<long>(n);
}

// The line feed is left out of the new scanner, and this scanner stays put, so the caller moves on
// with SkipLine.
sr_ModelScanner sr_ModelScanner::RestOfLine() const {
  std::size_t end = m_pos;
  while (end < m_size && m_data[end] != '\n') ++end;
  return sr_ModelScanner(m_data + m_pos, end - m_pos);
}

void sr_ModelScanner::SkipLine() {
  while (m_pos < m_size && m_data[m_pos] != '\n') ++m_pos;
  if (m_pos < m_size) ++m_pos;
}

bool sr_ModelScanner::Skip(std::size_t n) {
  // Written as n > m_size - m_pos so the check cannot overflow; a skip past the end leaves the
  // position at the end.
  if (n > m_size - m_pos) {
    m_pos = m_size;
    return false;
  }
  m_pos += n;
  return true;
}

bool sr_ModelScanner::Bytes(void* out, std::size_t n) {
  // Unlike Skip, a short read leaves the position where it was.
  if (n > m_size - m_pos) return false;
  std::memcpy(out, m_data + m_pos, n);
  m_pos += n;
  return true;
}

bool sr_ModelScanner::Int32(std::int32_t* out) {
  unsigned char b[4];
  // The first byte is the lowest, so the bytes 01 00 00 00 read as 1.
  if (!Bytes(b, 4)) return false;
  *out = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                   std::uint32_t(b[3]) << 24);
  return true;
}

bool sr_ModelScanner::Float32(float* out) {
  std::int32_t i;
  if (!Int32(&i)) return false;
  std::memcpy(out, &i, 4);
  return true;
}

bool sr_ModelScanner::ScanInt(std::int32_t* out) {
  SkipSpace();
  std::size_t p = m_pos;
  bool negative = false;
  // A sign counts only if a digit follows it; p is local, so on failure m_pos stays after the
  // white space.
  if (p < m_size && (m_data[p] == '+' || m_data[p] == '-')) negative = (m_data[p++] == '-');
  if (p >= m_size || m_data[p] < '0' || m_data[p] > '9') return false;
  std::int64_t v = 0;
  while (p < m_size && m_data[p] >= '0' && m_data[p] <= '9') {
    // Digits stop adding once v reaches 2^31, which keeps the int64 from overflowing while the
    // rest are still consumed. "99999999999" clamps to INT32_MAX, and "-2147483648" lands exactly
    // on INT32_MIN.
    if (v < 0x80000000LL) v = v * 10 + (m_data[p] - '0');
    ++p;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<std::int32_t>(v);
  m_pos = p;
  return true;
}

bool sr_ModelScanner::ScanFloat(float* out) {
  SkipSpace();
  // The characters a real number can be made of (signs, digits, point, exponent, hex, inf, nan).
  char buf[128];
  std::size_t n = 0;
  // Letters are gathered too, so that "inf", "nan", exponents and hex reach strtof. For "2.5abc",
  // the buffer holds all six characters, but only the 3 that strtof uses are consumed.
  while (m_pos + n < m_size && n + 1 < sizeof buf) {
    const unsigned char c = m_data[m_pos + n];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) break;
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = 0;
  char* end = nullptr;
  const float v = std::strtof(buf, &end);
  if (end == buf) return false;
  *out = v;
  m_pos += static_cast<std::size_t>(end - buf);
  return true;
}

int sr_ModelScanner::Scan(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int conversions = 0;
  bool failed = false;
  for (const char* f = format; *f && !failed; ++f) {
    const unsigned char fc = static_cast<unsigned char>(*f);
    if (IsSpace(fc)) {
      SkipSpace();
      continue;
    }
    // Only %d and %f convert; any other '%' is matched as a literal character.
    if (fc == '%' && (f[1] == 'd' || f[1] == 'f')) {
      ++f;
      SkipSpace();
      if (m_pos >= m_size) {
        failed = true;
        // -1 only when the data ended before the first conversion; a mismatch returns the
        // conversions made so far, which may be 0.
        if (conversions == 0) conversions = -1;
        break;
      }
      bool ok;
      if (*f == 'd') {
        ok = ScanInt(va_arg(args, std::int32_t*));
      } else {
        ok = ScanFloat(va_arg(args, float*));
      }
      if (!ok) {
        failed = true;
        break;
      }
      ++conversions;
      continue;
    }
    // A literal character must come next.
    if (m_pos >= m_size) {
      if (conversions == 0) conversions = -1;
      failed = true;
      break;
    }
    if (m_data[m_pos] != fc) {
      failed = true;
      break;
    }
    ++m_pos;
  }
  va_end(args);
  return conversions;
}

float sr_ModelScanner::TextToFloat(const char* text) {
  return std::strtof(text, nullptr);
}
