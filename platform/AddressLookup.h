// Host-name look-ups: the owned resolver result and the one IPv4 look-up every caller uses.
#pragma once

#include <netdb.h>
#include <netinet/in.h>

#include <memory>
#include <optional>
#include <string_view>

namespace norvi
{

struct AddrInfoDeleter
{
    void
    operator()(addrinfo* list) const noexcept
    {
        ::freeaddrinfo(list);
    }
};

// getaddrinfo's result list, freed when dropped.
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

//
// 'lookupIPv4()' - The IPv4 address of host: dotted text as it stands, any
// other name through the system's host-name resolver (its first address).
//
// Returns nothing for an empty name, one longer than 255 bytes or holding a
// NUL byte, or one the resolver does not know.
//
std::optional<in_addr> lookupIPv4(std::string_view host);

} // namespace norvi
