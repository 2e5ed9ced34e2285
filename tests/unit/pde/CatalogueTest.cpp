// The PPD option catalogue: options and attributes into main keys, encodings, lookups,
// diagnostics and PPD values in the ticket.  No display needed.
#include "pde-common/PPDCatalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/CupsHandles.h"
#include "platform/Diagnostics.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
using namespace norvi::pde;

using PPD = norvi::PPDFile;

// Catalogue progress text of the current test.
std::string gLog;

// The catalogue's progress lines are debug output; anything else would reach the user.
void
captureLog(norvi::LogLevel level, std::string_view text)
{
    if (level != norvi::LogLevel::Debug)
        gLog += "(not debug) ";
    gLog += text;
    gLog += '\n';
}

//
// 'CatalogueTest' - Opens PPDs from files or text; the catalogue's progress
// text goes to gLog.
//
class CatalogueTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        gLog.clear();
        previous_ = norvi::setLogSink(captureLog);
    }

    void
    TearDown() override
    {
        norvi::setLogSink(previous_);
    }

    PPD
    fixture()
    {
        PPD ppd(ppdOpenFile((std::string(NORVI_TEST_FIXTURES) + "/catalogue.ppd").c_str()));
        EXPECT_TRUE(ppd);
        if (ppd)
            ppdMarkDefaults(ppd.get());
        return ppd;
    }

    PPD
    fromText(const std::string& text)
    {
        std::string path = dir_.file("t" + std::to_string(count_++) + ".ppd");
        test::writeFile(path, text);
        PPD ppd(ppdOpenFile(path.c_str()));
        EXPECT_TRUE(ppd) << "libcups did not open:\n" << test::printable(text);
        return ppd;
    }

    MainKey
    read(ppd_file_t* ppd, const char* keyword, std::int32_t kind)
    {
        MainKey key;
        InitMainKey(&key, keyword, kind);
        EXPECT_EQ(GetUIListFromPPDCUPS(ppd, &key, keyword), kStatusOk);
        return key;
    }

    test::TempDir dir_;
    int count_ = 0;
    norvi::LogSink previous_ = nullptr;
};

// A minimal PPD with the given LanguageEncoding line (none when empty) and body.
std::string
ppdText(const std::string& encodingLine, const std::string& body)
{
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n" + encodingLine +
           "*Manufacturer: \"Norvi\"\n*ModelName: \"Norvi Test\"\n" + body;
}

std::string
str(const std::optional<std::string>& s)
{
    return s ? "\"" + *s + "\"" : "(none)";
}

TEST_F(CatalogueTest, OptionsOfEveryKind)
{
    PPD ppd = fixture();
    ASSERT_TRUE(ppd);

    struct Case
    {
        const char* keyword;
        std::int32_t kind;
        std::optional<std::string> label;
        std::optional<std::string> defaultValue;
        std::vector<std::pair<std::string, std::string>> choices; // keyword, text
    } cases[] = {
        {"NRVColor",
         kMainKeyPopUp,
         "Color Mode:",
         "Gray",
         {{"Color", "Color"}, {"Gray", "Grayscale"}, {"Sepia", "Sepia Tone"}}},
        {"NRVStaple", kMainKeyCheckBox, "Staple", "False", {{"False", "Off"}, {"True", "On"}}},
        {"NRVContrast",
         kMainKeySlider,
         "Contrast",
         "Contrast_0",
         {{"Contrast_m2", "-2"},
          {"Contrast_m1", "-1"},
          {"Contrast_0", "0"},
          {"Contrast_p1", "+1"}}},
        // An edit field built from an option is titled by its first choice.
        {"NRVJobPassword", kMainKeyEditText, "Password", "Password", {{"Password", "Password"}}},
        // libcups gives untranslated options and choices their keywords as texts.
        {"NRVNoText", kMainKeyPopUp, "NRVNoText:", "One", {{"One", "One"}, {"Two", "Two"}}},
        {"NRVEmpty", kMainKeyPopUp, "Empty:", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyword);
        MainKey key = read(ppd.get(), c.keyword, c.kind);
        EXPECT_EQ(key.keyword, c.keyword);
        EXPECT_EQ(key.kind, c.kind);
        EXPECT_EQ(key.label, c.label) << "got " << str(key.label);
        EXPECT_EQ(key.defaultValue, c.defaultValue) << "got " << str(key.defaultValue);
        EXPECT_EQ(key.currentValue, std::nullopt);
        ASSERT_TRUE(key.choices);
        ASSERT_EQ(key.choices->size(), c.choices.size());
        for (std::size_t i = 0; i < c.choices.size(); i++)
        {
            const ChoiceEntry& e = (*key.choices)[i];
            EXPECT_EQ(e.optionKeyword, std::string(c.keyword));
            EXPECT_EQ(e.choiceKeyword, c.choices[i].first);
            EXPECT_EQ(e.text, c.choices[i].second);
            EXPECT_EQ(e.disabled, "FALSE");
        }
    }
}

