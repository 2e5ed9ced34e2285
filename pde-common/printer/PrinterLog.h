// Diagnostic text of the printer communication routines, through one replaceable sink.
#pragma once

#include <string_view>

namespace norvi::printer
{

enum class LogStream
{
    kStdout, // decoder and fetch diagnostics
    kStderr, // attribute values seen by the tree search, reachability notes
};

// Receives every diagnostic text exactly as the routines produce it.
using LogFunction = void (*)(LogStream stream, std::string_view text);

//
// 'setLogFunction()' - Route diagnostics to fn (null: back to standard output
// and standard error).  Returns the previous function.  Set it before
// starting work on other threads; the sink itself may be called from any.
//
LogFunction setLogFunction(LogFunction fn);

//
// 'logText()' - Hand text to the current sink.
//
void logText(LogStream stream, std::string_view text);

} // namespace norvi::printer
