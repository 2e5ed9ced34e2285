// The printer calls the panes make go through the shared answers once these are set: each answer
// kept under its printer's key is what every later call gets, with no look-up or traffic of its
// own; other printers and the unshared calls look up themselves.
#include "pde-common/printer/SharedLookups.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <string>

#include "pde-common/printer/MulticastDNS.h"
#include "pde-common/printer/PrinterAddress.h"
#include "pde-common/printer/Reachability.h"
#include "tests/unit/printer/ScopedCupsServer.h"

namespace norvi::printer
{
namespace
{

using namespace std::chrono_literals;

// Sets the answers for one test and clears them after it.
class SharedLookupsTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        useSharedAnswers(&answers);
    }
    void
    TearDown() override
    {
        useSharedAnswers(nullptr);
    }

    // Keep answer under key as if a look-up had found it.
    void
    seed(const std::string& key, SharedAnswers::Answer answer)
    {
        ASSERT_TRUE(answers.answer(key, 0ms, [&] { return answer; }).settled);
    }

    // The answer kept under key; fails the test when there is none yet.
    SharedAnswers::Answer
    kept(const std::string& key)
    {
        bool lookedUp = false;
        SharedAnswers::Answer a = answers
                                      .answer(key, 0ms,
                                              [&] {
                                                  lookedUp = true;
                                                  return SharedAnswers::Answer();
                                              })
                                      .answer;
        EXPECT_FALSE(lookedUp) << "nothing was kept under " << key;
        return a;
    }

    SharedAnswers answers;
};

std::string
dotted(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : "";
}

TEST_F(SharedLookupsTest, ReachabilityIsAskedOncePerAddress)
{
    // Addresses of a test network that nothing here could answer for, and the
    // loopback, which always answers: only the kept answers decide.
    seed("reachable\t192.0.2.55", std::string("192.0.2.55"));
    seed("reachable\t127.0.0.1", std::nullopt);
    seed("host-address\tprinter.example", std::string("192.0.2.55"));
    EXPECT_TRUE(PrinterIsReachable("http://192.0.2.55"));
    EXPECT_TRUE(PrinterIsReachable("http://192.0.2.55:8080/device.xml"));
    EXPECT_TRUE(PrinterIsReachable("http://printer.example")) << "the name's address answered";
    EXPECT_FALSE(PrinterIsReachable("http://127.0.0.1")) << "a kept failure holds for the session";

    // A host no one has asked about is asked, and its answer kept.
    EXPECT_TRUE(PrinterIsReachable("http://127.0.0.2"));
    EXPECT_EQ(kept("reachable\t127.0.0.2"), std::optional<std::string>("127.0.0.2"));

    // Without shared answers every call asks again.
    useSharedAnswers(nullptr);
    EXPECT_TRUE(PrinterIsReachable("http://127.0.0.1"));
}

TEST_F(SharedLookupsTest, HostNamesAreLookedUpOnce)
{
    seed("host-address\tprinter.example", std::string("192.0.2.7"));
    seed("host-address\tgone.example", std::nullopt);
    sockaddr_in address{};
    ASSERT_EQ(LookupHostAddress("printer.example", &address), 0);
    EXPECT_EQ(dotted(address), "192.0.2.7");
    EXPECT_EQ(ResolveToIP("printer.example"), "192.0.2.7");
    EXPECT_EQ(LookupHostAddress("gone.example", &address), EHOSTUNREACH);
    EXPECT_EQ(ResolveToIP("gone.example"), "gone.example");

    // Dotted text is taken as it stands and nothing is kept for it.
    ASSERT_EQ(LookupHostAddress("192.0.2.9", &address), 0);
    EXPECT_EQ(dotted(address), "192.0.2.9");
    EXPECT_EQ(
        answers.answer("host-address\t192.0.2.9", 0ms, [] { return std::string("new"); }).answer,
        std::optional<std::string>("new"));

    // A name the resolver knows is asked once and kept.
    ASSERT_EQ(LookupHostAddress("localhost", &address), 0);
    EXPECT_EQ(kept("host-address\tlocalhost"), std::optional<std::string>(dotted(address)));
}

TEST_F(SharedLookupsTest, PrinterURLIsWorkedOutOncePerDeviceURI)
{
    // The keys below are those of queues on this host's print server.
    test::ScopedCupsServer local("localhost");
    // A service name would cost a multicast query: its kept answer is used.
    seed("printer-url\tdnssd://Office._ipp._tcp.local./", std::string("http://office.local."));
    EXPECT_EQ(GetPrinterURL("dnssd://Office._ipp._tcp.local./"),
              std::optional<std::string>("http://office.local."));
    // Another printer is worked out itself, and kept.
    EXPECT_EQ(GetPrinterURL("socket://192.0.2.8:9100"),
              std::optional<std::string>("http://192.0.2.8"));
    EXPECT_EQ(kept("printer-url\tsocket://192.0.2.8:9100"),
              std::optional<std::string>("http://192.0.2.8"));
    // Device URIs without a host give nothing, and that is kept too.
    EXPECT_EQ(GetPrinterURL("file:///dev/null"), std::nullopt);
    EXPECT_EQ(kept("printer-url\tfile:///dev/null"), std::nullopt);
}

// The same device URI means another printer on another host's server: an answer kept while this
// host's server was in use is not given for a remote server's queue.
TEST_F(SharedLookupsTest, PrinterURLIsKeptPerServerHost)
{
    {
        test::ScopedCupsServer server("localhost");
        EXPECT_EQ(GetPrinterURL("socket://127.0.0.1:9100"),
                  std::optional<std::string>("http://127.0.0.1"));
    }
    test::ScopedCupsServer server("print.example.com");
    EXPECT_EQ(GetPrinterURL("socket://127.0.0.1:9100"), std::nullopt);
}

} // namespace
} // namespace norvi::printer