TEST_F(CatalogueTest, JobKeywordsFromAttributes)
{
    PPD ppd = fixture();
    ASSERT_TRUE(ppd);

    // Two NRVJobName attributes: the later one's list replaces the earlier one's.
    MainKey name = read(ppd.get(), "NRVJobName", kMainKeyEditText);
    EXPECT_EQ(name.label, "Job Name");
    EXPECT_EQ(name.defaultValue, "");
    ASSERT_TRUE(name.choices);
    ASSERT_EQ(name.choices->size(), 1u);
    const ChoiceEntry& e = name.choices->front();
    EXPECT_EQ(e.optionKeyword, "NRVJobName");
    EXPECT_EQ(e.choiceKeyword, "");
    EXPECT_EQ(e.text, "Job Name");
    EXPECT_EQ(e.disabled, "TRUE");

    // Only edit fields get the empty default.
    EXPECT_EQ(read(ppd.get(), "NRVJobName", kMainKeyPopUp).defaultValue, std::nullopt);

    // The same keyword also as an option with a custom text choice (for dialogs that read only
    // the PPD): the edit field keeps the attribute's title, a pop-up reads the option.
    PPD both = fromText(ppdText("", "*NRVJobName Name/Job Name: \"\"\n"
                                    "*OpenUI *NRVJobName/Job Name: PickOne\n"
                                    "*DefaultNRVJobName: None\n*NRVJobName None/None: \"\"\n"
                                    "*CloseUI: *NRVJobName\n"
                                    "*CustomNRVJobName True/Job Name: \"pop\"\n"
                                    "*ParamCustomNRVJobName Text/Job Name: 1 string 0 128\n"));
    ASSERT_TRUE(both);
    EXPECT_EQ(read(both.get(), "NRVJobName", kMainKeyEditText).label, "Job Name");
    EXPECT_EQ(read(both.get(), "NRVJobName", kMainKeyPopUp).label, "Job Name:");

    // Other keywords are not looked up as attributes.
    for (const char* keyword : {"NRVMissing", "DefaultNRVColor", "ModelName"})
    {
        MainKey key = read(ppd.get(), keyword, kMainKeyEditText);
        EXPECT_FALSE(key.choices) << keyword;
        EXPECT_FALSE(key.label) << keyword;
    }
}

TEST_F(CatalogueTest, AttributesWithoutText)
{
    // "*NRVJobPassword: """ has neither option keyword nor text.
    PPD ppd = fromText(ppdText("*LanguageEncoding: ISOLatin1\n", "*NRVJobPassword: \"\"\n"));
    ASSERT_TRUE(ppd);
    MainKey key = read(ppd.get(), "NRVJobPassword", kMainKeyEditText);
    ASSERT_TRUE(key.choices);
    ASSERT_EQ(key.choices->size(), 1u);
    EXPECT_EQ(key.label, "");
    EXPECT_EQ(key.choices->front().text, "");
    EXPECT_EQ(key.choices->front().disabled, "TRUE");
}

TEST_F(CatalogueTest, ChoicesMarkedZeroAreDisabled)
{
    PPD ppd = fixture();
    ASSERT_TRUE(ppd);
    // A localisation component marks choices it does not offer with the character "0".
    ppd_option_t* option = ppdFindOption(ppd.get(), "NRVColor");
    ASSERT_TRUE(option);
    option->choices[2].marked = '0';
    MainKey key = read(ppd.get(), "NRVColor", kMainKeyPopUp);
    ASSERT_TRUE(key.choices);
    EXPECT_EQ((*key.choices)[0].disabled, "FALSE");
    EXPECT_EQ((*key.choices)[1].disabled, "FALSE"); // marked 1 as the default: still offered
    EXPECT_EQ((*key.choices)[2].disabled, "TRUE");
}

