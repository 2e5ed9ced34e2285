// The escaped form in which free text (edit fields) is stored in the ticket.
#include "pde-common/EscapedString.h"

#include <cstdint>

#include "pde-common/TextEncoding.h"
#include "platform/OctalEscapes.h"

namespace norvi::pde
{

namespace
{

constexpr char kSubstitute = '?';

std::string
textFromLatin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
    {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
        {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

} // namespace

std::string
latin1FromText(std::string_view utf8, std::size_t maxBytes)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < maxBytes;)
    {
        std::size_t length = 1;
        std::optional<char32_t> cp = nextUTF8CodePoint(utf8, i, &length);
        out += cp && *cp <= 0xFF ? static_cast<char>(*cp) : kSubstitute;
        i += length;
    }
    return out;
}

std::string
encodeEscapedString(std::string_view utf8)
{
    std::string out;
    for (char c : latin1FromText(utf8))
    {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7E && c != '(' && c != ')' && c != '\\')
            out += c;
        else
            appendOctalEscape(out, b);
    }
    return out;
}

std::optional<std::string>
DecodeEscapedString(const std::optional<std::string>& escaped)
{
    if (!escaped)
        return std::nullopt;

    // The stored form is read whole (an escaped 128-byte text is up to four
    // times as long); the decoded bytes are what is cut to 128.
    std::string stored = latin1FromText(*escaped, escaped->size());
    std::string bytes = decodeOctalEscapes(stored, kMaxEscapedTextBytes);
    return textFromLatin1(bytes);
}

} // namespace norvi::pde
