/*
 * Converts line ends between LF and CR LF and lower-cases ASCII letters only, leaving every other
 * byte as it is; FoldCRLF can work in place because its write index never passes its read index.
 */
#include "pf_text.h"

namespace pf {

std::size_t FoldCRLF(char* text, std::size_t length) {
  if (text == nullptr) return 0;
  std::size_t o = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // A CR is dropped only when an LF follows it, so "a\r\r\nb" becomes "a\r\nb".
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
    text[o++] = text[i];
  }
  return o;
}

std::string ExpandLF(const char* text, std::size_t length) {
  std::string out;
  if (text == nullptr) return out;
  // The reserve allows about one line end per 16 bytes; more line ends just grow the string.
  out.reserve(length + length / 16);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

void LowerAscii(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

std::string LowerAscii(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace pf
