// Printer conditions: CUPS's reasons, Printer MIB alerts, and the alert walk against an agent
// on loopback that answers, lies or stays silent.
#include "status/core/Conditions.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "pde-common/snmp/SNMPCodec.h"
#include "platform/FileUtil.h"

namespace
{

using namespace norvi::status;

// Each reason is fed alone, so exactly one condition must come back. The suffix sets the severity,
// and toner-empty, which has no suffix, still counts as an Error.
TEST(Conditions, ReasonsAndAlertsMapToKinds)
{
    struct Case
    {
        const char* reason;
        ConditionKind kind;
        Severity severity;
    } reasons[] = {
        {"media-jam-error", ConditionKind::Jam, Severity::Error},
        {"media-empty-warning", ConditionKind::MediaEmpty, Severity::Warning},
        {"door-open-report", ConditionKind::DoorOpen, Severity::Report},
        {"toner-empty", ConditionKind::TonerEmpty, Severity::Error},
        {"toner-low-warning", ConditionKind::TonerLow, Severity::Warning},
        {"paused", ConditionKind::Offline, Severity::Warning},
        {"com.vendor-thing-error", ConditionKind::Other, Severity::Error},
    };
    for (const Case& c : reasons)
    {
        std::vector<Condition> got = conditionsFromReasons({c.reason});
        ASSERT_EQ(got.size(), 1u) << c.reason;
        EXPECT_EQ(got[0].kind, c.kind) << c.reason;
        EXPECT_EQ(got[0].severity, c.severity) << c.reason;
        // Conditions built from reasons carry the source "cups", whatever the reason.
        EXPECT_EQ(got[0].source, "cups");
    }
    // Reasons that report no trouble (none, and the CUPS job-completion wait) give an empty list
    // rather than an Other condition.
    EXPECT_TRUE(conditionsFromReasons({"none", "cups-waiting-for-job-completed"}).empty());

    // Alert codes and the kind each must map to. 3 and 501 both land on DoorOpen, and an unknown
    // code such as 99999 falls back to Other.
    struct Alert
    {
        int code;
        ConditionKind kind;
    } alerts[] = {{8, ConditionKind::Jam},           {501, ConditionKind::DoorOpen},
                  {3, ConditionKind::DoorOpen},      {808, ConditionKind::MediaEmpty},
                  {1101, ConditionKind::TonerEmpty}, {1104, ConditionKind::TonerLow},
                  {99999, ConditionKind::Other}};
    // The second argument is a level. 3 is used throughout, the same value the fake agent below
    // puts in its level column.
    for (const Alert& a : alerts)
        EXPECT_EQ(conditionFromAlert(a.code, 3).kind, a.kind) << a.code;
    // These four kinds ask for the detail window, and TonerLow is the one kind here that must not.
    for (ConditionKind k : {ConditionKind::Jam, ConditionKind::MediaEmpty, ConditionKind::DoorOpen,
                            ConditionKind::TonerEmpty})
        EXPECT_TRUE(needsDetailWindow(k));
    EXPECT_FALSE(needsDetailWindow(ConditionKind::TonerLow));

    // The printer's word and CUPS's on the same jam: one condition.
    std::vector<Condition> merged =
        mergeConditions({conditionFromAlert(8, 3)}, conditionsFromReasons({"media-jam-error"}));
    // The alert and the CUPS reason both become Jam, so one entry is expected even though their
    // sources differ.
    EXPECT_EQ(merged.size(), 1u);
}

// A Get-Response of integer bindings: a Set-Request built by the codec with its PDU tag
// turned into a response's.
std::vector<std::uint8_t>
response(std::int32_t requestId, const std::vector<std::pair<std::string, std::int32_t>>& binds)
{
    // The codec takes parallel arrays. Each binding goes in with type 2, length 4 and a pointer to
    // the int32 in binds, so binds must outlive the build call, which it does here.
    std::vector<const char*> oids;
    std::vector<int> types, lengths;
    std::vector<const void*> values;
    for (const auto& [oid, value] : binds)
    {
        oids.push_back(oid.c_str());
        types.push_back(2);
        values.push_back(&value);
        lengths.push_back(4);
    }
    // Only the OID array is closed with a null pointer; the other three hold one entry per
    // binding.
    oids.push_back(nullptr);
    // The buffer starts at the codec's full packet size and is cut to the n bytes the build
    // reports.
    std::vector<std::uint8_t> out(norvi::snmp::kSNMPPacketSize);
    int n = norvi::snmp::SNMPBuildSetRequestMulti(out, "public", oids.data(), types.data(),
                                                  values.data(), lengths.data(), requestId);
    EXPECT_GT(n, 0);
    out.resize(static_cast<std::size_t>(n));
    // This walks the BER header to the PDU tag. A length byte under 0x80 is the length itself;
    // otherwise its low bits count the length bytes that follow. With 0x81, pos is 3. The version
    // adds 3 to reach 6. The community "public" at 6 has length 6 and adds 8, leaving 14. The
    // community's length is read from one byte, so it must stay under 128 bytes.
    std::size_t pos = out[1] < 0x80 ? 2 : 2 + (out[1] & 0x7F); // outer sequence
    pos += 3;                                                  // version 0
    pos += 2 + out[pos + 1];                                   // community
    // Only the tag changes, so the bindings and the request id stay exactly as the codec built
    // them.
    EXPECT_EQ(out[pos], 0xA3);
    out[pos] = 0xA2;
    return out;
}

// An agent on a free loopback port; `answer` gets each request and says what to send back.
class FakeAgent
{
  public:
    using Answer = std::function<std::vector<std::vector<std::uint8_t>>(
        std::int32_t requestId, const std::string& firstOid)>;

