// The printer behind print-server queues: a queue that forwards to a CUPS server's queue is
// followed, by asking each server for its queue's device URI, until a URI names the printer.
#include "pde-common/printer/PrintServer.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/http.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pde-common/printer/MulticastDNS.h"
#include "platform/AsciiCase.h"
#include "platform/CupsHandles.h"
#include "platform/Diagnostics.h"

namespace norvi::printer
{

namespace
{

using Clock = std::chrono::steady_clock;

// The Printer Application's attributes naming the printer behind it.
constexpr const char* kPrinterAddressDefault = "norvi-printer-address-default";
constexpr const char* kPrinterAddress = "norvi-printer-address";

struct URIParts
{
    std::string scheme;
    std::string host;
    int port = 0;
    std::string resource;
};

std::optional<URIParts>
splitURI(std::string_view uri)
{
    if (uri.empty() || uri.size() >= HTTP_MAX_URI)
        return std::nullopt;
    std::string text(uri);
    char scheme[32], user[256], host[HTTP_MAX_HOST], resource[HTTP_MAX_URI];
    int port = 0;
    host[0] = resource[0] = '\0';
    if (httpSeparateURI(HTTP_URI_CODING_ALL, text.c_str(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return std::nullopt;
    return URIParts{asciiLowerCase(scheme), host, port, resource};
}

bool
isOneOf(const std::string& value, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The queue's name in "/printers/NAME" or "/classes/NAME" (query or further
// path cut off); empty for another resource.
std::string
queueName(std::string_view resource)
{
    for (std::string_view prefix : {"/printers/", "/classes/"})
        if (resource.starts_with(prefix))
        {
            std::string_view name = resource.substr(prefix.size());
            name = name.substr(0, name.find_first_of("/?#"));
            return std::string(name);
        }
    return {};
}

// The value of key in a service's text record (length-prefixed "key=value" strings).
std::optional<std::string>
textRecordValue(const std::uint8_t* data, std::size_t length, std::string_view key)
{
    std::size_t i = 0;
    while (i < length)
    {
        std::size_t n = data[i++];
        if (n > length - i)
            return std::nullopt;
        std::string_view item(reinterpret_cast<const char*>(data + i), n);
        if (item.size() > key.size() && item[key.size()] == '=' &&
            asciiLowerCase(item.substr(0, key.size())) == key)
            return std::string(item.substr(key.size() + 1));
        i += n;
    }
    return std::nullopt;
}

// The first answer record of a multicast query for name, decoded by decode;
// false when none came or it does not decode.
template <typename Decode>
bool
firstAnswer(const std::string& name, int type, Decode decode)
{
    std::uint8_t answer[kDNSAnswerSize];
    int length = mDNS_res_query(name.c_str(), kDNSClassIN, type, answer, sizeof answer);
    if (length <= static_cast<int>(kDNSHeaderSize))
        return false;
    const auto size = static_cast<std::size_t>(length);
    const std::uint8_t* cursor = answer + kDNSHeaderSize;
    const unsigned questions = (answer[4] << 8) | answer[5];
    const unsigned answers = (answer[6] << 8) | answer[7];
    for (unsigned i = 0; i < questions; ++i)
        if (skip_question(&cursor, answer, size) != 0)
            return false;
    return answers != 0 && decode(&cursor, answer, size);
}

// A dnssd URI of a shared queue as the server's address and queue: the
// service record's target and port, the text record's "rp" (the queue's
// resource without its leading slash).
std::optional<ServerQueue>
resolveServiceQueue(const URIParts& parts, Clock::time_point deadline)
{
    const std::string& service = parts.host;
    if (service.empty() || service.size() >= kDNSNameBufferSize)
        return std::nullopt;
    ServerQueue queue;
    char target[kDNSNameBufferSize];
    std::uint16_t port = 0;
    if (!firstAnswer(
            service, kDNSTypeSRV,
            [&](const std::uint8_t** cursor, const std::uint8_t* message, std::size_t size) {
                std::uint16_t type = 0;
                return decode_srv(cursor, message, size, target, sizeof target, &port, &type) ==
                           0 &&
                       type == kDNSTypeSRV && target[0];
            }))
        return std::nullopt;
    queue.host = target;
    if (queue.host.ends_with('.'))
        queue.host.pop_back();
    queue.port = ntohs(port);
    if (Clock::now() >= deadline)
        return std::nullopt;

    std::uint8_t text[1024];
    std::size_t textLength = sizeof text;
    if (!firstAnswer(
            service, kDNSTypeTXT,
            [&](const std::uint8_t** cursor, const std::uint8_t* message, std::size_t size) {
                std::uint16_t type = 0;
                return decode_txt(cursor, message, size, text, &textLength, &type) == 0 &&
                       type == kDNSTypeTXT;
            }))
        return std::nullopt;
    std::optional<std::string> rp = textRecordValue(text, textLength, "rp");
    if (!rp)
        return std::nullopt;
    queue.resource = "/" + *rp;
    queue.name = queueName(queue.resource);
    queue.encrypted = service.find("._ipps.") != std::string::npos;
    if (queue.name.empty())
        return std::nullopt;
    return queue;
}

// The queue an ipp, ipps, http or https URI names: scheme, host, port (631 when none) and
// resource without its query.
ServerQueue
queueAt(const URIParts& parts)
{
    ServerQueue queue;
    queue.encrypted = parts.scheme == "ipps" || parts.scheme == "https";
    queue.host = parts.host;
    queue.port = parts.port > 0 ? parts.port : 631;
    queue.name = queueName(parts.resource);
    queue.resource = parts.resource.substr(0, parts.resource.find('?'));
    return queue;
}

// True for a host (no brackets, no port) that is this host's own: "localhost"
// or a name under it, or an address that connects to this host.  IPv4 text
// is read as the resolver reads it ("127.1" and "0x7f.1" are 127.0.0.1).
bool
isLoopbackHost(std::string_view name)
{
    std::string host = asciiLowerCase(name);
    if (host.ends_with('.'))
        host.pop_back();
    if (host.empty())
        return false;
    if (host == "localhost" || host.ends_with(".localhost"))
        return true;

    // 127.0.0.0/8, and 0.0.0.0/8 ("this host"), which Linux connects to the loopback.
    auto ownIPv4 = [](std::uint32_t address) {
        return (address >> 24) == 127 || (address >> 24) == 0;
    };
    in_addr v4{};
    if (::inet_aton(host.c_str(), &v4) != 0)
        return ownIPv4(ntohl(v4.s_addr));

    // ::1, :: and IPv4-mapped forms of the above.
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6))
        return true;
    if (!IN6_IS_ADDR_V4MAPPED(&v6))
        return false;
    const std::uint8_t* b = v6.s6_addr;
    return ownIPv4((std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                   (std::uint32_t{b[14]} << 8) | std::uint32_t{b[15]});
}

// True for a URI reached over TLS (ipps, https).
bool
isEncryptedURI(std::string_view uri)
{
    std::optional<URIParts> parts = splitURI(uri);
    return parts && isOneOf(parts->scheme, {"ipps", "https"});
}

// httpSetTimeout's callback: give up once the deadline has passed.
int
withinDeadline(http_t*, void* deadline)
{
    return Clock::now() < *static_cast<Clock::time_point*>(deadline) ? 1 : 0;
}

} // namespace

bool
isPrintServerQueueURI(std::string_view uri)
{
    std::optional<URIParts> parts = splitURI(uri);
    if (!parts || parts->host.empty())
        return false;
    if (parts->scheme == "dnssd")
        return parts->resource.starts_with("/cups");
    return isOneOf(parts->scheme, {"ipp", "ipps", "http", "https"}) &&
           !queueName(parts->resource).empty();
}

bool
isPrinterApplicationURI(std::string_view uri)
{
    std::optional<URIParts> parts = splitURI(uri);
    if (!parts || parts->host.empty() || !isOneOf(parts->scheme, {"ipp", "ipps", "http", "https"}))
        return false;
    std::string_view resource = parts->resource;
    resource = resource.substr(0, resource.find('?'));
    return resource == "/ipp/print" || resource.starts_with("/ipp/print/");
}

bool
isLoopbackURI(std::string_view uri)
{
    std::optional<URIParts> parts = splitURI(uri);
    return parts && isLoopbackHost(parts->host);
}

bool
isLocalPrintServer(const char* server)
{
    if (!server)
        return false;
    // A domain socket is always this host's.
    std::string_view name = server;
    if (name.starts_with('/'))
        return true;

    // Drop the options ("/version=1.1") and the port; a bare IPv6 address has
    // more than one colon and no port.
    name = name.substr(0, name.find('/'));
    if (name.starts_with('['))
    {
        std::size_t close = name.find(']');
        if (close == std::string_view::npos)
            return false;
        name = name.substr(1, close - 1);
    }
    else if (name.find(':') == name.rfind(':'))
        name = name.substr(0, name.find(':'));
    return isLoopbackHost(name);
}

bool
isNetworkPrinterURI(std::string_view uri)
{
    std::optional<URIParts> parts = splitURI(uri);
    return parts && !parts->host.empty() &&
           isOneOf(parts->scheme, {"socket", "ipp", "ipps", "http", "https", "lpd", "dnssd"});
}

std::optional<std::string>
printerDeviceURI(const std::string& deviceURI, const QueueAsker& ask, bool queueOnThisHost)
{
    const Clock::time_point deadline = Clock::now() + kPrintServerTimeLimit;
    std::string current = deviceURI;
    // Whether every queue, server and application so far was on this host:
    // only then is a loopback address in a URI ours.
    bool allOnThisHost = queueOnThisHost;
    for (int hop = 0; hop <= kPrintServerMaxHops; ++hop)
    {
        // Another host's loopback, and a server's own devices, are no printer of ours.
        if ((isLoopbackURI(current) && !allOnThisHost) ||
            (hop > 0 && !isNetworkPrinterURI(current)))
        {
            logf(LogLevel::Debug, "print server queue: %s only makes sense on another host",
                 current.c_str());
            return std::nullopt;
        }
        bool server = isPrintServerQueueURI(current);
        bool application = !server && isPrinterApplicationURI(current);
        if (!server && !application)
            return current;
        if (hop == kPrintServerMaxHops)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !ask)
            break;
        QueueAnswer answer = ask(current, left);
        if (application)
        {
            // A printer that does not answer or is no application of ours is the printer.
            if (!answer.answered || !answer.printerAddress)
                return current;
            if (answer.printerAddress->empty())
            {
                logf(LogLevel::Debug, "printer application: %s names no printer address",
                     current.c_str());
                return std::nullopt;
            }

            // Anyone on the network could have set the address of an application
            // reached in the clear from another host: only this host's or one
            // over TLS is believed.
            bool overLoopback = allOnThisHost && isLoopbackURI(current);
            if (!overLoopback && !isEncryptedURI(current))
            {
                logf(LogLevel::Debug,
                     "printer application: %s is another host's, reached without TLS: its "
                     "printer address is not used",
                     current.c_str());
                return std::nullopt;
            }

            // Follow the address it names.
            allOnThisHost = overLoopback;
            const std::string& address = *answer.printerAddress;
            bool ipv6 = address.find(':') != std::string::npos && address.front() != '[';
            logf(LogLevel::Debug, "printer application: %s names the printer at %s",
                 current.c_str(), address.c_str());
            current = "socket://" + (ipv6 ? "[" + address + "]" : address);
            continue;
        }
        if (!answer.answered)
        {
            logf(LogLevel::Debug, "print server queue: %s did not answer", current.c_str());
            return std::nullopt;
        }
        if (!answer.printServer)
            return current; // the printer answered at this address itself
        if (!answer.deviceURI || answer.deviceURI->empty())
        {
            logf(LogLevel::Debug, "print server queue: %s does not show its device URI",
                 current.c_str());
            return std::nullopt;
        }
        allOnThisHost = allOnThisHost && isLoopbackURI(current);
        current = *answer.deviceURI;
    }
    logf(LogLevel::Debug, "print server queue: no printer within %d servers and %lld ms",
         kPrintServerMaxHops, static_cast<long long>(kPrintServerTimeLimit.count()));
    return std::nullopt;
}

std::optional<std::string>
printerDeviceURI(const std::string& deviceURI, bool queueOnThisHost)
{
    return printerDeviceURI(deviceURI, askPrintServerQueue, queueOnThisHost);
}

std::optional<ServerQueue>
printServerQueue(const std::string& queueURI, std::chrono::milliseconds timeLimit)
{
    if (!isPrintServerQueueURI(queueURI))
        return std::nullopt;
    std::optional<URIParts> parts = splitURI(queueURI);
    if (!parts)
        return std::nullopt;
    if (parts->scheme == "dnssd")
        return resolveServiceQueue(*parts, Clock::now() + timeLimit);
    return queueAt(*parts);
}

QueueAnswer
askPrintServerQueue(const std::string& queueURI, std::chrono::milliseconds timeLimit)
{
    QueueAnswer answer;
    Clock::time_point deadline = Clock::now() + timeLimit;
    std::optional<ServerQueue> queue = printServerQueue(queueURI, timeLimit);
    if (!queue && isPrinterApplicationURI(queueURI))
        queue = queueAt(*splitURI(queueURI));
    if (!queue)
        return answer;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return answer;

    HttpConnection http(
        httpConnect2(queue->host.c_str(), queue->port, nullptr, AF_UNSPEC,
                     queue->encrypted ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                     static_cast<int>(left.count()), nullptr));
    if (!http)
        return answer;
    left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return answer;
    httpSetTimeout(http.get(), static_cast<double>(left.count()) / 1000.0, withinDeadline,
                   &deadline);

    char printerURI[HTTP_MAX_URI];
    if (httpAssembleURI(HTTP_URI_CODING_ALL, printerURI, sizeof printerURI,
                        queue->encrypted ? "ipps" : "ipp", nullptr, queue->host.c_str(),
                        queue->port, queue->resource.c_str()) < HTTP_URI_STATUS_OK)
        return answer;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const kWanted[] = {"device-uri", "printer-type", kPrinterAddressDefault,
                                          kPrinterAddress};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    // cupsDoRequest takes the request and frees it.
    IppMessage response(cupsDoRequest(http.get(), request, queue->resource.c_str()));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return answer;
    answer.answered = true;
    answer.printServer =
        ippFindAttribute(response.get(), "printer-type", IPP_TAG_ENUM) != nullptr ||
        ippFindAttribute(response.get(), "device-uri", IPP_TAG_URI) != nullptr;
    if (ipp_attribute_t* uri = ippFindAttribute(response.get(), "device-uri", IPP_TAG_URI))
        if (const char* text = ippGetString(uri, 0, nullptr); text && *text)
            answer.deviceURI = text;
    for (const char* name : {kPrinterAddressDefault, kPrinterAddress})
        if (ipp_attribute_t* address = ippFindAttribute(response.get(), name, IPP_TAG_ZERO))
        {
            const char* text = ippGetString(address, 0, nullptr);
            answer.printerAddress = text ? text : "";
            if (!answer.printerAddress->empty())
                break;
        }
    return answer;
}

} // namespace norvi::printer
