// Host-name look-ups: the owned resolver result and the one IPv4 look-up every caller uses.
#include "platform/AddressLookup.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <string>

namespace norvi
{

std::optional<in_addr>
lookupIPv4(std::string_view host)
{
    // A name over 255 bytes or holding a NUL is refused before any call, since the copy below goes
    // to the C calls as text and a NUL would cut it short.
    if (host.empty() || host.size() > 255 || host.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string name(host);
    in_addr address{};
    if (::inet_pton(AF_INET, name.c_str(), &address) == 1)
        return address;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &raw) != 0)
        return std::nullopt;
    // list frees the resolver's result on every return below.
    AddrInfoList list(raw);
    if (!list || !list->ai_addr || list->ai_family != AF_INET)
        return std::nullopt;
    return reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
}

} // namespace norvi
