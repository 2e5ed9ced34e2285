// One diagnostics sink for the whole suite: levelled lines, injectable so tests capture them.
#include "platform/Diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Standard error, one line per message.  The stream is locked for the line so
// that lines of several threads do not interleave; nothing is allocated, so
// the sink also serves an out-of-memory report.
void
writeLine(std::string_view prefix, std::string_view message)
{
    ::flockfile(stderr);
    for (std::string_view part : {prefix, message})
        if (!part.empty())
            std::fwrite(part.data(), 1, part.size(), stderr);
    if (message.empty() || message.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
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
