// The fax header written after the PostScript header line of a fax job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filter/JobOutput.h"
#include "platform/PropertyList.h"

namespace norvi::filter
{

//
// 'WriteFaxHeader()' - Write the fax header comments for the fax options and
// recipients in the option dictionary, as inserted text (never TBCP-quoted).
// Writes nothing when options is null or either fax entry is missing.  The
// send time is taken relative to the local wall clock now.
//
void WriteFaxHeader(JobOutput& out, const plist::Value* options);

//
// 'faxHeaderText()' - The fax header for an option dictionary, with "now" given
// in seconds since 1904-01-01 00:00 local wall-clock time; empty when there is
// no header to write.
//
// Lines, in order: "%%NRVbegin" after a line break; resolution (1 gives 0,
// 3 gives 2, anything else 1); modem speed (1 to 5, else automatic);
// confirmation sheet (TRUE only for boolean true); when "SendTime" is a
// number, the send time moved forward in whole days to the first moment not
// earlier than now, as "YYYYMMDDhhmm00" (left out when that moment lies past
// the year 9999); one destination line per recipient whose fax number leaves
// a non-empty dialling string, with the dialling prefix and a comma in front
// when there is a prefix; "%%NRVend" without a line break.
//
// The dialling prefix is the one usableDialingPrefix() gives: job options can
// neither overflow the prefix nor put other text into the destination lines.
//
std::string faxHeaderText(const plist::Value* options, std::int64_t now1904);

//
// 'usableDialingPrefix()' - The dialling prefix used for a prefix as given:
// its characters of the dialling alphabet, in order (every other character
// dropped), and of those the first 4 when more remain.  Empty when none is
// left: the destinations are then dialled without a prefix.
//
std::string usableDialingPrefix(std::string_view given);

//
// 'dialingPrefixWarning()' - What a WARNING: line says when the fax options'
// "DialingPrefix" is not used as given: the prefix as given (quoted, control
// bytes escaped, cut after 64 bytes), why, and the prefix used instead or
// that there is none.  Empty when the prefix is used as given, or when there
// is no prefix (none, or an empty text).  A "DialingPrefix" that is not a
// text is left out, and that is said too.
//
std::string dialingPrefixWarning(const plist::Value* options);

//
// 'faxDestinationCount()' - The destination lines the fax header of these
// options holds: 0 when there is no header or no recipient can be dialled.
//
std::size_t faxDestinationCount(const plist::Value* options);

} // namespace norvi::filter
