// Reading the fax entries of a ticket or of the decoded job options.
#include "faxdata/FaxOptions.h"

#include <limits>

#include "faxdata/FaxOptionKeys.h"

namespace norvi::faxdata
{

// A present entry that is not a dictionary counts the same as a missing one. Callers therefore
// check a single pointer before reading keys.
const plist::Value*
findFaxOptions(const plist::Value* ticket)
{
    const plist::Value* v = ticket ? ticket->find(kComNorviPrintFaxOptionsKey) : nullptr;
    return v && v->isDictionary() ? v : nullptr;
}

const plist::Value*
findFaxRecipients(const plist::Value* ticket)
{
    const plist::Value* v = ticket ? ticket->find(kFaxRecipientListKey) : nullptr;
    return v && v->isArray() ? v : nullptr;
}

std::optional<std::int32_t>
findInt32(const plist::Value* dict, std::string_view key)
{
    // The range is checked before the cast, so an out-of-range integer such as 3000000000 gives
    // nothing instead of a wrapped value.
    std::optional<std::int64_t> n = plist::findInteger(dict, key);
    if (!n || *n < std::numeric_limits<std::int32_t>::min() ||
        *n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

} // namespace norvi::faxdata
