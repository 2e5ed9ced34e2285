// DNS queries for printer addresses: own multicast query for ".local" names, decoders for the
// answer.
#include "pde-common/printer/MulticastDNS.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>

#include "pde-common/printer/SharedLookups.h"
#include "platform/AddressLookup.h"
#include "platform/AsciiCase.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"

namespace norvi::printer
{

namespace
{

using Clock = std::chrono::steady_clock;

std::uint16_t
readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void
say(bool quiet, std::string_view text)
{
    if (!quiet)
        logText(LogLevel::Debug, text);
}

bool
cursorInside(const std::uint8_t* const* cursor, const std::uint8_t* message, std::size_t length)
{
    return cursor && *cursor && message && *cursor >= message && *cursor < message + length;
}

// The name decoder behind decodeName; quiet for the answer matching, where a
// malformed stray datagram is not worth a message.
int
decodeNameImpl(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
               char* name, std::size_t nameSize, bool quiet)
{
    if (!cursor || !*cursor || !message)
        return -3;
    const std::size_t limit = name ? nameSize : kDNSNameBufferSize;
    if (limit == 0)
        return -2;
    if (name)
        name[0] = '\0';

    const std::uint8_t* end = message + length;
    const std::uint8_t* p = *cursor;
    const std::uint8_t* previousTarget = nullptr;
    bool jumped = false;
    int pointers = 0;
    std::size_t used = 0; // decoded characters so far

    for (;;)
    {
        if (p < message || p >= end)
        {
            say(quiet, "\ndecode error, name extends past end of packet");
            return -3;
        }
        std::uint8_t b = *p;
        if (b == 0)
        {
            if (!jumped)
                *cursor = p + 1;
            return 0;
        }
        if ((b & 0xC0) == 0xC0)
        {
            // Compression pointer: two bytes, a 14-bit offset from the start.
            if (end - p < 2)
            {
                say(quiet, "\ndecode error, name extends past end of packet");
                return -3;
            }
            const std::uint8_t* target = message + (((b & 0x3F) << 8) | p[1]);
            if (!jumped)
            {
                *cursor = p + 2;
                jumped = true;
            }
            if (target >= *cursor)
            {
                say(quiet, "\ndecode error, compression offset invalid!");
                return -2;
            }
            if (target == previousTarget || ++pointers > kDNSMaxPointers)
            {
                say(quiet, "\ndecode error, compression offset yields loop!");
                return -2;
            }
            previousTarget = target;
            p = target;
            continue;
        }

        // Label: its length byte, then the bytes.
        std::size_t n = b;
        if (n > kDNSMaxLabelLength)
        {
            say(quiet, "\ndecode error, label too long");
            return -2;
        }
        if (static_cast<std::size_t>(end - p - 1) < n)
        {
            say(quiet, "\ndecode error, name extends past end of packet");
            return -3;
        }
        if (used + n + 1 >= limit)
        {
            say(quiet, "\ndecode error, name too long");
            return -2;
        }
        if (name)
        {
            std::memcpy(name + used, p + 1, n);
            name[used + n] = '.';
            name[used + n + 1] = '\0';
        }
        used += n + 1;
        p += 1 + n;
    }
}

// A response to our query: same ID, the response bit set, the same number of
// questions, and every question of the query among them (names compared
// without regard to case; the class's top bit, the multicast unicast-response
// flag, ignored).
bool
answersQuery(const std::uint8_t* query, std::size_t queryLength, const std::uint8_t* answer,
             std::size_t answerLength)
{
    if (queryLength < kDNSHeaderSize || answerLength < kDNSHeaderSize)
        return false;
    if (query[0] != answer[0] || query[1] != answer[1] || !(answer[2] & 0x80))
        return false;
    const std::uint16_t count = readU16(query + 4);
    if (readU16(answer + 4) != count)
        return false;

    const std::uint8_t* q = query + kDNSHeaderSize;
    for (std::uint16_t i = 0; i < count; ++i)
    {
        char qname[kDNSNameBufferSize];
        if (decodeNameImpl(&q, query, queryLength, qname, sizeof qname, true) != 0 ||
            query + queryLength - q < 4)
            return false;
        const std::uint16_t qtype = readU16(q), qclass = readU16(q + 2) & 0x7FFF;
        q += 4;

        bool found = false;
        const std::uint8_t* a = answer + kDNSHeaderSize;
        for (std::uint16_t j = 0; j < count && !found; ++j)
        {
            char aname[kDNSNameBufferSize];
            if (decodeNameImpl(&a, answer, answerLength, aname, sizeof aname, true) != 0 ||
                answer + answerLength - a < 4)
                return false;
            found = readU16(a) == qtype && (readU16(a + 2) & 0x7FFF) == qclass &&
                    equalsIgnoringCase(qname, aname);
            a += 4;
        }
        if (!found)
            return false;
    }
    return true;
}

// Resolver state of one call, closed on every path.
class ResolverState
{
  public:
    ResolverState() { std::memset(&state_, 0, sizeof state_); }
    ~ResolverState()
    {
        if (initialised_)
            res_nclose(&state_);
    }
    ResolverState(const ResolverState&) = delete;
    ResolverState& operator=(const ResolverState&) = delete;

