// Printer reachability by ICMP echo, with a TCP probe of the web port where ICMP is not permitted.
#include "pde-common/printer/Reachability.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/icmp.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "pde-common/printer/SharedLookups.h"
#include "platform/Diagnostics.h"

namespace norvi::printer
{

namespace
{

using Clock = std::chrono::steady_clock;

// Type 8 is the ICMP echo request and type 0 the echo reply, as the protocol defines them;
// buildEchoRequest writes the first and isEchoReply looks for the second.
constexpr std::uint8_t kEchoRequestType = 8;
constexpr std::uint8_t kEchoReplyType = 0;

// A failing call can leave errno at zero, and callers read 0 as success, so 1 is reported then;
// CreateAndSendICMPPacket clears errno first so a stale value is not passed on.
int
errnoOrOne()
{
    return errno ? errno : 1;
}

// poll takes this as its wait; a deadline already past gives 0, so poll returns at once rather
// than getting a negative time, which would make it wait without limit.
int
millisecondsUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The ICMP protocol number; /etc/protocols may be missing on small systems.
int
icmpProtocol()
{
    // The reentrant lookup keeps threads that probe at once from sharing the library's static
    // entry; when it fails or finds nothing, the header's constant is used.
    protoent entry{}, *found = nullptr;
    char buffer[1024];
    if (::getprotobyname_r("icmp", &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->p_proto;
    return IPPROTO_ICMP;
}

// socket() reports a missing ping-group membership or capability as either of these; SimplePing
// then takes the TCP fall-back instead of returning an error.
bool
permissionDenied(int error)
{
    return error == EPERM || error == EACCES;
}

} // namespace

std::uint16_t
in_cksum(const std::uint8_t* bytes, std::size_t length)
{
    // Words in memory order, as the checksum is defined over the bytes as sent.
    std::uint32_t sum = 0;
    std::size_t i = 0;
    // Two bytes at a time in memory order; a 36-byte request has an even length, so the odd-byte
    // step below is not reached for it.
    for (; i + 1 < length; i += 2)
    {
        std::uint16_t word;
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < length)
        sum += bytes[i];
    // Worked example: words 0xFFFF and 0x0002 sum to 0x10001; the first fold gives 0x0002, the
    // second adds nothing, and the complement is 0xFFFD.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::array<std::uint8_t, kEchoRequestSize>
buildEchoRequest(std::array<std::uint8_t, 2> identifier, std::uint16_t sequence,
                 std::uint32_t seconds, std::uint32_t microseconds)
{
    // Zero-filled, so the checksum field (bytes 2 and 3) is zero while the sum is taken, and bytes
    // 8 to 27 stay zero.
    std::array<std::uint8_t, kEchoRequestSize> packet{};
    packet[0] = kEchoRequestType;
    packet[1] = 0;
    packet[4] = identifier[0];
    packet[5] = identifier[1];
    // Low byte first: sequence 258 (0x0102) gives bytes 0x02 then 0x01.
    packet[6] = static_cast<std::uint8_t>(sequence & 0xFF);
    packet[7] = static_cast<std::uint8_t>(sequence >> 8);
    for (int i = 0; i < 4; ++i)
    {
        packet[28 + i] = static_cast<std::uint8_t>(seconds >> (8 * i));
        packet[32 + i] = static_cast<std::uint8_t>(microseconds >> (8 * i));
    }
    std::uint16_t sum = in_cksum(packet.data(), packet.size());
    // Stored in the same memory order in_cksum read the words in, so a sum over the whole packet
    // as sent comes out consistent.
    std::memcpy(&packet[2], &sum, 2);
    return packet;
}

bool
isEchoReply(ICMPSocketKind kind, const std::uint8_t* datagram, std::size_t length,
            std::array<std::uint8_t, 2> identifier)
{
    if (!datagram)
        return false;
    std::size_t offset = 0;
    if (kind == ICMPSocketKind::kRaw)
    {
        if (length < 1)
            return false;
        // The low nibble of byte 0 is the IPv4 header length in 4-byte words: 0x45 gives 20 bytes;
        // anything below 20 cannot be a valid header.
        offset = static_cast<std::size_t>(datagram[0] & 0x0F) * 4;
        if (offset < 20)
            return false;
    }
    // Two comparisons so length minus offset cannot wrap; with a 20-byte header a raw datagram
    // needs at least 56 bytes.
    if (length < offset || length - offset < kEchoRequestSize)
        return false;
    const std::uint8_t* icmp = datagram + offset;
    return icmp[0] == kEchoReplyType && icmp[4] == identifier[0] && icmp[5] == identifier[1];
}

int
LookupHostAddress(const char* hostName, sockaddr_in* address)
{
    if (!hostName || !address)
        return EINVAL;
    // Cleared and given its family before the lookup, so on EHOSTUNREACH the caller holds a zeroed
    // record rather than old contents.
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    std::optional<in_addr> found = hostIPv4(hostName);
    if (!found)
        return EHOSTUNREACH;
    address->sin_addr = *found;
    return 0;
}

int
CreateSocketForCommunicationWithHost(const sockaddr_in& host, ICMPSocket& socket)
{
    // Starts from a fresh record so no earlier kind, identifier or error carries over into this
    // attempt.
    socket = ICMPSocket{};
    socket.peer = host;
    const int protocol = icmpProtocol();

    // The datagram kind needs the user's group in net.ipv4.ping_group_range;
    // the raw kind needs CAP_NET_RAW.
    socket.fd.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, protocol));
    if (socket.fd.valid())
        socket.kind = ICMPSocketKind::kDatagram;
    else
    {
        // Holds the datagram attempt's errno, replaced by the raw attempt's when that fails too;
        // SimplePing reads it to choose the fall-back.
        socket.openError = errno;
        socket.fd.reset(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, protocol));
        if (!socket.fd.valid())
        {
            socket.openError = errno;
            return 1;
        }
        socket.kind = ICMPSocketKind::kRaw;
        const unsigned pid = static_cast<unsigned>(::getpid());
        // The raw kind sends whatever identifier is written: the low 16 bits of the process id,
        // low byte first, so pid 4660 (0x1234) gives bytes 0x34, 0x12.
        socket.identifier = {static_cast<std::uint8_t>(pid & 0xFF),
                             static_cast<std::uint8_t>((pid >> 8) & 0xFF)};

        // Only echo replies need reach a raw socket; the type check below
        // stays, as the filter is an optimisation.
        icmp_filter filter{~(1u << ICMP_ECHOREPLY)};
        (void)::setsockopt(socket.fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }

    int size = kEchoReceiveBufferBytes;
    // A failed option closes the socket and returns that option's errno, so the caller is never
    // left with a half-configured socket.
    if (::setsockopt(socket.fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
    {
        int error = errno;
        socket.fd.reset();
        return error;
    }
    timeval timeout{1, 0};
    if (::setsockopt(socket.fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
    {
        int error = errno;
        socket.fd.reset();
        return error;
    }
    return 0;
}

int
CreateAndSendICMPPacket(const sockaddr_in& host, std::uint16_t sequence, ICMPSocket& socket)
{
    errno = 0;
    timeval now{};
    if (::gettimeofday(&now, nullptr) != 0)
        return errnoOrOne();
    const unsigned pid = static_cast<unsigned>(::getpid());
    std::array<std::uint8_t, 2> identifier = socket.identifier;
    // For a datagram socket the kernel overwrites the identifier written here with the socket's
    // port, so these process-id bytes are not what replies carry; the raw kind keeps the one
    // chosen at creation.
    if (socket.kind == ICMPSocketKind::kDatagram)
        identifier = {static_cast<std::uint8_t>(pid & 0xFF),
                      static_cast<std::uint8_t>((pid >> 8) & 0xFF)};
    auto packet = buildEchoRequest(identifier, sequence, static_cast<std::uint32_t>(now.tv_sec),
                                   static_cast<std::uint32_t>(now.tv_usec));

    ssize_t sent = ::sendto(socket.fd.get(), packet.data(), packet.size(), 0,
                            reinterpret_cast<const sockaddr*>(&host), sizeof host);
    // A short send counts as failure; errno may then be unset, hence errnoOrOne.
    if (sent < static_cast<ssize_t>(packet.size()))
        return errnoOrOne();

    // A datagram socket is bound on the first send; the kernel writes its
    // port into the identifier field of every request and delivers only
    // replies that carry it.
    if (socket.kind == ICMPSocketKind::kDatagram)
    {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(socket.fd.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0)
            return errnoOrOne();
        // sin_port is already in network byte order, so its two bytes are the identifier as on the
        // wire, which isEchoReply compares byte by byte.
        std::memcpy(socket.identifier.data(), &local.sin_port, 2);
    }
    return 0;
}

int
WaitAndPrintICMPs(ICMPSocket& socket, int timeoutMs, bool stopAfterFirst, bool* received)
{
    if (!received || timeoutMs < 1)
        return EINVAL;
    *received = false;

    // The one-second limit is fixed at entry; until the first poll returns, the deadline is that
    // limit.
    const auto limit = Clock::now() + std::chrono::milliseconds(kEchoWaitLimitMs);
    auto deadline = limit;
    bool firstReadDone = false;
    std::uint8_t datagram[kEchoDatagramSize];

    for (;;)
    {
        pollfd pfd{socket.fd.get(), POLLIN, 0};
        int ready = ::poll(&pfd, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
        {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // poll reported data, so the read need not block; a datagram gone meanwhile gives
            // EAGAIN and the loop polls again.
            ssize_t n = ::recvfrom(socket.fd.get(), datagram, sizeof datagram, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
            // Other traffic is read and dropped; a raw socket sees every echo reply reaching the
            // host, so both source address and identifier must match.
            if (n >= 0 && from.sin_addr.s_addr == socket.peer.sin_addr.s_addr &&
                isEchoReply(socket.kind, datagram, static_cast<std::size_t>(n), socket.identifier))
                *received = true;
        }

        // The time-out counts from the first read; one second bounds it all.
        if (!firstReadDone)
        {
            firstReadDone = true;
            auto soft = Clock::now() + std::chrono::milliseconds(timeoutMs);
            // Example: timeoutMs 200 and a first datagram after 50 ms put the deadline 250 ms
            // after entry; a first poll that waits the full second ends the loop at the limit.
            deadline = soft < limit ? soft : limit;
        }
        if ((*received && stopAfterFirst) || Clock::now() >= deadline)
            break;
    }
    // Without stopAfterFirst the loop runs on to the deadline after a reply, draining further
    // datagrams.
    return *received ? 0 : -1;
}

int
probeWebPort(const sockaddr_in& address, std::uint16_t port, int limitMs)
{
    // Non-blocking, so connect returns at once with EINPROGRESS and poll bounds the wait.
    FileDescriptor sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return -1;
    sockaddr_in target = address;
    target.sin_port = htons(port);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        return 0;
    // A refusal still proves a live host answered, so it counts like an accepted connection.
    if (errno == ECONNREFUSED)
        return 0;
    if (errno != EINPROGRESS)
        return -1;

    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        pollfd pfd{sock.get(), POLLOUT, 0};
        int ready = ::poll(&pfd, 1, millisecondsUntil(deadline));
        // An interrupted poll restarts with only the time left, not the full limit.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        int error = 0;
        socklen_t len = sizeof error;
        // Once writable, SO_ERROR gives the outcome of the pending connect.
        if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            return -1;
        return error == 0 || error == ECONNREFUSED ? 0 : -1;
    }
}

int
SimplePing(const char* hostName, int count, int timeoutMs, bool stopAfterFirst)
{
    if (!hostName || count < 1 || timeoutMs < 1)
        return EINVAL;
    sockaddr_in host{};
    if (int status = LookupHostAddress(hostName, &host); status != 0)
        return status;

    ICMPSocket socket;
    int status = CreateSocketForCommunicationWithHost(host, socket);
    // Status 1 with a permission error means neither socket kind is allowed; any other set-up
    // failure is returned as an error.
    if (status == 1 && permissionDenied(socket.openError))
    {
        // An ordinary user's usual case (the distribution's default ping
        // group range), with a designed fall-back: detail for debugging only.
        static std::atomic<bool> told{false};
        // exchange lets only the first call across all threads write the message.
        if (!told.exchange(true))
            logText(LogLevel::Debug,
                    "ICMP echo is not permitted for this process (its group is outside "
                    "net.ipv4.ping_group_range and it lacks CAP_NET_RAW); printers are probed on "
                    "their web port instead.");
        return probeWebPort(host, kPrinterWebPort, kEchoWaitLimitMs);
    }
    if (status != 0)
        return status;

    // Sequence numbers run 0, 1, and so on; a failed send or an attempt with no reply (-1) ends
    // the loop.
    for (int attempt = 0; attempt < count && status == 0; ++attempt)
    {
        status = CreateAndSendICMPPacket(host, static_cast<std::uint16_t>(attempt), socket);
        if (status == 0)
        {
            bool received = false;
            status = WaitAndPrintICMPs(socket, timeoutMs, stopAfterFirst, &received);
        }
    }
    return status;
}

std::string_view
urlHost(std::string_view url)
{
    std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[')
    {
        std::size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
    }
    // Brackets were handled above, so only a port's colon is left to drop here: "host:80" gives
    // "host".
    if (std::size_t colon = rest.rfind(':'); colon != std::string_view::npos)
        rest = rest.substr(0, colon);
    return rest;
}

bool
PrinterIsReachable(std::string_view url)
{
    std::string_view host = urlHost(url);
    if (host.empty() || host.size() > 255)
        return false;
    // Only an IPv4 address is looked for; a host hostIPv4 gives no address for is reported
    // unreachable.
    std::optional<in_addr> address = hostIPv4(host);
    char dotted[INET_ADDRSTRLEN];
    if (!address || !::inet_ntop(AF_INET, &*address, dotted, sizeof dotted))
        return false;

    // Asked once per address while answers are shared: the panes of a dialog
    // then wait for a silent printer once, not once each.
    std::string key = "reachable\t";
    // Keyed by the dotted address, so different names or spellings of one address share a single
    // answer.
    key += dotted;
    std::string text = dotted;
    // The work returns the address text on a reply and nothing otherwise, so whether a value is
    // present is the result.
    return sharedAnswer(key, kReachabilityWaitLimit,
                        [&text]() -> SharedAnswers::Answer {
                            if (SimplePing(text.c_str(), 1, kReachabilityTimeoutMs, true) == 0)
                                return text;
                            return std::nullopt;
                        })
        .has_value();
}

} // namespace norvi::printer
