// Decoding of spooler job options back into the print-settings tree they were flattened from.
#pragma once

#include <span>
#include <string_view>

#include <cups/cups.h>

#include "platform/PropertyList.h"

namespace norvi::faxdata
{

struct OptionPair // one job option as name and value text
{
    std::string_view name;
    std::string_view value;
};

// Names are split into components at this separator.
inline constexpr std::string_view kComponentSeparator = "..";

// A component must fit the 1024-byte conversion buffer of the encoding, so it
// holds at most 1023 bytes; options with a longer component are dropped whole.
inline constexpr std::size_t kMaxComponentBytes = 1023;

// Paths deeper than this many components are dropped whole: the deepest path
// the print dialog writes has four, and a bound keeps recursion shallow.
inline constexpr std::size_t kMaxComponents = 32;

//
// 'DecodeOptions()' - Decode the option list of cupsParseOptions into a
// dictionary.  Always returns a dictionary (empty for no options); the caller
// owns it.
//
// Plain names are stored as text under the full name.  Structured names
// ("Key..t.selector..t.selector...") build nested arrays and dictionaries whose
// leaves are texts, booleans or numbers.  Array elements are placed by their
// index whatever the order in which the options arrive (cupsParseOptions sorts
// by name, so "..a.10.." comes before "..a.2.."); gaps left by missing indices
// close up, keeping the elements in index order.  Options with a negative
// index, a component of 1024 bytes or more, or more than kMaxComponents
// components are dropped.
//
plist::Value DecodeOptions(const cups_option_t* options, int count);
plist::Value decodeOptionList(std::span<const OptionPair> options);

} // namespace norvi::faxdata
