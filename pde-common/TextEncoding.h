// Text encodings of PPD strings and their conversion to and from UTF-8 (through iconv).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CConv.h"

namespace norvi::pde
{

enum class TextEncoding
{
    kISOLatin1, // ISO 8859-1
    kISOLatin2, // ISO 8859-2
    kISOLatin5, // ISO 8859-9 (Turkish)
    kShiftJIS,  // Shift-JIS, with 0x5C and 0x7E as in ASCII
    kUTF8,      // UTF-8
    kMacRoman,  // Mac OS Roman
};

//
// The application's own text encoding: the one choice keywords are read
// with, and the one texts fall back on when they are not valid in the PPD's
// encoding.  Every byte sequence is valid Mac OS Roman, so a fallback always
// gives a text.
//
inline constexpr TextEncoding kApplicationTextEncoding = TextEncoding::kMacRoman;

//
// 'nextUTF8CodePoint()' - The code point of the UTF-8 sequence at text[i]
// and its length in *length; nothing (length 1) when the bytes there are not
// a well-formed sequence (overlong forms, surrogates and values above
// U+10FFFF included).  i must be inside text.
//
std::optional<char32_t> nextUTF8CodePoint(std::string_view text, std::size_t i,
                                          std::size_t* length);

//
// 'isValidUTF8()' - True when every byte belongs to a well-formed sequence
// (the platform's check, under the name the catalogue code uses).
//
inline bool
isValidUTF8(std::string_view text)
{
    return isValidUtf8(text);
}

//
// 'textEncodingName()' - The iconv name of an encoding ("ISO-8859-9", ...).
//
const char* textEncodingName(TextEncoding encoding);

//
// 'decodeText()' - The UTF-8 form of bytes in an encoding.
//
// Returns nothing when the bytes are not a valid text in that encoding (an
// invalid or incomplete sequence).
//
std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding);

//
// 'decodeText()' - The same for an encoding given by its iconv name.
//
std::optional<std::string> decodeText(std::string_view bytes, const char* encodingName);

//
// 'encodeText()' - UTF-8 text in the named encoding; nothing when the text is
// not valid UTF-8 or holds a character the encoding lacks.
//
std::optional<std::string> encodeText(std::string_view utf8, const char* encodingName);

} // namespace norvi::pde