    bool
    init()
    {
        initialised_ = res_ninit(&state_) == 0;
        return initialised_;
    }
    res_state
    get()
    {
        return &state_;
    }

  private:
    struct __res_state state_;
    bool initialised_ = false;
};

struct IfAddrsFree
{
    void
    operator()(ifaddrs* p) const
    {
        freeifaddrs(p);
    }
};

bool
isMulticastInterface(const ifaddrs* ifa)
{
    return ifa->ifa_addr && ifa->ifa_addr->sa_family == AF_INET && (ifa->ifa_flags & IFF_UP) &&
           (ifa->ifa_flags & IFF_MULTICAST) && !(ifa->ifa_flags & IFF_LOOPBACK);
}

// The multicast query itself.
int
multicastQuery(const char* name, int dnsClass, int type, std::uint8_t* answer, int answerSize)
{
    ResolverState resolver;
    if (!resolver.init())
        return -1;
    std::uint8_t query[kDNSQuerySize];
    int queryLength = res_nmkquery(resolver.get(), ns_o_query, name, dnsClass, type, nullptr, 0,
                                   nullptr, query, sizeof query);
    if (queryLength < 0)
        return -1;

    FileDescriptor sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return -1;
    ifaddrs* rawList = nullptr;
    if (::getifaddrs(&rawList) != 0)
        return -1;
    std::unique_ptr<ifaddrs, IfAddrsFree> interfaces(rawList);
    int ttl = 255;
    if (::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
        return -1;

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kMulticastDNSPort);
    ::inet_pton(AF_INET, kMulticastDNSAddress, &destination.sin_addr);

    for (int attempt = 0; attempt < kMulticastAttempts; ++attempt)
    {
        // The query on every suitable interface.
        for (const ifaddrs* ifa = interfaces.get(); ifa; ifa = ifa->ifa_next)
        {
            if (!isMulticastInterface(ifa))
                continue;
            ip_mreqn select{};
            select.imr_address = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr;
            select.imr_ifindex = static_cast<int>(::if_nametoindex(ifa->ifa_name));
            if (::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_IF, &select, sizeof select) != 0)
                return -1;
            ssize_t sent =
                ::sendto(sock.get(), query, static_cast<std::size_t>(queryLength), 0,
                         reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
            if (sent != queryLength)
                return -1;
        }

        // Wait up to one second for our answer; other datagrams are dropped.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kMulticastWaitMs);
        for (;;)
        {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd{sock.get(), POLLIN, 0};
            int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0)
            {
                if (errno == EINTR)
                    continue;
                return ready;
            }
            if (ready == 0)
                break;
            ssize_t n = ::recv(sock.get(), answer, static_cast<std::size_t>(answerSize), 0);
            if (n < 1)
                return -1;
            if (answersQuery(query, static_cast<std::size_t>(queryLength), answer,
                             static_cast<std::size_t>(n)))
                return static_cast<int>(n);
        }
    }
    errno = ETIMEDOUT;
    return -1;
}

} // namespace

bool
isMulticastDNSName(std::string_view name)
{
    // The last dot that has at least one character after it.
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = name.size(); i-- > 0;)
        if (name[i] == '.' && i + 1 < name.size())
        {
            dot = i;
            break;
        }
    if (dot == std::string_view::npos)
        return false;
    std::string_view last = name.substr(dot + 1);
    return equalsIgnoringCase(last, "local") || equalsIgnoringCase(last, "local.");
}

