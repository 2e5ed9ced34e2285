// The printer behind print-server queues: which URIs are servers' queues, and the walk from a
// client queue's device URI through servers (answers from a table) to the printer's.
#include "pde-common/printer/PrintServer.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace norvi::printer;

TEST(PrintServer, KindsOfURI)
{
    struct Case
    {
        const char* uri;
        bool serverQueue; // isPrintServerQueueURI
        bool loopback;    // isLoopbackURI
        bool network;     // isNetworkPrinterURI
    } cases[] = {
        {"ipp://server/printers/norvi", true, false, true},
        {"ipps://server:443/printers/norvi?waitjob=false", true, false, true},
        {"http://server:631/classes/office", true, false, true},
        {"HTTPS://server/printers/norvi", true, false, true},
        {"ipp://printer.local/ipp/print", false, false, true},
        {"ipp://server/printers/", false, false, true},
        {"dnssd://Norvi%20C4500%20%40%20server._ipp._tcp.local./cups?uuid=1", true, false, true},
        {"dnssd://Norvi%20C4500._ipp._tcp.local./?uuid=1", false, false, true},
        {"socket://10.0.0.5:9100", false, false, true},
        {"lpd://printer/queue", false, false, true},
        {"ipp://localhost:631/printers/norvi", true, true, true},
        {"socket://127.0.0.1:9100", false, true, true},
        {"socket://127.8.9.10", false, true, true},
        {"ipp://LOCALHOST./printers/x", true, true, true},
        {"ipp://[::1]:631/printers/x", true, true, true},
        // Other spellings of this host that connect to it all the same.
        {"socket://127.1:9100", false, true, true},
        {"socket://0x7f.1", false, true, true},
        {"socket://0.0.0.0:9100", false, true, true},
        {"socket://[0:0:0:0:0:0:0:1]:9100", false, true, true},
        {"socket://[::]:9100", false, true, true},
        {"ipp://[::ffff:127.0.0.1]/printers/x", true, true, true},
        {"socket://printer.localhost.:9100", false, true, true},
        // Names and addresses that only look like it.
        {"socket://[::ffff:10.0.0.5]", false, false, true},
        {"socket://128.0.0.1", false, false, true},
        {"socket://127.example", false, false, true},
        {"socket://localhost.example", false, false, true},
        {"usb://Norvi/C4500?serial=1", false, false, false},
        {"file:///dev/null", false, false, false},
        {"parallel:/dev/lp0", false, false, false},
        {"", false, false, false},
        {"not a uri", false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(isPrintServerQueueURI(c.uri), c.serverQueue) << c.uri;
        EXPECT_EQ(isLoopbackURI(c.uri), c.loopback) << c.uri;
        EXPECT_EQ(isNetworkPrinterURI(c.uri), c.network) << c.uri;
    }
}

TEST(PrintServer, PrinterApplicationURIs)
{
    // These cases expect a host and a path of /ipp/print, optionally followed by a further
    // segment. /ipp/printer, a server queue, and a URI without a host do not match.
    const std::pair<const char*, bool> cases[] = {
        {"ipp://127.0.0.1:8000/ipp/print/c4500", true},
        {"ipps://apps.example/ipp/print/c4500?waitjob=false", true},
        {"ipp://printer.local/ipp/print", true},
        {"ipp://printer.local/ipp/printer", false},
        {"ipp://server/printers/norvi", false},
        {"socket://10.0.0.5:9100", false},
        {"dnssd://C4500._ipp._tcp.local./?uuid=1", false},
        {"ipp:///ipp/print/c4500", false},
    };
    for (const auto& [uri, expected] : cases)
        EXPECT_EQ(isPrinterApplicationURI(uri), expected) << uri;
}

// The print server in use, as cupsServer() names it (CUPS_SERVER, ServerName): is it this host?
TEST(PrintServer, LocalPrintServers)
{
    // A value starting with "/" is taken as a local socket path. Otherwise the host part counts,
    // whether or not a port or a "/version=" suffix follows: localhost, any 127/8 address, or ::1
    // with or without brackets. An unclosed bracket, an empty string and nullptr are not local.
    const std::pair<const char*, bool> cases[] = {
        {"/run/cups/cups.sock", true},
        {"/tmp/norvi-e2e/cups.sock", true},
        {"localhost", true},
        {"LOCALHOST.", true},
        {"localhost:631", true},
        {"localhost/version=1.1", true},
        {"127.0.0.1", true},
        {"127.0.0.1:8631", true},
        {"127.1.2.3", true},
        {"::1", true},
        {"[::1]", true},
        {"[::1]:631", true},
        {"print.example.com", false},
        {"print.example.com:631", false},
        {"10.0.0.2:631", false},
        {"[fd00::2]:631", false},
        {"fd00::2", false},
        {"[::1", false},
        {"127.0.0.1.example", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& [server, local] : cases)
        EXPECT_EQ(isLocalPrintServer(server), local)
            << (server ? server : "(null)") << ": expected " << (local ? "this host" : "another");
}

// Servers that answer from a table: queue URI -> answer; a URI missing is silent.
struct Servers
{
    // The queue URI asked for, mapped to the answer to give. A URI missing from the map gets a
    // default QueueAnswer.
    std::map<std::string, QueueAnswer> answers;
    // Each URI asked, in order, so a test can count the hops.
    std::vector<std::string> asked;
    // The time limit passed with each ask, so a test can check that every one lies within range.
    std::vector<std::chrono::milliseconds> limits;

    QueueAsker
    asker()
    {
        // The lambda captures `this`, so the Servers object must outlive every use of the returned
        // asker. The test loop keeps it alive for the whole call.
        return [this](const std::string& uri, std::chrono::milliseconds limit) {
            asked.push_back(uri);
            limits.push_back(limit);
            auto it = answers.find(uri);
            // A default QueueAnswer has `answered` false, the same as a real server that never
            // replies.
            return it == answers.end() ? QueueAnswer{} : it->second;
        };
    }
};

QueueAnswer
server(const char* deviceURI)
{
    // Sets both flags and the device URI the server reports. A null deviceURI leaves the URI
    // empty, which gives the "hiding its device URI" case.
    return QueueAnswer{true, true, deviceURI ? std::optional<std::string>(deviceURI) : std::nullopt,
                       std::nullopt};
}

// A Printer Application of ours, naming the printer behind it.
QueueAnswer
application(const char* address)
{
    // The address is always present, even when it is an empty string as in the USB case. Only the
    // second flag distinguishes this from server().
    return QueueAnswer{true, false, std::nullopt, std::string(address)};
}

// The queue whose device URI is followed is another host's (CUPS_SERVER names a remote server).
constexpr bool kRemoteQueue = false;

TEST(PrintServer, WalksToThePrinter)
{
    // Answered, but with neither a device URI nor an address. The walk then takes the URI it asked
    // about as the printer.
    const QueueAnswer printerItself{true, false, std::nullopt, std::nullopt};
    struct Case
    {
        const char* name;
        const char* deviceURI;
        std::map<std::string, QueueAnswer> answers;
        std::optional<std::string> expected;
        // How many times the asker was called. The looping case expects exactly
        // kPrintServerMaxHops.
        std::size_t asked;           // servers asked
        bool queueOnThisHost = true; // kRemoteQueue: the queue is another host's
    } cases[] = {
        {"a printer's own URI needs no look-up",
         "socket://10.0.0.5:9100",
         {},
         "socket://10.0.0.5:9100",
         0},
        {"a loopback printer of this host's queue is this host's",
         "socket://127.0.0.1:9100",
         {},
         "socket://127.0.0.1:9100",
         0},
        {"a remote queue's loopback printer is that host's: no printer",
         "socket://127.0.0.1:9100",
         {},
         std::nullopt,
         0,
         kRemoteQueue},
        {"... in any spelling of the loopback",
         "socket://127.1",
         {},
         std::nullopt,
         0,
         kRemoteQueue},
        {"a remote queue's application on its loopback is not asked",
         "ipp://localhost:8000/ipp/print/c4500",
         {{"ipp://localhost:8000/ipp/print/c4500", application("10.0.0.5")}},
         std::nullopt,
         0,
         kRemoteQueue},
        {"a remote queue's network printer is the printer",
         "socket://10.0.0.5:9100",
         {},
         "socket://10.0.0.5:9100",
         0,
         kRemoteQueue},
        {"a remote queue forwarding to a server on its loopback: no printer",
         "ipp://localhost:631/printers/norvi",
         {{"ipp://localhost:631/printers/norvi", server("socket://10.0.0.5:9100")}},
         std::nullopt,
         0,
         kRemoteQueue},
        {"a remote queue forwarding to another server is followed",
         "ipps://head/printers/c4500",
         {{"ipps://head/printers/c4500", server("socket://10.0.0.5:9100")}},
         "socket://10.0.0.5:9100",
         1,
         kRemoteQueue},
        {"one server",
         "ipp://server/printers/norvi",
         {{"ipp://server/printers/norvi", server("socket://10.0.0.5:9100")}},
         "socket://10.0.0.5:9100",
         1},
        {"two servers",
         "ipp://branch:631/printers/norvi",
         {{"ipp://branch:631/printers/norvi", server("ipps://head/printers/c4500")},
          {"ipps://head/printers/c4500",
           server("dnssd://C4500._pdl-datastream._tcp.local./?uuid=2")}},
         "dnssd://C4500._pdl-datastream._tcp.local./?uuid=2",
         2},
        {"an IPP printer at a queue-like path is the printer",
         "ipp://10.0.0.7/printers/main",
         {{"ipp://10.0.0.7/printers/main", printerItself}},
         "ipp://10.0.0.7/printers/main",
         1},
        {"a silent server: no printer", "ipp://server/printers/norvi", {}, std::nullopt, 1},
        {"a server hiding its device URI: no printer",
         "ipp://server/printers/norvi",
         {{"ipp://server/printers/norvi", server(nullptr)}},
         std::nullopt,
         1},
        {"the server's USB printer: no printer",
         "ipp://server/printers/norvi",
         {{"ipp://server/printers/norvi", server("usb://Norvi/C4500?serial=9")}},
         std::nullopt,
         1},
        {"the server's file: no printer",
         "ipp://server/printers/norvi",
         {{"ipp://server/printers/norvi", server("file:///tmp/out")}},
         std::nullopt,
         1},
        {"the server's own loopback: no printer",
         "ipp://server/printers/norvi",
         {{"ipp://server/printers/norvi", server("socket://127.0.0.1:9100")}},
         std::nullopt,
         1},
        {"localhost of a server on this host is ours",
         "ipp://localhost:631/printers/norvi",
         {{"ipp://localhost:631/printers/norvi", server("socket://localhost:9100")}},
         "socket://localhost:9100",
         1},
        {"loopback two servers away is not",
         "ipp://localhost:631/printers/norvi",
         {{"ipp://localhost:631/printers/norvi", server("ipp://server/printers/norvi")},
          {"ipp://server/printers/norvi", server("socket://127.0.0.1:9100")}},
         std::nullopt,
         2},
        {"an application over TLS names the printer behind it",
         "ipps://apps.example:8000/ipp/print/c4500",
         {{"ipps://apps.example:8000/ipp/print/c4500", application("10.0.0.5")}},
         "socket://10.0.0.5",
         1},
        {"an application on this host's loopback names the printer behind it",
         "ipp://127.0.0.1:8000/ipp/print/c4500",
         {{"ipp://127.0.0.1:8000/ipp/print/c4500", application("10.0.0.5")}},
         "socket://10.0.0.5",
         1},
        {"another host's application over plain ipp: its address is not used",
         "ipp://apps.example:8000/ipp/print/c4500",
         {{"ipp://apps.example:8000/ipp/print/c4500", application("10.0.0.5")}},
         std::nullopt,
         1},
        {"... nor over plain http",
         "http://10.0.0.9:8000/ipp/print/c4500",
         {{"http://10.0.0.9:8000/ipp/print/c4500", application("10.0.0.5")}},
         std::nullopt,
         1},
        {"a remote queue's application over TLS names the printer behind it",
         "ipps://apps.example/ipp/print/c4500",
         {{"ipps://apps.example/ipp/print/c4500", application("10.0.0.5")}},
         "socket://10.0.0.5",
         1,
         kRemoteQueue},
        {"an application on this host may name a printer on its loopback",
         "ipp://localhost:8000/ipp/print/c4500",
         {{"ipp://localhost:8000/ipp/print/c4500", application("127.0.0.1")}},
         "socket://127.0.0.1",
         1},
        {"another host's application naming its loopback: no printer",
         "ipps://apps.example:8000/ipp/print/c4500",
         {{"ipps://apps.example:8000/ipp/print/c4500", application("127.0.0.1")}},
         std::nullopt,
         1},
        {"an application naming no printer (one on USB): no printer",
         "ipps://apps.example/ipp/print/c4500",
         {{"ipps://apps.example/ipp/print/c4500", application("")}},
         std::nullopt,
         1},
        {"an IPv6 address in brackets",
         "https://apps.example:8000/ipp/print/c4500",
         {{"https://apps.example:8000/ipp/print/c4500", application("fd00::5")}},
         "socket://[fd00::5]",
         1},
        {"an IPP Everywhere printer answers without an address: the printer",
         "ipp://10.0.0.9/ipp/print",
         {{"ipp://10.0.0.9/ipp/print", printerItself}},
         "ipp://10.0.0.9/ipp/print",
         1},
        {"a silent application is taken as the printer",
         "ipp://10.0.0.9:8000/ipp/print/c4500",
         {},
         "ipp://10.0.0.9:8000/ipp/print/c4500",
         1},
        {"a server queue forwarding to an application over TLS",
         "ipp://server/printers/norvi",
         {{"ipp://server/printers/norvi", server("ipps://apps.example:8000/ipp/print/c4500")},
          {"ipps://apps.example:8000/ipp/print/c4500", application("10.0.0.5")}},
         "socket://10.0.0.5",
         2},
        {"a server queue forwarding to an application in the clear: no printer",
         "ipp://server/printers/norvi",
         {{"ipp://server/printers/norvi", server("ipp://apps.example:8000/ipp/print/c4500")},
          {"ipp://apps.example:8000/ipp/print/c4500", application("10.0.0.5")}},
         std::nullopt,
         2},
        {"this host's server forwarding to an application on the loopback",
         "ipp://localhost:631/printers/norvi",
         {{"ipp://localhost:631/printers/norvi", server("ipp://127.0.0.1:8000/ipp/print/c4500")},
          {"ipp://127.0.0.1:8000/ipp/print/c4500", application("10.0.0.5")}},
         "socket://10.0.0.5",
         2},
        {"a loop ends after the last hop",
         "ipp://a/printers/q",
         {{"ipp://a/printers/q", server("ipp://b/printers/q")},
          {"ipp://b/printers/q", server("ipp://a/printers/q")}},
         std::nullopt,
         static_cast<std::size_t>(kPrintServerMaxHops)},
    };
    // The cases also show more rules. A remote queue's loopback targets are neither asked nor
    // returned. A silent server gives no printer, while a silent application URI is returned as
    // the printer. A USB or file device behind a server gives no printer. Servers forwarding to
    // each other stop after kPrintServerMaxHops asks.
    for (const Case& c : cases)
    {
        // A fresh Servers object for each case keeps the `asked` counts separate.
        Servers servers{c.answers, {}, {}};
        EXPECT_EQ(printerDeviceURI(c.deviceURI, servers.asker(), c.queueOnThisHost), c.expected)
            << c.name;
        EXPECT_EQ(servers.asked.size(), c.asked) << c.name;
        // Every ask must get a positive time limit no longer than kPrintServerTimeLimit.
        for (std::chrono::milliseconds limit : servers.limits)
            EXPECT_TRUE(limit.count() > 0 && limit <= kPrintServerTimeLimit) << c.name;
    }
}

TEST(PrintServer, NoLookUpWithoutAnAsker)
{
    // With an empty asker a server queue cannot be followed and yields nothing. A printer's own
    // URI is still returned.
    EXPECT_EQ(printerDeviceURI("ipp://server/printers/norvi", QueueAsker{}), std::nullopt);
    EXPECT_EQ(printerDeviceURI("socket://10.0.0.5", QueueAsker{}), "socket://10.0.0.5");
}

TEST(PrintServer, ServerQueueAddress)
{
    // The cases show how the URI is split up. The scheme decides `encrypted`, the query is left
    // out of `resource`, and `name` is the last path segment. An ipp URI with no port gets 631,
    // and a socket URI is not a server queue.
    std::optional<ServerQueue> q = printServerQueue(
        "ipps://server.example:8631/printers/norvi?waitjob=false", std::chrono::milliseconds(100));
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->encrypted);
    EXPECT_EQ(q->host, "server.example");
    EXPECT_EQ(q->port, 8631);
    EXPECT_EQ(q->resource, "/printers/norvi");
    EXPECT_EQ(q->name, "norvi");
    q = printServerQueue("ipp://server/classes/office", std::chrono::milliseconds(100));
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->encrypted);
    EXPECT_EQ(q->port, 631);
    EXPECT_EQ(q->name, "office");
    EXPECT_FALSE(printServerQueue("socket://server:9100", std::chrono::milliseconds(100)));
}

// A real request to a port where nothing answers ends quickly and counts as no answer.
TEST(PrintServer, AskingNobodyIsNoAnswer)
{
    auto start = std::chrono::steady_clock::now();
    QueueAnswer a =
        askPrintServerQueue("ipp://127.0.0.1:9/printers/norvi", std::chrono::milliseconds(1500));
    EXPECT_FALSE(a.answered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

} // namespace
