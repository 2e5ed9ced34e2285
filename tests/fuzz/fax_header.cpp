// Fuzz target: job option text through the option decoder into the fax header.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "faxdata/OptionDecoding.h"
#include "filter/FaxHeader.h"
#include "platform/CupsHandles.h"

namespace
{

// Every header line is one of the fax comments; option text can add no other line.
bool
wellFormed(std::string_view h)
{
    constexpr std::string_view kBegin = "\n%%NRVbegin\n", kEnd = "%%NRVend";
    if (h.empty())
        return true;
    if (!h.starts_with(kBegin) || !h.ends_with(kEnd))
        return false;
    h = h.substr(kBegin.size(), h.size() - kBegin.size() - kEnd.size());
    while (!h.empty())
    {
        std::size_t nl = h.find('\n');
        if (nl == std::string_view::npos)
            return false;
        std::string_view line = h.substr(0, nl);
        h.remove_prefix(nl + 1);
        if (!line.starts_with("%%OID_ATT_") || !line.ends_with(";"))
            return false;
        if (line.starts_with("%%OID_ATT_FAX_DESTINATION_PHONE \"") &&
            line.find_first_not_of("0123456789*#=:!,/S$<>ABCD", 33) != line.size() - 2)
            return false;
    }
    return true;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first eight bytes are "now" on the 1904 clock; the rest is option text.
    std::int64_t now = 0;
    if (size >= sizeof(now))
    {
        std::memcpy(&now, data, sizeof(now));
        data += sizeof(now);
        size -= sizeof(now);
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    norvi::CupsOptions options(text.c_str());
    norvi::plist::Value d = norvi::faxdata::DecodeOptions(options.options(), options.count());

    if (!wellFormed(norvi::filter::faxHeaderText(&d, now)))
        std::abort();
    return 0;
}
