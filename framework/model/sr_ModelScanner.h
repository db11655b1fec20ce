// Reading model files held in memory the way the runtime's formatted scan reads a stream: words
// ("%s"), integers ("%d"), reals ("%f"), literal characters and white space in a format, plus raw
// little-endian binary values. Every read is bounded by the data: nothing reads past its end, and a
// word longer than its buffer is cut, the rest of it consumed.
#pragma once
#include <cstddef>
#include <cstdint>

class sr_ModelScanner {
 public:
  sr_ModelScanner(const void* data, std::size_t size)
      : m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0), m_pos(0) {}

  std::size_t Tell() const { return m_pos; }
  void Seek(std::size_t pos) { m_pos = pos < m_size ? pos : m_size; }
  std::size_t Remaining() const { return m_size - m_pos; }
  bool AtEnd() const { return m_pos >= m_size; }

  static bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  void SkipSpace() {
    while (m_pos < m_size && IsSpace(m_data[m_pos])) ++m_pos;
  }

  // "%s" into a buffer of `capacity` bytes: the word's length (its full length, also when it was cut
  // to capacity - 1 characters), or -1 when only white space was left. *cut tells whether it was cut.
  long Word(char* out, std::size_t capacity, bool* cut = nullptr);

  // A scanner over the rest of the current line (up to its line feed or the end of the data); the
  // position does not move.
  sr_ModelScanner RestOfLine() const;
  // Moves past the end of the current line (its line feed included).
  void SkipLine();

  // Moves by n bytes (the separator after a keyword); false when that passes the end.
  bool Skip(std::size_t n);
  // Raw binary values; false (position unchanged) when the data ends first.
  bool Bytes(void* out, std::size_t n);
  bool Int32(std::int32_t* out);
  bool Float32(float* out);

  // Formatted scan supporting %d (int*), %f (float*), white space (skips any) and literal characters.
  // The number of conversions made, or -1 when the data ended before the first one.
  int Scan(const char* format, ...);

  // A real number at the start of a text, as the runtime's text-to-number conversion reads it (0 when
  // none).
  static float TextToFloat(const char* text);

 private:
  bool ScanInt(std::int32_t* out);
  bool ScanFloat(float* out);

  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_pos;
};
