// Printer URL from device URIs, model numbers from PPDs, echo packets and reachability on loopback.
#include "pde-common/printer/PrinterAddress.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "pde-common/printer/Reachability.h"
#include "tests/support/ScopedEnv.h"
#include "tests/unit/printer/ChildProcess.h"
#include "tests/unit/printer/ScopedCupsServer.h"

namespace
{

using namespace norvi::printer;

TEST(PrinterURL, FromDeviceURIsWithoutServiceNames)
{
    struct Case
    {
        const char* uri;
        std::optional<std::string> expected;
    } cases[] = {
        {"ipp://printer.local/ipp/print", "http://printer.local"},
        {"ipp://PRINTER.LOCAL:631/ipp/print", "http://PRINTER.LOCAL"},
        {"socket://10.0.0.5:9100", "http://10.0.0.5"},
        {"lpd://ann@printer.example.com/queue", "http://printer.example.com"},
        {"usb://Norvi/C4500?serial=123", "http://Norvi"},
        {"ipp://[fe80::1]:631/ipp", "http://[fe80::1]"},
        // The forms lpinfo -v lists and lpadmin -v takes for network printers
        // that are not service names.
        {"ipps://Office-Printer.local:443/ipp/print", "http://Office-Printer.local"},
        {"ipp://printer.local.:631/ipp/print", "http://printer.local."},
        {"socket://printer.local:9100", "http://printer.local"},
        {"socket://192.168.1.20", "http://192.168.1.20"},
        {"lpd://printer.local/PASSTHRU", "http://printer.local"},
        {"lpd://192.168.1.20/queue?reserve=rfc1179", "http://192.168.1.20"},
        {"file:///dev/null", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrinterURL(c.uri), c.expected) << (c.uri ? c.uri : "(null)");
}

// A queue of another host's print server has that host's loopback in its device URI: the panes
// must not send the PIN to this desktop's own web port.  Nothing here is asked over the network.
TEST(PrinterURL, LoopbackOfTheServersHost)
{
    struct Case
    {
        const char* server; // CUPS_SERVER
        const char* uri;
        std::optional<std::string> expected;
    } cases[] = {
        {"/run/cups/cups.sock", "socket://127.0.0.1:9100", "http://127.0.0.1"},
        {"localhost:631", "socket://localhost:9100", "http://localhost"},
        {"[::1]:631", "socket://[::1]:9100", "http://[::1]"},
        {"print.example.com", "socket://127.0.0.1:9100", std::nullopt},
        {"print.example.com:631", "socket://localhost:9100", std::nullopt},
        {"10.0.0.2", "ipp://127.0.0.1:8000/ipp/print/c4500", std::nullopt},
        {"print.example.com", "socket://10.0.0.5:9100", "http://10.0.0.5"},
    };
    for (const Case& c : cases)
    {
        norvi::test::ScopedCupsServer server(c.server);
        EXPECT_EQ(printerURLFor(c.uri), c.expected) << c.server << " " << c.uri;
        // The administrator's own address for the printer is used as it is.
        EXPECT_TRUE(printerURLFor(c.uri, false)) << c.server << " " << c.uri;
    }
}

// Which hosts are asked for their service record (the query itself runs in a
// network namespace of its own, in e2e/printer-net.sh).
TEST(PrinterURL, ServiceInstanceNamesWithAndWithoutTheFinalDot)
{
    struct Case
    {
        const char* host;
        bool service;
    } cases[] = {
        {"Office Printer._ipp._tcp.local.", true},
        {"Office Printer._ipp._tcp.local", true},
        {"Office Printer._ipps._tcp.local", true},
        {"Office Printer._pdl-datastream._tcp.local", true},
        {"Office Printer._printer._tcp.local", true},
        {"Office Printer._IPP._TCP.LOCAL", true},
        {"printer.local", false},
        {"printer.local.", false},
        {"Office._ipp._udp.local", false},
        {"_tcp.local", false},
        {"Office._ipp._tcp.localhost", false},
        {"Office._ipp._tcp.local.example.com", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isServiceInstanceName(c.host), c.service) << c.host;
}

TEST(PrinterURL, OldHostVersionHasNoURL)
{
    {
        norvi::test::ScopedEnv host("NORVI_HOST_VERSION", "0x1010");
        EXPECT_EQ(GetPrinterURL("socket://10.0.0.5"), std::nullopt);
    }
    norvi::test::ScopedEnv host("NORVI_HOST_VERSION", "0x1020");
    EXPECT_EQ(GetPrinterURL("socket://10.0.0.5"), "http://10.0.0.5");
}

TEST(PrinterURL, UsableHostNames)
{
    struct Case
    {
        const char* host;
        bool usable;
    } cases[] = {
        {"printer9.local.", true},
        {"printer-9_a.example.com", true},
        {"10.0.0.5", true},
        {"", false},
        {"Office Printer.local.", false},
        {"evil.com/path", false},
        {"user@host", false},
        {"h\xC3\xB6st.local.", false},
        {"host:80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUsableHostName(c.host), c.usable) << "\"" << c.host << "\"";
    EXPECT_FALSE(isUsableHostName(std::string(256, 'a')));
}

TEST(ModelNumber, FromModelNames)
{
    struct Case
    {
        const char* modelName;
        const char* expected;
    } cases[] = {
        {"Norvi C4820DN", "4820"},
        {"Norvi C4500", "4500"},
        {"Norvi 12 Series 34 PS", "12 Series 34"},
        {"7", "7"},
        {"Norvi Laser", "0000"},
        {"", "0000"},
        {"N\xC3\xB6rvi 4820", "0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modelNumberFromModelName(c.modelName), c.expected) << c.modelName;
}

TEST(ModelNumber, FromPPDFiles)
{
    EXPECT_EQ(MyGetPrinterCupsModelNumber(NORVI_SOURCE_DIR "/ppd/norvi-c4500.ppd"), "4500");
    EXPECT_EQ(MyGetPrinterCupsModelNumber("/nonexistent/printer.ppd"), "0000");
    EXPECT_EQ(MyGetPrinterCupsModelNumber(static_cast<const char*>(nullptr)), "0000");
    EXPECT_EQ(MyGetPrinterCupsModelNumber(static_cast<const ppd_file_t*>(nullptr)), "0000");
}

TEST(EchoPacket, InternetChecksum)
{
    // The worked example of RFC 1071: words 0001 f203 f4f5 f6f7 sum to ddf2.
    const std::uint8_t example[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    std::uint16_t sum = in_cksum(example, sizeof example);
    std::uint8_t bytes[2];
    std::memcpy(bytes, &sum, 2);
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[1], 0x0d);

    // A trailing odd byte counts as the first byte of a word.
    const std::uint8_t odd[] = {0x00, 0x01, 0xf2};
    const std::uint8_t padded[] = {0x00, 0x01, 0xf2, 0x00};
    EXPECT_EQ(in_cksum(odd, sizeof odd), in_cksum(padded, sizeof padded));
}

TEST(EchoPacket, Layout)
{
    auto p = buildEchoRequest({0x34, 0x12}, 0x0102, 0x11223344, 0x000A0B0C);
    EXPECT_EQ(p[0], 8);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[4], 0x34);
    EXPECT_EQ(p[5], 0x12);
    EXPECT_EQ(p[6], 0x02) << "sequence is little-endian";
    EXPECT_EQ(p[7], 0x01);
    for (std::size_t i = 8; i < 28; ++i)
        EXPECT_EQ(p[i], 0) << "padding byte " << i;
    const std::uint8_t time[] = {0x44, 0x33, 0x22, 0x11, 0x0C, 0x0B, 0x0A, 0x00};
    EXPECT_EQ(std::memcmp(&p[28], time, 8), 0);
    EXPECT_EQ(in_cksum(p.data(), p.size()), 0) << "a packet with its checksum sums to zero";
}

TEST(EchoPacket, WhichDatagramsAreOurReplies)
{
    const std::array<std::uint8_t, 2> id = {0x34, 0x12};
    auto reply = buildEchoRequest(id, 0, 1, 2);
    reply[0] = 0; // echo reply
    std::vector<std::uint8_t> ip(20, 0);
    ip[0] = 0x45; // IPv4, 20-byte header
    std::vector<std::uint8_t> raw = ip;
    raw.insert(raw.end(), reply.begin(), reply.end());
    std::vector<std::uint8_t> rawOptions(24, 0);
    rawOptions[0] = 0x46; // 24-byte header with options
    rawOptions.insert(rawOptions.end(), reply.begin(), reply.end());

    auto request = reply;
    request[0] = 8;
    auto otherId = reply;
    otherId[4] = 0x35;

    EXPECT_TRUE(isEchoReply(ICMPSocketKind::kDatagram, reply.data(), reply.size(), id));
    EXPECT_FALSE(isEchoReply(ICMPSocketKind::kDatagram, reply.data(), 35, id)) << "short";
    EXPECT_FALSE(isEchoReply(ICMPSocketKind::kDatagram, request.data(), request.size(), id));
    EXPECT_FALSE(isEchoReply(ICMPSocketKind::kDatagram, otherId.data(), otherId.size(), id))
        << "another process's identifier";
    EXPECT_TRUE(isEchoReply(ICMPSocketKind::kRaw, raw.data(), raw.size(), id));
    EXPECT_TRUE(isEchoReply(ICMPSocketKind::kRaw, rawOptions.data(), rawOptions.size(), id));
    EXPECT_FALSE(isEchoReply(ICMPSocketKind::kRaw, reply.data(), reply.size(), id))
        << "a raw datagram starts with the IP header";
    raw[0] = 0x44; // header length below 20 bytes
    EXPECT_FALSE(isEchoReply(ICMPSocketKind::kRaw, raw.data(), raw.size(), id));
    EXPECT_FALSE(isEchoReply(ICMPSocketKind::kRaw, nullptr, 0, id));
}

TEST(Reachability, URLHosts)
{
    struct Case
    {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://printer9.local.", "printer9.local."},
        {"http://10.0.0.5/device.xml?x=1", "10.0.0.5"},
        {"http://ann:pin@10.0.0.5:8080/p", "10.0.0.5"},
        {"http://[fe80::1]:80/", "fe80::1"},
        {"http://", ""},
        {"printer", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlHost(c.url), c.host) << c.url;
}

TEST(Reachability, ArgumentsAndLookups)
{
    EXPECT_EQ(SimplePing(nullptr, 1, 200, true), EINVAL);
    EXPECT_EQ(SimplePing("127.0.0.1", 0, 200, true), EINVAL);
    EXPECT_EQ(SimplePing("127.0.0.1", 1, 0, true), EINVAL);

    sockaddr_in address{};
    EXPECT_EQ(LookupHostAddress(nullptr, &address), EINVAL);
    EXPECT_EQ(LookupHostAddress("127.0.0.1", nullptr), EINVAL);
    ASSERT_EQ(LookupHostAddress("127.0.0.1", &address), 0);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(address.sin_port, 0);
    ASSERT_EQ(LookupHostAddress("localhost", &address), 0);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    bool received = true;
    ICMPSocket none;
    EXPECT_EQ(WaitAndPrintICMPs(none, 200, true, nullptr), EINVAL);
    EXPECT_EQ(WaitAndPrintICMPs(none, 0, true, &received), EINVAL);
}

// Whether the loopback answers; how long the waits are is each call's own limit (no bound on
// the wall clock here, which a busy machine could break).
TEST(Reachability, LoopbackAnswers)
{
    EXPECT_EQ(SimplePing("127.0.0.1", 2, 200, false), 0);
    EXPECT_TRUE(PrinterIsReachable("http://127.0.0.1"));
    EXPECT_TRUE(PrinterIsReachable("http://localhost/device.xml"));

    EXPECT_FALSE(PrinterIsReachable(""));
    EXPECT_FALSE(PrinterIsReachable("http://"));
    EXPECT_FALSE(PrinterIsReachable("http://" + std::string(256, 'a')));
}

} // namespace
