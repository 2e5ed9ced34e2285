// Main keys and the print-settings ticket without controls: values both ways, saved state,
// summary lines.  Runs without a display.
#include "tests/unit/pde/PaneTestFrame.h"

#include <gtest/gtest.h>

#include "host/StandInSession.h"
#include "platform/Diagnostics.h"

namespace
{

using namespace norvi;
using namespace norvi::pde;

//
// 'TicketTest' - A stand-in session on the catalogue fixture, and the
// fixture's PPD opened for the keys.
//
class TicketTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        // A silent sink keeps the tests' expected errors out of the output; the old sink is kept
        // so TearDown can restore it.
        previous_ = norvi::setLogSink([](norvi::LogLevel, std::string_view) {});
        std::string path = std::string(NORVI_TEST_FIXTURES) + "/catalogue.ppd";
        // The session and ppd_ open the same file, so keys built from ppd_ match the options the
        // ticket functions look up.
        session_ = std::make_unique<host::StandInSession>(
            std::vector<host::PrinterSpec>{{"Office", path, "socket://127.0.0.1:9100", false}}, 0);
        session_->resetTickets("report", {});
        ppd_.reset(ppdOpenFile(path.c_str()));
        // ASSERT in SetUp stops the test before any case uses a null PPD.
        ASSERT_TRUE(ppd_);
        // Marking defaults gives each option its default choice, which a key falls back to when
        // the ticket lacks a value (NRVStaple reads "False").
        ppdMarkDefaults(ppd_.get());
    }

    void
    TearDown() override
    {
        norvi::setLogSink(previous_);
    }

    MainKey
    key(const char* keyword, std::int32_t kind)
    {
        return test::catalogueKey(ppd_.get(), keyword, kind);
    }

    plist::Dictionary&
    ppdDict()
    {
        // The PPD dictionary inside the session's ticket; writes here go straight into what
        // SetMainKeyFromTicket reads.
        return test::ticketPPDDict(*session_);
    }

    std::optional<std::string>
    ticketValue(const std::string& keyword)
    {
        // nullopt when the keyword is absent from the ticket, which the cases below use to check
        // that nothing was written.
        return test::ticketPPDValue(*session_, keyword);
    }

    host::PMPrintSession
    session()
    {
        return session_.get();
    }

    std::unique_ptr<host::StandInSession> session_;
    PPDFile ppd_;
    norvi::LogSink previous_ = nullptr;
};

TEST_F(TicketTest, TicketValuesIntoKeys)
{
    ppdDict()["NRVColor"] = plist::Value("Sepia");
    // Escaped as stored: \050 and \051 decode to parentheses and \351 to é, which comes back as
    // the UTF-8 bytes C3 A9.
    ppdDict()["NRVJobName"] = plist::Value("Q3 \\050draft\\051 \\351t\\351");

    struct Case
    {
        const char* keyword;
        std::int32_t kind;
        std::optional<std::string> current;
    } cases[] = {
        {"NRVColor", kMainKeyPopUp, "Sepia"},
        {"NRVStaple", kMainKeyCheckBox, "False"}, // not in the ticket: the PPD default
        {"NRVLightness", kMainKeySlider, "Lightness_0"},
        {"NRVJobName", kMainKeyEditText, "Q3 (draft) \xC3\xA9t\xC3\xA9"}, // decoded
        {"NRVJobPassword", kMainKeyEditText,
         "Password"}, // the default of an option-built edit field
    };
    for (const Case& c : cases)
    {
        MainKey k = key(c.keyword, c.kind);
        // Set beforehand so each case proves that reading from the ticket clears the saved flag.
        k.saved = true;
        EXPECT_EQ(SetMainKeyFromTicket(session(), &k), kStatusOk) << c.keyword;
        EXPECT_EQ(k.currentValue, c.current) << c.keyword;
        EXPECT_FALSE(k.saved) << c.keyword;
    }

    // A key without choices is left alone.
    MainKey missing;
    // Initialised by keyword alone, so it has no choices and the ticket's "X" is ignored.
    InitMainKey(&missing, "NRVMissing", kMainKeyPopUp);
    ppdDict()["NRVMissing"] = plist::Value("X");
    EXPECT_EQ(SetMainKeyFromTicket(session(), &missing), kStatusOk);
    EXPECT_EQ(missing.currentValue, std::nullopt);
}

