// File URLs ("file:///path") and the file-system paths they stand for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvi
{

//
// 'fileURLFromPath()' - "file://" followed by the absolute path, with bytes
// outside the unreserved set and "/" written as %XX.
//
std::string fileURLFromPath(std::string_view path);

//
// 'pathFromFileURL()' - The path of a "file://" URL (empty or "localhost"
// host), %XX decoded.  Nothing for other schemes, other hosts, bad escapes or
// a decoded NUL byte.
//
std::optional<std::string> pathFromFileURL(std::string_view url);

} // namespace norvi
