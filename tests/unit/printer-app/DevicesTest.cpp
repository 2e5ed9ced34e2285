// The application's socket device: a connection per job, a job that waits for a printer that
// is off, and the device id over SNMP.  A raw-socket printer on loopback keeps what each
// connection brings.  (The IPP device is tried end to end, with a CUPS server's queue.)
#include "printer-app/Devices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileUtil.h"
#include "printer-app/SocketDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"

namespace
{

using namespace norvi;
using namespace norvi::printerapp;

//
// 'RawPrinter' - Listens on a loopback port and keeps each connection's bytes, read until the
// client ends it; a connection is answered only once the one before has ended, as such
// printers do.
//
class RawPrinter
{
  public:
    explicit RawPrinter(int port = 0)
    {
        listener_.reset(socket(AF_INET, SOCK_STREAM, 0));
        int on = 1;
        setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        if (bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            listen(listener_.get(), 4) != 0)
            return;
        socklen_t len = sizeof(addr);
        getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawPrinter() { stop(); }

    int
    port() const
    {
        return port_;
    }
    // The printer switched off: no connection is taken any more.
    void
    stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        listener_.reset();
    }
    std::vector<std::string>
    connections()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return connections_;
    }
    // Waits (at most 5 s) until count connections have ended.
    bool
    waitFor(std::size_t count)
    {
        for (int i = 0; i < 500; i++)
        {
            if (connections().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    void
    serve()
    {
        while (!stopping_)
        {
            pollfd p{listener_.get(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            FileDescriptor conn(accept(listener_.get(), nullptr, nullptr));
            std::string got;
            char buffer[4096];
            for (int idle = 0; conn.valid() && idle < 100 && !stopping_;)
            {
                pollfd c{conn.get(), POLLIN, 0};
                if (poll(&c, 1, 50) <= 0)
                {
                    idle++;
                    continue;
                }
                ssize_t n = read(conn.get(), buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            std::lock_guard<std::mutex> hold(lock_);
            connections_.push_back(got);
        }
    }

    FileDescriptor listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> connections_;
};

void
sendJob(pappl_device_t* device, const std::string& data)
{
    ASSERT_EQ(papplDeviceWrite(device, data.data(), data.size()),
              static_cast<ssize_t>(data.size()));
    papplDeviceFlush(device);
}

TEST(SocketDevice, EachJobHasAConnectionOfItsOwnAndWaitsForAPrinterThatIsOff)
{
    // Registered before anything else of PAPPL's device layer, as the application does; PAPPL's
    // other schemes are there all the same.
    ASSERT_EQ(RegisterDevices(), kStatusOk);
    EXPECT_TRUE(papplDeviceIsSupported("usb://Maker/Model") ||
                papplDeviceIsSupported("dnssd://Printer._pdl-datastream._tcp.local/"));
    // PAPPL's file device is left out: a file: URI opens nothing, and nothing is written.
    TempFolder dir;
    ASSERT_TRUE(dir.create("/tmp", "socket-device-"));
    std::string fileUri = "file://" + dir.path() + "/out.prn";
    pappl_device_t* file = papplDeviceOpen(fileUri.c_str(), "test", nullptr, nullptr);
    EXPECT_EQ(file, nullptr) << "PAPPL's file device is there";
    if (file)
        papplDeviceClose(file);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.prn"));

    auto printer = std::make_unique<RawPrinter>();
    ASSERT_GT(printer->port(), 0);
    std::string uri = "socket://127.0.0.1:" + std::to_string(printer->port());
    pappl_device_t* device = papplDeviceOpen(uri.c_str(), "test", nullptr, nullptr);
    ASSERT_NE(device, nullptr);

    // Two jobs, two connections, each ended as its job ends.
    for (const char* job : {"%!PS job one\n", "%!PS job two\n"})
    {
        std::string reason;
        ASSERT_EQ(BeginDeviceJob(device, {}, nullptr, &reason), kStatusOk) << reason;
        sendJob(device, job);
        ASSERT_EQ(EndDeviceJob(device, true, nullptr), kStatusOk);
    }
    ASSERT_TRUE(printer->waitFor(2));
    EXPECT_EQ(printer->connections(),
              (std::vector<std::string>{"%!PS job one\n", "%!PS job two\n"}));

    // The printer is switched off between jobs: the next job waits, and stops waiting when told.
    int port = printer->port();
    printer.reset();
    int asked = 0;
    std::string reason;
    EXPECT_EQ(BeginDeviceJob(
                  device, {}, [&](int, const std::string&) { return ++asked < 3; }, &reason),
              kStatusFailed);
    EXPECT_EQ(asked, 3);
    EXPECT_NE(reason.find("does not answer"), std::string::npos) << reason;

    // It comes back on while a job waits: the job goes to it.
    std::unique_ptr<RawPrinter> again;
    std::thread switchOn([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        again = std::make_unique<RawPrinter>(port);
    });
    int waits = 0;
    EXPECT_EQ(BeginDeviceJob(
                  device, {}, [&](int, const std::string&) { return ++waits < 60; }, &reason),
              kStatusOk)
        << reason;
    switchOn.join();
    ASSERT_TRUE(again && again->port() == port);
    sendJob(device, "%!PS job three\n");
    papplDeviceClose(device);
    ASSERT_TRUE(again->waitFor(1));
    EXPECT_EQ(again->connections(), (std::vector<std::string>{"%!PS job three\n"}));
}

TEST(SocketDevice, AsksThePrinterForItsDeviceIdOverSNMP)
{
    if (access(NORVI_SNMPD, X_OK) != 0)
        GTEST_SKIP() << "snmpd not installed; scripts/install-deps.sh installs it";
    ASSERT_EQ(RegisterDevices(), kStatusOk);
    TempFolder dir;
    ASSERT_TRUE(dir.create("/tmp", "socket-device-"));
    unsigned port = test::freeUdpPort();
    ASSERT_NE(port, 0u);
    test::writeFile(dir.path() + "/snmpd.conf",
                    "agentAddress udp:127.0.0.1:" + std::to_string(port) +
                        "\nrocommunity public 127.0.0.1\n"
                        "override .1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1 octet_str "
                        "\"MFG:Norvi;MDL:C4500;CMD:POSTSCRIPT;\"\n");
    test::ChildProcess agent;
    ASSERT_TRUE(
        agent.start({NORVI_SNMPD, "-f", "-C", "-c", dir.path() + "/snmpd.conf", "-Lf",
                     dir.path() + "/snmpd.log", "-M", "/dev/null", "-p", dir.path() + "/snmpd.pid"},
                    {"SNMP_PERSISTENT_DIR=" + dir.path(), "MIBS="}));
    SocketDeviceSetSNMPPort(static_cast<std::uint16_t>(port));

    RawPrinter printer;
    std::string uri = "socket://127.0.0.1:" + std::to_string(printer.port());
    pappl_device_t* device = papplDeviceOpen(uri.c_str(), "test", nullptr, nullptr);
    ASSERT_NE(device, nullptr);
    // The agent needs a moment to listen (asked at most 50 times).
    char id[256] = "";
    for (int i = 0; i < 50 && !papplDeviceGetID(device, id, sizeof(id)); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_STREQ(id, "MFG:Norvi;MDL:C4500;CMD:POSTSCRIPT;");
    // A buffer shorter than the id gets as much of it as fits.
    char shortId[64];
    ASSERT_NE(papplDeviceGetID(device, shortId, sizeof(shortId)), nullptr);
    EXPECT_EQ(std::string(shortId), std::string(id).substr(0, 63));
    papplDeviceClose(device);
}

} // namespace
