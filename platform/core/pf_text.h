// Text helpers. The program keeps text in UTF-8. Text files written "in text mode" end their lines with
// CR LF; reading in text mode folds each CR LF pair into one LF (a lone CR stays).
#pragma once
#include <cstddef>
#include <string>

namespace pf {

// Folds CR LF into LF in place; returns the new length.
std::size_t FoldCRLF(char* text, std::size_t length);
// Returns a copy with every LF written as CR LF.
std::string ExpandLF(const char* text, std::size_t length);
// ASCII lower-casing in place (the original system's lower-casing of file names).
void LowerAscii(char* text);
std::string LowerAscii(const std::string& text);

}  // namespace pf