TEST_F(CatalogueTest, ProgressLinesAreDebugOutputExactly)
{
    PPD ppd = fromText(ppdText(
        "", "*OpenUI *NRVA/A: PickOne\n*DefaultNRVA: X\n*NRVA X/Ex: \"\"\n*NRVA Y/Why: \"\"\n"
            "*CloseUI: *NRVA\n*NRVJobName Name/Job: \"\"\n"));
    ASSERT_TRUE(ppd);
    gLog.clear();
    (void)read(ppd.get(), "NRVA", kMainKeyPopUp);
    auto choiceLines = [](const std::string& text) {
        return "top \nNRVA\nGetUIListFromPPDCUPS 1 \nGetUIListFromPPDCUPS 2 \n"
               "******************************** = " +
               text +
               " \nGetUIListFromPPDCUPS 3 \nGetUIListFromPPDCUPS 4 \nGetUIListFromPPDCUPS 5 \n";
    };
    EXPECT_EQ(gLog, choiceLines("Ex") + choiceLines("Why"));

    gLog.clear();
    (void)read(ppd.get(), "NRVJobName", kMainKeyEditText);
    EXPECT_EQ(
        gLog,
        "GetUIListFromPPDCUPS 6 \nNRVJobName\nGetUIListFromPPDCUPS 7 \nGetUIListFromPPDCUPS 8 \n"
        "GetUIListFromPPDCUPS 9 \nGetUIListFromPPDCUPS 10 \n");

    gLog.clear();
    (void)read(ppd.get(), "NRVMissing", kMainKeyPopUp);
    EXPECT_EQ(gLog, "");
}

TEST_F(CatalogueTest, EncodingTable)
{
    struct Case
    {
        const char* line; // the LanguageEncoding line, or none
        TextEncoding expected;
    } cases[] = {
        {"*LanguageEncoding: ISOLatin1\n", TextEncoding::kISOLatin1},
        {"*LanguageEncoding: ISOLatin2\n", TextEncoding::kISOLatin2},
        {"*LanguageEncoding: ISOLatin5\n", TextEncoding::kISOLatin5},
        {"*LanguageEncoding: JIS83-RKSJ\n", TextEncoding::kShiftJIS},
        {"*LanguageEncoding: UTF-8\n", TextEncoding::kUTF8},
        {"*LanguageEncoding: UTF8\n", TextEncoding::kUTF8},
        // Compared exactly: other spellings and other encodings are Mac OS Roman.
        {"*LanguageEncoding: isolatin1\n", TextEncoding::kMacRoman},
        {"*LanguageEncoding: utf-8\n", TextEncoding::kMacRoman},
        {"*LanguageEncoding: WindowsANSI\n", TextEncoding::kMacRoman},
        {"*LanguageEncoding: MacStandard\n", TextEncoding::kMacRoman},
        {"", TextEncoding::kMacRoman},
    };
    for (const Case& c : cases)
    {
        PPD ppd = fromText(ppdText(c.line, ""));
        ASSERT_TRUE(ppd);
        EXPECT_EQ(PPDEncodingCUPS(ppd.get()), c.expected) << c.line;
    }
    EXPECT_EQ(PPDEncodingCUPS(nullptr), TextEncoding::kMacRoman);
}

