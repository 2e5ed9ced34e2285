// The printer's web address from a queue's device URI, and its model number from the PPD.
#include "pde-common/printer/PrinterAddress.h"

#include <cstdint>
#include <cups/cups.h>
#include <cups/http.h>
#include <memory>

#include "pde-common/printer/MulticastDNS.h"
#include "pde-common/printer/PrintServer.h"
#include "pde-common/printer/SharedLookups.h"
#include "platform/AsciiCase.h"
#include "platform/CupsHandles.h"
#include "platform/Diagnostics.h"
#include "platform/HostVersion.h"

namespace norvi::printer
{

namespace
{

// Oldest host version whose print system hands out device URIs.
constexpr std::uint16_t kMinimumHostVersion = 0x1020;

bool
isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The target of the service record answering a query for serviceName, when
// there is one that can stand in a URL.
std::optional<std::string>
serviceTarget(const std::string& serviceName)
{
    std::uint8_t answer[kDNSAnswerSize];
    int length = mDNS_res_query(serviceName.c_str(), kDNSClassIN, kDNSTypeSRV, answer,
                                static_cast<int>(sizeof answer));
    if (length <= static_cast<int>(kDNSHeaderSize))
        return std::nullopt;
    const auto size = static_cast<std::size_t>(length);

    const std::uint8_t* cursor = answer + kDNSHeaderSize;
    const unsigned questions = (answer[4] << 8) | answer[5];
    const unsigned answers = (answer[6] << 8) | answer[7];
    const char* why = nullptr;
    for (unsigned i = 0; i < questions; ++i)
        if (skip_question(&cursor, answer, size, &why) != 0)
        {
            logf(LogLevel::Debug, "%s: answer not read: %s", serviceName.c_str(), why);
            return std::nullopt;
        }
    if (answers == 0)
        return std::nullopt;

    // Only the first answer record is looked at; its port is not used.
    char target[kDNSNameBufferSize];
    std::uint16_t port = 0, type = 0;
    if (decode_srv(&cursor, answer, size, target, sizeof target, &port, &type, &why) != 0)
    {
        logf(LogLevel::Debug, "%s: service record not read: %s", serviceName.c_str(), why);
        return std::nullopt;
    }
    if (type != kDNSTypeSRV || !isUsableHostName(target))
        return std::nullopt;
    return std::string(target);
}

} // namespace

bool
isServiceInstanceName(std::string_view host)
{
    // Compared without regard to case, as DNS names are.
    std::string lower = asciiLowerCase(host);
    constexpr std::string_view kService = "._tcp.local";
    return lower.find(std::string(kService) + ".") != std::string::npos ||
           std::string_view(lower).ends_with(kService);
}

bool
isUsableHostName(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (char c : host)
    {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' ||
                  c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::string>
GetPrinterURL(const char* deviceURI, bool followPrintServers)
{
    std::uint16_t version = 0;
    if (!hostVersion(version) || version < kMinimumHostVersion)
        return std::nullopt;
    if (!deviceURI || !*deviceURI)
        return std::nullopt;
    // A service name costs a multicast query: the panes of a dialog share one.
    // Queues of another host's server give other answers for the same URI.
    std::string key = !followPrintServers                ? "named-printer-url\t"
                      : isLocalPrintServer(cupsServer()) ? "printer-url\t"
                                                         : "remote-queue-printer-url\t";
    key += deviceURI;
    std::string uri = deviceURI;
    return sharedAnswer(
        key, kPrinterURLWaitLimit + kPrintServerTimeLimit,
        [&uri, followPrintServers] { return printerURLFor(uri.c_str(), followPrintServers); });
}

std::optional<std::string>
printerURLFor(const char* deviceURI, bool followPrintServers)
{
    if (!deviceURI || !*deviceURI)
        return std::nullopt;
    // Through print servers to the printer's own device URI.  The queue is
    // on the print server in use; when that is another host, so is a
    // loopback address in the device URI.
    std::optional<std::string> printerURI =
        followPrintServers ? printerDeviceURI(deviceURI, isLocalPrintServer(cupsServer()))
                           : std::string(deviceURI);
    if (!printerURI)
        return std::nullopt;
    deviceURI = printerURI->c_str();
    char scheme[32], user[256], host[HTTP_MAX_HOST], resource[HTTP_MAX_URI];
    int port = 0;
    host[0] = '\0';
    if (httpSeparateURI(HTTP_URI_CODING_ALL, deviceURI, scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        !host[0])
        return std::nullopt;
    std::string hostName = host;

    // A service instance name: ask for its service record.
    if (isServiceInstanceName(hostName) && hostName.size() < kMaxHostNameBytes)
        if (auto target = serviceTarget(hostName))
            hostName = *target;

    // An IPv6 literal needs its brackets back in a URL.
    if (hostName.find(':') != std::string::npos)
        hostName = "[" + hostName + "]";
    return "http://" + hostName;
}

std::string
modelNumberFromModelName(std::string_view modelName)
{
    for (char c : modelName)
        if (static_cast<unsigned char>(c) >= 0x80)
            return kUnknownModelNumber;
    std::size_t first = std::string_view::npos, last = std::string_view::npos;
    for (std::size_t i = 0; i < modelName.size(); ++i)
        if (isDigit(modelName[i]))
        {
            if (first == std::string_view::npos)
                first = i;
            last = i;
        }
    if (first == std::string_view::npos)
        return kUnknownModelNumber;
    return std::string(modelName.substr(first, last - first + 1));
}

std::string
MyGetPrinterCupsModelNumber(const ppd_file_t* ppd)
{
    if (!ppd || !ppd->modelname)
        return kUnknownModelNumber;
    return modelNumberFromModelName(ppd->modelname);
}

std::string
MyGetPrinterCupsModelNumber(const char* ppdPath)
{
    if (!ppdPath)
        return kUnknownModelNumber;
    PPDFile ppd(ppdOpenFile(ppdPath));
    return MyGetPrinterCupsModelNumber(ppd.get());
}

} // namespace norvi::printer
