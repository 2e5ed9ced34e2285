// Reading the fax entries of a ticket or of the decoded job options.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/PropertyList.h"

namespace norvi::faxdata
{

//
// 'findFaxOptions()' - The fax options dictionary of a ticket or option
// dictionary; null when absent or not a dictionary.
//
const plist::Value* findFaxOptions(const plist::Value* ticket);

//
// 'findFaxRecipients()' - The recipient array of a ticket or option
// dictionary; null when absent or not an array.
//
const plist::Value* findFaxRecipients(const plist::Value* ticket);

//
// 'findInt32()' - A number that fits 32 bits; nothing when absent, not an
// integer, or out of the 32-bit range (it is not cut to 32 bits).
//
std::optional<std::int32_t> findInt32(const plist::Value* dict, std::string_view key);

} // namespace norvi::faxdata
