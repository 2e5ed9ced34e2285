// vCard text (RFC 6350, also the common 3.0 form): a reader and a writer over a plain card model.
//
// The reader keeps every property of a card, known or not, with its raw value
// (escapes as in the file), so that cards written by other programs are written
// back without loss.  It unfolds lines, decodes parameter values (quotes and
// the ^n ^^ ^' caret escapes), accepts CRLF or LF line ends, an initial UTF-8
// byte order mark and the bare parameters of older cards ("TEL;WORK;FAX:"),
// and refuses text that is not UTF-8 or not made of BEGIN:VCARD ... END:VCARD
// blocks, with a line number and a short reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CConv.h"
#include "platform/Status.h"

namespace norvi::vcard
{

struct Parameter // one parameter of a property: TYPE=work,fax
{
    std::string name;                // upper case
    std::vector<std::string> values; // decoded values, at least one (possibly empty)
    bool operator==(const Parameter&) const = default;
};

struct Property // one content line
{
    std::string group;                 // "item1" of "item1.TEL"; empty when none
    std::string name;                  // upper case: "TEL", "X-FOO"
    std::vector<Parameter> parameters; // in file order
    std::string value;                 // the value as written in the file (escapes kept)

    // First parameter of that name (case-insensitive); null when absent.
    const Parameter* parameter(std::string_view parameterName) const;
    // Whether a TYPE parameter lists this type (case-insensitive; "a,b" lists split).
    bool hasType(std::string_view type) const;
    // The value as one text, escapes decoded.
    std::string text() const;
    // The value split at unescaped ";" with escapes decoded (N, ORG, ADR).
    std::vector<std::string> components() const;

    bool operator==(const Property&) const = default;
};

struct Card // one BEGIN:VCARD ... END:VCARD block; BEGIN and END are not kept
{
    std::vector<Property> properties; // in file order, VERSION included

    // First property of that name (case-insensitive); null when absent.
    const Property* find(std::string_view propertyName) const;
    Property* find(std::string_view propertyName);
    // Every property of that name, in order.
    std::vector<const Property*> findAll(std::string_view propertyName) const;
    // Remove every property of that name; returns how many were removed.
    std::size_t removeAll(std::string_view propertyName);

    bool operator==(const Card&) const = default;
};

struct ParseError // why a text was refused
{
    std::size_t line = 0; // 1-based line where the faulty (unfolded) line starts
    std::string reason;   // short English reason
};

// Longest physical line the writer produces, in octets without CRLF.
inline constexpr std::size_t kFoldOctets = 75;

//
// 'parse()' - Read every card of a vCard text into cards (replacing its
// contents).  An empty text has no cards.
//
// Returns kStatusOk, or kStatusBadInput with error filled in; cards is left
// empty on failure.
//
[[nodiscard]] Status parse(std::string_view text, std::vector<Card>& cards, ParseError& error);

//
// 'serialize()' - vCard text of cards: CRLF line ends, lines folded at
// kFoldOctets octets without splitting a UTF-8 sequence, VERSION first in each
// card ("4.0" when the card has none).  A raw value that holds a line feed is
// written with "\n" in its place, so a value never ends a line.
//
std::string serialize(const std::vector<Card>& cards);

//
// 'escapeText()' - A text as a vCard value: backslash, comma, semicolon and
// line ends escaped ("\\", "\,", "\;", "\n").
//
std::string escapeText(std::string_view text);

//
// 'unescapeText()' - Decode the escapes of a vCard value ("\n" and "\N" give a
// line feed; a backslash before any other character gives that character).
//
std::string unescapeText(std::string_view raw);

//
// 'joinComponents()' - Escape each component and join them with ";".
//
std::string joinComponents(const std::vector<std::string>& components);

// isValidUtf8() (platform/CConv.h) checks the text it reads.
using norvi::isValidUtf8;

} // namespace norvi::vcard
