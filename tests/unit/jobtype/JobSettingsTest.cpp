// The Job Type pane's rules: default job name and password (with the stored preference), the LAN
// fax paper check, and the key filters of the job name and password fields.
#include "jobtype/JobSettings.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "jobtype/FaxSetupSeam.h"
#include "platform/Preferences.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::jobtype;

// The ticket's name wins unless empty; otherwise the first non-empty window title; names are cut
// to 20 characters, and "Untitled" is used when no name is left or the chosen one has a character
// outside the accepted set.
TEST(JobSettings, DefaultJobName)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> ticket;
        std::vector<std::string> titles;
        const char* expected;
    } cases[] = {
        {"the ticket's job name first", "Budget", {"report.ps"}, "Budget"},
        {"an empty ticket name counts as none", "", {"report.ps"}, "report.ps"},
        {"untitled windows are skipped", std::nullopt, {"", "", "notes.ps"}, "notes.ps"},
        {"25 characters become the first 20",
         std::nullopt,
         {"abcdefghijklmnopqrstuvwxy"},
         "abcdefghijklmnopqrst"},
        {"characters, not bytes",
         std::nullopt,
         {"\xC3\xA9t\xC3\xA9-r\xC3\xA9sum\xC3\xA9-2026-final.ps"},
         "\xC3\xA9t\xC3\xA9-r\xC3\xA9sum\xC3\xA9-2026-fina"},
        {"Mac OS Roman letters are fine",
         std::nullopt,
         {"Caf\xC3\xA9 \xE2\x80\xA0"},
         "Caf\xC3\xA9 \xE2\x80\xA0"},
        {"outside Mac OS Roman", std::nullopt, {"\xE6\x9B\xB8\xE9\xA1\x9E"}, "Untitled"},
        {"nothing at all", std::nullopt, {}, "Untitled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultJobName(c.ticket, c.titles), c.expected) << c.name;
}

// The rows fit only the low 15 bits times 10000 / 32768, rounded down and zero-padded: 140 · 10000
// / 32768 ≈ 42.7, so "0042"; 32768 has no low bits and gives "0000".
TEST(JobSettings, RandomPasswordsAreFourDigits)
{
    struct Case
    {
        std::uint32_t r;
        const char* expected;
    } cases[] = {{0, "0000"},   {1, "0000"},     {4, "0001"},
                 {140, "0042"}, {32767, "9999"}, {32768, "0000"}}; // only 15 bits count
    for (const Case& c : cases)
        EXPECT_EQ(passwordFromRandom(c.r), c.expected) << c.r;
    // randomPassword() can give any value, so only its form is checked.
    std::string random = randomPassword();
    EXPECT_EQ(random.size(), 4u);
    EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos) << random;
}

TEST(JobSettings, ChangedPasswordIsOfferedNextTime)
{
    norvi::test::TempDir dir;
    // Preferences go to a temporary folder for this test alone; forgetCachedDomains() drops values
    // read earlier from elsewhere.
    norvi::test::ScopedEnv prefsDir("NORVI_USER_PREFERENCES_DIR", dir.path());
    norvi::prefs::forgetCachedDomains();

    std::string first = defaultPassword(); // a fresh user: random
    EXPECT_EQ(first.size(), 4u);
    // Storing a password equal to the one offered writes nothing, so a fresh random default is not
    // kept.
    EXPECT_EQ(storeDefaultPassword(first, first), norvi::kStatusOk);
    norvi::prefs::forgetCachedDomains();
    EXPECT_FALSE(norvi::prefs::copyValue(kDefaultPasswordKey, kJobTypeDomain))
        << "an unchanged password is not stored";

    // A changed password is stored, and after the cache is dropped the next defaultPassword()
    // returns it.
    EXPECT_EQ(storeDefaultPassword(std::string("0815"), first), norvi::kStatusOk);
    norvi::prefs::forgetCachedDomains(); // as a new dialog would read it
    EXPECT_EQ(defaultPassword(), "0815");
    // Cleared again so no later test sees the cached value once the environment variable is
    // restored.
    norvi::prefs::forgetCachedDomains();
}

