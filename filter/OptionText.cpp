// Job option values typed by users: checked, decoded and written as PostScript.
#include "filter/OptionText.h"

#include <limits>
#include <memory>

#include <cups/cups.h>

#include "platform/CConv.h"
#include "platform/OctalEscapes.h"

namespace norvi::filter
{

namespace
{

constexpr char kSubstitute = '?';

// UTF-8 text as ISO 8859-1: one- and two-byte sequences up to U+00FF keep
// their value, every other character becomes kSubstitute.  The text is
// well-formed UTF-8.
std::string
latin1FromUtf8(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();)
    {
        auto b = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte alone, which relies on well-formed input: 0xC2 gives
        // 2, 0xE2 gives 3, 0xF0 gives 4.
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Only the two-byte leads 0xC2 and 0xC3 reach U+00FF; for é, C3 A9 gives (0x03 << 6) |
        // 0x29 = 0xE9.
        if (length == 1)
            out += utf8[i];
        else if (length == 2 && b <= 0xC3)
            out += static_cast<char>(((b & 0x03) << 6) | (utf8[i + 1] & 0x3F));
        else
            out += kSubstitute;
        i += length;
    }
    return out;
}

} // namespace

std::string
decodeOptionText(std::string_view value)
{
    // Bytes that are not valid UTF-8 are kept as they are, so text already in ISO 8859-1 still
    // decodes.
    std::string bytes = isValidUtf8(value) ? latin1FromUtf8(value) : std::string(value);
    return decodeOctalEscapes(bytes, bytes.size());
}

std::string
postScriptStringBody(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        auto b = static_cast<unsigned char>(c);
        // Parentheses and backslash are printable but would end the string or start an escape, so
        // they get a backslash; a byte such as 0xE9 becomes \351.
        if (c == '(' || c == ')' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (b >= 0x20 && b <= 0x7E)
            out += c;
        else
            appendOctalEscape(out, b);
    }
    return out;
}

bool
cutOptionText(std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return false;
    text.resize(maxBytes);
    return true;
}

bool
hasControlCharacters(std::string_view text)
{
    for (char c : text)
    {
        auto b = static_cast<unsigned char>(c);
        // Bytes from 0xA0 up pass, so ISO 8859-1 letters are allowed; DEL and the C1 controls
        // share the 0x7F-0x9F range.
        if (b < 0x20 || (b >= 0x7F && b <= 0x9F))
            return true;
    }
    return false;
}

std::optional<std::string>
customOptionValue(std::string_view value, std::string_view param)
{
    if (value == "None" || value == kBareCustomChoice)
        return std::nullopt;
    constexpr std::string_view custom = "Custom.";
    if (value.substr(0, custom.size()) == custom)
        return std::string(value.substr(custom.size()));
    // A value lacking either brace, including a lone "{" or an empty value, is taken as typed
    // text; an empty value gives empty text, not nothing.
    if (value.size() < 2 || value.front() != '{' || value.back() != '}')
        return std::string(value);

    // The parameter list is an option list between the braces.
    std::string list(value.substr(1, value.size() - 2));
    cups_option_t* options = nullptr;
    int count = cupsParseOptions(list.c_str(), 0, &options);
    auto release = [count](cups_option_t* o) { cupsFreeOptions(count, o); };
    // The parsed list is freed on every return; the value found is copied into a std::string
    // before that happens.
    std::unique_ptr<cups_option_t, decltype(release)> owned(options, release);
    std::string name(param);
    if (const char* text = cupsGetOption(name.c_str(), count, options))
        return std::string(text);
    return std::nullopt;
}

std::optional<int>
parseInteger(std::string_view text)
{
    std::optional<std::int64_t> value = parseStrictInteger(text);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<std::string>
normalizeJobIdList(std::string_view text)
{
    auto separates = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    std::string out;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (separates(text[i]))
        {
            i++;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && !separates(text[i]))
            i++;
        std::string_view token = text.substr(start, i - start);
        std::optional<int> id = parseInteger(token);
        // parseInteger accepts a sign, but an id must be bare digits, so "+5" and "-0" are
        // refused; ids are written back by std::to_string, so "12,007" gives "12 7".
        if (!id || *id < 0 || token[0] == '+' || token[0] == '-')
            return std::nullopt;
        if (!out.empty())
            out += ' ';
        out += std::to_string(*id);
    }
    // Empty text, or text of separators alone, holds no id.
    if (out.empty())
        return std::nullopt;
    return out;
}

} // namespace norvi::filter
