// Job option values typed by users: decoding, PostScript string bodies, numbers and id lists.
#include "filter/OptionText.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::filter;

// What a text option stands for: the dialog's escaped form and text typed on
// a command line meet in the same bytes; the string body written for them
// holds printable ASCII only and reads back as those bytes.
TEST(OptionText, DecodedThenWrittenAsPostScriptString)
{
    struct Case
    {
        const char* name;
        std::string value; // the option as it arrives
        std::string bytes; // what it stands for
        std::string body;  // between "(" and ")" in the job
    };
    const Case cases[] = {
        {"plain", "Q3", "Q3", "Q3"},
        {"unbalanced parenthesis typed", "Smiley :)", "Smiley :)", "Smiley :\\)"},
        {"the dialog's escaped form", "Smiley :\\051", "Smiley :)", "Smiley :\\)"},
        {"escaped backslash", "a\\134b", "a\\b", "a\\\\b"},
        {"a typed backslash", "DOMAIN\\ann", "DOMAIN\\ann", "DOMAIN\\\\ann"},
        {"backslash before digits out of range", "\\400", "\\400", "\\\\400"},
        {"escaped NUL adds nothing", "a\\000b", "ab", "ab"},
        {"injection attempt stays text", ") pop (x", ") pop (x", "\\) pop \\(x"},
        {"UTF-8 as ISO 8859-1", "Caf\xc3\xa9", "Caf\xe9", "Caf\\351"},
        {"characters beyond ISO 8859-1",
         "\xe2\x82\xac"
         "5",
         "?5", "?5"},
        {"bytes that are not UTF-8 kept", "Caf\xe9", "Caf\xe9", "Caf\\351"},
        {"escape characters", "\x1b%-12345X", "\x1b%-12345X", "\\033%-12345X"},
        {"escaped line feed", "a\\012b", "a\nb", "a\\012b"},
    };
    for (const Case& c : cases)
    {
        std::string bytes = decodeOptionText(c.value);
        EXPECT_EQ(bytes, c.bytes) << c.name << ": got " << norvi::test::printable(bytes);
        std::string body = postScriptStringBody(bytes);
        EXPECT_EQ(body, c.body) << c.name << ": got " << norvi::test::printable(body);
    }
}

// A job name as it arrives, decoded and cut to the printer's 128 bytes: the bytes are ISO
// 8859-1, one a character, so the cut falls between characters however many bytes a character
// took in the option (UTF-8) or in the dialog's escaped form.
TEST(OptionText, JobNamesCutAtTheLimitBetweenCharacters)
{
    const std::string a127(127, 'a'), a128(128, 'a');
    std::string escaped128, escaped129;
    for (int i = 0; i < 128; i++)
        escaped128 += "\\351";
    escaped129 = escaped128 + "\\351";
    struct Case
    {
        const char* name;
        std::string value; // the option as it arrives
        std::string bytes; // what reaches the printer
        bool cut;
    };
    const Case cases[] = {
        {"129 bytes of ASCII", a128 + "b", a128, true},
        {"exactly 128 bytes: kept whole", a128, a128, false},
        {"the value's 128th byte inside a two-byte character: the character is kept whole",
         a127 + "\xc3\xa9" + "b", a127 + "\xe9", true},
        {"the value's 128th byte inside a three-byte character: one character, kept whole",
         std::string(126, 'a') + "\xe2\x82\xac" + "b", std::string(126, 'a') + "?b", false},
        {"a 128th character of two bytes: 129 bytes of UTF-8 make 128 characters",
         a127 + "\xc3\xa9", a127 + "\xe9", false},
        {"65 two-byte characters (130 bytes of UTF-8) are 65 characters",
         [] {
             std::string v;
             for (int i = 0; i < 65; i++)
                 v += "\xc3\xa9";
             return v;
         }(),
         std::string(65, '\xe9'), false},
        {"the dialog's escaped form of 128 characters (512 bytes)", escaped128,
         std::string(128, '\xe9'), false},
        {"the dialog's escaped form of 129 characters", escaped129, std::string(128, '\xe9'), true},
        {"an escape at the 128th character is kept whole", a127 + "\\351b", a127 + "\xe9", true},
        {"bytes that are not UTF-8, one a character", a127 + "\xe9\xe9", a127 + "\xe9", true},
    };
    for (const Case& c : cases)
    {
        std::string bytes = decodeOptionText(c.value);
        EXPECT_EQ(cutOptionText(bytes, kMaxOptionTextBytes), c.cut) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name << ": got " << norvi::test::printable(bytes);
        EXPECT_LE(bytes.size(), kMaxOptionTextBytes) << c.name;
    }
}

TEST(OptionText, ControlCharactersAndDigits)
{
    EXPECT_FALSE(hasControlCharacters("Report Q3 \xe9"));
    for (std::string bad : {std::string("a\nb"), std::string("\x1b"), std::string("\x7f"),
                            std::string("\x85"), std::string("a\0b", 3)})
        EXPECT_TRUE(hasControlCharacters(bad)) << norvi::test::printable(bad);

    EXPECT_TRUE(norvi::isDigits("0123", 4));
    for (const char* bad : {"123", "12345", "12a4", " 123", "+123", ""})
        EXPECT_FALSE(norvi::isDigits(bad, 4)) << bad;
}

TEST(OptionText, Numbers)
{
    struct Case
    {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"24", 24},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {" 12", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
}

TEST(OptionText, JobIdLists)
{
    struct Case
    {
        const char* text;
        std::optional<std::string> list;
    };
    const Case cases[] = {
        {"0", "0"},
        {"0 12 7", "0 12 7"},
        {"  7\t 12 ", "7 12"},
        {"007", "7"},
        {"0,12,7", "0 12 7"},
        {"0, 12,,7", "0 12 7"},
        {",", std::nullopt},
        {"1;2", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1 x", std::nullopt},
        {"(a.ps) 3", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1] pop [", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeJobIdList(c.text), c.list) << c.text;
}

// The forms a PPD's custom choice arrives in, and text typed with lp -o.
TEST(OptionText, CustomChoiceForms)
{
    struct Case
    {
        const char* value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"Q3", "Q3"},
        {"Custom.Q3 report", "Q3 report"},
        {"Custom.", ""},
        {"{Text=Q3}", "Q3"},
        {"{Text='Q3 report'}", "Q3 report"},
        {"{Text=Q3\\ report}", "Q3 report"},
        {"{Other=1 Text=\"a}b\"}", "a}b"},
        {"{Other=1}", std::nullopt},
        {"{}", std::nullopt},
        {"{Text=", "{Text="},
        {"None", std::nullopt},
        {"Custom.None", "None"},
        {"Custom", std::nullopt},
        {"Custom.Custom", "Custom"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customOptionValue(c.value, "Text"), c.text) << c.value;
}

} // namespace
