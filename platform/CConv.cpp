// The C library's lenient number conversions, kept exactly where behaviour is defined by them.
#include "platform/CConv.h"

#include <charconv>
#include <cstdlib>

namespace norvi
{

long
cStrtol(const char* text)
{
    // A null text gives 0 instead of reaching strtol.
    return text ? std::strtol(text, nullptr, 10) : 0;
}

std::int32_t
cAtoi(const char* text)
{
    // Going through unsigned keeps the low 32 bits: "4294967297" gives 1, and with a 64-bit long a
    // saturated LONG_MAX gives -1.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<unsigned long>(cStrtol(text))));
}

std::optional<std::int64_t>
parseStrictInteger(std::string_view text)
{
    // from_chars takes '-' but no '+', so one leading '+' is stripped here; "++5", "+-5" and a
    // bare "+" are refused.
    bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-'))
        return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // Trailing text such as "12a" and values outside int64, which from_chars reports as
    // result_out_of_range, give nothing.
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

bool
isValidUtf8(std::string_view bytes, std::size_t* badOffset)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t i = 0;
    auto fail = [&](std::size_t at) {
        if (badOffset)
            *badOffset = at;
        return false;
    };
    while (i < n)
    {
        unsigned char c = s[i];
        if (c < 0x80)
        {
            i++;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // Lead bytes 0xC0, 0xC1 and 0xF5 upward are refused at once, since they can only start
        // overlong or too-large forms.
        if (c >= 0xC2 && c <= 0xDF)
        {
            len = 2;
            cp = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            len = 3;
            cp = c & 0x0F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            len = 4;
            cp = c & 0x07;
        }
        else
            return fail(i);
        // A sequence cut off by the end of the text fails at its lead byte.
        if (n - i < len)
            return fail(i);
        for (std::size_t k = 1; k < len; k++)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return fail(i);
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The decoded value must need its length: E0 80 80 decodes to 0, below 0x800, and fails as
        // overlong.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return fail(i);
        i += len;
    }
    return true;
}

bool
isDigits(std::string_view text, std::size_t count)
{
    if (text.size() != count)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace norvi
