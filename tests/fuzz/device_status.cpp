// Fuzz target: a printer's device status page through the parser and the toner-level reader;
// every level read must lie in 0..100 (black may stay at -1: no gauge).
#include <cstdint>
#include <string_view>

#include "tests/fuzz/FuzzSupport.h"
#include "troubleshooting/PrinterQueries.h"

namespace
{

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
    norvi::fuzz::silenceDiagnostics();

    std::string_view page(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(page, "");
    TonerLevels levels;
    readTonerLevels(tree.get(), levels);
    if (!inRange(levels.cyan) || !inRange(levels.magenta) || !inRange(levels.yellow) ||
        !(levels.black == -1 || inRange(levels.black)))
        __builtin_trap();
    return 0;
}
