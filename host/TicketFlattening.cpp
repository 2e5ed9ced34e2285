// Flattening of the print-settings ticket into spooler job options, the encoding the filter
// decodes.
#include "host/TicketFlattening.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "host/PrintSystem.h"
#include "platform/AsciiCase.h"

namespace norvi::host
{

namespace
{

// Top-level keys may use all 1023 bytes. A nested dictionary key's component also holds the two
// bytes "d." (from "..d." + key), so walk stops such keys at 1021 bytes.
constexpr std::size_t kMaxComponentBytes = 1023; // the decoder's conversion buffer less its NUL
// walk skips a value when depth + 1 exceeds this, the one extra being the leaf's type component:
// "Key..n." counts 2, and depth 31 is the deepest value still emitted.
constexpr std::size_t kMaxComponents = 32;       // the decoder's bound on path depth

// Only emitNumber reads this. TopLevel numbers must fit int32, while numbers in an array or
// dictionary keep the full int64 range.
enum class Level // where a value sits: numbers are read differently in each
{
    TopLevel,
    InArray,
    InDictionary,
};

// True for '=', DEL and every byte up to 0x20, space and NUL included. The unsigned cast keeps
// bytes 0x80 and above from comparing as negative, so UTF-8 keys pass.
bool
hasForbiddenByte(std::string_view key)
{
    return std::any_of(key.begin(), key.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '=';
    });
}

//
// 'Flattener' - Walks a ticket depth first, building option names.
//
class Flattener
{
  public:
    explicit Flattener(FlattenedTicket& out) : out_(out) {}

    void
    top(const std::string& key, const plist::Value& value)
    {
        if (key.empty() || hasForbiddenByte(key) || key.find("..") != std::string::npos)
            return skip(key, "the key cannot be an option name");
        if (key.size() > kMaxComponentBytes)
            return skip(key, "the key is longer than 1023 bytes");
        // A top-level string is emitted under the bare key with no type suffix, so it bypasses
        // both the trailing-dot test and walk.
        if (value.isString())
        {
            emitText(key, key, *value.asString());
            return;
        }
        // Other types get a "..x." suffix appended, so "A." holding 7 would give "A...n.", three
        // dots in a row.
        if (key.back() == '.')
            return skip(key, "a key ending in '.' does not split back");
        walk(key, key, 1, value, Level::TopLevel);
    }

    // Public so that flattenPrintSettings reports PPD entries in the same list; only empty arrays
    // and dictionaries pass heldData false.
    void
    skip(const std::string& path, const char* reason, bool heldData = true)
    {
        out_.skipped.push_back({path, reason, heldData});
    }

  private:
    void
    emitText(const std::string& path, const std::string& name, const std::string& text)
    {
        if (text.find('\0') != std::string::npos)
            return skip(path, "the text holds a NUL byte");
        out_.options.push_back({name, text});
    }

    // name: the option name so far; depth: its number of components.
    void
    walk(const std::string& path, const std::string& name, std::size_t depth, const plist::Value& v,
         Level level)
    {
        // path is the slash-joined place used in reports, and name is the option name so far. The
        // depth test runs before the type switch, so even an empty container that deep is reported
        // for its depth.
        if (depth + 1 > kMaxComponents)
            return skip(path, "the path is deeper than 32 components");

        switch (v.type())
        {
        case plist::Type::kString: return emitText(path, name + "..s.", *v.asString());
        case plist::Type::kBoolean:
            out_.options.push_back({name + "..b.", *v.asBoolean() ? "true" : "false"});
            return;
        case plist::Type::kInteger: return emitNumber(path, name, *v.asInteger(), level);
        case plist::Type::kReal: {
            double d = *v.asReal();
            // A real is accepted only when it is finite, whole and at most 9.0e18 in magnitude,
            // which is inside the int64 range the cast needs. So 3.0 gives "..n.=3", while 2.5 and
            // NaN are skipped; a top-level 3.0e9 passes here and is then skipped by emitNumber.
            if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e18)
                return skip(path, "a real that is not a whole number has no option encoding");
            return emitNumber(path, name, static_cast<std::int64_t>(d), level);
        }
        case plist::Type::kDate: return skip(path, "dates have no option encoding");
        case plist::Type::kData: return skip(path, "data has no option encoding");
        case plist::Type::kArray: {
            const plist::Array& a = *v.asArray();
            if (a.empty())
                return skip(path, "an empty array produces no option", false);
            // Indices are decimal from 0: element 1 of "Sizes" holding 5 gives path "Sizes/1" and
            // option "Sizes..a.1..n.=5".
            for (std::size_t i = 0; i < a.size(); i++)
            {
                std::string index = std::to_string(i);
                walk(path + "/" + index, name + "..a." + index, depth + 1, a[i], Level::InArray);
            }
            return;
        }
        case plist::Type::kDictionary: {
            const plist::Dictionary& d = *v.asDictionary();
            if (d.empty())
                return skip(path, "an empty dictionary produces no option", false);
            for (const auto& [key, e] : d)
            {
                std::string sub = path + "/" + key;
                // A bad key skips only its own entry; its siblings are still walked. A leading or
                // trailing '.' is refused because the key sits between "..d." and the next "..".
                if (key.empty() || key.front() == '.' || key.back() == '.' ||
                    key.find("..") != std::string::npos || hasForbiddenByte(key))
                    skip(sub, "the key does not split back from an option name");
                else if (key.size() + 2 > kMaxComponentBytes)
                    skip(sub, "the key is longer than 1021 bytes");
                else
                    walk(sub, name + "..d." + key, depth + 1, e, Level::InDictionary);
            }
            return;
        }
        }
    }