TEST_F(CatalogueTest, TextsInEachEncoding)
{
    // The label, a choice text and an attribute text, in the PPD's own bytes.
    struct Case
    {
        const char* line;
        std::string bytes;    // the text as the file holds it
        std::string expected; // UTF-8
    } cases[] = {
        {"*LanguageEncoding: ISOLatin1\n", "Caf\xE9 \xC6", "Caf\xC3\xA9 \xC3\x86"},
        {"*LanguageEncoding: ISOLatin2\n", "\xA3\xF3\x64\xBC",
         "\xC5\x81\xC3\xB3\x64\xC5\xBA"}, // Łódź
        {"*LanguageEncoding: ISOLatin5\n", "\xDE\x69\xFE\x6C\x69",
         "\xC5\x9E\x69\xC5\x9F\x6C\x69"}, // Şişli
        {"*LanguageEncoding: JIS83-RKSJ\n", "\x93\xFA\x96\x7B\x8C\xEA",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"*LanguageEncoding: UTF-8\n", "Gr\xC3\xBC\xC3\x9F\x65", "Gr\xC3\xBC\xC3\x9F\x65"},
        {"*LanguageEncoding: UTF8\n", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
        {"", "Caf\x8E", "Caf\xC3\xA9"}, // no declared encoding: Mac OS Roman for attributes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        PPD ppd = fromText(ppdText(
            c.line, "*OpenUI *NRVA/" + c.bytes + ": PickOne\n*DefaultNRVA: X\n*NRVA X/" + c.bytes +
                        ": \"\"\n*CloseUI: *NRVA\n*NRVJobName Name/" + c.bytes + ": \"\"\n"));
        ASSERT_TRUE(ppd);
        MainKey option = read(ppd.get(), "NRVA", kMainKeyCheckBox);
        MainKey attribute = read(ppd.get(), "NRVJobName", kMainKeyEditText);
        ASSERT_TRUE(option.choices && attribute.choices);
        if (c.line[0]) // libcups itself reads option texts of a PPD without encoding as ISO 8859-1
        {
            EXPECT_EQ(option.label, c.expected)
                << "got " << test::printable(option.label.value_or("(none)"));
            EXPECT_EQ(option.choices->front().text, c.expected);
        }
        EXPECT_EQ(attribute.label, c.expected)
            << "got " << test::printable(attribute.label.value_or("(none)"));
        EXPECT_EQ(attribute.choices->front().text, c.expected);
    }
}

TEST_F(CatalogueTest, TextsNotValidInTheirEncoding)
{
    // UTF-8 declared, other bytes given.  The label and an attribute entry's
    // text fall back on Mac OS Roman; a choice text and an attribute label
    // have no fallback and stay absent.
    PPD ppd =
        fromText(ppdText("*LanguageEncoding: UTF-8\n",
                         "*OpenUI *NRVA/Caf\xE9: PickOne\n*DefaultNRVA: X\n*NRVA X/\xFF\xFE: \"\"\n"
                         "*NRVA Y/Fine: \"\"\n*CloseUI: *NRVA\n*NRVJobName Name/Na\xEFve: \"\"\n"));
    ASSERT_TRUE(ppd);
    MainKey option = read(ppd.get(), "NRVA", kMainKeyPopUp);
    EXPECT_EQ(option.label, "Caf\xC3\x88:"); // 0xE9 is È in Mac OS Roman
    ASSERT_TRUE(option.choices);
    EXPECT_EQ((*option.choices)[0].text, std::nullopt);
    EXPECT_EQ((*option.choices)[0].choiceKeyword, "X");
    EXPECT_EQ((*option.choices)[1].text, "Fine");
    EXPECT_EQ(OptionAliasFromIndex(option, 0), std::nullopt);
    EXPECT_EQ(GetTranslationFromSetting(option, std::string("X")), std::nullopt);

    MainKey attribute = read(ppd.get(), "NRVJobName", kMainKeyEditText);
    EXPECT_EQ(attribute.label, std::nullopt);
    ASSERT_TRUE(attribute.choices);
    EXPECT_EQ(attribute.choices->front().text, "Na\xC3\x94ve"); // 0xEF is Ô

    // A Shift-JIS attribute text cut inside a two-byte character.
    PPD jis =
        fromText(ppdText("*LanguageEncoding: JIS83-RKSJ\n", "*NRVJobPassword Pw/A\x93: \"\"\n"));
    ASSERT_TRUE(jis);
    MainKey password = read(jis.get(), "NRVJobPassword", kMainKeyEditText);
    EXPECT_EQ(password.label, std::nullopt);
    ASSERT_TRUE(password.choices);
    EXPECT_EQ(password.choices->front().text, "A\xC3\xAC"); // 0x93 is ì in Mac OS Roman
}

