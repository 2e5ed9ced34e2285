// Fuzz target: a job's IPP attributes and the printer's defaults, checked and turned into the
// filter's options as the Printer Application does for every job.
//
// Input: lines of "<name><syntax><group><values>", where the first three bytes choose (each
// taken modulo its list) one of the attributes the application reads, the value syntax, and
// whether the attribute is the job's or the printer's "-default"; the values are split at ",".
#include <cups/cups.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CupsHandles.h"
#include "printer-app/JobAttributes.h"
#include "tests/fuzz/FuzzSupport.h"

namespace
{

using namespace norvi::printerapp;

using IppPtr = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

std::vector<const char*>
attributeNames()
{
    std::vector<const char*> names(std::begin(kVendorAttributes), std::end(kVendorAttributes));
    names.push_back(kNorviJobPassword);
    names.push_back(kIppJobPassword);
    names.push_back(kIppJobPasswordEncryption);
    return names;
}

constexpr ipp_tag_t kSyntaxes[] = {
    IPP_TAG_TEXT,    IPP_TAG_NAME,  IPP_TAG_KEYWORD, IPP_TAG_STRING, IPP_TAG_INTEGER,
    IPP_TAG_BOOLEAN, IPP_TAG_RANGE, IPP_TAG_NOVALUE, IPP_TAG_URI,    IPP_TAG_ENUM};

std::vector<std::string>
split(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t comma = text.find(',', start);
        out.emplace_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos || out.size() >= 64)
            return out;
        start = comma + 1;
    }
}

void
addAttribute(ipp_t* ipp, const std::string& name, ipp_tag_t syntax,
             const std::vector<std::string>& values)
{
    int count = static_cast<int>(values.size());
    switch (syntax)
    {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM: {
        ipp_attribute_t* a = ippAddIntegers(ipp, IPP_TAG_JOB, syntax, name.c_str(), count, nullptr);
        for (int i = 0; i < count; i++)
            ippSetInteger(ipp, &a, i,
                          static_cast<int>(std::strtol(values[i].c_str(), nullptr, 10)));
        break;
    }
    case IPP_TAG_BOOLEAN: {
        ipp_attribute_t* a = ippAddBooleans(ipp, IPP_TAG_JOB, name.c_str(), count, nullptr);
        for (int i = 0; i < count; i++)
            ippSetBoolean(ipp, &a, i, values[i] == "true");
        break;
    }
    case IPP_TAG_RANGE:
        ippAddRange(ipp, IPP_TAG_JOB, name.c_str(), std::atoi(values[0].c_str()),
                    count > 1 ? std::atoi(values[1].c_str()) : 0);
        break;
    case IPP_TAG_NOVALUE: ippAddOutOfBand(ipp, IPP_TAG_JOB, IPP_TAG_NOVALUE, name.c_str()); break;
    case IPP_TAG_STRING:
        ippAddOctetString(ipp, IPP_TAG_JOB, name.c_str(), values[0].data(),
                          static_cast<int>(values[0].size()));
        break;
    default: {
        std::vector<const char*> strings;
        for (const std::string& v : values)
            strings.push_back(v.c_str());
        ippAddStrings(ipp, IPP_TAG_JOB, syntax, name.c_str(), count, nullptr, strings.data());
        break;
    }
    }
}

bool
plainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (c <= ' ' || c == '=' || c == '\'' || c == '"' || c == '\\' || c == 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    norvi::fuzz::silenceDiagnostics();
    static const std::vector<const char*> names = attributeNames();
    // The printer family's PPD gives the booklet target sizes, when it can be found.
    static norvi::PPDFile ppd([] {
        const char* dir = std::getenv("NORVI_PPD_DIR");
        std::string path = std::string(dir ? dir : "ppd") + "/norvi-c4500.ppd";
        return ppdOpenFile(path.c_str());
    }());

    IppPtr job(ippNew(), &ippDelete);
    IppPtr defaults(ippNew(), &ippDelete);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int lines = 0; !input.empty() && lines < 64; lines++)
    {
        std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.size() < 3)
            continue;
        std::string name = names[static_cast<std::uint8_t>(line[0]) % names.size()];
        ipp_tag_t syntax = kSyntaxes[static_cast<std::uint8_t>(line[1]) % std::size(kSyntaxes)];
        bool isDefault = (static_cast<std::uint8_t>(line[2]) & 1) != 0;
        addAttribute(isDefault ? defaults.get() : job.get(), isDefault ? name + "-default" : name,
                     syntax, split(line.substr(3)));
    }

    ipp_t* jobAttrs = job.get();
    ipp_t* defaultAttrs = defaults.get();
    AttributeLookup fromJob = [jobAttrs](const char* n) {
        return ippFindAttribute(jobAttrs, n, IPP_TAG_ZERO);
    };
    AttributeLookup fromPrinter = [defaultAttrs](const char* n) {
        return ippFindAttribute(defaultAttrs, n, IPP_TAG_ZERO);
    };
    JobOptionList options{{"media", "iso_a4_210x297mm"}};
    AttributeError error;
    norvi::Status status = MapJobAttributes(fromJob, fromPrinter, ppd.get(), &options, &error);

    if (status != norvi::kStatusOk)
    {
        // A refusal names the attribute and says why, and leaves the options as they were.
        if (error.attribute.empty() || error.message.empty() || options.size() != 1)
            __builtin_trap();
        return 0;
    }
    // Accepted options reach the filter through one option text: each reads back whole.
    std::string text = EncodeOptionList(options);
    norvi::CupsOptions parsed(text.c_str());
    for (const auto& [name, value] : options)
    {
        if (!plainName(name))
            __builtin_trap();
        const char* back = cupsGetOption(name.c_str(), parsed.count(), parsed.options());
        // The last option of a name is the one read back; an empty value is left out.
        std::string last;
        for (const auto& [n, v] : options)
            if (n == name)
                last = v;
        if (!last.empty() && (!back || last != back))
            __builtin_trap();
    }
    return 0;
}
