// Bundles: folders with an information property list, a shared object and resources.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/StringTable.h"

namespace norvi
{

// Keys of a bundle's information property list ("Info.plist").
inline constexpr std::string_view kCFBundleIdentifier = "CFBundleIdentifier";
inline constexpr std::string_view kCFBundleExecutable = "CFBundleExecutable";
inline constexpr std::string_view kCFBundleHelpBookName = "CFBundleHelpBookName";
inline constexpr std::string_view kCFBundleDevelopmentRegion = "CFBundleDevelopmentRegion";
inline constexpr std::string_view kCFPlugInTypes = "CFPlugInTypes";
inline constexpr std::string_view kCFPlugInFactories = "CFPlugInFactories";

// The two string tables of the suite.
inline constexpr std::string_view kLocalizableTable = "Localizable";
inline constexpr std::string_view kLANFaxTable = "LANFax";

//
// 'Bundle' - One bundle folder, laid out as
//
//   <Name>.plugin/Info.plist                      information property list
//   <Name>.plugin/<executable>                    the shared object (CFBundleExecutable)
//   <Name>.plugin/Resources/<name>                resources by name
//   <Name>.plugin/Resources/strings/<lang>/<Table>.po   string tables per language
//
// String tables are read on first use and kept; a bundle is immutable
// otherwise and shared through std::shared_ptr.
//
class Bundle
{
  public:
    //
    // 'open()' - The bundle in a folder; null when it has no readable
    // Info.plist holding a dictionary.
    //
    static std::shared_ptr<const Bundle> open(const std::string& folder);

    //
    // 'withIdentifier()' - The bundle with this identifier: the bundle that
    // holds the calling module (the program or plug-in this code is linked
    // into) when it has the identifier, else the first match in the plug-in
    // folder of the paths registry.  Null when none has it.
    //
    static std::shared_ptr<const Bundle> withIdentifier(std::string_view identifier);

    //
    // 'containingModule()' - The bundle whose shared object holds the address
    // (dladdr); null when that object is not inside a bundle folder.
    //
    static std::shared_ptr<const Bundle> containingModule(const void* address);

    const std::string&
    path() const
    {
        return path_;
    } // the bundle folder
    const std::string&
    identifier() const
    {
        return identifier_;
    }
    const plist::Value&
    info() const
    {
        return info_;
    } // the information dictionary
    const plist::Value*
    infoValue(std::string_view key) const
    {
        return info_.find(key);
    }

    std::string
    resourcesPath() const
    {
        return path_ + "/Resources";
    }

    //
    // 'executablePath()' - Path of the shared object; empty without
    // CFBundleExecutable or when the name would leave the folder.
    //
    std::string executablePath() const;

    //
    // 'resourcePath()' - Path of the named resource when it exists.  Names may
    // hold sub-folders ("help/index.html") but never "..".
    //
    std::optional<std::string> resourcePath(std::string_view name) const;

    //
    // 'localizations()' - Languages that have string tables, sorted.
    //
    std::vector<std::string> localizations() const;

    //
    // 'preferredLocalizations()' - The bundle's languages in the user's order
    // of preference (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), then the
    // development region; only languages the bundle has.
    //
    std::vector<std::string> preferredLocalizations() const;

    //
    // 'findLocalizedString()' - The translation of key in the table, from the
    // first preferred language that has one.
    //
    std::optional<std::string>
    findLocalizedString(std::string_view key, std::string_view table = kLocalizableTable) const;

    //
    // 'localizedString()' - The translation, or the key itself when there is none.
    //
    std::string localizedString(std::string_view key,
                                std::string_view table = kLocalizableTable) const;

  private:
    Bundle() = default;
    const StringTable& table(const std::string& language, std::string_view table) const;

    std::string path_;
    std::string identifier_;
    plist::Value info_;
    mutable std::map<std::string, StringTable, std::less<>> tables_; // "<lang>/<table>" -> entries
};

//
// 'userLanguages()' - The user's languages, most wanted first, from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG: "de_DE.UTF-8" gives "de_DE" then "de".
//
std::vector<std::string> userLanguages();

} // namespace norvi