TEST_F(CatalogueTest, ThousandsOfChoices)
{
    std::string body = "*OpenUI *NRVMany/Many: PickOne\n*DefaultNRVMany: C4999\n";
    for (int i = 0; i < 5000; i++)
        body += "*NRVMany C" + std::to_string(i) + "/Choice " + std::to_string(i) + ": \"\"\n";
    body += "*CloseUI: *NRVMany\n";
    PPD ppd = fromText(ppdText("*LanguageEncoding: ISOLatin1\n", body));
    ASSERT_TRUE(ppd);
    MainKey key = read(ppd.get(), "NRVMany", kMainKeyPopUp);
    ASSERT_TRUE(key.choices);
    ASSERT_EQ(key.choices->size(), 5000u);
    EXPECT_EQ(OptionKeywordFromIndex(key, 4999), "C4999");
    EXPECT_EQ(OptionAliasFromIndex(key, 1234), "Choice 1234");
    EXPECT_EQ(FindPPDKeyPairsMatch(*key.choices, "NRVMany", "C4321"), 4321);
    EXPECT_EQ(key.defaultValue, "C4999");
}

TEST_F(CatalogueTest, Lookups)
{
    PPD ppd = fixture();
    ASSERT_TRUE(ppd);
    MainKey key = read(ppd.get(), "NRVColor", kMainKeyPopUp);
    MainKey none;
    InitMainKey(&none, "NRVMissing", kMainKeyPopUp);

    EXPECT_EQ(OptionKeywordFromIndex(key, 0), "Color");
    EXPECT_EQ(OptionKeywordFromIndex(key, 2), "Sepia");
    EXPECT_EQ(OptionAliasFromIndex(key, 1), "Grayscale");
    for (std::int16_t bad :
         {std::int16_t{-1}, std::int16_t{3}, std::int16_t{32767}, std::int16_t{-32768}})
    {
        EXPECT_EQ(OptionKeywordFromIndex(key, bad), std::nullopt) << bad;
        EXPECT_EQ(OptionAliasFromIndex(key, bad), std::nullopt) << bad;
    }
    EXPECT_EQ(OptionKeywordFromIndex(none, 0), std::nullopt);

    EXPECT_TRUE(HasOptionKey(key, "Sepia"));
    EXPECT_FALSE(HasOptionKey(key, "sepia")); // exact, case-sensitive
    EXPECT_FALSE(HasOptionKey(none, "Sepia"));

    EXPECT_EQ(GetTranslationFromSetting(key, std::string("Gray")), "Grayscale");
    EXPECT_EQ(GetTranslationFromSetting(key, std::string("Grey")), std::nullopt);
    EXPECT_EQ(GetTranslationFromSetting(key, std::nullopt), std::nullopt);

    EXPECT_EQ(FindPPDKeyPairsMatch(*key.choices, "NRVColor", "Gray"), 1);
    EXPECT_EQ(FindPPDKeyPairsMatch(*key.choices, "NRVStaple", "Gray"), -1);
    EXPECT_EQ(FindPPDKeyPairsMatch(ChoiceList{}, "NRVColor", "Gray"), -1);

    // A null PPD, key or keyword reads nothing.
    MainKey untouched;
    InitMainKey(&untouched, "NRVColor", kMainKeyPopUp);
    EXPECT_EQ(GetUIListFromPPDCUPS(nullptr, &untouched, "NRVColor"), kStatusOk);
    EXPECT_EQ(GetUIListFromPPDCUPS(ppd.get(), &untouched, nullptr), kStatusOk);
    EXPECT_EQ(GetUIListFromPPDCUPS(ppd.get(), nullptr, "NRVColor"), kStatusOk);
    EXPECT_FALSE(untouched.choices);
}

TEST_F(CatalogueTest, InitMainKeyClearsTheRecord)
{
    MainKey key;
    key.saved = true;
    key.savedIndex = 7;
    key.label = "x";
    key.choices.emplace(1);
    EXPECT_EQ(InitMainKey(&key, "NRVColor", kMainKeySlider), &key);
    EXPECT_EQ(key.keyword, "NRVColor");
    EXPECT_EQ(key.kind, kMainKeySlider);
    EXPECT_FALSE(key.saved);
    EXPECT_EQ(key.savedIndex, 0);
    EXPECT_FALSE(key.label);
    EXPECT_FALSE(key.choices);
    EXPECT_EQ(key.control, nullptr);
    EXPECT_EQ(InitMainKey(nullptr, "x", 0), nullptr);
}

