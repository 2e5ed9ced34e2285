// Colour access: the permissions page and its two flags, the query against the fake printer on
// a free loopback port (the credentials it receives), the PIN stored per printer, and the PIN
// field's key filter.
#include "imaging/ColorAccess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/StandInSession.h"
#include "platform/Preferences.h"
#include "platform/toolkit/Toolkit.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"

namespace
{

using namespace norvi;
using namespace norvi::imaging;

// Parses the page and applies it to a copy of before, then returns the copy. When the page does
// not parse, the copy is expected to come back unchanged.
ColorPermissions
flagsAfter(const std::string& xml, ColorPermissions before)
{
    std::unique_ptr<printer::XMLTree> tree = printer::xmlTreeCreateWithData(xml, "");
    applyColorPermissions(tree.get(), &before);
    return before;
}

// By case: colorAccessPinSet "No" clears both flags, even when colour is denied. A PIN with no
// permission element ends with colour allowed. The permission text must be exactly "Yes", so "yes"
// denies. A page that does not parse leaves before as it was.
TEST(ColorAccess, PermissionFlagsFromThePage)
{
    struct Case
    {
        const char* name;
        std::string xml;
        ColorPermissions before;
        bool pinRequired;
        bool colorDenied;
    } cases[] = {
        {"PIN set, colour allowed",
         "<nrg><colorAccessPinSet>Yes</colorAccessPinSet>"
         "<userColorPermissions>Yes</userColorPermissions></nrg>",
         {false, true},
         true,
         false},
        {"PIN set, colour denied",
         "<nrg><colorAccessPinSet>Yes</colorAccessPinSet>"
         "<userColorPermissions>No</userColorPermissions></nrg>",
         {},
         true,
         true},
        {"no PIN set wins over a denial",
         "<nrg><colorAccessPinSet>No</colorAccessPinSet>"
         "<userColorPermissions>No</userColorPermissions></nrg>",
         {true, true},
         false,
         false},
        {"the permission flag missing leaves colour allowed",
         "<nrg><colorAccessPinSet>Yes</colorAccessPinSet></nrg>",
         {false, true},
         true,
         false},
        {"any other permission text denies",
         "<nrg><userColorPermissions>yes</userColorPermissions></nrg>",
         {},
         true,
         true},
        {"a page that does not parse changes nothing",
         "<nrg><colorAccessPinSet>No",
         {false, true},
         false,
         true},
    };
    for (const Case& c : cases)
    {
        ColorPermissions got = flagsAfter(c.xml, c.before);
        EXPECT_EQ(got.pinRequired, c.pinRequired) << c.name;
        EXPECT_EQ(got.colorDenied, c.colorDenied) << c.name;
    }
    EXPECT_EQ(permissionsURL("http://127.0.0.1"), "http://127.0.0.1/permissions.xml");
    EXPECT_EQ(permissionsURL("http://127.0.0.1:8631"), "http://127.0.0.1:8631/permissions.xml");
    EXPECT_EQ(permissionsURL("http://localhost"), "http://127.0.0.1/permissions.xml");
    EXPECT_EQ(permissionsURL("nothing"), "");
}

// The fake printer (tests/fakes/fake_printer.py) on a free loopback port.
class ColorAccessPrinter : public ::testing::Test
{
  protected:
    // Starts the fake printer with --log-auth plus the given arguments. It then waits up to ten
    // seconds for its "READY http=<port>" line and returns the base URL. Without that line the
    // port stays 0 and the sscanf expectation fails.
    std::string
    start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {NORVI_PYTHON3, NORVI_TEST_FAKES_DIR "/fake_printer.py",
                                         "--log-auth"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        EXPECT_TRUE(server_.start(argv));
        std::string ready = server_.readLine(std::chrono::seconds(10));
        unsigned port = 0;
        EXPECT_EQ(std::sscanf(ready.c_str(), "READY http=%u", &port), 1)
            << "fake printer: \"" << ready << "\"";
        return "http://127.0.0.1:" + std::to_string(port);
    }

