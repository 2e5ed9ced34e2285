// Backslash-octal escapes, as PostScript strings and the dialogs' stored free text write bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvi
{

//
// 'appendOctalEscape()' - Append a backslash and the byte's three octal
// digits ("\\012" for a line feed).
//
void appendOctalEscape(std::string& out, unsigned char byte);

//
// 'decodeOctalEscapes()' - The bytes a text stands for: a backslash followed
// by three octal digits up to \377 is that byte (\000 is nothing); every
// other byte, a lone backslash included, is itself.  Stops once maxBytes
// bytes are decoded.
//
std::string decodeOctalEscapes(std::string_view text, std::size_t maxBytes);

} // namespace norvi
