// Bundles: information list, resources, string tables by language, lookup by identifier.
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using norvi::test::ScopedEnv;

// A bundle with English and German "Localizable" tables and one picture.
std::string
makeBundle(const norvi::test::TempDir& dir, const std::string& name, const std::string& identifier)
{
    // Creates the bundle with an Info.plist that sets the identifier, the executable "<name>.so"
    // and the development region "en". The English table has two keys and the German table has
    // one, so fallback can be seen.
    std::string b = dir.file(name + ".plugin");
    std::filesystem::create_directories(b + "/Resources/strings/en");
    std::filesystem::create_directories(b + "/Resources/strings/de");
    norvi::test::writeFile(
        b + "/Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>" +
            identifier +
            "</string>"
            "<key>CFBundleExecutable</key><string>" +
            name +
            ".so</string>"
            "<key>CFBundleDevelopmentRegion</key><string>en</string>"
            "</dict></plist>\n");
    norvi::test::writeFile(b + "/Resources/strings/en/Localizable.po",
                           "msgid \"_PDE_Title\"\nmsgstr \"Paper Options\"\n"
                           "msgid \"OnlyEnglish\"\nmsgstr \"English only\"\n");
    norvi::test::writeFile(b + "/Resources/strings/de/Localizable.po",
                           "msgid \"_PDE_Title\"\nmsgstr \"Papier\"\n");
    norvi::test::writeFile(b + "/Resources/gauge.png", "png");
    return b;
}

TEST(Bundle, InformationResourcesAndStrings)
{
    norvi::test::TempDir dir;
    auto b = norvi::Bundle::open(
        makeBundle(dir, "NorviPaperOptions", "com.norvi.kvt.print.pde.paperoptions"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->identifier(), "com.norvi.kvt.print.pde.paperoptions");
    EXPECT_EQ(b->executablePath(), b->path() + "/NorviPaperOptions.so");
    EXPECT_EQ(b->resourcePath("gauge.png"), b->path() + "/Resources/gauge.png");
    // resourcePath accepts only existing files inside Resources. Missing names, climbing out with
    // "..", absolute paths and the empty name all give nothing.
    for (const char* bad :
         {"missing.png", "../Info.plist", "/etc/passwd", "strings/../../Info.plist", ""})
        EXPECT_FALSE(b->resourcePath(bad)) << bad;

    {
        // LANGUAGE "de_AT:fr" gives "de", "en": de_AT falls back to the "de" table, fr has no
        // table, and the development region "en" is appended. LC_ALL is unset so it cannot
        // override.
        ScopedEnv lang("LANGUAGE", "de_AT:fr");
        ScopedEnv all("LC_ALL", nullptr);
        EXPECT_EQ(b->preferredLocalizations(), (std::vector<std::string>{"de", "en"}));
        EXPECT_EQ(b->localizedString("_PDE_Title"), "Papier");
        EXPECT_EQ(b->localizedString("OnlyEnglish"), "English only")
            << "falls back to the development region";
        EXPECT_EQ(b->localizedString("Missing"), "Missing")
            << "the key itself when there is no translation";
        EXPECT_EQ(b->localizedString("_PDE_Title", norvi::kLANFaxTable), "_PDE_Title")
            << "a table that is absent";
    }
    EXPECT_FALSE(norvi::Bundle::open(dir.file("none.plugin")));
}

TEST(Bundle, LookupByIdentifierInThePlugInFolder)
{
    norvi::test::TempDir dir;
    makeBundle(dir, "A", "com.norvi.a");
    makeBundle(dir, "B", "com.norvi.b");
    // withIdentifier scans the folder named by NORVI_PLUGIN_DIR and matches each bundle's
    // CFBundleIdentifier.
    ScopedEnv plugins("NORVI_PLUGIN_DIR", dir.path().c_str());
    auto b = norvi::Bundle::withIdentifier("com.norvi.b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->path(), dir.file("B.plugin"));
    EXPECT_FALSE(norvi::Bundle::withIdentifier("com.norvi.none"));
}

TEST(Bundle, UserLanguagesFromTheLocale)
{
    ScopedEnv language("LANGUAGE", nullptr);
    ScopedEnv all("LC_ALL", nullptr);
    // The codeset and @modifier are dropped, then the bare language is added: "pt_BR.UTF-8@euro"
    // gives "pt_BR", "pt".
    ScopedEnv messages("LC_MESSAGES", "pt_BR.UTF-8@euro");
    EXPECT_EQ(norvi::userLanguages(), (std::vector<std::string>{"pt_BR", "pt"}));
    // The "C" locale, with LANG also unset, yields no user languages. Each ScopedEnv restores its
    // variable when the scope ends.
    ScopedEnv c("LC_MESSAGES", "C");
    ScopedEnv lang("LANG", nullptr);
    EXPECT_TRUE(norvi::userLanguages().empty());
}

} // namespace