    // The credentials line the printer logged for the last permissions request.
    std::string
    credentials()
    {
        // Reads at most four log lines, two seconds each. The 22 characters cut off are the prefix
        // "auth /permissions.xml ". If no such line comes, "(none)" is returned, which fails the
        // comparison visibly.
        for (int i = 0; i < 4; i++)
        {
            std::string line = server_.readLine(std::chrono::seconds(2));
            if (line.starts_with("auth /permissions.xml "))
                return line.substr(22);
        }
        return "(none)";
    }

    test::ChildProcess server_;
};

TEST_F(ColorAccessPrinter, TheTypedPINIsThePassword)
{
    // The printer's colour PIN is 2468, and user bob is denied colour whatever PIN he sends.
    std::string printer = start({"--color-pin", "2468", "--color-denied-user", "bob"});
    struct Case
    {
        const char* user;
        const char* pin;
        bool colorDenied;
    } cases[] = {{"ann", "2468", false}, {"ann", "1111", true}, {"bob", "2468", true}};
    for (const Case& c : cases)
    {
        // colorDenied starts at the opposite of the expected result and pinRequired starts false,
        // so the fetch must write both flags for the test to pass.
        ColorPermissions flags{false, !c.colorDenied};
        ASSERT_TRUE(fetchColorPermissions(printer, c.user, c.pin, &flags)) << c.user << c.pin;
        // The user name and the typed PIN reach the printer as the user:password credentials.
        EXPECT_EQ(credentials(), std::string(c.user) + ":" + c.pin);
        EXPECT_TRUE(flags.pinRequired);
        EXPECT_EQ(flags.colorDenied, c.colorDenied) << c.user << " " << c.pin;
    }
}

TEST_F(ColorAccessPrinter, ARefusedPINIsToldApart)
{
    // With --refuse-wrong-pin the printer refuses a wrong PIN instead of answering that colour is
    // denied.
    std::string printer = start({"--color-pin", "2468", "--refuse-wrong-pin"});
    struct Case
    {
        const char* pin;
        bool answered;
        bool refused;
    } cases[] = {{"2468", true, false}, {"1111", false, true}};
    for (const Case& c : cases)
    {
        ColorPermissions flags{false, true};
        // refused starts opposite to the expected value, so each call must set it one way or the
        // other.
        bool refused = !c.refused;
        EXPECT_EQ(fetchColorPermissions(printer, "ann", c.pin, &flags, &refused), c.answered)
            << c.pin;
        EXPECT_EQ(refused, c.refused) << c.pin;
        // A refusal leaves the flags as they were.
        EXPECT_EQ(flags.pinRequired, c.answered) << c.pin;
    }
    // No printer at all is no refusal.
    bool refused = true;
    ColorPermissions flags;
    // Port 9 on loopback has no listener: the fetch fails and reports no refusal.
    EXPECT_FALSE(fetchColorPermissions("http://127.0.0.1:9", "ann", "7351", &flags, &refused));
    EXPECT_FALSE(refused);
}

TEST_F(ColorAccessPrinter, NoPINOnThePrinterAndNoPrinter)
{
    // With no --color-pin given, the printer reports that no PIN is required.
    std::string printer = start({});
    ColorPermissions flags;
    ASSERT_TRUE(fetchColorPermissions(printer, "ann", "7351", &flags));
    EXPECT_FALSE(flags.pinRequired);

    // Nothing listens on port 9 (discard) of loopback: the flags stay.
    flags = {true, true};
    EXPECT_FALSE(fetchColorPermissions("http://127.0.0.1:9", "ann", "7351", &flags));
    // A failed fetch leaves both flags as they were set just before it.
    EXPECT_TRUE(flags.pinRequired && flags.colorDenied);
}

TEST(ColorAccess, PINStoredPerPrinter)
{
    test::TempDir dir;
    // Preferences are redirected to the temporary directory, and the cached domains are dropped so
    // that no earlier reads are reused.
    test::ScopedEnv home("NORVI_USER_PREFERENCES_DIR", dir.path());
    prefs::forgetCachedDomains();

    // Two printers, with index 1 current, so the key takes the name "Lab".
    host::StandInSession session({{"Office", "", "", false}, {"Lab", "", "", false}}, 1);
    const std::string key = colorAccessPreferenceKey(&session);
    EXPECT_EQ(key, "defaultColorAccess_Lab");
    // With no session, or a session without printers, the key has no printer suffix.
    EXPECT_EQ(colorAccessPreferenceKey(nullptr), "defaultColorAccess");
    host::StandInSession empty({}, 0);
    EXPECT_EQ(colorAccessPreferenceKey(&empty), "defaultColorAccess");

    // With nothing stored, the PIN read back is "7351".
    EXPECT_EQ(loadColorAccessPIN(key), "7351");
    ASSERT_EQ(storeColorAccessPIN(key, "2468"), kStatusOk);
    // Dropping the cache forces the PIN to be read back from the preferences file rather than from
    // memory.
    prefs::forgetCachedDomains();
    EXPECT_EQ(loadColorAccessPIN(key), "2468") << "read back from the file";
    EXPECT_EQ(loadColorAccessPIN("defaultColorAccess_Office"), "7351");
    EXPECT_TRUE(std::ifstream(dir.file("com.norvi.kvt.print.pde.imaging.plist")).good());

    prefs::setValue(key, plist::Value(true), kImagingPreferencesDomain);
    // A stored value that is not text falls back to "7351" as well. The final forget leaves no
    // cached preferences for later tests.
    EXPECT_EQ(loadColorAccessPIN(key), "7351") << "a stored value that is no text";
    prefs::forgetCachedDomains();
}

// The field holds four characters. A digit typed at position p is passed on, with the character at
// p removed from the rewritten text and the selection kept at p. Position 4 or beyond is blocked,
// and the selection is clamped to 4. Text that is not exactly four characters long is first reset
// to "7351": for "12" at 1 that gives "751". Length counts characters, so "\xc3\xa9" plus "12" is
// three characters and becomes "731" at 2. Backspace is passed as a left arrow, arrows pass
// unchanged, and other keys are blocked.
TEST(ColorAccess, KeyFilter)
{
    using toolkit::kBackspaceChar;
    using toolkit::kLeftArrowChar;
    using toolkit::kRightArrowChar;
    struct Case
    {
        const char* name;
        char16_t key;
        const char* text;
        int selection;
        bool pass;
        char16_t passed;
        const char* textAfter; // null: not rewritten
        int selectionAfter;
    } cases[] = {
        {"a digit at 1 replaces the second character", u'9', "1234", 1, true, u'9', "134", 1},
        {"a digit at 0", u'5', "1234", 0, true, u'5', "234", 0},
        {"a digit at 3", u'0', "1234", 3, true, u'0', "123", 3},
        {"a digit at 4 is blocked", u'7', "1234", 4, false, u'7', "1234", 4},
        {"a selection beyond the end counts as 4", u'7', "1234", 9, false, u'7', "1234", 4},
        {"a short text becomes 7351 first", u'2', "12", 1, true, u'2', "751", 1},
        {"a long text becomes 7351 first", u'2', "123456", 0, true, u'2', "351", 0},
        {"four bytes that are not four characters", u'2',
         "\xc3\xa9"
         "12",
         2, true, u'2', "731", 2},
        {"backspace becomes left arrow", kBackspaceChar, "1234", 2, true, kLeftArrowChar, nullptr,
         0},
        {"left arrow passes", kLeftArrowChar, "1234", 2, true, kLeftArrowChar, nullptr, 0},
        {"right arrow passes", kRightArrowChar, "1234", 2, true, kRightArrowChar, nullptr, 0},
        {"a letter is blocked", u'a', "1234", 2, false, u'a', nullptr, 0},
        {"delete is blocked", toolkit::kDeleteChar, "1234", 2, false, toolkit::kDeleteChar, nullptr,
         0},
    };
    for (const Case& c : cases)
    {
        PINKeyDecision d = colorAccessKeyDecision(c.key, c.text, c.selection);
        EXPECT_EQ(d.pass, c.pass) << c.name;
        EXPECT_EQ(d.key, c.passed) << c.name;
        // The text is rewritten exactly for the cases that give textAfter. Keys passed through
        // without a rewrite leave d.text and d.selection unchecked.
        EXPECT_EQ(d.rewrite, c.textAfter != nullptr) << c.name;
        if (c.textAfter)
        {
            EXPECT_EQ(d.text, c.textAfter) << c.name;
            EXPECT_EQ(d.selection, c.selectionAfter) << c.name;
        }
    }
}

} // namespace
