// Diagnostic text of the printer communication routines, through one replaceable sink.
#include "pde-common/printer/PrinterLog.h"

#include <atomic>
#include <cstdio>

namespace norvi::printer
{

namespace
{

void
defaultLog(LogStream stream, std::string_view text)
{
    std::FILE* f = stream == LogStream::kStdout ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

std::atomic<LogFunction> gLog{defaultLog};

} // namespace

LogFunction
setLogFunction(LogFunction fn)
{
    return gLog.exchange(fn ? fn : defaultLog);
}

void
logText(LogStream stream, std::string_view text)
{
    gLog.load()(stream, text);
}

} // namespace norvi::printer