TEST(JobSettings, LanFaxPaper)
{
    struct Case
    {
        norvi::host::PMRect rect; // top, left, bottom, right
        bool expected;
    } cases[] = {
        {{0, 0, 792, 612}, true},         // Letter
        {{0, 0, 1008, 612}, true},        // Legal
        {{0, 0, 842, 595}, true},         // A4 portrait
        {{-18, -18, 823.8, 577.3}, true}, // A4 with a margin, rounded
        {{0, 0, 595, 842}, false},        // A4 landscape
        {{0, 0, 1224, 792}, false},       // Tabloid
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLanFaxPaper(c.rect), c.expected)
            << c.rect.right - c.rect.left << " x " << c.rect.bottom - c.rect.top;
}

// A printable key passes below 20 characters, or at 20 with a selection to replace; with no known
// length it is refused, while backspace, delete and the two arrow codes pass even at 20, and tab
// and return are refused.
TEST(JobSettings, JobNameKeys)
{
    struct Case
    {
        char16_t key;
        bool selection;
        std::optional<std::size_t> length;
        bool passes;
    } cases[] = {
        {u'a', false, 5, true},     {u'a', false, 20, false},   {u'a', true, 20, true},
        {u'a', false, {}, false},   {u'\b', false, 20, true},   {u'\x7F', false, 20, true},
        {u'\x1C', false, 20, true}, {u'\x1D', false, 20, true}, {u'\t', false, 0, false},
        {u'\r', true, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobNameKeyPasses(c.key, c.selection, c.length), c.passes)
            << int(c.key) << " with length " << c.length.value_or(999);

    // Pasting 30 characters into an empty field (insertion point after them) leaves the first 20.
    std::u16string text = u"abcdefghijklmnopqrstuvwxyz0123";
    int caret = 30;
    // Trimming happens only above 20 characters; the excess comes off just before the insertion
    // point.
    EXPECT_TRUE(trimJobName(text, &caret));
    EXPECT_EQ(text, u"abcdefghijklmnopqrst");
    EXPECT_EQ(caret, 20);
    // Five characters pasted in the middle of 18: the five before the insertion point go.
    text = u"abcdefghiVWXYZjklmnopqr"; // 23: "VWXYZ" pasted after "abcdefghi"
    caret = 14;
    // 23 characters, excess 3, insertion point 14: characters 11 to 13 ("XYZ") go and the
    // insertion point moves back to 11.
    EXPECT_TRUE(trimJobName(text, &caret));
    EXPECT_EQ(text, u"abcdefghiVWjklmnopqr");
    EXPECT_EQ(caret, 11);
    // Fewer characters before the insertion point than the excess: the first 20 stay.
    text = u"abcdefghijklmnopqrstuvwxy";
    caret = 2;
    // Only 2 characters lie before the insertion point, fewer than the excess of 5, so the first
    // 20 stay and the insertion point goes to their end.
    EXPECT_TRUE(trimJobName(text, &caret));
    EXPECT_EQ(text, u"abcdefghijklmnopqrst");
    EXPECT_EQ(caret, 20);
    text = u"short";
    // Five characters need no trimming, so false is returned.
    EXPECT_FALSE(trimJobName(text, &caret));
}

// Digits overwrite the digit at the insertion point and move it right; a digit at position 4 is
// refused and backspace only moves left.
TEST(JobSettings, PasswordIsAFourDigitOverwriteField)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        int start;
        char16_t key;
        bool handled;
        std::u16string after;
        int caret;
    } cases[] = {
        {"a digit replaces the one at the insertion point", u"1234", 1, u'9', true, u"1934", 2},
        {"a fifth digit at the end is refused", u"1234", 4, u'5', true, u"1234", 4},
        {"backspace moves left, deleting nothing", u"1234", 3, u'\b', true, u"1234", 2},
        {"backspace at the start", u"1234", 0, u'\b', true, u"1234", 0},
        {"letters are refused", u"1234", 0, u'a', true, u"1234", 0},
        {"delete is refused", u"1234", 0, u'\x7F', true, u"1234", 0},
        {"arrows pass to the field", u"1234", 2, u'\x1C', false, u"1234", 2},
        {"a text of another length is reset first", u"12", 0, u'8', true, u"8351", 1},
        {"an insertion point past the end counts as 4", u"1234", 9, u'1', true, u"1234", 4},
    };
    for (const Case& c : cases)
    {
        PasswordKey got = passwordKey(c.text, c.start, c.key);
        EXPECT_EQ(got.handled, c.handled) << c.name;
        EXPECT_TRUE(got.text == c.after) << c.name;
        EXPECT_EQ(got.caret, c.caret) << c.name;
    }
}

} // namespace

