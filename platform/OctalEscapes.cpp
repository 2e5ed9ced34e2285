// Backslash-octal escapes, as PostScript strings and the dialogs' stored free text write bytes.
#include "platform/OctalEscapes.h"

namespace norvi
{

namespace
{

bool
isOctal(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

void
appendOctalEscape(std::string& out, unsigned char byte)
{
    // The first digit is byte >> 6, which is at most 3, so there are always exactly three digits.
    // For example, 10 gives 0, 1 and 2, which is \012.
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

std::string
decodeOctalEscapes(std::string_view text, std::size_t maxBytes)
{
    std::string bytes;
    // The cap is checked before each step, so at most maxBytes bytes are produced.
    for (std::size_t i = 0; i < text.size() && bytes.size() < maxBytes;)
    {
        // A first digit above 3 would pass 255, so "\400" stays literal text. All four characters
        // must be present.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            isOctal(text[i + 2]) && isOctal(text[i + 3]))
        {
            int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            // \000 is consumed but yields no byte.
            if (value != 0)
                bytes += static_cast<char>(value);
            i += 4;
            continue;
        }
        bytes += text[i++];
    }
    return bytes;
}

} // namespace norvi
