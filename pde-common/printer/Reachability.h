// Printer reachability by ICMP echo, with a TCP probe of the web port where ICMP is not permitted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string_view>

#include "platform/FileUtil.h"

namespace norvi::printer
{

inline constexpr std::size_t kEchoRequestSize = 36;    // bytes of our echo request
inline constexpr int kEchoReceiveBufferBytes = 51200;  // socket receive buffer
inline constexpr std::size_t kEchoDatagramSize = 2048; // largest datagram read
inline constexpr int kEchoWaitLimitMs = 1000;          // no wait lasts longer than this
inline constexpr int kReachabilityTimeoutMs = 200;     // PrinterIsReachable's timeout
inline constexpr std::uint16_t kPrinterWebPort = 80;   // probed when ICMP is not permitted

enum class ICMPSocketKind
{
    kNone,     // no socket
    kDatagram, // datagram ICMP socket: the kernel sets the identifier, replies come without IP
               // header
    kRaw,      // raw socket (CAP_NET_RAW): we set the identifier, replies carry the IP header
};

//
// 'ICMPSocket' - An open echo socket and what is needed to recognise our replies.
//
struct ICMPSocket
{
    FileDescriptor fd; // the socket
    ICMPSocketKind kind = ICMPSocketKind::kNone;
    sockaddr_in peer{}; // the address pinged; replies must come from it
    std::array<std::uint8_t, 2>
        identifier{};  // identifier field of our requests as sent on the wire
    int openError = 0; // errno of the last failed socket() call
};

//
// 'in_cksum()' - Internet checksum of length bytes: 16-bit words summed (a
// trailing odd byte added as is), carries folded twice, complemented.
//
std::uint16_t in_cksum(const std::uint8_t* bytes, std::size_t length);

//
// 'buildEchoRequest()' - The 36-byte echo request: type 8, code 0, checksum,
// identifier and sequence (little-endian), 20 bytes of zero, then the seconds
// and microseconds of sendTime as 32-bit little-endian integers.
//
std::array<std::uint8_t, kEchoRequestSize> buildEchoRequest(std::array<std::uint8_t, 2> identifier,
                                                            std::uint16_t sequence,
                                                            std::uint32_t seconds,
                                                            std::uint32_t microseconds);

//
// 'isEchoReply()' - True when the datagram read from a socket of the given
// kind is an echo reply (type 0) carrying identifier, with at least 36 bytes
// of ICMP message (after the IP header, whose length byte 0 gives, for raw
// sockets).
//
bool isEchoReply(ICMPSocketKind kind, const std::uint8_t* datagram, std::size_t length,
                 std::array<std::uint8_t, 2> identifier);

//
// 'LookupHostAddress()' - Resolve hostName into an IPv4 address: dotted text
// as is, other names through the host-name resolver (first address; once
// per name while answers are shared, see useSharedAnswers).
//
// Returns 0, EINVAL for a null argument, EHOSTUNREACH when the name cannot be
// resolved.  The record is cleared first.
//
[[nodiscard]] int LookupHostAddress(const char* hostName, sockaddr_in* address);

//
// 'CreateSocketForCommunicationWithHost()' - Open an echo socket for host:
// a datagram ICMP socket when this user's group may ping, else a raw socket
// when the process has CAP_NET_RAW; receive buffer 51200 bytes, receive
// timeout 1 second.
//
// Returns 0; 1 when neither socket can be created (socket.openError tells
// why); the errno of a failed option (the socket is then closed).
//
[[nodiscard]] int CreateSocketForCommunicationWithHost(const sockaddr_in& host, ICMPSocket& socket);

//
// 'CreateAndSendICMPPacket()' - Send one echo request with this sequence
// number.  For a datagram socket the identifier the kernel chose is recorded
// in socket.identifier.
//
// Returns 0, or the errno (1 when none is set) of a failed or short send.
//
[[nodiscard]] int CreateAndSendICMPPacket(const sockaddr_in& host, std::uint16_t sequence,
                                          ICMPSocket& socket);

//
// 'WaitAndPrintICMPs()' - Read datagrams until one of ours arrives (when
// stopAfterFirst) or time runs out: the wait ends timeoutMs after the first
// read returns and never lasts more than one second in all.  Our reply: an
// echo reply from socket.peer with socket.identifier.
//
// Returns 0 when a reply arrived, -1 when none did, EINVAL for a null flag or
// a timeout below 1.  A read error other than a time-out ends the wait.
//
[[nodiscard]] int WaitAndPrintICMPs(ICMPSocket& socket, int timeoutMs, bool stopAfterFirst,
                                    bool* received);

//
// 'SimplePing()' - Ping hostName count times (stopping at the first attempt
// without a reply).  When this process may open neither kind of ICMP socket,
// says so once (a debug message) and instead tries a TCP connection to the web port
// (80) under the same one-second limit: a connection or a refusal counts as
// an answer.
//
// Returns 0 when the host answered; EINVAL for a null name, a count or a
// timeout below 1; the error of the look-up or socket set-up; -1 otherwise.
//
[[nodiscard]] int SimplePing(const char* hostName, int count, int timeoutMs, bool stopAfterFirst);

//
// 'probeWebPort()' - TCP connection attempt to address:port within limitMs.
// Returns 0 when the host accepted or refused the connection, else -1.
//
[[nodiscard]] int probeWebPort(const sockaddr_in& address, std::uint16_t port, int limitMs);

//
// 'urlHost()' - Host part of a URL ("scheme://user@host:port/path"), without
// brackets for an IPv6 literal; empty when there is none.
//
std::string_view urlHost(std::string_view url);

//
// 'PrinterIsReachable()' - True when the URL's host answers one echo request
// (timeout 200 ms; never more than one second).  Empty URLs, URLs without a
// host and hosts longer than 255 bytes are not reachable.  While answers are
// shared (useSharedAnswers), each address is asked once and a caller that
// finds the question in flight waits for its answer, within the same second.
//
bool PrinterIsReachable(std::string_view url);

} // namespace norvi::printer
