// Text built in a buffer the caller owns, with nothing but plain stores: no allocation, no stdio, no
// locale. The exception filter formats its log line and its message with it from a signal handler.
#pragma once
#include <unistd.h>

#include <cstddef>

namespace pf {

class FixedText {
 public:
  // `capacity` bytes, the terminating zero included (at least 1).
  FixedText(char* buffer, std::size_t capacity) : buf_(buffer), cap_(capacity) { buf_[0] = '\0'; }

  FixedText& Add(const char* s) {
    if (s == nullptr) return *this;
    for (; *s != '\0'; ++s) Put(*s);
    return *this;
  }
  // Decimal, padded with blanks on the left to `width` places (as "%*d" does).
  FixedText& Dec(long long value, int width = 0) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (negative) digits[n++] = '-';
    for (int pad = width - n; pad > 0; --pad) Put(' ');
    while (n > 0) Put(digits[--n]);
    return *this;
  }
  // Lower-case hexadecimal without leading zeros (as "%lx" does).
  FixedText& Hex(unsigned long long value) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (n > 0) Put(digits[--n]);
    return *this;
  }

  const char* c_str() const { return buf_; }
  std::size_t size() const { return len_; }
  // True when something did not fit (the text is cut at the capacity).
  bool cut() const { return cut_; }

 private:
  void Put(char c) {
    if (len_ + 1 >= cap_) {
      cut_ = true;
      return;
    }
    buf_[len_++] = c;
    buf_[len_] = '\0';
  }
  char* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
  bool cut_ = false;
};

// The value of an environment variable, read straight from the environment (no lock, no copy), or
// null. Safe in a signal handler as long as no other thread changes the environment meanwhile.
inline const char* EnvironmentValue(const char* name) {
  if (name == nullptr || environ == nullptr) return nullptr;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* a = *e;
    const char* b = name;
    while (*b != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    if (*b == '\0' && *a == '=') return a + 1;
  }
  return nullptr;
}

}  // namespace pf
