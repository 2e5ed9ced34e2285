// The Troubleshooting pane's links (read from the links file, placeholders filled, opened through
// a stand-in opener and the shell) and the status monitor (preferences, autostart entry, launcher
// started, and ended only through its own --quit, window program, missing programs).
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/LoginItems.h"
#include "platform/Preferences.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/troubleshooting/FakeLauncher.h"
#include "troubleshooting/StatusMonitor.h"
#include "troubleshooting/WebLinks.h"

namespace
{

using namespace norvi::troubleshooting;
using norvi::test::ScopedEnv;
using norvi::test::TempDir;

// A small links file: a default list of ten entries (one without a
// description, one whose title is missing), a model with its own list and one
// without "Web_Links".
const char* kLinksFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Web_Link_Languages</key><dict><key>en</key><string>english</string><key>de</key><string>german</string></dict>
  <key>Web_Links_Default</key><string>Default_List</string>
  <key>4500</key><dict><key>Web_Links</key><string>C4500_List</string></dict>
  <key>9999</key><dict></dict>
  <key>C4500_List</key><array><string>Home</string><string>Order_Supplies_Web_Link</string></array>
  <key>Default_List</key><array>
    <string>Home</string><string>NoDescription</string><string>Manual</string>
    <string>Order_Supplies_Web_Link</string><string>Diagnose</string><string>Untitled</string>
    <string>Home</string><string>Help</string><string>Ninth</string><string>Tenth</string>
  </array>
  <key>Home</key><dict><key>Description</key><string>_Link_Home</string>
    <key>URL_Printer</key><string>http://&lt;host&gt;/index.html?model=&lt;model&gt;&amp;host=&lt;host&gt;</string>
    <key>URL_Internet</key><string>https://www.example.com/&lt;lang&gt;/&lt;model&gt;</string>
    <key>Help</key><string>The printer's home page</string></dict>
  <key>NoDescription</key><dict><key>URL_Internet</key><string>https://example.com/</string></dict>
  <key>Manual</key><dict><key>Description</key><string>_Link_Manual</string>
    <key>URL_Internet</key><string>not a url &lt;lang&gt;</string></dict>
  <key>Order_Supplies_Web_Link</key><dict><key>Description</key><string>_Link_Order</string>
    <key>URL_Printer</key><string>http://&lt;host&gt;/supplies.html</string></dict>
  <key>Diagnose</key><dict><key>Description</key><string>_Link_Diagnose</string>
    <key>Unix_Command</key><string>lpstat -p &lt;queue&gt;; &lt;support-centre&gt; &lt;queue&gt;</string></dict>
  <key>Untitled</key><dict><key>Description</key><string>_Link_Without_Title</string></dict>
  <key>Help</key><dict><key>Description</key><string>_Link_Help</string>
    <key>URL_Internet</key><string>help:troubleshooting.html</string></dict>
  <key>Ninth</key><dict><key>Description</key><string>_Link_Home</string></dict>
  <key>Tenth</key><dict><key>Description</key><string>_Link_Home</string></dict>
</dict></plist>
)";

// Any key except "_Link_Without_Title" comes back with a "T" in front, so "_Link_Home" reads
// "T_Link_Home" and a translated title can be told from the raw key. That one key gets no title,
// which drops the "Untitled" entry from the list.
std::optional<std::string>
localize(std::string_view key)
{
    if (key == "_Link_Without_Title")
        return std::nullopt;
    return "T" + std::string(key);
}

// A parse failure is only recorded by EXPECT_TRUE. An empty Value is returned in its place, so the
// calling test runs on and fails on its own assertions instead of reading an empty optional.
norvi::plist::Value
linksFile()
{
    std::optional<norvi::plist::Value> v = norvi::plist::fromXml(kLinksFile);
    EXPECT_TRUE(v);
    return v.value_or(norvi::plist::Value());
}

