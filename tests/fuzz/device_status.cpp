// Fuzz target: a printer's device status page through the parser and the toner-level reader;
// every level read must lie in 0..100 (black may stay at -1: no gauge).
#include <cstdint>
#include <string_view>

#include "platform/Diagnostics.h"
#include "troubleshooting/PrinterQueries.h"

namespace
{

void
quiet(norvi::LogLevel, std::string_view)
{
}

bool
inRange(float level)
{
    return level >= 0 && level <= 100;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::troubleshooting;
    static const bool silenced = (norvi::setLogSink(quiet), true);
    (void)silenced;

    std::string_view page(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(page, "");
    TonerLevels levels;
    readTonerLevels(tree.get(), levels);
    if (!inRange(levels.cyan) || !inRange(levels.magenta) || !inRange(levels.yellow) ||
        !(levels.black == -1 || inRange(levels.black)))
        __builtin_trap();
    return 0;
}
