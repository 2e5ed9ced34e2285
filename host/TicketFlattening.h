// Flattening of the print-settings ticket into spooler job options, the encoding the filter
// decodes.
//
// Every entry of the ticket becomes one or more options name=value.  The PPD
// dictionary's entries become plain options under their PPD keywords (so the
// spooler marks the choices and the filter reads them by name).  Every other
// entry is encoded with its path and leaf type in the name:
//
//   Key=text                      a text at the top level
//   Key..n.=42                    a number          Key..b.=true    a boolean
//   Key..d.Sub..s.=text           a text in a dictionary
//   Key..a.0..d.Sub..n.=7         a number in a dictionary in element 0 of an array
//
// Values the encoding cannot carry are left out and reported: empty arrays and
// dictionaries (they produce no option), reals that are not whole numbers,
// dates and data, texts holding a NUL byte, top-level numbers outside 32 bits
// (the decoder reads them with atoi), keys that would not split back the same
// way (holding "..", "=", blanks or control characters, or a nested key that
// is empty or starts or ends with "."), components over 1023 bytes, paths of
// more than 32 components, and names that equal an earlier one when case is
// ignored (the spooler's option list does not tell them apart).
#pragma once

#include <span>
#include <string>
#include <vector>

#include <cups/cups.h>

#include "platform/CupsHandles.h"

#include "platform/PropertyList.h"

namespace norvi::host
{

struct JobOption // one spooler job option
{
    std::string name;
    std::string value;
    bool operator==(const JobOption&) const = default;
};

struct SkippedEntry // a ticket value that no option carries
{
    std::string path;     // where it was, as "Key/Sub/0"
    std::string reason;   // why it was left out
    bool heldData = true; // false for an empty array or dictionary: nothing is lost
};

struct FlattenedTicket
{
    std::vector<JobOption> options; // in ticket order, PPD options last
    std::vector<SkippedEntry> skipped;
};

//
// 'flattenPrintSettings()' - The job options of a print-settings ticket (a
// dictionary; anything else gives no options).  A PPD option wins over a
// ticket entry of the same name.
//
FlattenedTicket flattenPrintSettings(const plist::Value& printSettings);

//
// 'formatOptionString()' - The options as one text that cupsParseOptions
// reads back to the same names and values: name=value pairs separated by a
// space, with every byte of a value outside [A-Za-z0-9_.,:/@+-] escaped by a
// backslash and an empty value written as ''.
//
std::string formatOptionString(std::span<const JobOption> options);

//
// 'toCupsOptions()' - The options as an owned cups_option_t array.
//
CupsOptions toCupsOptions(std::span<const JobOption> options);

} // namespace norvi::host
