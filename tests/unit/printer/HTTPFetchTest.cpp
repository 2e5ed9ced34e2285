// Fetching pages from a fake printer on loopback: authentication, redirects, slow and stalled
// servers.
#include "pde-common/printer/HTTPFetch.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "pde-common/printer/XMLTree.h"
#include "tests/unit/printer/ChildProcess.h"

namespace
{

using norvi::printer::GetURLWithAuthentication;
using norvi::test::ChildProcess;
using norvi::test::elapsedSince;
using Clock = std::chrono::steady_clock;

// The fake printer (tests/fakes/fake_printer.py), plain HTTP on a free loopback port.
class FakePrinterTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        ASSERT_TRUE(server_.start({NORVI_PYTHON3, NORVI_TEST_FAKES_DIR "/fake_printer.py"}));
        std::string ready = server_.readLine(std::chrono::seconds(10));
        unsigned port = 0;
        ASSERT_EQ(std::sscanf(ready.c_str(), "READY http=%u", &port), 1)
            << "fake printer did not start: \"" << ready << "\"";
        base_ = "http://127.0.0.1:" + std::to_string(port);
    }

    std::string
    url(const char* path) const
    {
        return base_ + path;
    }

    ChildProcess server_;
    std::string base_;
};

TEST_F(FakePrinterTest, BasicAuthenticationSendsWhatWasGiven)
{
    struct Case
    {
        const char* name;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {"user and password", "ann", "1234", "<auth>ann:1234</auth>"},
        {"empty user name and a password", "", "7351", "<auth>:7351</auth>"},
        {"no user name, a password", nullptr, "7351", "<auth>:7351</auth>"},
        {"user name, no password", "ann", nullptr, "<auth>ann:</auth>"},
        {"no credentials: the denial page is no document", nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetURLWithAuthentication(url("/auth.xml").c_str(), c.user, c.password),
                  c.expected)
            << c.name;
}

TEST_F(FakePrinterTest, ErrorPagesAreNoDocuments)
{
    // A printer that does not know a page answers 404 with a small XML body;
    // taking that body for the page would read as "the printer has none".
    EXPECT_EQ(GetURLWithAuthentication(url("/no-such-page.xml").c_str(), nullptr, nullptr), "");
    EXPECT_EQ(norvi::printer::MyXMLTreeCreateWithDataFromURL(url("/no-such-page.xml").c_str()),
              nullptr);
}

TEST_F(FakePrinterTest, RedirectIsFollowed)
{
    EXPECT_EQ(GetURLWithAuthentication(url("/redirect.xml").c_str(), nullptr, nullptr),
              "<target>reached</target>");
}

TEST_F(FakePrinterTest, LargeBodyArrivesWhole)
{
    std::string body = GetURLWithAuthentication(url("/big.bin").c_str(), nullptr, nullptr);
    ASSERT_EQ(body.size(), 200000u);
    for (std::size_t i = 0; i < body.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(body[i]), i % 251) << "byte " << i;
}

// A page is a few kilobytes: a reply past kFetchMaxBytes is no document, whether its length was
// announced or only counted as it came.
TEST_F(FakePrinterTest, RepliesPastTheSizeLimitAreDropped)
{
    struct Case
    {
        std::size_t bytes;
        bool announced;
        bool kept;
    } cases[] = {
        {norvi::printer::kFetchMaxBytes, true, true},
        {norvi::printer::kFetchMaxBytes, false, true},
        {norvi::printer::kFetchMaxBytes + 1, true, false},
        {norvi::printer::kFetchMaxBytes + 1, false, false},
        {16u << 20, false, false},
    };
    for (const Case& c : cases)
    {
        std::string path = "/sized.bin?bytes=" + std::to_string(c.bytes);
        if (!c.announced)
            path += "&unannounced=1";
        std::string body = GetURLWithAuthentication(url(path.c_str()).c_str(), nullptr, nullptr);
        EXPECT_EQ(body.size(), c.kept ? c.bytes : 0u) << path;
    }
}

// A printer that sends a byte every half second is never idle for the idle limit; the total
// deadline ends the fetch all the same (the product's limits, as the dialog has them).
TEST_F(FakePrinterTest, DrippingServerIsCutAtTheTotalDeadline)
{
    auto start = Clock::now();
    std::string body = GetURLWithAuthentication(url("/drip.xml?gap=0.5").c_str(), nullptr, nullptr);
    double elapsed = elapsedSince(start);
    double limit = std::chrono::duration<double>(norvi::printer::kFetchTotalLimit).count();
    EXPECT_GE(elapsed, limit - 0.05);
    EXPECT_LT(elapsed, limit + 1.5) << "the deadline, not the printer, ends the fetch";
    EXPECT_FALSE(body.empty());
    EXPECT_TRUE(std::string_view("<drip><piece/><piece/>").starts_with(body))
        << "what arrived is kept: \"" << body << "\"";
    EXPECT_EQ(norvi::printer::xmlTreeCreateWithData(body, ""), nullptr);
}

// The idle limit, short here (the product's is kFetchIdleLimit): each piece that arrives starts
// it again, a stall ends the fetch with what arrived.  Only lower bounds on time, so a busy
// machine cannot fail these; the upper bound is that the test ends at all.
constexpr std::chrono::milliseconds kTestIdleLimit{400};

TEST_F(FakePrinterTest, SlowServerIsReadToTheEndWhilePiecesKeepComing)
{
    auto start = Clock::now();
    std::string body = GetURLWithAuthentication(url("/slow.xml?gap=0.25").c_str(), nullptr, nullptr,
                                                kTestIdleLimit);
    EXPECT_EQ(body, "<slow><piece>one</piece><piece>two</piece></slow>");
    EXPECT_GE(elapsedSince(start), 0.45) << "longer in all than the idle limit";
}

TEST_F(FakePrinterTest, StallMidBodyIsGivenUpAfterTheIdleLimit)
{
    auto start = Clock::now();
    std::string body =
        GetURLWithAuthentication(url("/stall.xml").c_str(), nullptr, nullptr, kTestIdleLimit);
    EXPECT_EQ(body, "<stall><piece>first</piece>") << "what arrived before the stall is kept";
    EXPECT_GE(elapsedSince(start), 0.39);
    EXPECT_EQ(norvi::printer::xmlTreeCreateWithData(body, ""), nullptr)
        << "a cut document has no tree";
}

TEST_F(FakePrinterTest, SilentServerGivesEmptyResultAfterTheIdleLimit)
{
    auto start = Clock::now();
    std::string body =
        GetURLWithAuthentication(url("/silent").c_str(), "ann", "1234", kTestIdleLimit);
    EXPECT_TRUE(body.empty());
    EXPECT_GE(elapsedSince(start), 0.39);
}

TEST_F(FakePrinterTest, TreeFromURL)
{
    auto tree = norvi::printer::MyXMLTreeCreateWithDataFromURL(url("/colour.xml").c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->string, url("/colour.xml")) << "the URL is the document's source";
    const auto* count =
        norvi::printer::XMLTreeFind(tree.get(), "PROPERTY", "NAME", "ColorModeCount");
    EXPECT_EQ(norvi::printer::XMLGetPropertyValue(count), "1");

    EXPECT_EQ(norvi::printer::MyXMLTreeCreateWithDataFromURL(url("/not-xml").c_str()), nullptr);
}

TEST(HTTPFetch, NothingToFetch)
{
    EXPECT_TRUE(GetURLWithAuthentication(nullptr, "ann", "1234").empty());
    EXPECT_TRUE(norvi::printer::GetURLWithAuthentication_SSL(nullptr, nullptr, nullptr).empty());
    EXPECT_EQ(norvi::printer::MyXMLTreeCreateWithDataFromURL(nullptr), nullptr);
    EXPECT_TRUE(GetURLWithAuthentication("ftp://127.0.0.1/file", nullptr, nullptr).empty())
        << "only http and https are fetched";

    // A closed loopback port is refused at once, well inside the idle limit.
    auto start = Clock::now();
    EXPECT_TRUE(GetURLWithAuthentication("http://127.0.0.1:1/x.xml", nullptr, nullptr).empty());
    EXPECT_LT(elapsedSince(start), 1.5);
}

TEST(HTTPFetch, TLSFailuresMapOntoTheSecureTransportRange)
{
    struct Case
    {
        int curlCode;
        bool secure;
    } cases[] = {
        {35, true},  // handshake failed
        {60, true},  // peer certificate not trusted (self-signed)
        {58, true},  // local certificate problem
        {83, true},  // issuer check failed
        {7, false},  // could not connect
        {28, false}, // timed out
        {0, false},
    };
    for (const Case& c : cases)
    {
        int status = norvi::printer::secureTransportStatus(c.curlCode);
        bool inRange = status >= norvi::printer::kSecureTransportFirst &&
                       status <= norvi::printer::kSecureTransportLast;
        EXPECT_EQ(inRange, c.secure) << "curl code " << c.curlCode << " gave " << status;
        if (!c.secure)
        {
            EXPECT_EQ(status, 0) << "curl code " << c.curlCode;
        }
    }
}

} // namespace
