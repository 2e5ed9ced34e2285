// The diagnostics sink: the default sink's lines on standard error, debug output only when
// debugging is on, and an injected sink that sees every message.
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "tests/support/ScopedEnv.h"

namespace
{

using norvi::LogLevel;

// What the default sink writes on standard error while fn runs.
template <typename Fn>
std::string
standardErrorOf(Fn fn)
{
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    if (!capture)
        return "(no file)";
    int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(capture);
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0)
        text.append(buf, n);
    std::fclose(capture);
    return text;
}

void
everyLevel()
{
    norvi::logf(LogLevel::Debug, "d%d", 1);
    norvi::logf(LogLevel::Info, "i%s\n", "2");
    norvi::logText(LogLevel::Warning, "w3");
    norvi::logf(LogLevel::Error, "e%c", '4');
}

TEST(DiagnosticsTest, DefaultSinkWritesSpoolerLinesAndDebugOnlyWhenOn)
{
    struct Case
    {
        const char* name;
        const char* debugVariable; // NORVI_PDE_DEBUG, or null for unset
        const char* expected;
    } cases[] = {
        {"debugging off", nullptr, "INFO: i2\nWARNING: w3\nERROR: e4\n"},
        {"debugging on", "1", "DEBUG: d1\nINFO: i2\nWARNING: w3\nERROR: e4\n"},
    };
    for (const Case& c : cases)
    {
        norvi::test::ScopedEnv debug("NORVI_PDE_DEBUG", c.debugVariable);
        EXPECT_EQ(norvi::debugLoggingEnabled(), c.debugVariable != nullptr) << c.name;
        EXPECT_EQ(standardErrorOf(everyLevel), c.expected) << c.name;
    }
}

TEST(DiagnosticsTest, EachSpoolerLineIsOneWrite)
{
    // Standard error on a packet socket: every write() arrives as a packet of
    // its own, as it may be split from the next one by the spooler's other
    // writers on a shared pipe.
    norvi::test::ScopedEnv debug("NORVI_PDE_DEBUG", nullptr);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    std::fflush(stderr);
    int saved = ::dup(STDERR_FILENO);
    ::dup2(pair[0], STDERR_FILENO);
    norvi::logf(LogLevel::Warning, "text %d", 1);
    norvi::logText(LogLevel::Error, "ends in a newline\n");
    norvi::writeSpoolerLine("PAGE: 1 1");
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pair[0]);

    std::vector<std::string> packets;
    char buf[512];
    ssize_t n;
    while ((n = ::recv(pair[1], buf, sizeof buf, MSG_DONTWAIT)) > 0)
        packets.emplace_back(buf, static_cast<std::size_t>(n));
    ::close(pair[1]);
    std::vector<std::string> expected = {"WARNING: text 1\n", "ERROR: ends in a newline\n",
                                         "PAGE: 1 1\n"};
    EXPECT_EQ(packets, expected);
}

std::vector<std::pair<LogLevel, std::string>> gSeen;

void
record(LogLevel level, std::string_view message)
{
    gSeen.emplace_back(level, std::string(message));
}

TEST(DiagnosticsTest, InjectedSinkSeesEveryMessageWhole)
{
    norvi::test::ScopedEnv debug("NORVI_PDE_DEBUG", nullptr);
    gSeen.clear();
    norvi::LogSink previous = norvi::setLogSink(record);
    std::string longText(2000, 'x');
    std::string written = standardErrorOf([&] {
        everyLevel();
        norvi::logf(LogLevel::Warning, "long %s end", longText.c_str());
    });
    EXPECT_EQ(norvi::setLogSink(previous), record);
    EXPECT_EQ(written, "") << "nothing reaches standard error past an injected sink";
    std::vector<std::pair<LogLevel, std::string>> expected = {
        {LogLevel::Debug, "d1"},
        {LogLevel::Info, "i2"},
        {LogLevel::Warning, "w3"},
        {LogLevel::Error, "e4"},
        {LogLevel::Warning, "long " + longText + " end"},
    };
    EXPECT_EQ(gSeen, expected);
}

} // namespace
