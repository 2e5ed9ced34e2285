// Bundles: folders with an information property list, a shared object and resources.
#include "platform/Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace norvi
{

namespace
{

// Byte limit handed to readWholeFile when table() reads one .po file.
constexpr std::size_t kMaxStringTableBytes = 4u << 20; // string tables are small text files

bool
isFile(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a regular file counts as a file here.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool
isDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Entries of a folder, sorted, without "." and "..".
std::vector<std::string>
listFolder(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str()))
    {
        while (const dirent* e = ::readdir(d))
        {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
        }
        ::closedir(d);
    }
    // Sorting removes readdir's arbitrary order, so withIdentifier takes the same first match on
    // every run and localizations() comes out sorted; a folder that cannot be opened gives an
    // empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// A relative name that stays inside its folder.
bool
isSafeRelativeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // Each '/'-separated part is checked: "help/index.html" passes, while "a//b", "a/" and "./x"
    // fail on an empty or "." part.
    while (start <= name.size())
    {
        std::size_t end = name.find('/', start);
        std::string_view part =
            name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part == ".." || part == "." || part.empty())
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

void
addLanguage(std::vector<std::string>& out, const std::string& lang)
{
    // Keeps the first position of each language; empty names and repeats are dropped.
    if (!lang.empty() && std::find(out.begin(), out.end(), lang) == out.end())
        out.push_back(lang);
}

// "de_DE.UTF-8@euro" -> "de_DE", "de".
void
addLocale(std::vector<std::string>& out, std::string_view locale)
{
    locale = locale.substr(0, locale.find_first_of(".@"));
    // C and POSIX name no language; a locale without '_' such as "en" is added only once, the
    // repeat being dropped.
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return;
    addLanguage(out, std::string(locale));
    addLanguage(out, std::string(locale.substr(0, locale.find('_'))));
}

} // namespace

std::vector<std::string>
userLanguages()
{
    std::vector<std::string> out;
    // Every entry of the colon-separated LANGUAGE list is used, then only the first of LC_ALL,
    // LC_MESSAGES and LANG that is set and non-empty: LANGUAGE="fr:de_AT" with LANG="it_IT.UTF-8"
    // gives fr, de_AT, de, it_IT, it.
    if (const char* list = std::getenv("LANGUAGE"); list && *list)
    {
        std::string_view rest = list;
        while (!rest.empty())
        {
            std::size_t colon = rest.find(':');
            addLocale(out, rest.substr(0, colon));
            // On the last entry colon is npos, so the whole rest is dropped and the loop ends.
            rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v)
        {
            addLocale(out, v);
            break;
        }
    return out;
}

std::shared_ptr<const Bundle>
Bundle::open(const std::string& folder)
{
    plist::Value info;
    if (plist::readFile(folder + "/Info.plist", info) != kStatusOk || !info.isDictionary())
        return nullptr;
    std::shared_ptr<Bundle> b(new Bundle());
    b->path_ = folder;
    // Trailing slashes are trimmed so "X.plugin/" and "X.plugin" give the same path; "/" alone
    // stays.
    while (b->path_.size() > 1 && b->path_.back() == '/')
        b->path_.pop_back();
    if (const std::string* id = plist::findString(&info, kCFBundleIdentifier))
        b->identifier_ = *id;
    b->info_ = std::move(info);
    return b;
}

std::shared_ptr<const Bundle>
Bundle::containingModule(const void* address)
{
    Dl_info dl{};
    if (!::dladdr(address, &dl) || !dl.dli_fname)
        return nullptr;
    std::string object = dl.dli_fname;
    std::size_t slash = object.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    std::string folder = object.substr(0, slash);
    // Only a shared object lying directly in a folder whose name ends in ".plugin" belongs to a
    // bundle.
    if (folder.size() < 7 || folder.compare(folder.size() - 7, 7, ".plugin") != 0)
        return nullptr;
    return open(folder);
}

std::shared_ptr<const Bundle>
Bundle::withIdentifier(std::string_view identifier)
{
    // This function's own address lies in the module it is linked into.
    static const int kHere = 0;
    // kHere is a static of this module, so dladdr on its address finds the bundle this code is
    // linked into; that bundle is tried before the plug-in folder.
    if (auto own = containingModule(&kHere); own && own->identifier() == identifier)
        return own;

    std::string dir = paths::path(paths::PathId::PluginDir);
    // listFolder sorts, so among several bundles with the identifier the one whose folder name
    // sorts first wins.
    for (const std::string& name : listFolder(dir))
    {
        if (name.size() < 7 || name.compare(name.size() - 7, 7, ".plugin") != 0)
            continue;
        if (auto b = open(dir + "/" + name); b && b->identifier() == identifier)
            return b;
    }
    return nullptr;
}

std::string
Bundle::executablePath() const
{
    const std::string* exe = plist::findString(&info_, kCFBundleExecutable);
    // The executable must be one plain name inside the folder: no sub-folder, "..", leading slash
    // or NUL.
    if (!exe || !isSafeRelativeName(*exe) || exe->find('/') != std::string::npos)
        return {};
    return path_ + "/" + *exe;
}

std::optional<std::string>
Bundle::resourcePath(std::string_view name) const
{
    if (!isSafeRelativeName(name))
        return std::nullopt;
    std::string p = resourcesPath() + "/" + std::string(name);
    if (!isFile(p) && !isDirectory(p))
        return std::nullopt;
    return p;
}

std::vector<std::string>
Bundle::localizations() const
{
    std::vector<std::string> langs;
    std::string dir = resourcesPath() + "/strings";
    for (const std::string& name : listFolder(dir))
        if (isDirectory(dir + "/" + name))
            langs.push_back(name);
    return langs;
}

std::vector<std::string>
Bundle::preferredLocalizations() const
{
    std::vector<std::string> have = localizations();
    std::vector<std::string> wanted = userLanguages();
    const std::string* dev = plist::findString(&info_, kCFBundleDevelopmentRegion);
    // The development region, or "en" when unset, is wanted last, after all user languages.
    addLanguage(wanted, dev ? *dev : std::string("en"));

    std::vector<std::string> out;
    for (const std::string& lang : wanted)
        if (std::find(have.begin(), have.end(), lang) != have.end())
            addLanguage(out, lang);
    return out;
}

const StringTable&
Bundle::table(const std::string& language, std::string_view name) const
{
    // The cache key is also the table's path below Resources/strings: "de/Localizable" reads
    // "de/Localizable.po".
    std::string cacheKey = language + "/" + std::string(name);
    auto it = tables_.find(cacheKey);
    if (it != tables_.end())
        return it->second;

    StringTable entries;
    // Unsafe language or table names, and unreadable files, yield an empty table.
    if (isSafeRelativeName(name) && isSafeRelativeName(language))
    {
        std::string text;
        std::string file = resourcesPath() + "/strings/" + cacheKey + ".po";
        if (readWholeFile(file, text, kMaxStringTableBytes) == kStatusOk)
            parseStringTable(text, entries); // a malformed tail keeps the entries before it
    }
    // Empty tables are cached too, so a missing file is not looked for again; the returned
    // reference stays valid because inserting into a std::map moves no element.
    return tables_.emplace(std::move(cacheKey), std::move(entries)).first->second;
}

std::optional<std::string>
Bundle::findLocalizedString(std::string_view key, std::string_view tableName) const
{
    for (const std::string& lang : preferredLocalizations())
    {
        // Languages are tried in preferred order; the first table holding key wins, even when a
        // later language also has it.
        const StringTable& t = table(lang, tableName);
        if (auto it = t.find(key); it != t.end())
            return it->second;
    }
    return std::nullopt;
}

std::string
Bundle::localizedString(std::string_view key, std::string_view tableName) const
{
    if (auto s = findLocalizedString(key, tableName))
        return *s;
    return std::string(key);
}

} // namespace norvi
