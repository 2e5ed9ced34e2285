// Login items: programs started with the user's session, kept as XDG autostart entries.
#include "platform/LoginItems.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

#include "platform/AsciiCase.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace norvi
{

namespace
{

// Size cap for one desktop entry; a larger or unreadable file makes readWholeFile fail, so
// parseEntry returns false and loginItems leaves that entry out.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// The first word of an Exec value, with the desktop-entry quoting undone.
std::string
firstExecWord(std::string_view exec)
{
    // Leading spaces are skipped. A quoted word runs to the closing quote or to the end of the
    // text, and a backslash makes the next character literal. For example, "a\"b" --x gives a"b.
    // An unquoted word stops at the first space, so prog --x gives prog.
    std::string word;
    std::size_t i = 0;
    while (i < exec.size() && exec[i] == ' ')
        i++;
    if (i < exec.size() && exec[i] == '"')
    {
        for (i++; i < exec.size() && exec[i] != '"'; i++)
        {
            if (exec[i] == '\\' && i + 1 < exec.size())
                i++;
            word.push_back(exec[i]);
        }
        return word;
    }
    // Tabs are not separators here; only a space ends an unquoted word.
    for (; i < exec.size() && exec[i] != ' '; i++)
        word.push_back(exec[i]);
    return word;
}

// The Exec quoting: double quotes, with ", `, $ and \ escaped by a backslash.
std::string
quoteExecWord(std::string_view word)
{
    // This is the inverse of firstExecWord's quoted branch, so a program written by addLoginItem
    // reads back unchanged, and removeLoginItem can match it. For example, a$b is written as
    // "a\$b".
    std::string out = "\"";
    for (char c : word)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool
parseEntry(const std::string& file, LoginItem& item, bool& hidden)
{
    std::string text;
    if (readWholeFile(file, text, kMaxEntryBytes) != kStatusOk)
        return false;
    bool inMain = false;
    hidden = false;
    // The item is reset to just the file path, so an entry with no Name or Exec line still
    // appears, with empty fields.
    item = LoginItem{file, {}, {}};
    std::string_view rest = text;
    while (!rest.empty())
    {
        // A final line without a newline is taken whole, because remove_prefix then consumes the
        // rest.
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!line.empty() && line[0] == '[')
        {
            // A header is compared exactly. Keys count only until the next header, and only under
            // [Desktop Entry].
            inMain = line == "[Desktop Entry]";
            continue;
        }
        // Keys are neither trimmed nor localised, so "Name =x" and Name[de]=x are ignored. A
        // repeated key overwrites the earlier one.
        std::size_t eq = line.find('=');
        if (!inMain || eq == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Name")
            item.name = value;
        else if (key == "Exec")
            item.program = firstExecWord(value);
        else if (key == "Hidden")
            hidden = value == "true";
    }
    return true;
}

} // namespace

std::vector<LoginItem>
loginItems()
{
    std::vector<LoginItem> items;
    // A missing or unreadable autostart folder yields an empty list.
    std::string dir = paths::path(paths::PathId::AutostartDir);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return items;
    std::vector<std::string> files;
    while (const dirent* e = ::readdir(d))
    {
        std::string name = e->d_name;
        // The name must be longer than ".desktop" itself, so a file called just .desktop is
        // skipped.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
            files.push_back(dir + "/" + name);
    }
    ::closedir(d);
    // The paths share one folder prefix, so sorting them orders by file name; removeLoginItem's
    // "first match" depends on this order.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
    {
        LoginItem item;
        bool hidden = false;
        if (parseEntry(f, item, hidden) && !hidden)
            items.push_back(std::move(item));
    }
    return items;
}

Status
addLoginItem(std::string_view id, std::string_view name, std::string_view program)
{
    // These characters would split or cut a line of the entry, and they are rejected in every
    // field.
    auto bad = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(),
                           [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
    };
    // This keeps the file a visible file directly inside the autostart folder.
    if (id.empty() || id.front() == '.' || id.find('/') != std::string_view::npos || bad(id) ||
        bad(name) || bad(program) || program.empty())
        return kStatusBadInput;
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
                        "\nExec=" + quoteExecWord(program) + "\nX-GNOME-Autostart-enabled=true\n";
    // Missing folders are created, and an existing id is replaced whole.
    return replaceFileAtomically(
        paths::path(paths::PathId::AutostartDir) + "/" + std::string(id) + ".desktop", entry);
}

Status
removeLoginItem(std::string_view program)
{
    // Hidden entries are never listed, so they are never removed. Only the first match is
    // unlinked; later duplicates remain.
    for (const LoginItem& item : loginItems())
    {
        if (!equalsIgnoringCase(item.program, program))
            continue;
        return ::unlink(item.file.c_str()) == 0 ? kStatusOk : kStatusIoError;
    }
    return kStatusNotFound;
}

} // namespace norvi
