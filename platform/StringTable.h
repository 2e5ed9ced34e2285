// Localised string tables in the gettext PO format that translators edit.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace norvi
{

using StringTable = std::map<std::string, std::string, std::less<>>; // key -> translation

//
// 'parseStringTable()' - Read the entries of a PO file: msgid "key" and
// msgstr "translation", each possibly continued on following string lines,
// with C escapes.  Comments and the header entry (empty msgid) are skipped,
// and a msgctxt line is read but not kept; entries with plurals keep their msgstr[0]; an empty
// msgstr is no translation.  A later entry for the same key wins.
//
// Returns false with a short reason (and the line number) on malformed text;
// the entries read before the fault are kept in out.
//
bool parseStringTable(std::string_view text, StringTable& out, std::string* reason = nullptr);

} // namespace norvi
