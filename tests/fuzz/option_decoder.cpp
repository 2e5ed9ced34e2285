// Fuzz target: job option text through cupsParseOptions and the option decoder.
#include <string>

#include "faxdata/OptionDecoding.h"
#include "platform/CupsHandles.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    norvi::CupsOptions options(text.c_str());
    norvi::plist::Value d = norvi::faxdata::DecodeOptions(options.options(), options.count());

    // The same bytes as raw name=value pairs, one per line, bypassing CUPS's parser.
    std::vector<norvi::faxdata::OptionPair> pairs;
    std::string_view rest(text);
    while (!rest.empty())
    {
        std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        std::size_t eq = line.find('=');
        pairs.push_back(
            {line.substr(0, eq), eq == std::string_view::npos ? "" : line.substr(eq + 1)});
    }
    norvi::plist::Value e = norvi::faxdata::decodeOptionList(pairs);
    return d.isDictionary() && e.isDictionary() ? 0 : 1;
}