namespace
{

using namespace norvi::jobtype;

// What the replaced fax setup dialog saw, and what it does: add one recipient, answer OK.
struct FaxSetupCalls
{
    int count = 0;
    std::uint8_t mode = 0;
};
// Global because the fax setup function is a plain function pointer with no context argument;
// reset before use.
FaxSetupCalls gCalls;

int
recordFaxSetup(const norvi::Bundle*, norvi::plist::Dictionary& options,
               norvi::plist::Array& recipients, std::uint8_t mode)
{
    gCalls.count++;
    gCalls.mode = mode;
    // Written so the test can see that the dialog edits the caller's dictionary in place.
    options["SendSpeed"] = norvi::plist::Value::int32(2);
    recipients.emplace_back("555-0100");
    return kFaxSetupOK;
}

TEST(FaxSetupSeam, PrintingAFaxWithoutRecipientsOpensTheSetupOnce)
{
    norvi::plist::Dictionary options;
    norvi::plist::Array recipients;
    // With no function installed the call answers Cancel and leaves both containers empty.
    EXPECT_EQ(runFaxSetup(nullptr, options, recipients, 1), kFaxSetupCancel)
        << "no dialog installed: Cancel, nothing touched";
    EXPECT_TRUE(options.empty() && recipients.empty());

    gCalls = {};
    FaxSetupFunction before = setFaxSetupFunction(recordFaxSetup);
    // Pressing Print twice: the setup opens for the empty list only, so once.
    for (int press = 0; press < 2; press++)
    {
        // Only the first press finds an empty list; the setup then adds a recipient, so the second
        // press skips it.
        if (faxSetupBeforePrinting(true, std::string("FaxPrint"), &recipients))
        {
            EXPECT_EQ(runFaxSetup(nullptr, options, recipients, 1), kFaxSetupOK);
        }
    }
    EXPECT_EQ(setFaxSetupFunction(before), recordFaxSetup);
    EXPECT_EQ(gCalls.count, 1);
    EXPECT_EQ(gCalls.mode, 1);
    EXPECT_EQ(recipients.size(), 1u) << "the dialog edits the pane's containers in place";
    EXPECT_EQ(options.count("SendSpeed"), 1u);

    // The setup is asked for only when the job type option is offered, its value is "FaxPrint" and
    // a recipient list exists but is empty.
    struct Case
    {
        const char* name;
        bool offered;
        std::optional<std::string> jobType;
        bool haveList;
        bool expected;
    } cases[] = {
        {"a fax without recipients", true, "FaxPrint", true, true},
        {"another job type", true, "SecurePrint", true, false},
        {"no job type yet", true, std::nullopt, true, false},
        {"no job type option", false, "FaxPrint", true, false},
        {"no recipient list", true, "FaxPrint", false, false},
    };
    norvi::plist::Array empty;
    for (const Case& c : cases)
        EXPECT_EQ(faxSetupBeforePrinting(c.offered, c.jobType, c.haveList ? &empty : nullptr),
                  c.expected)
            << c.name;
}

} // namespace
