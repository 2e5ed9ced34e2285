// The paths registry: every location's variable overrides it, and every default is a full path.
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/ScopedEnv.h"

namespace paths = norvi::paths;
using norvi::test::ScopedEnv;

namespace
{

TEST(Paths, EachVariableOverridesItsLocationAndAnEmptyOneIsIgnored)
{
    std::set<std::string> variables;
    for (const paths::PathEntry& e : paths::entries())
    {
        SCOPED_TRACE(e.name);
        // insert returns false in .second for a repeat, catching two locations that share one
        // variable.
        EXPECT_TRUE(variables.insert(e.envVar).second) << "variable used twice: " << e.envVar;
        std::string fallback;
        {
            // The empty variable is scoped to this block, so the fallback is computed with it set
            // empty, and it is restored before the override below.
            ScopedEnv empty(e.envVar, "");
            fallback = paths::path(e.id);
        }
        // An empty value is ignored: the location falls back to a non-empty default.
        EXPECT_FALSE(fallback.empty());
        ScopedEnv set(e.envVar, "/srv/elsewhere");
        // A non-empty value is used verbatim as the location.
        EXPECT_EQ(paths::path(e.id), "/srv/elsewhere");
    }
}

TEST(Paths, DefaultsAreFullPathsWithoutDotFolders)
{
    // A relative XDG folder is ignored for the one under the home folder.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    // With XDG_DATA_HOME unset, the data default comes from HOME; HOME is fixed so the expected
    // paths below are known.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/ann");
    for (const paths::PathEntry& e : paths::entries())
    {
        SCOPED_TRACE(e.name);
        // Each entry's own variable is unset, so path() returns its default.
        ScopedEnv unset(e.envVar, nullptr);
        std::string p = paths::path(e.id);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p[0], '/') << p;
        // A default must be absolute and contain no "." or ".." segments.
        EXPECT_EQ(p.find("/../"), std::string::npos) << p;
        EXPECT_EQ(p.find("/./"), std::string::npos) << p;
    }
    // The loop's ScopedEnv restored each variable after its iteration, so these three are unset
    // again for the exact checks.
    ScopedEnv prefs("NORVI_USER_PREFERENCES_DIR", nullptr);
    ScopedEnv userData("NORVI_USER_DATA_DIR", nullptr);
    ScopedEnv book("NORVI_ADDRESS_BOOK", nullptr);
    // The relative XDG_CONFIG_HOME is ignored, so the default falls back to HOME plus ".config".
    EXPECT_EQ(paths::path(paths::PathId::UserPreferencesDir), "/home/ann/.config/norvi");
    EXPECT_EQ(paths::path(paths::PathId::AddressBookFile),
              "/home/ann/.local/share/norvi/contacts.vcf");
}

TEST(Paths, ProgramsOfTheBuildTreeFindItsPPDs)
{
    // This test runs from the build tree's bin/, as norvi-printer-app does during development.
    ScopedEnv unset("NORVI_PPD_DIR", nullptr);
    std::string folder = paths::path(paths::PathId::PPDDir);
    // The expected folder is built from the running program's folder and normalised, so it matches
    // however the build tree is laid out.
    EXPECT_EQ(folder, std::filesystem::path(paths::programFolder() + "/../share/ppd/norvi")
                          .lexically_normal()
                          .string());
    // The folder must really hold the PPD, not just have the right name.
    EXPECT_TRUE(std::filesystem::exists(folder + "/norvi-c4500.ppd")) << folder;
}

} // namespace
