// DNS queries for printer addresses: own multicast query for ".local" names.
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

// Reads a big-endian 16-bit field, as DNS headers store them: bytes 0x01 0x02 give 258.
std::uint16_t
readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// A response to our query: same ID, the response bit set, the same number of
// questions, and every question of the query among them (names compared
// without regard to case; the class's top bit, the multicast unicast-response
// flag, ignored).
bool
answersQuery(const std::uint8_t* query, std::size_t queryLength, const std::uint8_t* answer,
             std::size_t answerLength)
{
    // Both messages need a full header before the ID, flags and question count can be read.
    if (queryLength < kDNSHeaderSize || answerLength < kDNSHeaderSize)
        return false;
    // Bytes 0 and 1 are the ID the query was built with; the top bit of byte 2 marks a response,
    // so a copy of our own query that loops back is rejected.
    if (query[0] != answer[0] || query[1] != answer[1] || !(answer[2] & 0x80))
        return false;
    // The question count is at offset 4; a response with a different count is not ours.
    const std::uint16_t count = readU16(query + 4);
    if (readU16(answer + 4) != count)
        return false;

    const std::uint8_t* q = query + kDNSHeaderSize;
    // Each query question must appear among the response's questions in any order, so the response
    // is rescanned from its first question for every query question.
    for (std::uint16_t i = 0; i < count; ++i)
    {
        char qname[kDNSNameBufferSize];
        if (decodeNameSilently(&q, query, queryLength, qname, sizeof qname) != 0 ||
            query + queryLength - q < 4)
            return false;
        // The class's top bit is the multicast unicast-response flag, so it is masked on both
        // sides before comparing; for example, 0x8001 and 0x0001 are both class 1.
        const std::uint16_t qtype = readU16(q), qclass = readU16(q + 2) & 0x7FFF;
        q += 4;

        bool found = false;
        const std::uint8_t* a = answer + kDNSHeaderSize;
        for (std::uint16_t j = 0; j < count && !found; ++j)
        {
            char aname[kDNSNameBufferSize];
            // A name that cannot be decoded, or fewer than four bytes left for type and class,
            // rejects the whole response.
            if (decodeNameSilently(&a, answer, answerLength, aname, sizeof aname) != 0 ||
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
    // The resolver state starts zeroed before res_ninit fills it.
    ResolverState() { std::memset(&state_, 0, sizeof state_); }
    ~ResolverState()
    {
        // res_nclose runs only after a successful res_ninit, so a failed init is never closed.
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

// Deleter for the interface list, so that getifaddrs' list is freed on every return path of
// multicastQuery.
struct IfAddrsFree
{
    void
    operator()(ifaddrs* p) const
    {
        freeifaddrs(p);
    }
};

// Only IPv4 interfaces qualify, because the query socket is AF_INET.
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
    // The resolver builds the standard query bytes, whose ID and question are later matched by
    // answersQuery.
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
    // A TTL of 255 lets the query leave the host; it is set once for all interfaces.
    int ttl = 255;
    if (::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
        return -1;

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kMulticastDNSPort);
    ::inet_pton(AF_INET, kMulticastDNSAddress, &destination.sin_addr);

    // Each attempt sends the query on every interface again, then waits up to kMulticastWaitMs, so
    // three attempts take about three seconds.
    for (int attempt = 0; attempt < kMulticastAttempts; ++attempt)
    {
        // The query on every suitable interface.
        for (const ifaddrs* ifa = interfaces.get(); ifa; ifa = ifa->ifa_next)
        {
            if (!isMulticastInterface(ifa))
                continue;
            ip_mreqn select{};
            // The outgoing interface is chosen by both its address and its index before each send.
            select.imr_address = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr;
            select.imr_ifindex = static_cast<int>(::if_nametoindex(ifa->ifa_name));
            if (::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_IF, &select, sizeof select) != 0)
                return -1;
            ssize_t sent =
                ::sendto(sock.get(), query, static_cast<std::size_t>(queryLength), 0,
                         reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
            // A failed or short send on any interface ends the whole query with -1.
            if (sent != queryLength)
                return -1;
        }

        // Wait up to one second for our answer; other datagrams are dropped.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kMulticastWaitMs);
        for (;;)
        {
            // The time left is recomputed on each pass, so ignored datagrams and EINTR do not
            // extend the wait beyond the deadline.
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
                // Any poll error except EINTR ends the query, returning -1 with poll's errno.
                return ready;
            }
            // No datagram before the deadline moves on to the next attempt.
            if (ready == 0)
                break;
            // The datagram is read straight into the caller's buffer, so a response that does not
            // match still overwrites it before it is dropped.
            ssize_t n = ::recv(sock.get(), answer, static_cast<std::size_t>(answerSize), 0);
            if (n < 1)
                return -1;
            if (answersQuery(query, static_cast<std::size_t>(queryLength), answer,
                             static_cast<std::size_t>(n)))
                return static_cast<int>(n);
        }
    }
    // All attempts ran out without a matching response.
    errno = ETIMEDOUT;
    return -1;
}

} // namespace

bool
isMulticastDNSName(std::string_view name)
{
    // The last dot that has at least one character after it.
    std::size_t dot = std::string_view::npos;
    // Scans from the end; for "printer.local." the final dot has nothing after it, so the earlier
    // dot is chosen and the last label is "local.".
    for (std::size_t i = name.size(); i-- > 0;)
        if (name[i] == '.' && i + 1 < name.size())
        {
            dot = i;
            break;
        }
    if (dot == std::string_view::npos)
        return false;
    std::string_view last = name.substr(dot + 1);
    // "local" alone has no dot and gives false.
    return equalsIgnoringCase(last, "local") || equalsIgnoringCase(last, "local.");
}

int
mDNS_res_query(const char* name, int dnsClass, int type, std::uint8_t* answer, int answerSize)
{
    // A null name or buffer, or a size of zero or less, fails before any network use.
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
        // Non-".local" names go to res_nquery with a fresh resolver state, closed when it leaves
        // scope.
        return res_nquery(resolver.get(), name, dnsClass, type, answer, answerSize);
    }
    return multicastQuery(name, dnsClass, type, answer, answerSize);
}

std::string
ResolveToIP(const std::string& host)
{
    std::optional<in_addr> address = hostIPv4(host);
    char text[INET_ADDRSTRLEN];
    // No IPv4 address, or a failed text conversion, returns the host text unchanged.
    if (!address || !::inet_ntop(AF_INET, &*address, text, sizeof text))
        return host;
    return text;
}

} // namespace norvi::printer
