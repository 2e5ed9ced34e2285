// Property-list values and their XML form through libplist.
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileUtil.h"

namespace norvi::plist
{

namespace
{

struct PlistFree
{
    void
    operator()(void* node) const
    {
        plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct XmlFree
{
    void
    operator()(char* text) const
    {
        plist_to_xml_free(text);
    }
};

constexpr std::size_t kMaxDepth = kMaxValueDepth; // deeper trees are refused, not recursed into

// Element depth of the deepest usable value: <plist>, then one element per
// value level from depth 0 to kMaxDepth.
constexpr std::size_t kMaxXmlDepth = kMaxDepth + 2;

//
// 'skipPast()' - Index just past the first `end` at or after from, or npos.
//
std::size_t
skipPast(std::string_view xml, std::size_t from, std::string_view end)
{
    std::size_t at = xml.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
}

//
// 'quotesClosed()' - Whether every quoted run ("..." or '...') that opens in
// the text also closes in it.  A markup end inside quotes is then no end for
// the scan nor for the property-list library, which skips quoted text when
// it looks for the end of a tag, an instruction or a declaration.
//
bool
quotesClosed(std::string_view text)
{
    for (std::size_t i = text.find_first_of("\"'"); i != std::string_view::npos;
         i = text.find_first_of("\"'", i))
    {
        std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos)
            return false;
        i = close + 1;
    }
    return true;
}

//
// 'markupEnd()' - Index just past the `end` that closes the markup starting
// at from; npos when it is missing, when another "<" (or, in a declaration,
// a "[" internal subset) comes first, or when the end lies inside quotes.
// Markup that could hide a tag from the scan, or end elsewhere for the
// parser, is thus refused rather than interpreted.
//
std::size_t
markupEnd(std::string_view xml, std::size_t from, std::string_view end, std::string_view refused)
{
    std::size_t at = xml.find(end, from);
    if (at == std::string_view::npos)
        return at;
    std::string_view inside = xml.substr(from, at - from);
    if (inside.find_first_of(refused) != std::string_view::npos || !quotesClosed(inside))
        return std::string_view::npos;
    return at + end.size();
}

//
// 'toNode()' - Build a libplist node for a value.  The caller owns the result.
//
plist_t
toNode(const Value& v)
{
    switch (v.type())
    {
    case Type::kString: return plist_new_string(v.asString()->c_str());
    case Type::kInteger: return plist_new_uint(static_cast<std::uint64_t>(*v.asInteger()));
    case Type::kReal: return plist_new_real(*v.asReal());
    case Type::kBoolean: return plist_new_bool(*v.asBoolean() ? 1 : 0);
    case Type::kDate: {
        // libplist keeps whole seconds in 32 bits: dates outside its range
        // (or not a number) are written as the reference date.
        double s = v.asDate()->secondsSince2001;
        double whole = std::floor(s);
        if (!(whole > INT32_MIN && whole < INT32_MAX)) // also NaN: the reference date stands in
            s = whole = 0;
        return plist_new_date(static_cast<std::int32_t>(whole),
                              static_cast<std::int32_t>((s - whole) * 1e6));
    }
    case Type::kData: {
        const Data& d = *v.asData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Type::kArray: {
        plist_t a = plist_new_array();
        for (const Value& e : *v.asArray())
            plist_array_append_item(a, toNode(e));
        return a;
    }
    case Type::kDictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [key, e] : *v.asDictionary())
            plist_dict_set_item(d, key.c_str(), toNode(e));
        return d;
    }
    }
    return plist_new_string("");
}

//
// 'fromNode()' - Convert a libplist node; nothing for unknown types or trees
// deeper than kMaxDepth.
//
std::optional<Value>
fromNode(plist_t node, std::size_t depth)
{
    if (!node || depth > kMaxDepth)
        return std::nullopt;

    switch (plist_get_node_type(node))
    {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value::int64(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        std::uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        return Value(std::string(p ? p : "", p ? len : 0));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{sec + usec / 1e6});
    }
    case PLIST_DATA: {
        std::uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        const auto* b = reinterpret_cast<const std::uint8_t*>(p);
        return Value(Data(b, b + (p ? len : 0)));
    }
    case PLIST_ARRAY: {
        Array a;
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;)
        {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            if (auto e = fromNode(item, depth + 1))
                a.push_back(std::move(*e));
        }
        std::free(it);
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;)
        {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item)
            {
                std::free(key);
                break;
            }
            std::string k = key ? key : "";
            std::free(key);
            if (auto e = fromNode(item, depth + 1))
                d.insert_or_assign(std::move(k), std::move(*e));
        }
        std::free(it);
        return Value(std::move(d));
    }
    default: return std::nullopt;
    }
}

} // namespace

