// Fuzz target: the PO string-table reader of bundles.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/StringTable.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    norvi::StringTable table;
    std::string reason;
    (void)norvi::parseStringTable(std::string_view(reinterpret_cast<const char*>(data), size),
                                  table, &reason);
    return 0;
}
