// One diagnostics sink for the whole suite: levelled lines, injectable so tests capture them.
#pragma once

#include <string_view>

namespace norvi
{

enum class LogLevel
{
    Debug,   // progress detail, shown only when debugging is switched on
    Info,    // something worth knowing that needs no action
    Warning, // something went wrong and was worked around
    Error,   // an operation failed
};

// Receives one message (without a trailing line break) and its level.  The
// default sink writes it to standard error after the spooler's prefix for its
// level ("DEBUG: ", "INFO: ", "WARNING: ", "ERROR: "), one line per message,
// and drops Debug messages unless debugLoggingEnabled().
using LogSink = void (*)(LogLevel level, std::string_view message);

//
// 'setLogSink()' - Route every diagnostic to sink (null: back to the default
// sink).  Returns the previous sink.  An injected sink receives Debug
// messages whether or not debugging is switched on.  Set it before other
// threads log; the sink itself may be called from any thread.
//
LogSink setLogSink(LogSink sink);

//
// 'debugLoggingEnabled()' - Whether Debug messages reach standard error.
//
// True while the environment variable NORVI_PDE_DEBUG is set (to anything).
// The plug-ins and norvi-print read it from the user's environment; the
// filter reads it from the spooler's ("SetEnv NORVI_PDE_DEBUG 1" in
// cupsd.conf), whose own log level then decides whether "DEBUG: " lines are
// kept.
//
bool debugLoggingEnabled();

//
// 'writeSpoolerLine()' - Write one control line for the spooler ("PAGE: 3 1",
// "ATTR: ..."; see filter(7)) on standard error, whatever the sink: these
// lines are the job's accounting, not diagnostics, and go out whole.
//
void writeSpoolerLine(std::string_view line);

//
// 'logText()' - Hand message to the current sink as it stands.
//
void logText(LogLevel level, std::string_view message);

//
// 'logf()' - Format a message printf-style and hand it to the current sink.
// Debug messages are not even formatted when nobody would see them.  A
// single trailing line break of the format is dropped (the sink ends lines).
//
void logf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace norvi