bool
xmlNestingWithin(std::string_view xml, std::size_t maxDepth, std::size_t maxElements)
{
    std::size_t depth = 0;
    std::size_t elements = 0;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos)
    {
        std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--"))
            i = skipPast(xml, i + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
            i = skipPast(xml, i + 9, "]]>");
        else if (rest.starts_with("<?"))
            i = markupEnd(xml, i + 2, "?>", "<");
        else if (rest.starts_with("<!"))
            i = markupEnd(xml, i + 2, ">", "<[");
        else
        {
            std::size_t end = markupEnd(xml, i + 1, ">", "<");
            if (end == std::string_view::npos)
                return false;
            if (rest.starts_with("</"))
                depth -= depth > 0 ? 1 : 0;
            else if (++elements > maxElements || (xml[end - 2] != '/' && ++depth > maxDepth))
                return false;
            i = end;
        }
        if (i == std::string_view::npos)
            return false;
    }
    return true;
}

std::optional<std::int64_t>
Value::asInteger() const
{
    if (const Integer* i = std::get_if<Integer>(&v_))
        return i->value;
    return std::nullopt;
}

std::optional<double>
Value::asReal() const
{
    if (const double* d = std::get_if<double>(&v_))
        return *d;
    if (const Integer* i = std::get_if<Integer>(&v_))
        return static_cast<double>(i->value);
    return std::nullopt;
}

std::optional<bool>
Value::asBoolean() const
{
    if (const bool* b = std::get_if<bool>(&v_))
        return *b;
    return std::nullopt;
}

const Value*
Value::find(std::string_view key) const
{
    const Dictionary* d = asDictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

Value*
Value::find(std::string_view key)
{
    Dictionary* d = asDictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

const std::string*
findString(const Value* dict, std::string_view key)
{
    const Value* v = dict ? dict->find(key) : nullptr;
    return v ? v->asString() : nullptr;
}

const Dictionary*
findDictionary(const Value* dict, std::string_view key)
{
    const Value* v = dict ? dict->find(key) : nullptr;
    return v ? v->asDictionary() : nullptr;
}

const Array*
findArray(const Value* dict, std::string_view key)
{
    const Value* v = dict ? dict->find(key) : nullptr;
    return v ? v->asArray() : nullptr;
}

std::optional<std::int64_t>
findInteger(const Value* dict, std::string_view key)
{
    const Value* v = dict ? dict->find(key) : nullptr;
    return v ? v->asInteger() : std::nullopt;
}

std::optional<bool>
findBoolean(const Value* dict, std::string_view key)
{
    const Value* v = dict ? dict->find(key) : nullptr;
    return v ? v->asBoolean() : std::nullopt;
}

std::string
toXml(const Value& value)
{
    PlistPtr node(toNode(value));
    char* xml = nullptr;
    std::uint32_t len = 0;
    plist_to_xml(static_cast<plist_t>(node.get()), &xml, &len);
    std::unique_ptr<char, XmlFree> owned(xml);
    return xml ? std::string(xml, len) : std::string();
}

std::optional<Value>
fromXml(std::string_view xml)
{
    if (xml.empty() || xml.size() > UINT32_MAX ||
        !xmlNestingWithin(xml, kMaxXmlDepth, kMaxValueCount))
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &raw);
    PlistPtr node(raw);
    return fromNode(raw, 0);
}

Status
readFile(const std::string& path, Value& out)
{
    std::string text;
    if (Status st = readWholeFile(path, text, 64u << 20); st != kStatusOk)
        return st;
    auto v = fromXml(text);
    if (!v)
        return kStatusBadInput;
    out = std::move(*v);
    return kStatusOk;
}

Status
writeFileAtomically(const std::string& path, const Value& value, unsigned mode)
{
    return replaceFileAtomically(path, toXml(value), mode);
}

} // namespace norvi::plist