TEST_F(TicketTest, TicketErrorsLeaveTheKeyAlone)
{
    MainKey k = key("NRVColor", kMainKeyPopUp);
    k.currentValue = "Color";
    k.saved = true;
    // A null session is refused before the key is touched.
    EXPECT_EQ(SetMainKeyFromTicket(nullptr, &k), kStatusInvalidSession);
    EXPECT_EQ(SetTicketFromMainKey(nullptr, &k), kStatusInvalidSession);

    // Print settings that are not a dictionary.
    session_->printSettings() = plist::Value("broken");
    EXPECT_EQ(SetMainKeyFromTicket(session(), &k), kStatusInvalidTicket);
    EXPECT_EQ(SetTicketFromMainKey(session(), &k), kStatusInvalidTicket);
    EXPECT_EQ(k.currentValue, "Color");
    EXPECT_TRUE(k.saved);
}

TEST_F(TicketTest, KeysWithoutControlsIntoTheTicket)
{
    // Neither control nor saved state: the current value as it is.
    MainKey colour = key("NRVColor", kMainKeyPopUp);
    colour.currentValue = "Sepia";
    EXPECT_EQ(SetTicketFromMainKey(session(), &colour), kStatusOk);
    EXPECT_EQ(ticketValue("NRVColor"), "Sepia");

    // Saved state stands in for the controls.
    struct Case
    {
        const char* keyword;
        std::int32_t kind;
        std::int16_t savedIndex;
        std::optional<std::string> stored;
    } cases[] = {
        {"NRVColor", kMainKeyPopUp, 0, "Color"},
        {"NRVStaple", kMainKeyCheckBox, 1, "True"},
        {"NRVLightness", kMainKeySlider, 4, "Lightness_p2"},
        // Four choices: the slider's top position (index 4) has no choice, nothing is stored.
        {"NRVContrast", kMainKeySlider, 4, std::nullopt},
        {"NRVColor", kMainKeyPopUp, -1, std::nullopt},
    };
    for (const Case& c : cases)
    {
        // Erased first so a value stored by an earlier case cannot pass for this one.
        ppdDict().erase(c.keyword);
        MainKey k = key(c.keyword, c.kind);
        // Overwritten by every case, so the check on currentValue proves it follows what was
        // stored, nullopt included.
        k.currentValue = "Previous";
        k.saved = true;
        // An index selects a choice by position: index 1 of the check box is True, index 4 of
        // Lightness is Lightness_p2; an index outside the choices, such as -1, stores nothing.
        k.savedIndex = c.savedIndex;
        EXPECT_EQ(SetTicketFromMainKey(session(), &k), kStatusOk);
        EXPECT_EQ(ticketValue(c.keyword), c.stored) << c.keyword << " " << c.savedIndex;
        EXPECT_EQ(k.currentValue, c.stored) << c.keyword;
    }

    // A key without choices writes nothing.
    MainKey missing;
    InitMainKey(&missing, "NRVMissing", kMainKeyPopUp);
    missing.currentValue = "X";
    EXPECT_EQ(SetTicketFromMainKey(session(), &missing), kStatusOk);
    EXPECT_EQ(ticketValue("NRVMissing"), std::nullopt);
}

