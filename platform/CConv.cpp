// The C library's lenient number conversions, kept exactly where behaviour is defined by them.
#include "platform/CConv.h"

#include <charconv>
#include <cstdlib>

namespace norvi
{

long
cStrtol(const char* text)
{
    return text ? std::strtol(text, nullptr, 10) : 0;
}

std::int32_t
cAtoi(const char* text)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<unsigned long>(cStrtol(text))));
}

std::optional<std::int64_t>
parseStrictInteger(std::string_view text)
{
    bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-'))
        return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace norvi
