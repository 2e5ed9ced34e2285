// Requests built by the codec, answered by a real SNMP agent (snmpd on loopback), decoded by the
// readers.
#include "pde-common/snmp/SNMPCodec.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/FileUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"

namespace
{

using namespace norvi::snmp;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kRequestId = 3521;
constexpr const char* kJobAccountingOID = "1.3.6.1.4.1.253.8.83.1.1.2.1.7.1";
constexpr const char* kSupplyLevelOID = "1.3.6.1.2.1.43.11.1.1.9.1.1";
constexpr const char* kSysDescrOID = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysObjectIDOID = "1.3.6.1.2.1.1.2.0";
constexpr const char* kSysUpTimeOID = "1.3.6.1.2.1.1.3.0";

// snmpd with a configuration of our own: community "plinth", a job-accounting
// object with value 4 and a supply level as a Gauge.
class SNMPAgentTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        // NORVI_SNMPD names the agent binary; when it is not executable, every test in the fixture
        // is skipped instead of failed.
        if (::access(NORVI_SNMPD, X_OK) != 0)
            GTEST_SKIP() << "snmpd not installed (" << NORVI_SNMPD
                         << "); scripts/install-deps.sh installs it";
        // The agent gets a UDP port that was free when asked for; the assertion below treats 0 as
        // no port found.
        port_ = norvi::test::freeUdpPort();
        ASSERT_NE(port_, 0u);
        const std::string conf = dir_.file("snmpd.conf");
        // The agent listens on loopback only and gives read access to community "plinth" from
        // 127.0.0.1. sysDescr is the text that SeveralTypesInOneReply expects. The two override
        // lines fix the job-accounting object at INTEGER 4 and the supply level at unsigned
        // 4294967295 (2^32-1). The leading dot makes each OID absolute.
        norvi::test::writeFile(conf, "agentAddress udp:127.0.0.1:" + std::to_string(port_) +
                                         "\n"
                                         "rocommunity plinth 127.0.0.1\n"
                                         "sysDescr Norvi test agent\n"
                                         "override ." +
                                         std::string(kJobAccountingOID) +
                                         " integer 4\n"
                                         "override ." +
                                         std::string(kSupplyLevelOID) + " unsigned 4294967295\n");
        // -f keeps snmpd in the foreground, so the child process is the agent itself. -C with -c
        // reads only this config. The log and pid file go into the temporary folder. -M /dev/null
        // and an empty MIBS load no MIB files. SNMP_PERSISTENT_DIR keeps persistent state inside
        // the temporary folder.
        ASSERT_TRUE(
            agent_.start({NORVI_SNMPD, "-f", "-C", "-c", conf, "-Lf", dir_.file("snmpd.log"), "-M",
                          "/dev/null", "-p", dir_.file("snmpd.pid")},
                         {"SNMP_PERSISTENT_DIR=" + dir_.path(), "MIBS="}));

        // One UDP socket serves every exchange of a test, and agentAddress_ is where each request
        // is sent.
        socket_.reset(::socket(AF_INET, SOCK_DGRAM, 0));
        ASSERT_TRUE(socket_.valid());
        agentAddress_.sin_family = AF_INET;
        agentAddress_.sin_port = htons(static_cast<std::uint16_t>(port_));
        agentAddress_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

        // The agent needs a moment to listen: ask until it answers (at most ~10 s).
        Bytes probe(kSNMPPacketSize);
        // The probe asks for sysDescr and is cut down to the length the builder returns.
        probe.resize(static_cast<std::size_t>(
            SNMPBuildGetRequest(probe, "plinth", kSysDescrOID, kRequestId)));
        // Up to 50 probes with 200 ms waits each gives about 10 s; the first reply sets ready_ and
        // ends the loop.
        for (int i = 0; i < 50 && !ready_; ++i)
            ready_ = !exchange(probe, 200).empty();
        ASSERT_TRUE(ready_) << "snmpd did not answer on 127.0.0.1:" << port_;
    }

    // Send a request and return the reply (empty when none came in time).
    Bytes
    exchange(const Bytes& request, int waitMs = 2000)
    {
        Bytes reply(kSNMPPacketSize);
        // Any failure returns an empty vector, which callers read as no answer: a send error, or
        // no datagram within waitMs.
        if (::sendto(socket_.get(), request.data(), request.size(), 0,
                     reinterpret_cast<const sockaddr*>(&agentAddress_), sizeof agentAddress_) < 0)
            return {};
        pollfd pfd{socket_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) <= 0)
            return {};
        ssize_t n = ::recv(socket_.get(), reply.data(), reply.size(), 0);
        // A recv error (-1) or an empty datagram also leaves the reply empty; a longer datagram is
        // cut to kSNMPPacketSize by recv.
        reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return reply;
    }

    Bytes
    getMulti(std::vector<const char*> oids, const char* community = "plinth")
    {
        // The builder expects a nullptr-terminated list; oids is taken by value, so the terminator
        // goes onto the copy.
        oids.push_back(nullptr);
        Bytes request(kSNMPPacketSize);
        // Every getMulti request carries kRequestId; the default community is the one the config
        // allows.
        int n = SNMPBuildGetRequestMulti(request, community, oids.data(), kRequestId);
        EXPECT_GT(n, 0);
        request.resize(static_cast<std::size_t>(n));
        return exchange(request);
    }

    // Holds snmpd.conf, snmpd.log, snmpd.pid and the agent's persistent directory.
    norvi::test::TempDir dir_;
    norvi::test::ChildProcess agent_;
    norvi::FileDescriptor socket_;
    sockaddr_in agentAddress_{};
    unsigned port_ = 0;
    // Set by the first answered probe in SetUp.
    bool ready_ = false;
};

