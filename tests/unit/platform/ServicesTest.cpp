// Preferences, process list, shell commands, URL opener, help pages and login items.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/LoginItems.h"
#include "platform/Preferences.h"
#include "platform/SystemServices.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using norvi::plist::Value;
using norvi::test::ScopedEnv;

// Each test gets its own temporary folder, and the user, machine and autostart locations are
// redirected into it. The cached domains are forgotten before and after each test, so values held
// in memory by one test never leak into the next.
class Services : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        norvi::prefs::forgetCachedDomains();
    }
    void
    TearDown() override
    {
        norvi::prefs::forgetCachedDomains();
    }

    // dir_ is declared before the ScopedEnv members because their initialisers call dir_.file(),
    // and members are initialised in declaration order.
    norvi::test::TempDir dir_;
    ScopedEnv user_{"NORVI_USER_PREFERENCES_DIR", dir_.file("user")};
    ScopedEnv machine_{"NORVI_MACHINE_PREFERENCES_DIR", dir_.file("machine")};
    ScopedEnv autostart_{"NORVI_AUTOSTART_DIR", dir_.file("autostart")};
};

// The domain is used as the preferences file name with ".plist" appended.
constexpr const char* kDomain = "com.norvi.kvt.print.pde.jobtype";

TEST_F(Services, PreferencesPersistPerScopeAndMergeOnSynchronize)
{
    using norvi::prefs::Scope;
    norvi::prefs::setValue("defaultPassword", Value("0042"), kDomain);
    // The AnyUserCurrentHost scope writes to the machine folder; the call above uses the default
    // scope, which goes to the user folder.
    norvi::prefs::setValue("communityName.10.0.0.5", Value("plinth2"), kDomain,
                           Scope::AnyUserCurrentHost);
    // A set value is readable from the cache before anything is written.
    EXPECT_EQ(norvi::prefs::copyValue("defaultPassword", kDomain), Value("0042"))
        << "seen before synchronize";
    ASSERT_EQ(norvi::prefs::synchronize(kDomain), norvi::kStatusOk);
    // Each scope is synchronised on its own; the two checks below find one file per folder.
    ASSERT_EQ(norvi::prefs::synchronize(kDomain, Scope::AnyUserCurrentHost), norvi::kStatusOk);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("user/com.norvi.kvt.print.pde.jobtype.plist")));
    EXPECT_TRUE(
        std::filesystem::exists(dir_.file("machine/com.norvi.kvt.print.pde.jobtype.plist")));

    // Another writer adds a key; our change to a different key keeps it.
    norvi::prefs::forgetCachedDomains();
    // With the cache emptied, this behaves as a separate writer adding "other" to the file.
    norvi::prefs::setValue("other", Value::int64(1), kDomain);
    ASSERT_EQ(norvi::prefs::synchronize(kDomain), norvi::kStatusOk);
    norvi::prefs::forgetCachedDomains();
    // The cache starts empty again, so synchronize must merge these changes into the file rather
    // than replace it. defaultPassword must survive even though this cache never held it.
    norvi::prefs::setValue("TW Enabled", Value::int64(0), kDomain);
    // nullopt removes the key, and the removal is applied to the file on synchronize.
    norvi::prefs::setValue("other", std::nullopt, kDomain);
    ASSERT_EQ(norvi::prefs::synchronize(kDomain), norvi::kStatusOk);
    norvi::prefs::forgetCachedDomains();
    // With the cache forgotten, these values are read back from the file.
    EXPECT_EQ(norvi::prefs::copyValue("defaultPassword", kDomain), Value("0042"));
    EXPECT_EQ(norvi::prefs::copyValue("TW Enabled", kDomain), Value::int64(0));
    EXPECT_FALSE(norvi::prefs::copyValue("other", kDomain)) << "removed";
    // A key written in the user scope is not visible in the machine scope.
    EXPECT_FALSE(norvi::prefs::copyValue("defaultPassword", kDomain, Scope::AnyUserCurrentHost));
}

