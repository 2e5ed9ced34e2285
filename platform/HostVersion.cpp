// The host system version that decides TBCP framing and the sense of right-to-left booklets.
#include "platform/HostVersion.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace norvi
{

bool
hostVersion(std::uint16_t& version)
{
    const char* v = std::getenv("NORVI_HOST_VERSION");
    if (!v || !*v)
    {
        version = kHostVersion;
        return true;
    }
    if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        v += 2;
    std::uint16_t parsed = 0;
    const char* end = v + std::strlen(v);
    auto [ptr, ec] = std::from_chars(v, end, parsed, 16);
    if (ec != std::errc() || ptr != end)
        return false;
    version = parsed;
    return true;
}

bool
isModernHost()
{
    std::uint16_t v = 0;
    return hostVersion(v) && v > kModernHostThreshold;
}

} // namespace norvi
