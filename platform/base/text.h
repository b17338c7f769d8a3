// Text conversion between UTF-8 (everything in memory) and CP932 (the string fields of the suite's
// binary files and the byte counts of its layout rules).
// Does: both directions, byte length in CP932, cutting at a character boundary, the text-file rule
// (UTF-8 when valid, else CP932). Does not: locale-dependent conversions of any other kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// UTF-8 -> CP932. False when a character has no CP932 form or the input is not UTF-8; `out` then
// holds everything up to the last good character.
bool Utf8ToCp932(std::string_view utf8, std::string& out);

// CP932 -> UTF-8. False at the first byte sequence that is not CP932; `out` holds what came before.
bool Cp932ToUtf8(std::string_view cp932, std::string& out);

// Conveniences: the result of the conversion, cut at the last good character.
std::string ToCp932(std::string_view utf8);
std::string FromCp932(std::string_view cp932);

// Number of bytes the text takes in CP932 (up to the last convertible character).
std::size_t Cp932Length(std::string_view utf8);

// Cuts CP932 bytes to at most maxBytes without splitting a double-byte character.
std::string CutCp932(std::string_view cp932, std::size_t maxBytes);

// UTF-8 text as CP932 bytes that fit in maxBytes (a field of N bytes with its terminator takes N-1).
std::string FitCp932(std::string_view utf8, std::size_t maxBytes);

// True when the byte is the first of a CP932 double-byte character.
bool IsCp932LeadByte(unsigned char c);

bool IsValidUtf8(std::string_view bytes);

// Text input files (scripts, model text formats): a UTF-8 BOM is dropped; UTF-8 when valid, else CP932.
std::string DecodeTextFile(std::string_view bytes);

// Decodes one code point at `pos`, advancing it; invalid bytes give U+FFFD and advance by one.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);

}  // namespace plat