int
mDNS_res_query(const char* name, int dnsClass, int type, std::uint8_t* answer, int answerSize)
{
    if (!name || !answer || answerSize <= 0)
    {
        errno = EINVAL;
        return -1;
    }
    if (!isMulticastDNSName(name))
    {
        // The system resolver answers everything but ".local".
        ResolverState resolver;
        if (!resolver.init())
            return -1;
        return res_nquery(resolver.get(), name, dnsClass, type, answer, answerSize);
    }
    return multicastQuery(name, dnsClass, type, answer, answerSize);
}

int
decodeName(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length, char* name,
           std::size_t nameSize)
{
    return decodeNameImpl(cursor, message, length, name, nameSize, false);
}

int
skip_question(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length)
{
    if (!cursorInside(cursor, message, length))
    {
        logText(LogLevel::Debug, "decode error, ran off the buffer");
        return -1;
    }
    if (decodeName(cursor, message, length, nullptr, 0) != 0)
        return -2;
    if (message + length - *cursor < 4)
    {
        logText(LogLevel::Debug, "decode error, packet too short for type and class");
        return -4;
    }
    *cursor += 4;
    return 0;
}

namespace
{

struct RecordHeader
{
    std::uint16_t type = 0;
    std::uint16_t dataLength = 0;
};

// Owner name and the 10-byte header; on success *cursor is on the record data
// and the data lies within the message.  Returns 0, 1 (bad name), 2 (short).
int
readRecordHeader(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
                 RecordHeader& header)
{
    if (decodeName(cursor, message, length, nullptr, 0) != 0)
        return 1;
    const std::uint8_t* end = message + length;
    if (end - *cursor < 10)
    {
        logText(LogLevel::Debug, "decode error, packet too short for type, class, ttl, and length");
        return 2;
    }
    header.type = readU16(*cursor);
    header.dataLength = readU16(*cursor + 8);
    *cursor += 10;
    if (end - *cursor < header.dataLength)
    {
        logText(LogLevel::Debug, "decode error, packet too short for reported rr length");
        return 2;
    }
    return 0;
}

} // namespace

int
decode_srv(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
           char* target, std::size_t targetSize, std::uint16_t* port, std::uint16_t* type)
{
    if (target && targetSize)
        target[0] = '\0';
    if (!cursorInside(cursor, message, length))
    {
        logText(LogLevel::Debug, "decode error, ran off the buffer");
        return -1;
    }
    RecordHeader header;
    switch (readRecordHeader(cursor, message, length, header))
    {
    case 1: return -2;
    case 2: return -3;
    default: break;
    }
    if (type)
        *type = header.type;

    const std::uint8_t* data = *cursor;
    if (header.type == kDNSTypeSRV)
    {
        // Priority, weight, port, then the target name.
        if (header.dataLength < 7)
        {
            logText(LogLevel::Debug, "decode error, packet too short for reported rr length");
            return -3;
        }
        if (port)
            std::memcpy(port, data + 4, 2);
        const std::uint8_t* name = data + 6;
        if (decodeName(&name, message, length, target, target ? targetSize : 0) != 0)
            return -2;
    }
    *cursor = data + header.dataLength;
    return 0;
}

int
decode_txt(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
           std::uint8_t* data, std::size_t* dataLength, std::uint16_t* type)
{
    if (!data)
        return -1;
    if (!dataLength)
        return -2;
    if (!cursorInside(cursor, message, length))
    {
        logText(LogLevel::Debug, "decode error, ran off the buffer");
        return -3;
    }
    RecordHeader header;
    switch (readRecordHeader(cursor, message, length, header))
    {
    case 1: return -4;
    case 2: return -5;
    default: break;
    }
    if (type)
        *type = header.type;

    if (header.type == kDNSTypeTXT)
    {
        if (header.dataLength > *dataLength)
            return -6;
        std::memcpy(data, *cursor, header.dataLength);
        *dataLength = header.dataLength;
    }
    *cursor += header.dataLength;
    return 0;
}

std::string
ResolveToIP(const std::string& host)
{
    std::optional<in_addr> address = hostIPv4(host);
    char text[INET_ADDRSTRLEN];
    if (!address || !::inet_ntop(AF_INET, &*address, text, sizeof text))
        return host;
    return text;
}

} // namespace norvi::printer
