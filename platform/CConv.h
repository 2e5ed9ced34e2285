// The C library's lenient number conversions, kept exactly where behaviour is defined by them,
// and the UTF-8 check of text read from files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvi
{

//
// 'cAtoi()' - atoi() without its undefined behaviour: strtol in base 10
// (leading blanks, a sign, digits up to the first non-digit; 0 when there are
// none), the long result cut to 32 bits as glibc's atoi does.  Null gives 0.
//
std::int32_t cAtoi(const char* text);

//
// 'cStrtol()' - strtol(text, NULL, 10) as a long (saturating at LONG_MIN and
// LONG_MAX on overflow, as strtol does).  Null gives 0.
//
long cStrtol(const char* text);

//
// 'parseStrictInteger()' - A whole text that is an integer: optional sign,
// decimal digits, nothing else; nothing when it does not parse or does not fit
// 64 bits.
//
std::optional<std::int64_t> parseStrictInteger(std::string_view text);

//
// 'isDigits()' - count ASCII digits and nothing else.
//
bool isDigits(std::string_view text, std::size_t count);

//
// 'hexDigitValue()' - The value of a hexadecimal digit (either case), -1 for
// any other character.
//
constexpr int
hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

//
// 'isValidUtf8()' - Whether bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).  On failure badOffset, when given, is
// the offset of the first bad byte.
//
bool isValidUtf8(std::string_view bytes, std::size_t* badOffset = nullptr);

} // namespace norvi