    explicit FakeAgent(Answer answer) : answer_(std::move(answer))
    {
        sock_ = norvi::FileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        // The address is zeroed, so the port is 0 and the kernel picks a free one, which
        // getsockname reads back into port_.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(sock_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(sock_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The thread starts last, once the socket and port are ready for run().
        thread_ = std::thread([this] { run(); });
    }
    // stop_ is only seen between polls, so the join can wait up to one 50 ms poll plus any answer
    // in progress.
    ~FakeAgent()
    {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t
    port() const
    {
        return port_;
    }
    // Counts the datagrams received. The agent thread increments it, and the test reads it after
    // the walk returns.
    int requests = 0;

  private:
    void
    run()
    {
        while (!stop_)
        {
            pollfd p{sock_.get(), POLLIN, 0};
            // The 50 ms timeout keeps the loop checking stop_; a timeout or a poll error just goes
            // round again.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(sock_.get(), buf, sizeof buf, 0,
                                   reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            ++requests;
            // The request's id and first object: read with the response reader after
            // turning the request into a response's shape.
            std::vector<std::uint8_t> req(buf, buf + n);
            // This is the same header walk as in response(), but done in place on the request, so
            // that the response reader accepts it and yields its id and first OID.
            std::size_t pos = req[1] < 0x80 ? 2 : 2 + (req[1] & 0x7F);
            pos += 3;
            pos += 2 + req[pos + 1];
            req[pos] = 0xA2;
            std::int32_t id = 0;
            char oid[1024] = "";
            (void)norvi::snmp::SNMPResponseType(req.data(), req.size(), 0, &id, oid, sizeof oid);
            // Each reply goes back to the sender as its own datagram, in the order answer_
            // returned them.
            for (const auto& reply : answer_(id, oid))
                ::sendto(sock_.get(), reply.data(), reply.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    // Runs on the agent thread, so any state it touches, like the endless test's row counter, is
    // shared with the test thread.
    Answer answer_;
    norvi::FileDescriptor sock_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Atomic because the destructor writes it on the test thread while run() reads it on the agent
    // thread.
    std::atomic<bool> stop_{false};
};

// Each fake row puts a code under kCode and a level under kLevel, both with the same ".1.<row>"
// suffix.
const std::string kCode = "1.3.6.1.2.1.43.18.1.1.7", kLevel = "1.3.6.1.2.1.43.18.1.1.2";

TEST(Conditions, AlertWalkReadsTheTableAndSurvivesLyingAgents)
{
    // Two alerts (a jam and an open door), then the walk leaves the column.
    FakeAgent honest([](std::int32_t id, const std::string& oid) {
        std::vector<std::vector<std::uint8_t>> out;
        out.push_back({0x30, 0x03, 0x02, 0x01, 0x00}); // garbage first: dropped
        // The first request asks for the column itself and the next for row 1.1. Any later one is
        // answered from a different column, and that ends the walk.
        if (oid == kCode)
            out.push_back(response(id, {{kCode + ".1.1", 8}, {kLevel + ".1.1", 3}}));
        else if (oid == kCode + ".1.1")
            out.push_back(response(id, {{kCode + ".1.2", 501}, {kLevel + ".1.2", 3}}));
        else
            out.push_back(response(id, {{"1.3.6.1.2.1.43.18.1.1.8.1.1", 0}, {kLevel, 0}}));
        return out;
    });
    // Fields set below stay set for the later agents, so a maxRows of 10 also holds for the
    // wrongId walk.
    SNMPWalkLimits limits;
    limits.port = honest.port();
    std::vector<Condition> got;
    ASSERT_EQ(readPrinterAlerts("127.0.0.1", "public", got, limits), norvi::kStatusOk);
    // The garbage datagram before each real reply must neither end nor fail the walk.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, ConditionKind::Jam);
    EXPECT_EQ(got[1].kind, ConditionKind::DoorOpen);

    // An agent that answers every question with the same row: the walk does not go round.
    FakeAgent loop([](std::int32_t id, const std::string&) {
        return std::vector<std::vector<std::uint8_t>>{
            response(id, {{kCode + ".1.1", 8}, {kLevel + ".1.1", 3}})};
    });
    limits.port = loop.port();
    // got is reused. The sizes expected below hold only because each call replaces its contents
    // instead of appending.
    ASSERT_EQ(readPrinterAlerts("127.0.0.1", "public", got, limits), norvi::kStatusOk);
    EXPECT_EQ(got.size(), 1u);
    // The repeated row never advances the OID, so the walk stops at the first repeat, which allows
    // at most two requests.
    EXPECT_LE(loop.requests, 2);

    // Endless rows, each a little further: stopped at the row limit.
    std::atomic<int> row{0};
    FakeAgent endless([&row](std::int32_t id, const std::string&) {
        int r = ++row;
        return std::vector<std::vector<std::uint8_t>>{response(
            id, {{kCode + ".1." + std::to_string(r), 8}, {kLevel + ".1." + std::to_string(r), 3}})};
    });
    limits.port = endless.port();
    limits.maxRows = 10;
    ASSERT_EQ(readPrinterAlerts("127.0.0.1", "public", got, limits), norvi::kStatusOk);
    // With maxRows at 10, exactly ten requests are sent.
    EXPECT_EQ(endless.requests, 10);
    EXPECT_EQ(got.size(), 1u) << "the same alert on many rows is one condition";

    // Replies with the wrong request id only, and silence: failed, within the bound.
    FakeAgent wrongId([](std::int32_t id, const std::string&) {
        return std::vector<std::vector<std::uint8_t>>{
            response(id + 1, {{kCode + ".1.1", 8}, {kLevel + ".1.1", 3}})};
    });
    limits.port = wrongId.port();
    // Every reply carries id + 1, so each one is discarded and the walk sees no answer. 600 ms is
    // the whole budget, and the 1500 ms check leaves room for scheduling.
    limits.total = std::chrono::milliseconds(600);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readPrinterAlerts("127.0.0.1", "public", got, limits), norvi::kStatusFailed);
    // A failed walk leaves got empty, not holding rows from the previous walk.
    EXPECT_TRUE(got.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

} // namespace
