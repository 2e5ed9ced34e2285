// Preferences by application domain: per user (XDG config) or for any user on this host.
#pragma once

#include <optional>
#include <string_view>

#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi::prefs
{

enum class Scope
{
    CurrentUser,        // the user's own preferences (paths registry: UserPreferencesDir)
    AnyUserCurrentHost, // shared by every user of this machine (MachinePreferencesDir)
};

//
// 'copyValue()' - The value stored under key in the domain, as last set in
// this process or read from "<folder>/<domain>.plist".  Nothing when absent,
// when the domain name is not a plain file name, or when the file does not
// hold a dictionary.
//
std::optional<plist::Value> copyValue(std::string_view key, std::string_view domain,
                                      Scope scope = Scope::CurrentUser);

//
// 'setValue()' - Set (or, with nothing, remove) a value.  The change is seen
// by copyValue at once and written by synchronize.
//
void setValue(std::string_view key, std::optional<plist::Value> value, std::string_view domain,
              Scope scope = Scope::CurrentUser);

//
// 'synchronize()' - Write the changes made in this process into the domain's
// file (merged with what the file holds now, so other writers' keys survive)
// and read the file afresh.
//
// Returns kStatusOk, kStatusBadInput for a domain name that is not a plain file
// name, or the status of the write.  A domain file that exists but cannot be
// read (too large, corrupt, not a dictionary, unreadable) is left as it is:
// the read status is returned, the reason is written to standard error and
// the changes stay pending.
//
[[nodiscard]] Status synchronize(std::string_view domain, Scope scope = Scope::CurrentUser);

//
// 'forgetCachedDomains()' - Drop every cached domain and unsaved change, so the
// next read comes from the files (for tests that change the folders).
//
void forgetCachedDomains();

} // namespace norvi::prefs
