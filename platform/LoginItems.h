// Login items: programs started with the user's session, kept as XDG autostart entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace norvi
{

struct LoginItem // one autostart entry
{
    std::string file;    // the desktop entry file
    std::string name;    // its Name
    std::string program; // the program of its Exec line (first word, unquoted)
};

//
// 'loginItems()' - The entries of the autostart folder (paths registry:
// AutostartDir) that are not hidden, sorted by file name.
//
std::vector<LoginItem> loginItems();

//
// 'addLoginItem()' - Write "<id>.desktop" starting the program.  The id must
// be a plain file name.  Returns kStatusBadInput or the write status.
//
[[nodiscard]] Status addLoginItem(std::string_view id, std::string_view name,
                                  std::string_view program);

//
// 'removeLoginItem()' - Remove the first entry (by file name) whose program
// equals the given one ignoring case.  Returns kStatusNotFound when there is
// none, kStatusIoError when it cannot be removed.
//
[[nodiscard]] Status removeLoginItem(std::string_view program);

} // namespace norvi
