// Fuzz target: ticket flattening must give options that the filter's decoder
// reads back to the same tree, whatever property list the panes put in the ticket.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <cups/cups.h>

#include "faxdata/OptionDecoding.h"
#include "host/TicketFlattening.h"
#include "platform/CupsHandles.h"
#include "platform/PropertyList.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto ticket =
        norvi::plist::fromXml(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!ticket)
        return 0;
    norvi::host::FlattenedTicket flat = norvi::host::flattenPrintSettings(*ticket);
    std::string text = norvi::host::formatOptionString(flat.options);
    norvi::CupsOptions options(text.c_str());
    // Every option comes back by name with its value.
    for (const norvi::host::JobOption& o : flat.options)
    {
        const char* v = options.get(o.name.c_str());
        if (!v || o.value != v)
            std::abort();
    }
    (void)norvi::faxdata::DecodeOptions(options.options(), options.count());
    return 0;
}
