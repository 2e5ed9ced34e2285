// Test tool: runs one printer-communication routine and prints its outcome as key=value lines.
//
//   norvi_printer_probe url DEVICE_URI            printer URL for a device URI
//   norvi_printer_probe reach URL...              reachability of each URL
//   norvi_printer_probe socket-kind               which ICMP socket this process may open
//   norvi_printer_probe mdns NAME srv|txt         multicast DNS query and decoded first answer
//   norvi_printer_probe fetch URL [USER PASSWORD] page bytes on standard output
//   norvi_printer_probe resolve HOST              ResolveToIP
//
// The end-to-end scripts run it inside network namespaces they create.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "pde-common/printer/HTTPFetch.h"
#include "pde-common/printer/MulticastDNS.h"
#include "pde-common/printer/PrinterAddress.h"
#include "pde-common/printer/Reachability.h"
#include "platform/Diagnostics.h"

namespace
{

using namespace norvi::printer;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so changes to the wall clock do not affect the reported time; the result
// is truncated to whole milliseconds.
long
millisecondsSince(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int
usage()
{
    std::fprintf(stderr,
                 "usage: norvi_printer_probe url|reach|socket-kind|mdns|fetch|resolve ...\n");
    // Exit status 2 marks bad arguments; every probe exits with 0 whatever its outcome.
    return 2;
}

int
url(const char* deviceURI)
{
    auto start = Clock::now();
    auto result = GetPrinterURL(deviceURI);
    // The leading newline makes the key lines start on a line of their own even when debug text
    // written to standard output just before did not end in a newline. An empty result prints
    // (none).
    std::printf("\nurl=%s\nelapsed_ms=%ld\n", result ? result->c_str() : "(none)",
                millisecondsSince(start));
    return 0;
}

int
reach(int count, char** urls)
{
    // Each URL is timed on its own and reported on one line, in argument order.
    for (int i = 0; i < count; ++i)
    {
        auto start = Clock::now();
        bool reachable = PrinterIsReachable(urls[i]);
        std::printf("reachable=%d elapsed_ms=%ld url=%s\n", reachable ? 1 : 0,
                    millisecondsSince(start), urls[i]);
    }
    return 0;
}

int
socketKind()
{
    // Loopback is only a target for learning which ICMP socket kind this process may open; the
    // status and open error are printed as raw numbers.
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ICMPSocket socket;
    int status = CreateSocketForCommunicationWithHost(host, socket);
    const char* kind = socket.kind == ICMPSocketKind::kDatagram ? "datagram"
                       : socket.kind == ICMPSocketKind::kRaw    ? "raw"
                                                                : "none";
    std::printf("kind=%s status=%d error=%d\n", kind, status, socket.openError);
    return 0;
}

int
mdns(const char* name, const char* what)
{
    const bool srv = std::strcmp(what, "srv") == 0;
    std::uint8_t answer[kDNSAnswerSize];
    auto start = Clock::now();
    // errno is cleared first so the value read after the query comes from it. It is printed only
    // when length is negative, otherwise 0.
    errno = 0;
    int length = mDNS_res_query(name, kDNSClassIN, srv ? kDNSTypeSRV : kDNSTypeTXT, answer,
                                static_cast<int>(sizeof answer));
    int error = errno;
    std::printf("\nlength=%d errno=%d elapsed_ms=%ld\n", length, length < 0 ? error : 0,
                millisecondsSince(start));
    // A reply no longer than the header has no questions or answers to decode.
    if (length <= static_cast<int>(kDNSHeaderSize))
        return 0;

    const auto size = static_cast<std::size_t>(length);
    const std::uint8_t* cursor = answer + kDNSHeaderSize;
    // The question and answer counts are big-endian 16-bit header fields at bytes 4–5 and 6–7;
    // bytes 00 01 give 1.
    const unsigned questions = (answer[4] << 8) | answer[5];
    const unsigned answers = (answer[6] << 8) | answer[7];
    std::printf("questions=%u answers=%u\n", questions, answers);
    // The cursor has to pass every question before the answers can be decoded. The first failure
    // is printed and ends the probe with status 0.
    for (unsigned i = 0; i < questions; ++i)
        if (int st = skip_question(&cursor, answer, size); st != 0)
        {
            std::printf("\nskip=%d\n", st);
            return 0;
        }
    if (answers == 0)
        return 0;
    // Only the first answer is decoded, as SRV or TXT; any word other than srv selects TXT.
    if (srv)
    {
        char target[kDNSNameBufferSize];
        std::uint16_t port = 0, type = 0;
        int st = decode_srv(&cursor, answer, size, target, sizeof target, &port, &type);
        // The decoded port is passed through ntohs before printing.
        std::printf("\nsrv=%d type=%u target=%s port=%u\n", st, type, target, ntohs(port));
    }
    else
    {
        std::uint8_t data[256];
        std::size_t dataLength = sizeof data;
        std::uint16_t type = 0;
        int st = decode_txt(&cursor, answer, size, data, &dataLength, &type);
        // The TXT data length is printed only when decoding succeeded, otherwise 0.
        std::printf("\ntxt=%d type=%u length=%zu\n", st, type, st == 0 ? dataLength : 0);
    }
    return 0;
}

int
fetch(const char* pageURL, const char* user, const char* password)
{
    auto start = Clock::now();
    std::string body = GetURLWithAuthentication(pageURL, user, password);
    // The page bytes go raw to standard output and are flushed before the byte count and time go
    // to standard error, so the body stays apart from the report.
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "bytes=%zu elapsed_ms=%ld\n", body.size(), millisecondsSince(start));
    return 0;
}

// The library's diagnostics as the checks read them: debug text on standard
// output exactly as produced (decoder and fetch messages), the rest on
// standard error, a line each.
void
printDiagnostic(norvi::LogLevel level, std::string_view text)
{
    // Debug text is written unchanged, with no added newline, and flushed at once so it is out
    // before anything later on standard error.
    if (level == norvi::LogLevel::Debug)
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

} // namespace

int
main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    // The sink is installed before any command runs, so every library diagnostic goes through
    // printDiagnostic.
    norvi::setLogSink(printDiagnostic);
    std::string command = argv[1];
    // Each command needs its exact argument count; a wrong count or an unknown command falls
    // through to usage.
    if (command == "url" && argc == 3)
        return url(argv[2]);
    if (command == "reach" && argc >= 3)
        return reach(argc - 2, argv + 2);
    if (command == "socket-kind" && argc == 2)
        return socketKind();
    if (command == "mdns" && argc == 4)
        return mdns(argv[2], argv[3]);
    // fetch takes either a URL alone or a URL with both user and password; when the credentials
    // are left out they are passed as null pointers.
    if (command == "fetch" && (argc == 3 || argc == 5))
        return fetch(argv[2], argc == 5 ? argv[3] : nullptr, argc == 5 ? argv[4] : nullptr);
    if (command == "resolve" && argc == 3)
    {
        // Prints whatever string ResolveToIP returns, with no timing.
        std::printf("ip=%s\n", ResolveToIP(argv[2]).c_str());
        return 0;
    }
    return usage();
}
