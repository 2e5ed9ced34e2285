// The Troubleshooting pane's printer queries: toner levels from device status pages, the
// job-accounting exchange against a responder of our own (well-formed, malformed, truncated,
// wrong-request-id and silent replies) and against snmpd, the supply request and reply, and the
// community preference.
#include "troubleshooting/PrinterQueries.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pde-common/snmp/SNMPCodec.h"
#include "platform/Preferences.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"
#include "tests/unit/troubleshooting/SNMPResponder.h"

namespace
{

using namespace norvi::troubleshooting;
using norvi::test::Bytes;
using norvi::test::Responder;
using norvi::test::response;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---------------------------------------------------------------- toner levels

std::string
statusPage(const std::string& supplies)
{
    // The supplies text is wrapped in a minimal device document with a "ready" status.
    return "<?xml version=\"1.0\"?>\n<device><status>ready</status><supplies>" + supplies +
           "</supplies></device>\n";
}

// "missing" leaves out the status element entirely, which differs from "" giving an empty element.
std::string
supply(const std::string& name, const std::string& status)
{
    return "<supply><name>" + name + "</name>" +
           (status == "missing" ? "" : "<status>" + status + "</status>") + "</supply>";
}

TEST(TonerLevels, FromTheDeviceStatusPage)
{
    const std::string colour = supply("Cyan Toner", "0%") + supply("Magenta Toner", "5%") +
                               supply("Yellow Toner", "100%") + supply("Black Toner", "45%");
    struct Case
    {
        const char* name;
        std::string xml;
        // The fields run cyan, magenta, yellow, black, as the failure message prints them. An
        // unchanged black of -1 means no gauge.
        TonerLevels expected;
    } cases[] = {
        {"colour printer: 0, 5, 100 and 45", statusPage(colour), {0, 5, 100, 45}},
        {"monochrome printer: a print cartridge only",
         statusPage(supply("Print Cartridge", "5%")),
         {0, 0, 0, 5}},
        {"a missing status reads 0", statusPage(supply("Black Toner", "missing")), {0, 0, 0, 0}},
        {"non-numeric status reads 0",
         statusPage(supply("Black Toner", "low%") + supply("Cyan Toner", "%")),
         {0, 0, 0, 0}},
        {"an empty status reads 0", statusPage(supply("Black Toner", "")), {0, 0, 0, 0}},
        {"levels outside 0..100 are clamped",
         statusPage(supply("Black Toner", "150%") + supply("Cyan Toner", "-20%") +
                    supply("Yellow Toner", "99999999999999999999%")),
         {0, 0, 100, 100}},
        {"a later black supply wins",
         statusPage(supply("Black Toner", "80%") + supply("Print Cartridge", "30%")),
         {0, 0, 0, 30}},
        {"unknown supplies and a supply without a name change nothing",
         statusPage(supply("Waste Toner", "50%") + "<supply><status>70%</status></supply>"),
         {0, 0, 0, -1}},
        {"no supplies element: no gauge", "<device><status>ready</status></device>", {0, 0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<norvi::printer::XMLTree> tree =
            norvi::printer::xmlTreeCreateWithData(c.xml, "");
        ASSERT_TRUE(tree) << c.name;
        TonerLevels levels;
        // The levels are filled in place. A recognised black supply sets black even with no usable
        // status; see the "missing" case giving 0.
        readTonerLevels(tree.get(), levels);
        EXPECT_EQ(levels, c.expected) << c.name << ": " << levels.cyan << " " << levels.magenta
                                      << " " << levels.yellow << " " << levels.black;
    }
    TonerLevels untouched;
    // A null tree leaves the levels as they were, equal to a default TonerLevels.
    readTonerLevels(nullptr, untouched);
    EXPECT_EQ(untouched, TonerLevels{});
}

TEST(TonerLevels, AnUnreachablePrinterShowsNoGauge)
{
    PrinterQuery q;
    // An empty address means no query at all: unreachable, no address, and black left at -1.
    QueryTonerLevels("", q);
    EXPECT_FALSE(q.reachable);
    EXPECT_TRUE(q.address.empty());
    EXPECT_EQ(q.levels.black, -1);
}

// ---------------------------------------------------------------- SNMP messages

TEST(JobAccountingReply, ValuesAndFaults)
{
    struct Case
    {
        const char* name;
        Bytes message;
        bool parsed;
        // on is 1 when jobAccountingOn accepts the value: 1, 4 and 5 are on, 0 and 2 are off.
        int on;
    } cases[] = {
        {"value 1", response({1}), true, 1},
        {"value 4", response({4}), true, 1},
        {"value 5", response({5}), true, 1},
        {"value 0", response({0}), true, 0},
        {"value 2", response({2}), true, 0},
        {"value -1 cannot be told from an error", response({-1}), false, 0},
        {"wrong request id", response({4}, 3522), false, 0},
        {"truncated",
         [] {
             Bytes m = response({4});
             m.resize(m.size() / 2);
             return m;
         }(),
         false, 0},
        {"garbage", Bytes{0x30, 0x03, 0x02, 0x01, 0x07}, false, 0},
        {"empty", Bytes{}, false, 0},
    };
    for (const Case& c : cases)
    {
        // The value is seeded with -99 and checked only for replies that parse.
        std::int32_t value = -99;
        EXPECT_EQ(ParseJobAcctSNMPReply(&value, c.message), c.parsed) << c.name;
        if (c.parsed)
        {
            EXPECT_EQ(jobAccountingOn(value) ? 1 : 0, c.on) << c.name;
        }
    }
}

TEST(ConsumablesReply, AllBindingsOrNothing)
{
    // The full OID list holds eight entries, as the eight-binding colour reply shows.
    std::vector<const char*> colourOIDs(kConsumablesOIDs.begin(), kConsumablesOIDs.end());
    std::array<std::int32_t, 8> values{};
    EXPECT_TRUE(ParseConsumablesSNMPReply(
        values, response({100, 40, 100, 30, 100, 20, 100, 10}, kSNMPRequestId, colourOIDs), false));
    EXPECT_EQ(values, (std::array<std::int32_t, 8>{100, 40, 100, 30, 100, 20, 100, 10}));

    std::vector<const char*> seven(colourOIDs.begin(), colourOIDs.begin() + 7);
    // In colour mode a reply short of eight bindings is refused outright, not read in part.
    EXPECT_FALSE(ParseConsumablesSNMPReply(
        values, response({1, 2, 3, 4, 5, 6, 7}, kSNMPRequestId, seven), false))
        << "a colour reply needs eight bindings";
    std::vector<const char*> two(colourOIDs.begin(), colourOIDs.begin() + 2);
    values = {};
    // In monochrome mode two bindings are enough; only values[0] and values[1] are written.
    EXPECT_TRUE(ParseConsumablesSNMPReply(values, response({500, 250}, kSNMPRequestId, two), true));
    EXPECT_EQ(values[0], 500);
    EXPECT_EQ(values[1], 250);
    // A -1 in any binding refuses the whole reply, as does a request id other than kSNMPRequestId.
    EXPECT_FALSE(ParseConsumablesSNMPReply(values, response({500, -1}, kSNMPRequestId, two), true));
    EXPECT_FALSE(ParseConsumablesSNMPReply(values, response({500, 250}, 7, two), true));
}

TEST(JobAccountingExchange, RepliesOfAResponderWithinTheBound)
{
    // The fields are port, wait per attempt and attempt count: two attempts of 150 ms give the 0.3
    // s bound.
    const SNMPExchange fast{0, milliseconds(150), 2}; // port set per case
    const double bound = 2 * 0.150;
    // Builds an answer that sends the same datagrams for every request.
    auto always = [](std::vector<Bytes> replies) {
        return [replies](int, const Bytes&) { return replies; };
    };
    struct Case
    {
        const char* name;
        // Answer receives the request's index (0 first) and its bytes, and returns the datagrams
        // to send back.
        Responder::Answer answer;
        // With fromOtherPort set, replies come from a different port, and the expectation is that
        // the exchange ignores them.
        bool fromOtherPort;
        int expected;
        bool waitsFullBound;
    } cases[] = {
        {"accounting on (4)", always({response({4})}), false, 1, false},
        {"accounting off (0)", always({response({0})}), false, 0, false},
        {"silent", always({}), false, 0, true},
        {"malformed", always({Bytes{0x30, 0x82, 0xFF, 0xFF, 0x02}}), false, 0, true},
        {"truncated", always({[] {
             Bytes m = response({4});
             m.resize(20);
             return m;
         }()}),
         false, 0, true},
        {"wrong request id", always({response({4}, 1)}), false, 0, true},
        {"from another port", always({response({4})}), true, 0, true},
        {"a stray datagram, then the reply", always({Bytes{1, 2, 3}, response({5})}), false, 1,
         false},
        {"silent at first, answers the retry",
         [](int n, const Bytes&) {
             return n == 0 ? std::vector<Bytes>{} : std::vector<Bytes>{response({1})};
         },
         false, 1, false},
    };
    // Each case gets a fresh responder; the port from `fast` is replaced by that responder's port.
    for (Case& c : cases)
    {
        Responder agent(c.answer, c.fromOtherPort);
        SNMPExchange exchange = fast;
        exchange.port = agent.port();
        auto start = Clock::now();
        EXPECT_EQ(GetJobAccountingStatus("127.0.0.1", "plinth", exchange), c.expected) << c.name;
        double elapsed = norvi::test::elapsedSince(start);
        // 0.5 s of slack covers scheduling; exceeding it means some wait was not bounded.
        EXPECT_LT(elapsed, bound + 0.5) << c.name << ": the wait exceeded its bound";
        // Cases with no usable reply must use both attempts in full: at least 0.29 s and exactly
        // two requests. A stray datagram followed by a good reply ends early instead.
        if (c.waitsFullBound)
        {
            EXPECT_GE(elapsed, bound - 0.01) << c.name;
            EXPECT_EQ(agent.requests(), 2) << c.name << ": one request per attempt";
        }
    }
}

TEST(JobAccountingExchange, TheRequestCarriesTheCommunity)
{
    Responder agent([](int, const Bytes&) { return std::vector<Bytes>{response({4})}; });
    ASSERT_EQ(GetJobAccountingStatus("127.0.0.1", "s3cret", {agent.port(), milliseconds(300), 1}),
              1);
    // The expected request is built into a packet-sized buffer and trimmed to the returned length,
    // with community "s3cret" and request id 3521. The sent bytes must match it exactly.
    Bytes expected(norvi::snmp::kSNMPPacketSize);
    expected.resize(static_cast<std::size_t>(
        norvi::snmp::SNMPBuildGetRequest(expected, "s3cret", kJobAccountingOID, 3521)));
    EXPECT_EQ(agent.lastRequest(), expected);

    // An empty address or an empty community gives 0 within one 100 ms attempt.
    EXPECT_EQ(GetJobAccountingStatus("", "plinth", {agent.port(), milliseconds(100), 1}), 0)
        << "no address";
    EXPECT_EQ(GetJobAccountingStatus("127.0.0.1", "", {agent.port(), milliseconds(100), 1}), 0)
        << "no community";
}

// ---------------------------------------------------------------- community preference

TEST(CommunityPreference, StoredPerPrinterAddressForAnyUser)
{
    norvi::test::TempDir dir;
    // Separate machine and user directories show that the name lands in the machine file, shared
    // by all users.
    norvi::test::ScopedEnv machine("NORVI_MACHINE_PREFERENCES_DIR", dir.file("machine"));
    norvi::test::ScopedEnv user("NORVI_USER_PREFERENCES_DIR", dir.file("user"));
    norvi::prefs::forgetCachedDomains();

    // With nothing stored, every address, even an empty one, gets "plinth".
    EXPECT_EQ(communityName("192.0.2.7"), "plinth");
    ASSERT_EQ(storeCommunityName("192.0.2.7", "office"), norvi::kStatusOk);
    norvi::prefs::forgetCachedDomains();
    EXPECT_EQ(communityName("192.0.2.7"), "office") << "read back from the file";
    EXPECT_EQ(communityName("192.0.2.8"), "plinth") << "another printer keeps the default";
    EXPECT_EQ(communityName(""), "plinth");
    // The key is "communityName." followed by the address, so each printer has its own entry.
    EXPECT_NE(
        norvi::test::readFile(dir.file("machine/com.norvi.kvt.print.pde.troubleshooting.plist"))
            .find("communityName.192.0.2.7"),
        std::string::npos);

    // An empty name, a 256-character name, non-ASCII bytes and an empty address are all refused.
    EXPECT_EQ(storeCommunityName("192.0.2.7", ""), norvi::kStatusBadInput);
    EXPECT_EQ(storeCommunityName("192.0.2.7", std::string(256, 'a')), norvi::kStatusBadInput);
    EXPECT_EQ(storeCommunityName("192.0.2.7", "caf\xc3\xa9"), norvi::kStatusBadInput);
    EXPECT_EQ(storeCommunityName("", "office"), norvi::kStatusBadInput);
    norvi::prefs::forgetCachedDomains();
}

// ---------------------------------------------------------------- net-snmp's agent

//
// 'Agent' - snmpd on a free loopback port with a private configuration:
// community "office", the given extra lines (object overrides).
//
class Agent
{
  public:
    explicit Agent(const std::string& overrides)
    {
        // Without an executable snmpd the constructor returns with ready() false, and
        // REQUIRE_AGENT then skips.
        if (::access(NORVI_SNMPD, X_OK) != 0)
            return;
        port_ = static_cast<std::uint16_t>(norvi::test::freeUdpPort());
        // The agent listens only on loopback and answers only the read-only community "office".
        norvi::test::writeFile(dir_.file("snmpd.conf"),
                               "agentAddress udp:127.0.0.1:" + std::to_string(port_) +
                                   "\nrocommunity office 127.0.0.1\n" + overrides);
        // snmpd stays in the foreground (-f), with its log, pid file and persistent state inside
        // dir_; MIBS is emptied so no MIB files are loaded.
        started_ = process_.start({NORVI_SNMPD, "-f", "-C", "-c", dir_.file("snmpd.conf"), "-Lf",
                                   dir_.file("snmpd.log"), "-M", "/dev/null", "-p",
                                   dir_.file("snmpd.pid")},
                                  {"SNMP_PERSISTENT_DIR=" + dir_.path(), "MIBS="});
        // Ready when it answers a system-description request (at most ~5 s).
        norvi::FileDescriptor s = socketCreate(0);
        // The probe uses request id 1 and asks for the system description.
        Bytes probe(norvi::snmp::kSNMPPacketSize);
        probe.resize(static_cast<std::size_t>(
            norvi::snmp::SNMPBuildGetRequest(probe, "office", "1.3.6.1.2.1.1.1.0", 1)));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Up to 50 probes, each waiting 100 ms for an answer: about 5 s. Any datagram received
        // counts as ready, and a failed start skips the loop.
        for (int i = 0; started_ && !ready_ && i < 50; ++i)
        {
            (void)::sendto(s.get(), probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to);
            pollfd pfd{s.get(), POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0)
            {
                Bytes reply(2048);
                ready_ = ::recv(s.get(), reply.data(), reply.size(), 0) > 0;
            }
        }
    }
    bool
    ready() const
    {
        return ready_;
    }
    std::uint16_t
    port() const
    {
        return port_;
    }

  private:
    // dir_ is declared before process_, so it is built first and destroyed last.
    norvi::test::TempDir dir_;
    norvi::test::ChildProcess process_;
    std::uint16_t port_ = 0;
    bool started_ = false;
    bool ready_ = false;
};

// An absent snmpd skips the test, while an installed one that never answered fails it.
#define REQUIRE_AGENT(agent)                                                                       \
    if (::access(NORVI_SNMPD, X_OK) != 0)                                                          \
        GTEST_SKIP() << "snmpd not installed; scripts/install-deps.sh installs it";                \
    ASSERT_TRUE((agent).ready()) << "snmpd did not answer"

TEST(JobAccountingAgent, OnOffAndMissing)
{
    struct Case
    {
        const char* name;
        std::string overrides;
        int expected;
    } cases[] = {
        {"on", "override .1.3.6.1.4.1.253.8.83.1.1.2.1.7.1 integer 5\n", 1},
        {"off", "override .1.3.6.1.4.1.253.8.83.1.1.2.1.7.1 integer 2\n", 0},
        {"missing (the agent answers noSuchName)", "", 0},
    };
    for (const Case& c : cases)
    {
        Agent agent(c.overrides);
        REQUIRE_AGENT(agent);
        // Two attempts of 500 ms make a 1 s bound, so an answer must end the wait before 0.9 s.
        const SNMPExchange exchange{agent.port(), milliseconds(500), 2};
        auto start = Clock::now();
        EXPECT_EQ(GetJobAccountingStatus("127.0.0.1", "office", exchange), c.expected) << c.name;
        EXPECT_LT(norvi::test::elapsedSince(start), 0.9)
            << c.name << ": the agent's answer ends the wait (bound 1 s)";
        if (c.expected == 1)
        {
            start = Clock::now();
            // snmpd stays silent for an unknown community, so both attempts run out: about 1 s,
            // under 1.25.
            EXPECT_EQ(GetJobAccountingStatus("127.0.0.1", "plinth", exchange), 0)
                << "a wrong community gets no answer";
            EXPECT_LT(norvi::test::elapsedSince(start), 1.25);
        }
    }
}

TEST(JobAccountingAgent, StoredCommunityForThePrinterIsUsed)
{
    Agent agent("override .1.3.6.1.4.1.253.8.83.1.1.2.1.7.1 integer 1\n");
    REQUIRE_AGENT(agent);
    norvi::test::TempDir dir;
    // The community is stored in the machine preferences, here a temporary directory.
    norvi::test::ScopedEnv machine("NORVI_MACHINE_PREFERENCES_DIR", dir.path());
    norvi::prefs::forgetCachedDomains();
    const SNMPExchange exchange{agent.port(), milliseconds(200), 1};
    // "plinth" is not "office", so the agent stays silent and the query reads 0.
    EXPECT_EQ(GetJobAccountingStatus("127.0.0.1", communityName("127.0.0.1"), exchange), 0)
        << "the default community is refused";
    ASSERT_EQ(storeCommunityName("127.0.0.2", "office"), norvi::kStatusOk);
    EXPECT_EQ(GetJobAccountingStatus("127.0.0.1", communityName("127.0.0.1"), exchange), 0)
        << "a community stored for another address is not used";
    ASSERT_EQ(storeCommunityName("127.0.0.1", "office"), norvi::kStatusOk);
    EXPECT_EQ(GetJobAccountingStatus("127.0.0.1", communityName("127.0.0.1"), exchange), 1);
    norvi::prefs::forgetCachedDomains();
}

TEST(ConsumablesAgent, SupplyLevelsFromThePrinterMIB)
{
    std::string overrides;
    const int levels[8] = {1000, 420, 1000, 310, 1000, 200, 1000, 90};
    // Each of the eight consumables OIDs is overridden with its entry in levels.
    for (std::size_t i = 0; i < 8; ++i)
        overrides += "override ." + std::string(kConsumablesOIDs[i]) + " integer " +
                     std::to_string(levels[i]) + "\n";
    Agent agent(overrides);
    REQUIRE_AGENT(agent);

    for (bool mono : {false, true})
    {
        // A fresh socket for each mode keeps the colour reply from being read as the monochrome
        // one.
        norvi::FileDescriptor s = socketCreate(0);
        ASSERT_TRUE(s.valid());
        ASSERT_TRUE(
            SendConsumablesSNMPRequest("office", INADDR_LOOPBACK, s.get(), mono, agent.port()));
        pollfd pfd{s.get(), POLLIN, 0};
        // The agent has up to 2 s to answer before the test fails.
        ASSERT_GT(::poll(&pfd, 1, 2000), 0);
        Bytes reply(norvi::snmp::kSNMPPacketSize);
        ssize_t n = ::recv(s.get(), reply.data(), reply.size(), 0);
        ASSERT_GT(n, 0);
        reply.resize(static_cast<std::size_t>(n));
        std::array<std::int32_t, 8> values{};
        ASSERT_TRUE(ParseConsumablesSNMPReply(values, reply, mono)) << "mono " << mono;
        for (std::size_t i = 0; i < (mono ? 2u : 8u); ++i)
            EXPECT_EQ(values[i], levels[i]) << "binding " << i;
        if (mono)
        {
            // The monochrome reply fills only values[0] and values[1]; the rest keep their zero
            // start.
            EXPECT_EQ(values[2], 0) << "a monochrome reply fills two values";
        }
    }
}

} // namespace
