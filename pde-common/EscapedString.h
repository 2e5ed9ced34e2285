// The escaped form in which free text (edit fields) is stored in the ticket.
//
// The text is taken as ISO 8859-1 (characters it lacks become "?"), cut to
// 128 bytes, and written with every byte outside 0x20-0x7E, and each of "(",
// ")" and "\", as a backslash and three octal digits.  The form is valid
// inside a PostScript string, where the job filter inserts it unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvi::pde
{

// Free text keeps at most this many ISO 8859-1 bytes.
inline constexpr std::size_t kMaxEscapedTextBytes = 128;

//
// 'latin1FromText()' - UTF-8 text as ISO 8859-1 bytes: characters above
// U+00FF and bytes that are not UTF-8 become "?"; cut to at most maxBytes.
//
std::string latin1FromText(std::string_view utf8, std::size_t maxBytes = kMaxEscapedTextBytes);

//
// 'encodeEscapedString()' - The escaped form of UTF-8 text.
//
std::string encodeEscapedString(std::string_view utf8);

//
// 'DecodeEscapedString()' - The text of an escaped form (UTF-8), or nothing
// for nothing.
//
// A backslash followed by three octal digits (up to \377) stands for that
// byte, \000 for nothing; any other backslash stands for itself.  The result
// is cut to 128 bytes of ISO 8859-1; characters of the stored string beyond
// ISO 8859-1 read as "?".
//
std::optional<std::string> DecodeEscapedString(const std::optional<std::string>& escaped);

} // namespace norvi::pde