TEST_F(Services, UserPreferencesAreReadableByTheUserOnly)
{
    // A user's preferences hold the job password: written 0600, and an older
    // file left readable by others is tightened when it is rewritten.  The
    // machine's preferences are every user's to read.
    using norvi::prefs::Scope;
    // Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails.
    auto mode = [](const std::string& path) {
        struct stat st
        {
        };
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    std::string user = dir_.file("user/com.norvi.kvt.print.pde.jobtype.plist");
    norvi::prefs::setValue("defaultPassword", Value("0042"), kDomain);
    ASSERT_EQ(norvi::prefs::synchronize(kDomain), norvi::kStatusOk);
    EXPECT_EQ(mode(user), 0600u);

    // Loosens the file's mode to simulate an older file that others can read.
    ASSERT_EQ(::chmod(user.c_str(), 0644), 0);
    norvi::prefs::setValue("defaultPassword", Value("1234"), kDomain);
    ASSERT_EQ(norvi::prefs::synchronize(kDomain), norvi::kStatusOk);
    EXPECT_EQ(mode(user), 0600u) << "tightened on rewrite";

    norvi::prefs::setValue("communityName.10.0.0.5", Value("plinth2"), kDomain,
                           Scope::AnyUserCurrentHost);
    ASSERT_EQ(norvi::prefs::synchronize(kDomain, Scope::AnyUserCurrentHost), norvi::kStatusOk);
    // The machine scope's file stays readable by every user.
    EXPECT_EQ(mode(dir_.file("machine/com.norvi.kvt.print.pde.jobtype.plist")), 0644u);
}

TEST_F(Services, PreferencesRefuseBadDomainsAndSurviveBadFiles)
{
    // Refused names: empty, one escaping with "..", one starting with a dot, and one holding a
    // slash. setValue is silent, copyValue finds nothing, and synchronize reports bad input.
    for (const char* bad : {"", "../escape", ".hidden", "a/b"})
    {
        norvi::prefs::setValue("k", Value("v"), bad);
        EXPECT_FALSE(norvi::prefs::copyValue("k", bad)) << bad;
        EXPECT_EQ(norvi::prefs::synchronize(bad), norvi::kStatusBadInput) << bad;
    }
    std::filesystem::create_directories(dir_.file("user"));
    norvi::test::writeFile(dir_.file("user/broken.plist"), "<plist><dict><key>a</key>");
    // A valid plist whose root is an array, not a dictionary, holds no keys either.
    norvi::test::writeFile(dir_.file("user/array.plist"),
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    EXPECT_FALSE(norvi::prefs::copyValue("a", "broken"));
    EXPECT_FALSE(norvi::prefs::copyValue("a", "array"));

    // A domain file that is there but cannot be read is never replaced by a
    // synchronise (it would lose every key in it); the change stays pending.
    ::alarm(20); // a FIFO opened blocking would hang here
    // Each kind of unreadable file is planted in turn at the same path.
    for (norvi::test::HostileFile kind : norvi::test::kHostileFiles)
    {
        const char* name = norvi::test::hostileFileName(kind);
        std::string path = dir_.file("user/hostile.plist");
        std::filesystem::remove_all(path);
        // 64u << 20 is 67,108,864 bytes, 64 MiB.
        norvi::test::plantHostileFile(path, kind, 64u << 20);
        std::string before = norvi::test::fileSnapshot(path);
        // Forgetting the cache forces synchronize to read the planted file.
        norvi::prefs::forgetCachedDomains();
        norvi::prefs::setValue("k", Value("v"), "hostile");
        // The standard error output is captured to check that it reports the file was left
        // unchanged.
        testing::internal::CaptureStderr();
        EXPECT_NE(norvi::prefs::synchronize("hostile"), norvi::kStatusOk) << name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(norvi::test::fileSnapshot(path), before) << name;
        EXPECT_NE(err.find("left unchanged"), std::string::npos) << name << ": " << err;
        // The change is kept in memory as pending, not dropped with the failed write.
        EXPECT_EQ(norvi::prefs::copyValue("k", "hostile"), Value("v")) << name << ": still pending";
    }
    ::alarm(0);
}

TEST_F(Services, ProcessListAndShellCommands)
{
    auto processes = norvi::listProcesses();
    auto self = std::find_if(processes.begin(), processes.end(),
                             [](const norvi::ProcessInfo& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, processes.end());
    // The entry for this process carries the test program's name.
    EXPECT_EQ(self->name, "norvi_unit_tests");

    int status = -1;
    // status receives the command's exit code, here 3.
    ASSERT_EQ(norvi::runShellCommand("exit 3", &status), norvi::kStatusOk);
    EXPECT_EQ(status, 3);
    // "$0" prints the shell's name, showing that commands run under /bin/sh.
    ASSERT_EQ(norvi::runShellCommand("echo \"$0\" > '" + dir_.file("ran") + "'", &status),
              norvi::kStatusOk);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(norvi::test::readFile(dir_.file("ran")), "/bin/sh\n");
}

TEST_F(Services, URLOpenerAndHelpPages)
{
    // A stand-in opener that records its argument.
    std::string opener = dir_.file("opener.sh");
    // The opener script appends its first argument, one line per call, to the file "opened".
    norvi::test::writeFile(opener,
                           "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir_.file("opened") + "'\n");
    ::chmod(opener.c_str(), 0755);
    // NORVI_URL_OPENER selects the program that openURL and openHelpPage run.
    ScopedEnv env("NORVI_URL_OPENER", opener);

    // A bundle with a help book.
    std::string b = dir_.file("Help.plugin");
    std::filesystem::create_directories(b + "/Resources/Book/topics");
    // Info.plist names the help book "Book", so pages are looked up under Resources/Book.
    norvi::test::writeFile(b + "/Info.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>CFBundleHelpBookName</key><string>Book</string></dict></plist>");
    norvi::test::writeFile(b + "/Resources/Book/index.html", "<html/>");
    norvi::test::writeFile(b + "/Resources/Book/topics/Fax Setup.htm", "<html/>");
    auto bundle = norvi::Bundle::open(b);
    ASSERT_TRUE(bundle);

    EXPECT_EQ(norvi::openURL("http://10.0.0.5/status"), norvi::kStatusOk);
    // The space in the page name reaches the opener escaped as %20.
    EXPECT_EQ(norvi::openHelpPage(bundle.get(), "topics/Fax Setup.htm"), norvi::kStatusOk);
    // An empty page with an anchor opens index.html at that anchor.
    EXPECT_EQ(norvi::openHelpPage(bundle.get(), "", "fax_setup"), norvi::kStatusOk);
    // Calls that fail here do not run the opener, which is why exactly three lines are awaited
    // below.
    EXPECT_EQ(norvi::openHelpPage(bundle.get(), "topics/missing.htm"), norvi::kStatusNotFound);
    EXPECT_EQ(norvi::openHelpPage(nullptr, "x"), norvi::kStatusBadInput);
    // A URL containing a newline is refused before any opener runs.
    EXPECT_EQ(norvi::openURL("http://a\nb"), norvi::kStatusBadInput);

    // The opener runs detached: wait (bounded) for its three lines.
    std::string got = norvi::test::waitForLines(dir_.file("opened"), 3);
    // Detached openers may finish in any order.
    for (const char* line :
         {"http://10.0.0.5/status\n", "Fax%20Setup.htm\n", "index.html#fax_setup\n"})
        EXPECT_NE(got.find(line), std::string::npos) << "got " << got;
}

TEST_F(Services, LoginItemsAsAutostartEntries)
{
    const char* launcher = "/opt/norvi/Tellwick/TWKLauncher";
    // Arguments are the item's identifier, display name and program path.
    ASSERT_EQ(norvi::addLoginItem("twk-launcher", "TWK Launcher", launcher), norvi::kStatusOk);
    ASSERT_EQ(norvi::addLoginItem("other", "Other", "/usr/bin/other app"), norvi::kStatusOk);
    // An identifier that names a path outside the folder is refused.
    EXPECT_EQ(norvi::addLoginItem("../x", "X", "/bin/x"), norvi::kStatusBadInput);
    // A newline in the name is refused, since it would add a line of its own, such as another Exec
    // key, to the entry.
    EXPECT_EQ(norvi::addLoginItem("x", "X\nExec=/bin/evil", "/bin/x"), norvi::kStatusBadInput);

    auto items = norvi::loginItems();
    ASSERT_EQ(items.size(), 2u);
    // The test expects "other" first. The space in its path is quoted in the Exec line and
    // unquoted again when read.
    EXPECT_EQ(items[0].program, "/usr/bin/other app") << "quoted Exec words read back";
    EXPECT_EQ(items[1].program, launcher);

    // Removal matches the program path without regard to case.
    EXPECT_EQ(norvi::removeLoginItem("/OPT/NORVI/Tellwick/twklauncher"), norvi::kStatusOk)
        << "case is ignored";
    // The item is already gone, so a second removal finds nothing.
    EXPECT_EQ(norvi::removeLoginItem(launcher), norvi::kStatusNotFound);
    ASSERT_EQ(norvi::loginItems().size(), 1u);
}

} // namespace