TEST(WebLinks, ReadFromTheFileWithPlaceholdersFilled)
{
    const norvi::plist::Value root = linksFile();
    LinkContext context{true, "192.0.2.9", "4820", "german", "Office 2'nd", "/opt/sc"};
    WebLinkList list = readWebLinks(root, context, localize);

    // Ten entries: the first eight are considered; two of them are not shown.
    ASSERT_EQ(list.links.size(), 6u);
    // Control IDs are 4000 plus the entry's 1-based place in Default_List. The missing 4002 is
    // NoDescription, which has no Description key, and the missing 4006 is Untitled, which gets no
    // title. The duplicate Home at place seven stays as 4007, and Ninth and Tenth lie past the
    // eight entries considered.
    std::vector<std::int32_t> ids;
    for (const WebLink& w : list.links)
        ids.push_back(w.controlID);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{4001, 4003, 4004, 4005, 4007, 4008}));
    // The index counts shown links, not file entries: Home 0, Manual 1, Order supplies 2, although
    // Order_Supplies_Web_Link is fourth in the file.
    EXPECT_EQ(list.orderSuppliesIndex, 2);

    const WebLink& home = list.links[0];
    EXPECT_EQ(home.title, "T_Link_Home");
    EXPECT_EQ(home.printerURL, "http://192.0.2.9/index.html?model=4820&host=192.0.2.9");
    EXPECT_EQ(home.internetURL, "https://www.example.com/german/4820");
    EXPECT_EQ(home.help, "The printer's home page");
    // Manual's only target fills to "not a url german" and fails isURL, so the link keeps its
    // place but has nothing to open.
    EXPECT_FALSE(list.links[1].hasTarget()) << "a text that is no URL is dropped";
    // Each filled value is wrapped in single quotes, and an inner quote is written as '\'' ; so
    // "Office 2'nd" becomes 'Office 2'\''nd'. The support-centre path is quoted the same way, and
    // the literal text between placeholders is kept.
    EXPECT_EQ(list.links[3].command, "lpstat -p 'Office 2'\\''nd'; '/opt/sc' 'Office 2'\\''nd'");
    // links[5] is Help (4008): a "help:" scheme passes as a URL even though it is not http.
    EXPECT_EQ(list.links[5].internetURL, "help:troubleshooting.html");

    // An unreachable printer: its pages are dropped, other targets stay.
    context.reachable = false;
    // With reachable false only URL_Printer targets are cleared. The layout stays the same, so
    // links[2] is still Order supplies, whose sole target was a printer page.
    list = readWebLinks(root, context, localize);
    EXPECT_TRUE(list.links[0].printerURL.empty());
    EXPECT_FALSE(list.links[0].internetURL.empty());
    EXPECT_FALSE(list.links[2].hasTarget());

    // A model with its own list; a model without one shows no links at all.
    context.model = "4500";
    // 4500 names its own list, C4500_List (Home and Order supplies), so the order index becomes 1.
    list = readWebLinks(root, context, localize);
    ASSERT_EQ(list.links.size(), 2u);
    EXPECT_EQ(list.orderSuppliesIndex, 1);
    // 9999 has a dictionary without Web_Links, and the expectation shows it does not fall back to
    // Default_List.
    context.model = "9999";
    EXPECT_TRUE(readWebLinks(root, context, localize).links.empty());
    EXPECT_TRUE(readWebLinks(norvi::plist::Value(), context, localize).links.empty());

    // The first preferred code found in Web_Link_Languages gives the language; an unknown code or
    // an empty preference list yields "english".
    EXPECT_EQ(linkLanguage(root, {"de", "en"}), "german");
    EXPECT_EQ(linkLanguage(root, {"fr"}), "english");
    EXPECT_EQ(linkLanguage(root, {}), "english");
}

TEST(WebLinks, UrlCheck)
{
    // The cases pin the rule: the scheme starts with a letter and may hold letters, digits, '+',
    // '.' and '-'. A colon and a non-empty rest must follow. Spaces and control characters
    // anywhere fail, as do "http:" (empty rest), ":x" (empty scheme) and a plain path.
    for (const char* good : {"http://h/", "help:page.html", "mailto:a@b", "x+y.z-1:rest"})
        EXPECT_TRUE(isURL(good)) << good;
    for (const char* bad :
         {"", "http:", ":x", "1http://h", "http://a b", "/usr/bin/x", "ht tp://h", "http://h/\x01"})
        EXPECT_FALSE(isURL(bad)) << bad;
}

