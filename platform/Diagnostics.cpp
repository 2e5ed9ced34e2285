// One diagnostics sink for the whole suite: levelled lines, injectable so tests capture them.
#include "platform/Diagnostics.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

namespace norvi
{

namespace
{

// The spooler's prefix for a level, as filters write them.
const char*
levelPrefix(LogLevel level)
{
    switch (level)
    {
    case LogLevel::Debug: return "DEBUG: ";
    case LogLevel::Info: return "INFO: ";
    case LogLevel::Warning: return "WARNING: ";
    case LogLevel::Error: return "ERROR: ";
    }
    return "";
}

// Standard error, one line per message, in one write: the spooler reads the
// filter's standard error through a pipe it shares with the backend and other
// filters, and a line written in pieces can be split by theirs.  A line of at
// most PIPE_BUF bytes reaches the pipe whole; a longer one goes on where a
// write stopped.  The stream is locked for the line so that lines of several
// threads do not interleave; nothing is allocated, so the sink also serves an
// out-of-memory report.
void
writeLine(std::string_view prefix, std::string_view message)
{
    static const char newline = '\n';
    bool ended = !message.empty() && message.back() == '\n';
    iovec parts[3] = {{const_cast<char*>(prefix.data()), prefix.size()},
                      {const_cast<char*>(message.data()), message.size()},
                      {const_cast<char*>(&newline), ended ? 0u : 1u}};
    ::flockfile(stderr);
    std::fflush(stderr);
    iovec* part = parts;
    int left = 3;
    for (int tries = 0; left > 0 && tries < 64; tries++)
    {
        ssize_t n = ::writev(STDERR_FILENO, part, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        // Skip what was written, in whole parts and then within one.
        auto done = static_cast<std::size_t>(n);
        while (left > 0 && done >= part->iov_len)
        {
            done -= part->iov_len;
            part++;
            left--;
        }
        if (left > 0)
        {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
    ::funlockfile(stderr);
}

void
defaultSink(LogLevel level, std::string_view message)
{
    if (level == LogLevel::Debug && !debugLoggingEnabled())
        return;
    writeLine(levelPrefix(level), message);
}

std::atomic<LogSink> gSink{defaultSink};

} // namespace

LogSink
setLogSink(LogSink sink)
{
    return gSink.exchange(sink ? sink : defaultSink);
}

bool
debugLoggingEnabled()
{
    const char* value = std::getenv("NORVI_PDE_DEBUG");
    return value != nullptr;
}

void
writeSpoolerLine(std::string_view line)
{
    writeLine({}, line);
}

void
logText(LogLevel level, std::string_view message)
{
    gSink.load()(level, message);
}

void
logf(LogLevel level, const char* format, ...)
{
    LogSink sink = gSink.load();
    if (level == LogLevel::Debug && sink == defaultSink && !debugLoggingEnabled())
        return;

    // Short messages are formatted on the stack; a longer one in a string of
    // its size (cut to the stack's when that cannot be had).
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string_view message;
    std::string large;
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small)
        message = std::string_view(small, static_cast<std::size_t>(length));
    else if (length >= 0)
    {
        try
        {
            large.resize(static_cast<std::size_t>(length));
            std::vsnprintf(large.data(), large.size() + 1, format, again);
            message = large;
        }
        catch (...)
        {
            message = std::string_view(small, sizeof small - 1);
        }
    }
    va_end(again);
    if (length < 0)
        return;
    if (!message.empty() && message.back() == '\n')
        message.remove_suffix(1);
    sink(level, message);
}

} // namespace norvi
