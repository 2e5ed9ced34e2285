// UUIDs as 16 bytes, with the upper-case text form used in bundle information.
#include "platform/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "platform/CConv.h"

namespace norvi
{

namespace
{

// Hyphen offsets of the 8-4-4-4-12 text form.
bool
isHyphenAt(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

std::optional<Uuid>
Uuid::fromString(std::string_view text)
{
    // With the length fixed at 36, each hex pair sits between hyphens, so text[i + 1] stays in
    // range and exactly 32 digits fill the 16 bytes.
    if (text.size() != 36)
        return std::nullopt;
    Uuid u;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();)
    {
        if (isHyphenAt(i))
        {
            if (text[i] != '-')
                return std::nullopt;
            i++;
            continue;
        }
        // A negative digit value rejects the whole text, and both cases of letters are accepted as
        // digits.
        int hi = hexDigitValue(text[i]), lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        u.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return u;
}

Uuid
Uuid::random()
{
    Uuid u;
    std::size_t got = 0;
    while (got < u.bytes.size())
    {
        // getrandom may return fewer bytes than asked, so the loop gathers the rest; an
        // interrupted call is retried and any other failure stops it.
        ssize_t n = ::getrandom(u.bytes.data() + got, u.bytes.size() - got, 0);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // Without the kernel's source (an old kernel, a seccomp filter), the library's.
    if (got < u.bytes.size())
    {
        // The fallback rewrites all 16 bytes, including any that getrandom already gave.
        std::random_device source;
        for (std::uint8_t& b : u.bytes)
            b = static_cast<std::uint8_t>(source());
    }
    // Keeps the low nibble and sets the high one to 4: 0xA7 becomes 0x47.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40); // version 4
    // Keeps six low bits and sets the top two to binary 10: 0xFF becomes 0xBF.
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return u;
}

Uuid
Uuid::fromBytes(const std::uint8_t (&raw)[16])
{
    Uuid u;
    for (std::size_t i = 0; i < u.bytes.size(); i++)
        u.bytes[i] = raw[i];
    return u;
}

void
Uuid::copyTo(std::uint8_t (&raw)[16]) const
{
    for (std::size_t i = 0; i < bytes.size(); i++)
        raw[i] = bytes[i];
}

std::string
Uuid::toString() const
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); i++)
    {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        // High nibble first, upper case: 0x4A becomes "4A".
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    return out;
}

} // namespace norvi