// A stand-in program: a shell script that appends its arguments to a file.
std::string
recorder(const TempDir& dir, const std::string& name, const std::string& log)
{
    // The log path is written inside single quotes in the script, so it must not itself contain
    // one. Each argument lands on its own line of the log.
    std::string path = dir.file(name);
    norvi::test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(WebLinks, ClicksOpenThroughTheOpenerOrTheShell)
{
    TempDir dir;
    // URL links go to the recorder, which writes each opened URL as one line of "opened".
    ScopedEnv opener("NORVI_URL_OPENER", recorder(dir, "opener", dir.file("opened")));
    // The support centre points at a file that does not exist, so the command links below are left
    // to the shell, as the "ran" check expects.
    ScopedEnv centre("NORVI_SUPPORT_CENTRE", dir.file("no-such-support-centre"));

    WebLink page{4001, "Home", "Home", "http://192.0.2.9/", "https://example.com/", "", ""};
    // With both a printer page and an internet page present, only the printer page is opened, as
    // the first log line shows.
    ASSERT_EQ(openLink(page, "q", nullptr), norvi::kStatusOk);
    EXPECT_EQ(norvi::test::waitForLines(dir.file("opened")), "http://192.0.2.9/\n")
        << "the printer page first";

    WebLink internet{4002, "Net", "Net", "", "https://example.com/x", "", ""};
    ASSERT_EQ(openLink(internet, "q", nullptr), norvi::kStatusOk);

    WebLink command{4003, "Cmd", "Cmd", "", "", "echo ran >> '" + dir.file("ran") + "'", ""};
    EXPECT_EQ(openLink(command, "q", nullptr), norvi::kStatusOk);
    // The file is read without waiting, so a command link is expected to have finished by the time
    // openLink returns.
    EXPECT_EQ(norvi::test::readFile(dir.file("ran")), "ran\n");

    WebLink missing{4004, "Gone", "Gone", "", "", "'" + dir.file("not-installed") + "'", ""};
    // A command whose quoted program is absent is reported as not found rather than as OK.
    EXPECT_EQ(openLink(missing, "q", nullptr), norvi::kStatusNotFound);
    WebLink none{4005, "None", "None", "", "", "", ""};
    EXPECT_EQ(openLink(none, "q", nullptr), norvi::kStatusBadInput);
    WebLink help{4006, "Help", "Help", "", "help:page.html", "", ""};
    EXPECT_NE(openLink(help, "q", nullptr), norvi::kStatusOk) << "no bundle, no help book";

    // The opener runs apart from the test, so this waits up to 300 × 10 ms for 40 bytes: that is
    // the two expected lines, 18 + 22 characters.
    for (int i = 0; i < 300 && norvi::test::readFile(dir.file("opened")).size() < 40; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The help link reached the opener no more than the command links did; only the two web URLs
    // appear.
    EXPECT_EQ(norvi::test::readFile(dir.file("opened")),
              "http://192.0.2.9/\nhttps://example.com/x\n");
}

// A stand-in long-running program whose process name is its file name.
std::string
sleeper(const TempDir& dir, const std::string& name)
{
    std::string path = dir.file(name);
    norvi::test::writeFile(path, "#!/bin/bash\nexec -a \"$0\" sleep 30\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(StatusMonitor, SupportCentreRunningGetsTheClickInsteadOfTheCommand)
{
    TempDir dir;
    // The process id in the name keeps parallel runs from sharing a program name.
    const std::string name = "support-centre-" + std::to_string(::getpid());
    ScopedEnv centre("NORVI_SUPPORT_CENTRE", sleeper(dir, name));
    // The support centre is started through the launcher's start routine.
    ScopedEnv asLauncher("NORVI_STATUS_MONITOR_LAUNCHER", dir.file(name));
    pid_t pid = 0;
    // startLauncher runs whatever NORVI_STATUS_MONITOR_LAUNCHER names, here the sleeper that also
    // serves as the support centre.
    ASSERT_EQ(startLauncher(&pid), norvi::kStatusOk);
    // Up to 2 s of polling, until notifySupportCentre returns non-zero, so the click below finds
    // the centre running.
    for (int i = 0; i < 200 && notifySupportCentre("q") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    WebLink command{4003, "Cmd", "Cmd", "", "", "echo ran >> '" + dir.file("ran") + "'", ""};
    // The click still reports OK while the command itself is withheld.
    EXPECT_EQ(openLink(command, "q", nullptr), norvi::kStatusOk);
    EXPECT_NE(::access(dir.file("ran").c_str(), F_OK), 0) << "the command must not run";
    ::kill(pid, SIGKILL);
}

TEST(StatusMonitor, SettingsWrittenAndReadBack)
{
    TempDir dir;
    // Settings are read from and written to this temporary directory.
    ScopedEnv user("NORVI_USER_PREFERENCES_DIR", dir.path());
    // Domains are cached, so each read after a change of directory or file must follow
    // forgetCachedDomains, or it may see stale values.
    norvi::prefs::forgetCachedDomains();
    EXPECT_EQ(readStatusMonitorSettings(), (StatusMonitorSettings{true, false, true}))
        << "defaults";
    for (StatusMonitorSettings s :
         {StatusMonitorSettings{false, true, false}, StatusMonitorSettings{true, true, true},
          StatusMonitorSettings{false, false, false}})
    {
        ASSERT_EQ(writeStatusMonitorSettings(s), norvi::kStatusOk);
        norvi::prefs::forgetCachedDomains();
        EXPECT_EQ(readStatusMonitorSettings(), s);
    }
    std::string file =
        norvi::test::readFile(dir.file("com.norvi.kvt.print.pde.troubleshooting.plist"));
    // The last write was all false; the exact text shows the flag stored as integer 0, one
    // tab-indented line below its key.
    EXPECT_NE(file.find("<key>TW Enabled</key>\n\t<integer>0</integer>"), std::string::npos)
        << file;

    // Values of the wrong kind keep the defaults.
    norvi::test::writeFile(dir.file("com.norvi.kvt.print.pde.troubleshooting.plist"),
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>TW Enabled</key><string>no</string>"
                           "<key>Job Completion Notification</key><false/></dict></plist>");
    norvi::prefs::forgetCachedDomains();
    EXPECT_EQ(readStatusMonitorSettings(), (StatusMonitorSettings{true, false, false}));
    // The cache is cleared again so that later tests do not see this temporary domain.
    norvi::prefs::forgetCachedDomains();
}

// Wait (bounded) until the condition holds.
template <class Condition>
bool
waitUntil(Condition condition)
{
    // It checks up to 300 times, 10 ms apart (about 3 s). It then returns a final check, so a
    // condition met during the last sleep still counts.
    for (int i = 0; i < 300 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

// The launcher's autostart entry goes; the launcher starts, and --quit ends the instance it
// started while a program of the same name (another user's monitor, or anything so named)
// runs on untouched.
TEST(StatusMonitor, LauncherStartedQuitAndRemovedFromTheLoginItems)
{
    TempDir dir;
    const std::string name = "launcher-" + std::to_string(::getpid());
    const std::string launcherPath = norvi::test::writeFakeLauncher(dir.file(name));
    ScopedEnv launcher("NORVI_STATUS_MONITOR_LAUNCHER", launcherPath);
    // Login items are kept under the temporary directory, so only the two entries added here
    // exist.
    ScopedEnv autostart("NORVI_AUTOSTART_DIR", dir.file("autostart"));

    ASSERT_EQ(norvi::addLoginItem("norvi-launcher", "Launcher", launcherPath), norvi::kStatusOk);
    ASSERT_EQ(norvi::addLoginItem("other", "Other", "/usr/bin/other"), norvi::kStatusOk);
    // Only the launcher's entry is removed; the other program's entry must survive.
    ASSERT_EQ(RemoveLauncherStartupEntry(), norvi::kStatusOk);
    std::vector<norvi::LoginItem> left = norvi::loginItems();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].program, "/usr/bin/other");
    // A second removal with no entry left still succeeds.
    EXPECT_EQ(RemoveLauncherStartupEntry(), norvi::kStatusOk) << "no entry: nothing to do";

    // The decoy: the same program name, from another folder.
    std::filesystem::create_directory(dir.file("elsewhere"));
    // The decoy has the same file name in another folder, so killing by name would hit it.
    const std::string decoyPath = norvi::test::writeFakeLauncher(dir.file("elsewhere/" + name));
    norvi::ChildProcess decoy;
    ASSERT_EQ(decoy.start({decoyPath, {decoyPath}, std::nullopt, {}}), norvi::kStatusOk);

    pid_t pid = 0;
    ASSERT_EQ(startLauncher(&pid), norvi::kStatusOk);
    ASSERT_GT(pid, 0);
    // The script writes its pid file only after starting. A --quit sent earlier would find no pid
    // file and exit 1, so the test waits for the file first.
    ASSERT_TRUE(waitUntil([&] { return ::access((launcherPath + ".pid").c_str(), R_OK) == 0; }));
    bool wasRunning = false;
    // --quit kills the pid noted in the file and exits 0, which sets wasRunning.
    EXPECT_EQ(quitLauncher(&wasRunning), norvi::kStatusOk);
    EXPECT_TRUE(wasRunning);
    EXPECT_TRUE(waitUntil([&] { return !norvi::test::processRunning(pid); }))
        << "the instance ended";
    // The decoy survives, so the quit went by the noted pid and not by process name.
    EXPECT_TRUE(norvi::test::processRunning(decoy.pid()))
        << "a program of the same name is left alone";

    // Nothing runs any more: the launcher says so, and that is no failure.
    EXPECT_EQ(quitLauncher(&wasRunning), norvi::kStatusOk);
    EXPECT_FALSE(wasRunning);
    // The log proves one start and two --quit calls, and no other runs of the launcher.
    EXPECT_EQ(norvi::test::readFile(launcherPath + ".log"), "started\n--quit\n--quit\n");
    // If the instance did not end, it is killed here so it does not outlive the test.
    if (norvi::test::processRunning(pid))
        ::kill(pid, SIGKILL);
}

// How the launcher's --quit ended decides the status; one that hangs is killed at the bound.
TEST(StatusMonitor, QuitLauncherReadsTheLaunchersExit)
{
    struct Case
    {
        const char* name;
        const char* body; // the launcher's script after recording its arguments
        norvi::Status status;
        bool wasRunning;
    } cases[] = {
        {"told the instance to end", "exit 0", norvi::kStatusOk, true},
        {"no instance runs", "exit 1", norvi::kStatusOk, false},
        {"any other exit status", "exit 3", norvi::kStatusFailed, false},
        {"ended by a signal", "kill -KILL $$", norvi::kStatusFailed, false},
        {"still running at the bound", "exec sleep 30", norvi::kStatusFailed, false},
    };
    // Each case gets its own directory, launcher and log, so logs never mix.
    for (const Case& c : cases)
    {
        TempDir dir;
        const std::string path = dir.file("launcher");
        norvi::test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + path + ".log'\n" +
                                         c.body + "\n");
        ::chmod(path.c_str(), 0755);
        ScopedEnv launcher("NORVI_STATUS_MONITOR_LAUNCHER", path);
        // wasRunning starts as the opposite of the expected value, so a call that never writes it
        // fails the check.
        bool wasRunning = !c.wasRunning;
        auto start = std::chrono::steady_clock::now();
        // The bound is 500 ms; "exec sleep 30" would otherwise run 30 s. The 3 s check below
        // proves the hanging launcher was killed.
        EXPECT_EQ(quitLauncher(&wasRunning, std::chrono::milliseconds(500)), c.status) << c.name;
        EXPECT_EQ(wasRunning, c.wasRunning) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
        // The log holds just "--quit", so quitLauncher passes exactly that one argument.
        EXPECT_EQ(norvi::test::readFile(path + ".log"), "--quit\n") << c.name;
    }
}

TEST(StatusMonitor, MissingProgramsAreReportedNotRun)
{
    TempDir dir;
    ScopedEnv launcher("NORVI_STATUS_MONITOR_LAUNCHER", dir.file("absent-launcher"));
    ScopedEnv ui("NORVI_STATUS_MONITOR_UI", dir.file("absent-ui"));
    // Each absent program is reported as not found, and nothing is run.
    EXPECT_EQ(startLauncher(), norvi::kStatusNotFound);
    EXPECT_EQ(quitLauncher(), norvi::kStatusNotFound);
    EXPECT_EQ(openStatusMonitorWindow("q"), norvi::kStatusNotFound);
    // The message names the missing path, so the user can see which file is absent.
    EXPECT_NE(missingProgramMessage("The status monitor", dir.file("absent-ui")).find("absent-ui"),
              std::string::npos);

    ScopedEnv present("NORVI_STATUS_MONITOR_UI", recorder(dir, "ui", dir.file("ui.log")));
    // An empty queue name is refused before any program starts.
    EXPECT_EQ(openStatusMonitorWindow(""), norvi::kStatusBadInput);
    // Quotes and "$(x)" reach the recorder as one unexpanded argument, one line in the log, so no
    // shell parses the queue name.
    ASSERT_EQ(openStatusMonitorWindow("Office \"2\" $(x)"), norvi::kStatusOk);
    EXPECT_EQ(norvi::test::waitForLines(dir.file("ui.log")), "Office \"2\" $(x)\n")
        << "the queue name arrives as one argument";
}

} // namespace