TEST_F(SNMPAgentTest, JobAccountingValue)
{
    Bytes request(kSNMPPacketSize);
    request.resize(static_cast<std::size_t>(
        SNMPBuildGetRequest(request, "plinth", kJobAccountingOID, kRequestId)));
    // 48 bytes is the length of kJobAccountingRequest in the codec tests, so this request matches
    // the byte-exact one checked there.
    ASSERT_EQ(request.size(), 48u);
    Bytes reply = exchange(request);
    ASSERT_FALSE(reply.empty());

    std::int32_t id = 0, value = 0;
    char oid[kSNMPOIDTextSize];
    // SNMPResponseType returns the value tag of binding 0 and fills in the request id and the OID
    // as dotted text.
    EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 0, &id, oid, sizeof oid),
              kSNMPTagInteger);
    EXPECT_EQ(id, kRequestId);
    EXPECT_STREQ(oid, kJobAccountingOID);
    // The value 4 comes from the override line in the config.
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, &value, sizeof value), 4);
    // Index 1 lies just past the only binding and reads as 0, not -1.
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 1, &value, sizeof value), 0);

    char dump[4096];
    std::size_t n = SNMPPrintPacket(dump, sizeof dump, reply.data(), reply.size());
    // The printed walk names the PDU type, so finding "Get-Response {" shows the printer
    // recognised the agent's reply.
    EXPECT_NE(std::string(dump, n).find("Get-Response {\n"), std::string::npos) << dump;
}

TEST_F(SNMPAgentTest, SeveralTypesInOneReply)
{
    // The agent answers the four objects in request order, so binding i carries the type expected
    // for the i-th OID.
    Bytes reply = getMulti({kSysDescrOID, kSysObjectIDOID, kSysUpTimeOID, kSupplyLevelOID});
    ASSERT_FALSE(reply.empty());

    struct Expect
    {
        int type;
    } expected[] = {
        {kSNMPTagOctetString}, {kSNMPTagObjectID}, {kSNMPTagTimeTicks}, {kSNMPTagGauge}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), i, nullptr, nullptr, 0),
                  expected[i].type)
            << "binding " << i;
    // Index 4 is one past the last binding and gives 0.
    EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 4, nullptr, nullptr, 0), 0);

    char text[256];
    // 16 is the length of "Norvi test agent" from the config, and the text comes back
    // NUL-terminated.
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, text, sizeof text), 16);
    EXPECT_STREQ(text, "Norvi test agent");
    EXPECT_GT(SNMPResponseData(reply.data(), reply.size(), 1, text, sizeof text), 0);
    // sysObjectID comes back as dotted text; rfind at position 0 checks that it starts with
    // "1.3.6.1.4.1.".
    EXPECT_EQ(std::string(text).rfind("1.3.6.1.4.1.", 0), 0u) << text;
    std::int32_t ticks = 0;
    // Uptime changes between runs, so only a non-negative result is required.
    EXPECT_GE(SNMPResponseData(reply.data(), reply.size(), 2, &ticks, sizeof ticks), 0);
    std::int32_t level = 0;
    // The Gauge holds 2^32-1, which as an int32 is -1, the same value the readers return on
    // failure.
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 3, &level, sizeof level), -1)
        << "a Gauge of 2^32-1 reads as -1, like an error";
}

TEST_F(SNMPAgentTest, ErrorStatusFromTheAgentFailsTheReaders)
{
    // SNMPv1 answers an unknown object with error status noSuchName (2).
    Bytes reply = getMulti({kSysDescrOID, "1.3.6.1.2.1.99.0"});
    ASSERT_FALSE(reply.empty());
    const char* reason = nullptr;
    std::int32_t value = 0;
    // A non-zero error status makes both readers fail even for binding 0, which names a valid
    // object; the optional last argument receives the reason text.
    EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 0, nullptr, nullptr, 0, &reason), -1);
    EXPECT_STREQ(reason, "error status is not 0");
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, &value, sizeof value), -1);

    // A wrong community gets no answer at all.
    EXPECT_TRUE(getMulti({kSysDescrOID}, "wrong").empty());
}

} // namespace
