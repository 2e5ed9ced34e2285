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
