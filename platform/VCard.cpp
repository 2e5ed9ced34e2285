// vCard text (RFC 6350, also the common 3.0 form): a reader and a writer over a plain card model.
#include "platform/VCard.h"

#include "platform/CConv.h"

#include <cstdint>

#include "platform/AsciiCase.h"

namespace norvi::vcard
{

namespace
{

// Characters of group, property and parameter names.  The underscore is not
// in the grammar but appears in cards of some programs.
bool
isNameChar(char c)
{
    // Dots, colons, semicolons and equals signs are excluded, so those characters end names during
    // parsing.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// An empty name is refused, which catches lines such as ":x" or "item1.:x".
bool
isName(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!isNameChar(c))
            return false;
    return true;
}

// Decode the caret escapes of a parameter value: ^n line feed, ^^ caret, ^' quote.
std::string
decodeCaret(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    // A caret before any other character, or at the end, is kept as written: "^x" stays "^x"; "^N"
    // also gives a line feed.
    for (std::size_t i = 0; i < s.size(); i++)
    {
        if (s[i] == '^' && i + 1 < s.size())
        {
            char n = s[i + 1];
            if (n == 'n' || n == 'N')
            {
                out += '\n';
                i++;
                continue;
            }
            if (n == '^')
            {
                out += '^';
                i++;
                continue;
            }
            if (n == '\'')
            {
                out += '"';
                i++;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

//
// 'parseLine()' - Split one unfolded content line into a property.
//
// Returns an empty text, or the reason the line is malformed.
//
std::string
parseLine(std::string_view line, Property& p)
{
    // The property is reset because parse reuses one object for every line.
    p = Property();

    // Group and name run up to the first ";" or ":".
    std::size_t end = line.find_first_of(";:");
    // Without ";" or ":" there is no value, so the line is refused.
    if (end == std::string_view::npos)
        return "no colon in content line";
    std::string_view head = line.substr(0, end);
    // Only the first dot splits off the group: "item1.TEL" gives group "item1" and name "TEL",
    // while "a.b.TEL" fails the name check.
    std::size_t dot = head.find('.');
    if (dot != std::string_view::npos)
    {
        std::string_view group = head.substr(0, dot);
        if (!isName(group))
            return "bad group name";
        p.group = std::string(group);
        head.remove_prefix(dot + 1);
    }
    if (!isName(head))
        return "bad property name";
    // Names are upper-cased so that parse can compare them exactly with "BEGIN" and "END".
    p.name = asciiUpperCase(head);

    // Parameters: NAME=value,"quoted value",...  or a bare value (older cards).
    std::size_t i = end;
    // Each ";" before the colon starts one parameter; the loop ends at the first character that is
    // not ";".
    while (i < line.size() && line[i] == ';')
    {
        i++;
        std::size_t nameEnd = i;
        while (nameEnd < line.size() && isNameChar(line[nameEnd]))
            nameEnd++;
        std::string_view pname = line.substr(i, nameEnd - i);
        if (pname.empty())
            return "bad parameter name";
        Parameter param;
        i = nameEnd;
        if (i < line.size() && line[i] == '=')
        {
            // A name followed by "=" is upper-cased; a bare name is stored under "TYPE" with its
            // spelling unchanged.
            param.name = asciiUpperCase(pname);
            i++;
            for (;;)
            {
                std::string raw;
                if (i < line.size() && line[i] == '"')
                {
                    // A quoted value runs to the next quote and may hold ";", ":" and ","; a quote
                    // inside it can only be written as "^'".
                    std::size_t close = line.find('"', i + 1);
                    if (close == std::string_view::npos)
                        return "unterminated quoted parameter value";
                    raw = std::string(line.substr(i + 1, close - i - 1));
                    i = close + 1;
                }
                else
                {
                    // An unquoted value ends at ";", ":", "," or a quote; reaching the end of the
                    // line means no colon follows.
                    std::size_t stop = line.find_first_of(";:,\"", i);
                    if (stop == std::string_view::npos)
                        return "no colon in content line";
                    if (line[stop] == '"')
                        return "quote inside parameter value";
                    raw = std::string(line.substr(i, stop - i));
                    i = stop;
                }
                param.values.push_back(decodeCaret(raw));
                // Commas separate values of one parameter: "TYPE=work,voice" gives two values.
                if (i < line.size() && line[i] == ',')
                {
                    i++;
                    continue;
                }
                break;
            }
        }
        else
        {
            // "TEL;WORK;FAX:" names types without "TYPE=".
            param.name = "TYPE";
            param.values.push_back(std::string(pname));
        }
        p.parameters.push_back(std::move(param));
    }
    // After the parameters a colon must follow directly: "TEL;TYPE=\"a\"x:1" fails here at the
    // "x".
    if (i >= line.size() || line[i] != ':')
        return "bad parameter list";
    // The value is kept raw, escapes included; text() and components() decode it.
    p.value = std::string(line.substr(i + 1));
    return {};
}

// Encode a parameter value: caret escapes, and quotes when it holds , ; or :.
std::string
encodeParameterValue(std::string_view v)
{
    // "a,b" becomes "\"a,b\"", and a line feed becomes "^n"; quoting is added only when a ",", ";"
    // or ":" appears.
    std::string enc;
    bool quote = false;
    for (char c : v)
    {
        switch (c)
        {
        case '^': enc += "^^"; break;
        case '\n': enc += "^n"; break;
        case '"': enc += "^'"; break;
        case ',':
        case ';':
        case ':':
            quote = true;
            enc += c;
            break;
        default: enc += c; break;
        }
    }
    return quote ? "\"" + enc + "\"" : enc;
}

// Append one logical line, folded, with CRLF.
void
appendFolded(std::string& out, std::string_view line)
{
    // The first line may hold kFoldOctets bytes and each continuation one fewer, because its
    // leading space counts toward the limit.
    std::size_t limit = kFoldOctets;
    while (line.size() > limit)
    {
        // Never cut inside a UTF-8 sequence: back up to a lead byte.
        std::size_t cut = limit;
        // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx); stopping
        // at 1 keeps each piece at least one byte long so the loop always advances.
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            cut--;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = kFoldOctets - 1; // the leading space counts
    }
    out.append(line);
    out += "\r\n";
}

void
appendProperty(std::string& out, const Property& p)
{
    // Every parameter is written as NAME=values, so a bare type read as "TEL;WORK:" is written
    // back as "TEL;TYPE=WORK:".
    std::string line;
    if (!p.group.empty())
    {
        line += p.group;
        line += '.';
    }
    line += p.name;
    for (const Parameter& param : p.parameters)
    {
        line += ';';
        line += param.name;
        line += '=';
        for (std::size_t k = 0; k < param.values.size(); k++)
        {
            if (k)
                line += ',';
            line += encodeParameterValue(param.values[k]);
        }
    }
    line += ':';
    // The value is written as stored, already escaped, except that raw line feeds become "\n" so
    // the line cannot break.
    for (char c : p.value)
    {
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    appendFolded(out, line);
}

} // namespace

// Names are matched ignoring case, and the first matching parameter is returned.
const Parameter*
Property::parameter(std::string_view parameterName) const
{
    for (const Parameter& p : parameters)
        if (equalsIgnoringCase(p.name, parameterName))
            return &p;
    return nullptr;
}

bool
Property::hasType(std::string_view type) const
{
    for (const Parameter& p : parameters)
    {
        if (!equalsIgnoringCase(p.name, "TYPE"))
            continue;
        for (std::string_view v : p.values)
        {
            // A quoted "work,fax" is one value that still lists two types.
            while (!v.empty())
            {
                // Each value is split on commas: "work,fax" matches both "work" and "fax"; with no
                // comma, substr takes the whole rest.
                std::size_t comma = v.find(',');
                if (equalsIgnoringCase(v.substr(0, comma), type))
                    return true;
                if (comma == std::string_view::npos)
                    break;
                v.remove_prefix(comma + 1);
            }
        }
    }
    return false;
}

std::string
Property::text() const
{
    return unescapeText(value);
}

std::vector<std::string>
Property::components() const
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // A backslash skips the next character, so "\;" is no separator: "a;b\;c" gives "a" and "b;c".
    for (std::size_t i = 0; i < value.size(); i++)
    {
        if (value[i] == '\\')
            i++; // skip the escaped character
        else if (value[i] == ';')
        {
            out.push_back(unescapeText(std::string_view(value).substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last component is always added, so an empty value gives one empty component and "a;"
    // gives "a" and "".
    out.push_back(unescapeText(std::string_view(value).substr(std::min(start, value.size()))));
    return out;
}

// The first property with the name, ignoring case, or null.
const Property*
Card::find(std::string_view propertyName) const
{
    for (const Property& p : properties)
        if (equalsIgnoringCase(p.name, propertyName))
            return &p;
    return nullptr;
}

// The same search as the const version, giving a pointer that can change the property.
Property*
Card::find(std::string_view propertyName)
{
    for (Property& p : properties)
        if (equalsIgnoringCase(p.name, propertyName))
            return &p;
    return nullptr;
}

std::vector<const Property*>
Card::findAll(std::string_view propertyName) const
{
    std::vector<const Property*> out;
    for (const Property& p : properties)
        if (equalsIgnoringCase(p.name, propertyName))
            out.push_back(&p);
    return out;
}

// Returns how many properties were removed, zero when none matched.
std::size_t
Card::removeAll(std::string_view propertyName)
{
    return std::erase_if(
        properties, [&](const Property& p) { return equalsIgnoringCase(p.name, propertyName); });
}

// "a,b" becomes "a\,b"; each backslash is doubled so unescapeText restores it.
std::string
escapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); i++)
    {
        char c = text[i];
        switch (c)
        {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        // A CR followed by LF is consumed as one line end, so "a\r\nb" gives "a\nb" with one
        // escape, not two.
        case '\r':
            // CRLF and a lone CR are one line end.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                i++;
            out += "\\n";
            break;
        default: out += c; break;
        }
    }
    return out;
}

// A backslash takes the next character as itself, except "n" or "N" which give a line feed; a
// backslash at the end stays as written.
std::string
unescapeText(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); i++)
    {
        if (raw[i] != '\\' || i + 1 == raw.size())
        {
            out += raw[i];
            continue;
        }
        char n = raw[++i];
        out += (n == 'n' || n == 'N') ? '\n' : n;
    }
    return out;
}

// The inverse of components(): "a" and "b;c" join as "a;b\;c".
std::string
joinComponents(const std::vector<std::string>& components)
{
    std::string out;
    for (std::size_t i = 0; i < components.size(); i++)
    {
        if (i)
            out += ';';
        out += escapeText(components[i]);
    }
    return out;
}

Status
parse(std::string_view text, std::vector<Card>& cards, ParseError& error)
{
    // Cards are cleared at the start and on every refusal, so a failed parse leaves no cards at
    // all.
    cards.clear();
    error = ParseError();
    auto refuse = [&](std::size_t line, std::string reason) {
        cards.clear();
        error.line = line;
        error.reason = std::move(reason);
        return kStatusBadInput;
    };

    // A leading UTF-8 byte order mark is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    // Physical lines, unfolded into logical lines: a line that starts with a
    // space or a tab continues the one before it, without that character.
    struct Logical
    {
        std::string text;
        std::size_t line; // where it started
    };
    std::vector<Logical> lines;
    std::size_t lineNo = 0;
    while (!text.empty())
    {
        std::size_t nl = text.find('\n');
        std::string_view phys = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        lineNo++;
        if (!phys.empty() && phys.back() == '\r')
            phys.remove_suffix(1);
        if (!phys.empty() && (phys[0] == ' ' || phys[0] == '\t'))
        {
            // A continuation at the start, or after a blank line, has nothing to extend and is
            // refused.
            if (lines.empty() || lines.back().text.empty())
                return refuse(lineNo, "continuation line without a line to continue");
            lines.back().text.append(phys.substr(1));
            continue;
        }
        lines.push_back({std::string(phys), lineNo});
    }

    // Cards: BEGIN:VCARD, content lines, END:VCARD.  Blank lines are skipped.
    bool inCard = false;
    Card card;
    Property p;
    for (const Logical& l : lines)
    {
        if (l.text.empty())
            continue;
        // Checked after unfolding: a fold may fall inside a UTF-8 sequence.
        std::size_t bad = 0;
        // The column is a byte offset in the unfolded line, counted from 1.
        if (!isValidUtf8(l.text, &bad))
            return refuse(l.line, "not UTF-8 at column " + std::to_string(bad + 1));
        if (l.text.find('\0') != std::string::npos)
            return refuse(l.line, "NUL byte in line");
        // A malformed line outside a card is reported as text outside a card, not with the
        // parser's reason.
        std::string why = parseLine(l.text, p);
        if (!why.empty())
            return refuse(l.line, inCard ? why : "text outside a card");
        bool begin = p.name == "BEGIN";
        bool endLine = p.name == "END";
        if (!inCard)
        {
            // The value is compared ignoring case, so "BEGIN:vcard" opens a card; the BEGIN line
            // itself is not stored.
            if (!begin || !equalsIgnoringCase(p.value, "VCARD"))
                return refuse(l.line, "text outside a card");
            inCard = true;
            card = Card();
            continue;
        }
        if (begin)
            return refuse(l.line, "BEGIN inside a card");
        // END is checked only inside a card, and the END line is not stored among the properties.
        if (endLine)
        {
            if (!equalsIgnoringCase(p.value, "VCARD"))
                return refuse(l.line, "END of something other than a card");
            cards.push_back(std::move(card));
            card = Card();
            inCard = false;
            continue;
        }
        // Moving from p is fine because parseLine resets it for the next line.
        card.properties.push_back(std::move(p));
    }
    // An unclosed card is reported at the last physical line.
    if (inCard)
        return refuse(lineNo, "card not ended");
    return kStatusOk;
}

std::string
serialize(const std::vector<Card>& cards)
{
    std::string out;
    for (const Card& card : cards)
    {
        out += "BEGIN:VCARD\r\n";
        // VERSION must directly follow BEGIN.
        const Property* version = card.find("VERSION");
        // A card without VERSION gets "VERSION:4.0", so the result is always valid to read back.
        if (version)
            appendProperty(out, *version);
        else
            out += "VERSION:4.0\r\n";
        for (const Property& p : card.properties)
            if (&p != version)
                appendProperty(out, p);
        out += "END:VCARD\r\n";
    }
    return out;
}

} // namespace norvi::vcard