    void
    emitNumber(const std::string& path, const std::string& name, std::int64_t n, Level level)
    {
        if (level == Level::TopLevel && (n < INT32_MIN || n > INT32_MAX))
            return skip(path, "a top-level number must fit 32 bits");
        out_.options.push_back({name + "..n.", std::to_string(n)});
    }

    FlattenedTicket& out_;
};

} // namespace

// A value that is not a dictionary gives empty options and an empty skipped list.
FlattenedTicket
flattenPrintSettings(const plist::Value& printSettings)
{
    FlattenedTicket ticket;
    const plist::Dictionary* d = printSettings.asDictionary();
    if (!d)
        return ticket;
    Flattener f(ticket);

    for (const auto& [key, value] : *d)
        if (key != kPPDDictKey)
            f.top(key, value);

    // PPD options are plain texts under their keywords.
    std::vector<JobOption> ppdOptions;
    if (const plist::Dictionary* ppd = plist::findDictionary(&printSettings, kPPDDictKey))
        for (const auto& [keyword, value] : *ppd)
        {
            std::string path = std::string(kPPDDictKey) + "/" + keyword;
            // PPD entries are named by the bare keyword with no type suffix, so no length, depth
            // or trailing-dot test applies. They are held apart so they can win over ticket
            // options below.
            if (!value.isString())
                f.skip(path, "PPD values are texts");
            else if (keyword.empty() || hasForbiddenByte(keyword) ||
                     keyword.find("..") != std::string::npos)
                f.skip(path, "the keyword cannot be an option name");
            else if (value.asString()->find('\0') != std::string::npos)
                f.skip(path, "the text holds a NUL byte");
            else
                ppdOptions.push_back({keyword, *value.asString()});
        }

    // Names are compared ignoring case, as the spooler's option list does:
    // a PPD option replaces a ticket option, otherwise the first one stays.
    std::map<std::string, std::size_t> byName;
    std::vector<JobOption> kept;
    for (JobOption& o : ticket.options)
    {
        // byName maps the ASCII-lowercased name to its index in kept. The first ticket option of a
        // name stays; a later one is reported under its option name rather than a ticket path.
        if (byName.emplace(asciiLowerCase(o.name), kept.size()).second)
            kept.push_back(std::move(o));
        else
            ticket.skipped.push_back({o.name, "the name equals an earlier option's ignoring case"});
    }
    for (JobOption& o : ppdOptions)
    {
        // A new PPD name goes to the end. A known name takes over that slot and keeps its
        // position, and the replaced option is reported. Of two PPD keywords differing only in
        // case, the second replaces the first.
        auto [it, added] = byName.emplace(asciiLowerCase(o.name), kept.size());
        if (added)
            kept.push_back(std::move(o));
        else
        {
            ticket.skipped.push_back(
                {kept[it->second].name, "replaced by the PPD option of the same name"});
            kept[it->second] = std::move(o);
        }
    }
    ticket.options = std::move(kept);
    return ticket;
}

std::string
formatOptionString(std::span<const JobOption> options)
{
    std::string out;
    for (const JobOption& o : options)
    {
        if (!out.empty())
            out.push_back(' ');
        out += o.name;
        out.push_back('=');
        // Only values are escaped; names are written as they are. An empty value becomes '' so the
        // pair still carries a value.
        if (o.value.empty())
        {
            out += "''";
            continue;
        }
        for (char c : o.value)
        {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ',' || c == ':' ||
                         c == '/' || c == '@' || c == '+' || c == '-';
            if (!plain)
                out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

CupsOptions
toCupsOptions(std::span<const JobOption> options)
{
    CupsOptions out;
    for (const JobOption& o : options)
        out.add(o.name, o.value);
    return out;
}

} // namespace norvi::host
