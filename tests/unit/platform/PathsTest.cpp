// The paths registry: every location's variable overrides it, and every default is a full path.
#include "platform/Paths.h"

#include <gtest/gtest.h>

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
        EXPECT_TRUE(variables.insert(e.envVar).second) << "variable used twice: " << e.envVar;
        std::string fallback;
        {
            ScopedEnv empty(e.envVar, "");
            fallback = paths::path(e.id);
        }
        EXPECT_FALSE(fallback.empty());
        ScopedEnv set(e.envVar, "/srv/elsewhere");
        EXPECT_EQ(paths::path(e.id), "/srv/elsewhere");
    }
}

TEST(Paths, DefaultsAreFullPathsWithoutDotFolders)
{
    // A relative XDG folder is ignored for the one under the home folder.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/ann");
    for (const paths::PathEntry& e : paths::entries())
    {
        SCOPED_TRACE(e.name);
        ScopedEnv unset(e.envVar, nullptr);
        std::string p = paths::path(e.id);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p[0], '/') << p;
        EXPECT_EQ(p.find("/../"), std::string::npos) << p;
        EXPECT_EQ(p.find("/./"), std::string::npos) << p;
    }
    ScopedEnv prefs("NORVI_USER_PREFERENCES_DIR", nullptr);
    ScopedEnv userData("NORVI_USER_DATA_DIR", nullptr);
    ScopedEnv book("NORVI_ADDRESS_BOOK", nullptr);
    EXPECT_EQ(paths::path(paths::PathId::UserPreferencesDir), "/home/ann/.config/norvi");
    EXPECT_EQ(paths::path(paths::PathId::AddressBookFile),
              "/home/ann/.local/share/norvi/contacts.vcf");
}

} // namespace
