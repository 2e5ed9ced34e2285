// Property-list value: the one tree type for tickets, job options, fax options and stores.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Status.h"

namespace norvi::plist
{

class Value;

using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

struct Integer // a signed integer and the width it was made with
{
    std::int64_t value = 0; // the number
    std::uint8_t bits = 64; // 32 or 64: the width of the source type
    bool operator==(const Integer&) const = default;
};

struct Date // an absolute time
{
    double secondsSince2001 = 0; // seconds since 2001-01-01 00:00:00 UTC
    bool operator==(const Date&) const = default;
};

enum class Type
{
    kString,
    kInteger,
    kReal,
    kBoolean,
    kArray,
    kDictionary,
    kDate,
    kData
};

//
// 'Value' - One property-list node.  Values are copied deeply; containers own
// their elements, so a copy is independent of the original.
//
class Value
{
  public:
    Value() : v_(std::string()) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(bool b) : v_(b) {}
    Value(Integer i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Data d) : v_(std::move(d)) {}

    static Value
    int32(std::int32_t n)
    {
        return Value(Integer{n, 32});
    }
    static Value
    int64(std::int64_t n)
    {
        return Value(Integer{n, 64});
    }
    static Value
    array()
    {
        return Value(Array{});
    }
    static Value
    dictionary()
    {
        return Value(Dictionary{});
    }

    Type
    type() const
    {
        return static_cast<Type>(v_.index());
    }
    bool
    isString() const
    {
        return type() == Type::kString;
    }
    bool
    isInteger() const
    {
        return type() == Type::kInteger;
    }
    bool
    isBoolean() const
    {
        return type() == Type::kBoolean;
    }
    bool
    isArray() const
    {
        return type() == Type::kArray;
    }
    bool
    isDictionary() const
    {
        return type() == Type::kDictionary;
    }

    // Typed access: null or nothing when the value is of another type.
    const std::string*
    asString() const
    {
        return std::get_if<std::string>(&v_);
    }
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asReal() const; // reals and integers
    std::optional<bool> asBoolean() const;
    const Array*
    asArray() const
    {
        return std::get_if<Array>(&v_);
    }
    Array*
    asArray()
    {
        return std::get_if<Array>(&v_);
    }
    const Dictionary*
    asDictionary() const
    {
        return std::get_if<Dictionary>(&v_);
    }
    Dictionary*
    asDictionary()
    {
        return std::get_if<Dictionary>(&v_);
    }
    const Date*
    asDate() const
    {
        return std::get_if<Date>(&v_);
    }
    const Data*
    asData() const
    {
        return std::get_if<Data>(&v_);
    }

    // Dictionary look-up; null when this is not a dictionary or the key is absent.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    bool operator==(const Value&) const = default;

  private:
    std::variant<std::string, Integer, double, bool, Array, Dictionary, Date, Data> v_;
};

// Look-ups that name the type they want; null when absent or of another type.
const std::string* findString(const Value* dict, std::string_view key);
const Dictionary* findDictionary(const Value* dict, std::string_view key);
const Array* findArray(const Value* dict, std::string_view key);
std::optional<std::int64_t> findInteger(const Value* dict, std::string_view key);
std::optional<bool> findBoolean(const Value* dict, std::string_view key);

// Values nest at most this deep (the top level is depth 0); deeper XML is
// refused before the property-list library sees it, as its parser and its
// free recurse once per level.
inline constexpr std::size_t kMaxValueDepth = 256;

// A property list holds at most this many elements (every start tag counts).
// Each costs the library and the value tree a few hundred bytes whatever its
// size in the text, so a file of millions of "<dict/>" is refused rather than
// held; the largest real files (the cover image store) have a few thousand.
inline constexpr std::size_t kMaxValueCount = 65536;

//
// 'xmlNestingWithin()' - Whether no element of the XML text lies more than
// maxDepth elements deep and the text has at most maxElements elements.  A
// linear scan of the raw text that never recurses: comments, CDATA sections,
// processing instructions and the document type declaration are skipped,
// every other tag that is not an end tag or empty ("<x/>") opens a level.
// Text whose markup could hide a tag from the scan or end elsewhere for the
// parser (an unterminated tag, comment or quoted value, a ">" inside quotes,
// a "<" inside a tag or declaration, an internal DTD subset) fails the check
// as well.
//
bool xmlNestingWithin(std::string_view xml, std::size_t maxDepth,
                      std::size_t maxElements = static_cast<std::size_t>(-1));

// XML property-list text (through libplist).  fromXml gives nothing for text
// that is not a property list or nests deeper than kMaxValueDepth values.
std::string toXml(const Value& value);
std::optional<Value> fromXml(std::string_view xml);

[[nodiscard]] Status readFile(const std::string& path, Value& out);
[[nodiscard]] Status writeFileAtomically(const std::string& path, const Value& value,
                                         unsigned mode = 0644);

} // namespace norvi::plist