TEST_F(TicketTest, EditFieldTextIsAlwaysStoredEscaped)
{
    MainKey name = key("NRVJobName", kMainKeyEditText);

    // Saved text.
    name.saved = true;
    // Saved text is escaped on the way in, while currentValue keeps the plain text.
    name.savedText = "a(b)";
    EXPECT_EQ(SetTicketFromMainKey(session(), &name), kStatusOk);
    EXPECT_EQ(ticketValue("NRVJobName"), "a\\050b\\051");
    EXPECT_EQ(name.currentValue, "a(b)");

    // Read back and written again without controls: still escaped, and the
    // text is not decoded twice.
    ppdDict()["NRVJobName"] = plist::Value("C:\\134101 (\\050)");
    EXPECT_EQ(SetMainKeyFromTicket(session(), &name), kStatusOk);
    EXPECT_EQ(name.currentValue, "C:\\101 (()");
    // The read above cleared saved, so this write starts from currentValue and escapes it once:
    // each parenthesis becomes \050 or \051.
    EXPECT_EQ(SetTicketFromMainKey(session(), &name), kStatusOk);
    EXPECT_EQ(ticketValue("NRVJobName"), "C:\\134101 \\050\\050\\051");

    plist::Array titles, values;
    GetSummaryTextFromMainKey(name, titles, values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(*values[0].asString(), "C:\\101 (()");
}

TEST_F(TicketTest, SummaryLines)
{
    struct Case
    {
        const char* keyword;
        std::int32_t kind;
        std::optional<std::string> label;
        std::optional<std::string> current;
        std::optional<std::string> title; // none: no line
        std::string value;
    } cases[] = {
        {"NRVColor", kMainKeyPopUp, std::nullopt, "Gray", "Color Mode", "Grayscale"},
        {"NRVColor", kMainKeyPopUp, "Paper Type:", "Sepia", "Paper Type", "Sepia Tone"},
        {"NRVColor", kMainKeyPopUp, "::a:b::", "Sepia", "a:b", "Sepia Tone"},
        {"NRVStaple", kMainKeyCheckBox, std::nullopt, "True", "Staple", "On"},
        {"NRVColor", kMainKeyPopUp, std::nullopt, "Unknown", std::nullopt, ""},
        {"NRVColor", kMainKeyPopUp, std::nullopt, std::nullopt, std::nullopt, ""},
        {"NRVJobName", kMainKeyEditText, std::nullopt, "Report", "Job Name", "Report"},
    };
    for (const Case& c : cases)
    {
        MainKey k = key(c.keyword, c.kind);
        // A label replaces the PPD's option text as the title; leading and trailing colons are
        // trimmed but inner ones kept ("::a:b::" gives "a:b").
        if (c.label)
            k.label = c.label;
        k.currentValue = c.current;
        // Both arrays start with one entry, so each case shows lines are appended after what the
        // caller already had.
        plist::Array titles{plist::Value("before")}, values{plist::Value("before")};
        GetSummaryTextFromMainKey(k, titles, values);
        ASSERT_EQ(titles.size(), values.size()) << c.keyword;
        if (!c.title)
        {
            EXPECT_EQ(titles.size(), 1u) << c.keyword << " " << c.current.value_or("(none)");
            continue;
        }
        ASSERT_EQ(titles.size(), 2u) << c.keyword;
        EXPECT_EQ(*titles[1].asString(), *c.title);
        // The value is the choice's text, not its keyword: Gray shows as "Grayscale" and True as
        // "On"; an unknown or missing choice adds no line.
        EXPECT_EQ(*values[1].asString(), c.value);
    }

    // A key without choices has no line, whatever it holds.
    MainKey missing;
    InitMainKey(&missing, "NRVMissing", kMainKeyEditText);
    missing.label = "Missing";
    missing.currentValue = "x";
    plist::Array titles, values;
    GetSummaryTextFromMainKey(missing, titles, values);
    EXPECT_TRUE(titles.empty() && values.empty());
}

TEST_F(TicketTest, CacheAndDisconnectWithoutControls)
{
    MainKey k = key("NRVColor", kMainKeyPopUp);
    // A key with no controls has nothing to copy, so saved stays false.
    EXPECT_EQ(CacheMainKey(&k), kStatusOk);
    EXPECT_FALSE(k.saved); // nothing to copy
    auto* fake = reinterpret_cast<toolkit::ControlRef>(0x10);
    k.control = k.secondControl = k.thirdControl = k.fourthControl = fake;
    // Returns the same key, with all four control pointers cleared; the first and fourth are
    // checked.
    EXPECT_EQ(MyDisconnectControlFromMainKey(&k), &k);
    EXPECT_EQ(k.control, nullptr);
    EXPECT_EQ(k.fourthControl, nullptr);

    // Releasing a key without controls drops its strings and choices and keeps its keyword.
    k.currentValue = "Gray";
    // After release, choices, label and currentValue are empty while the keyword stays for reuse.
    ReleaseMainKey(&k);
    EXPECT_FALSE(k.choices);
    EXPECT_FALSE(k.label);
    EXPECT_FALSE(k.currentValue);
    EXPECT_EQ(k.keyword, "NRVColor");
}

} // namespace