TEST(PPDValues, ReadAndWriteTheTicketsPPDDictionary)
{
    plist::Value ticket = plist::Value::dictionary();
    std::optional<std::string> value = "stale";

    // The dictionary is made on first use; an absent key reads as nothing.
    EXPECT_EQ(MyGetPPDValue(&ticket, "NRVColor", &value), kStatusOk);
    EXPECT_EQ(value, std::nullopt);

    EXPECT_EQ(MySetPPDValue(&ticket, "NRVColor", std::string("Gray")), kStatusOk);
    EXPECT_EQ(MyGetPPDValue(&ticket, "NRVColor", &value), kStatusOk);
    EXPECT_EQ(value, "Gray");
    const plist::Value* dict = ticket.find("PPDDict");
    ASSERT_TRUE(dict && dict->isDictionary());
    EXPECT_EQ(dict->asDictionary()->size(), 1u);

    // Nothing is stored without a value or a key.
    EXPECT_EQ(MySetPPDValue(&ticket, "NRVStaple", std::nullopt), kStatusOk);
    EXPECT_EQ(MySetPPDValue(&ticket, "", std::string("True")), kStatusOk);
    EXPECT_EQ(ticket.find("PPDDict")->asDictionary()->size(), 1u);

    // A value that is not a string reads as nothing.
    (*ticket.asDictionary())["PPDDict"].asDictionary()->insert(
        {"NRVCount", plist::Value::int32(3)});
    value = "stale";
    EXPECT_EQ(MyGetPPDValue(&ticket, "NRVCount", &value), kStatusOk);
    EXPECT_EQ(value, std::nullopt);

    // Ticket errors come back unchanged.
    plist::Value notATicket("text");
    value = "stale";
    EXPECT_EQ(MyGetPPDValue(&notATicket, "NRVColor", &value), kStatusInvalidTicket);
    EXPECT_EQ(value, std::nullopt);
    EXPECT_EQ(MySetPPDValue(&notATicket, "NRVColor", std::string("Gray")), kStatusInvalidTicket);
    EXPECT_EQ(MyGetPPDValue(nullptr, "NRVColor", &value), kStatusInvalidTicket);
}

} // namespace

namespace
{

using namespace norvi::pde;

TEST(TextEncodings, DecodeAndRefuse)
{
    struct Case
    {
        TextEncoding encoding;
        std::string bytes;
        std::optional<std::string> utf8; // none: not a text in the encoding
    } cases[] = {
        {TextEncoding::kISOLatin1, "\xE9\xFF", "\xC3\xA9\xC3\xBF"},
        {TextEncoding::kISOLatin2, "\xB9", "\xC5\xA1"},              // š
        {TextEncoding::kISOLatin5, "\xF0\xFD", "\xC4\x9F\xC4\xB1"},  // ğı
        {TextEncoding::kShiftJIS, "a\\b~\xB1", "a\\b~\xEF\xBD\xB1"}, // ASCII kept, half-width ｱ
        {TextEncoding::kShiftJIS, "\x82", std::nullopt},             // cut two-byte character
        {TextEncoding::kMacRoman, "\x80\xA5\xDB", "\xC3\x84\xE2\x80\xA2\xE2\x82\xAC"}, // Ä•€
        {TextEncoding::kUTF8, "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {TextEncoding::kUTF8, "\xC0\xAF", std::nullopt},         // overlong
        {TextEncoding::kUTF8, "\xED\xA0\x80", std::nullopt},     // surrogate
        {TextEncoding::kUTF8, "\xF4\x90\x80\x80", std::nullopt}, // above U+10FFFF
        {TextEncoding::kUTF8, "\xE2\x82", std::nullopt},         // cut
        {TextEncoding::kUTF8, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeText(c.bytes, c.encoding), c.utf8)
            << textEncodingName(c.encoding) << " " << norvi::test::printable(c.bytes);

    EXPECT_EQ(encodeText("\xD0\xBE", "ISO-8859-5"), "\xDE");
    EXPECT_EQ(encodeText("\xE6\x97\xA5", "ISO-8859-5"), std::nullopt);
    EXPECT_EQ(decodeText("x", "NO-SUCH-ENCODING"), std::nullopt);
}

} // namespace
