// Decoding of flattened ticket entries from job options back into a tree.
#include "faxdata/OptionDecoding.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CupsHandles.h"

namespace
{

using norvi::faxdata::decodeOptionList;
using norvi::faxdata::OptionPair;
using norvi::plist::Value;

// Wraps decodeOptionList so tests can pass a brace list of name and value pairs.
Value
decode(std::vector<OptionPair> options)
{
    return decodeOptionList(options);
}

// In a name such as "X..n.", the text before ".." is the key and the letter after it picks the
// decoding. "n" reads leading digits as a number, and "b" gives false only for the exact text
// "false". Any other letter, or no letter, keeps the text. A top-level number is a 32-bit integer,
// so "4294967298" becomes 4294967298 - 4294967296 = 2.
TEST(OptionDecoding, LeavesByTypeCharacter)
{
    struct Case
    {
        const char* name;
        OptionPair option;
        const char* key;
        Value expected;
    } cases[] = {
        {"plain option kept as text", {"media", "A4"}, "media", Value("A4")},
        {"top-level number", {"X..n.", "7"}, "X", Value::int32(7)},
        {"top-level number stops at first non-digit", {"X..n.", "12abc"}, "X", Value::int32(12)},
        {"top-level number cut to 32 bits", {"X..n.", "4294967298"}, "X", Value::int32(2)},
        {"boolean false only for exact false", {"X..b.", "false"}, "X", Value(false)},
        {"boolean False is true", {"X..b.", "False"}, "X", Value(true)},
        {"boolean empty is true", {"X..b.", ""}, "X", Value(true)},
        {"unknown type character is text", {"X..s.", "hello"}, "X", Value("hello")},
        {"separator at the very end is text", {"X..", "v"}, "X", Value("v")},
        {"one-character component", {"X..n", "5"}, "X", Value::int32(5)},
        {"orientation key of the dialog",
         {"com.apple.print.PrintSettings.PMOrientation..n.", "1"},
         "com.apple.print.PrintSettings.PMOrientation",
         Value::int32(1)},
    };
    for (const Case& c : cases)
    {
        Value d = decode({c.option});
        const Value* got = d.find(c.key);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name << ": got " << norvi::plist::toXml(*got);
    }
}

// Inside "..d." dictionaries and "..a.N." arrays, numbers decode as 64-bit integers, so 3849000000
// survives although it exceeds a signed 32-bit int. A value that is not all digits stays unset,
// unlike the top level where "12abc" gave 12. Options sharing an array index merge into one
// dictionary.
TEST(OptionDecoding, NestedDictionariesAndArrays)
{
    Value d = decode({
        {"com.norvi.print.FaxOptions..d.SendSpeed..n.", "3"},
        {"com.norvi.print.FaxOptions..d.ConfirmationSheet..b.", "true"},
        {"com.norvi.print.FaxOptions..d.SendTime..n.", "3849000000"},
        {"com.norvi.print.FaxOptions..d.Bad..n.", "12abc"},
        {"com.norvi.print.FaxOptions..d.Note", "as text"},
        {"FaxRecipientList..a.0..d.FaxNumber..s.", "555-0100"},
        {"FaxRecipientList..a.0..d.LastName..s.", "Ito"},
        {"FaxRecipientList..a.1..d.FaxNumber..s.", "555-0101"},
        {"Matrix..a.0..a.1..n.", "9"},
    });
    const Value* fax = d.find("com.norvi.print.FaxOptions");
    ASSERT_TRUE(fax && fax->isDictionary());
    EXPECT_EQ(*fax->find("SendSpeed"), Value::int64(3));
    EXPECT_EQ(*fax->find("ConfirmationSheet"), Value(true));
    EXPECT_EQ(norvi::plist::findInteger(fax, "SendTime"), 3849000000LL) << "keeps 64 bits";
    EXPECT_EQ(fax->find("Bad"), nullptr) << "a number that is not whole stays unset";
    EXPECT_EQ(*fax->find("Note"), Value("as text"));

    const auto* list = norvi::plist::findArray(&d, "FaxRecipientList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(*norvi::plist::findString(&(*list)[0], "FaxNumber"), "555-0100");
    EXPECT_EQ(*norvi::plist::findString(&(*list)[0], "LastName"), "Ito");
    EXPECT_EQ(*norvi::plist::findString(&(*list)[1], "FaxNumber"), "555-0101");

    const auto* matrix = norvi::plist::findArray(&d, "Matrix");
    ASSERT_TRUE(matrix && matrix->size() == 1 && (*matrix)[0].asArray());
    // Index 1 of a new inner array takes the first free slot, so the array has size 1 and 9 sits
    // at index 0.
    EXPECT_EQ((*(*matrix)[0].asArray())[0], Value::int64(9))
        << "index 1 of an empty array closes up";
}

// A later option for the same key whose number fails to parse leaves the earlier 4 in place rather
// than clearing it.
TEST(OptionDecoding, UnparsableNumberKeepsAnEarlierValue)
{
    Value d = decode({{"F..d.K..n.", "4"}, {"F..d.K..n.", "x"}});
    EXPECT_EQ(*d.find("F")->find("K"), Value::int64(4));
}

// CupsOptions parses the text into the order options arrive in, which puts element 10 third as the
// assert shows. DecodeOptions must place each element by its index, so element i still holds its
// own number.
TEST(OptionDecoding, TwelveRecipientsInTheOrderCupsDeliversThem)
{
    // Build the options as the print system writes them, then let CUPS parse
    // (and sort) them: "..a.10.." sorts before "..a.2..".
    std::string text;
    // Single-digit indexes get a zero so every number is "555-01" plus two digits, for example
    // 555-0107 and 555-0111.
    for (int i = 0; i < 12; i++)
        text += "FaxRecipientList..a." + std::to_string(i) + "..d.FaxNumber..s.=555-01" +
                (i < 10 ? "0" : "") + std::to_string(i) + " ";
    norvi::CupsOptions options(text.c_str());
    ASSERT_EQ(options.count(), 12);
    ASSERT_STREQ(options.options()[2].name, "FaxRecipientList..a.10..d.FaxNumber..s.")
        << "CUPS no longer sorts; the test no longer shows out-of-order arrival";

    Value d = norvi::faxdata::DecodeOptions(options.options(), options.count());

    const auto* list = norvi::plist::findArray(&d, "FaxRecipientList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 12u);
    for (int i = 0; i < 12; i++)
    {
        std::string expected = std::string("555-01") + (i < 10 ? "0" : "") + std::to_string(i);
        EXPECT_EQ(*norvi::plist::findString(&(*list)[i], "FaxNumber"), expected) << "element " << i;
    }
}

// Names are bounded. A 1024-byte component drops its option while a 1021-byte one is kept whole,
// and 5000 nested dictionaries drop theirs. A huge index still yields an array of one element, and
// a negative index stores nothing. An empty name and a name of only separators both land on the
// empty key, with the later value kept.
TEST(OptionDecoding, HostileNamesAreBounded)
{
    std::string longComponent(1024, 'k');
    std::string deep = "D";
    for (int i = 0; i < 5000; i++)
        deep += "..d.k";
    Value d = decode({
        {std::string("A..d.") + longComponent + "..s.", "dropped: component too long"},
        {"B..a.99999999999999999999..s.", "huge index, stored sparse"},
        {"C..a.-1..s.", "negative index dropped"},
        {deep, "too deep, dropped"},
        {"E..d." + std::string(1021, 'e') + "..s.", "1023-byte component kept"},
        {"", "empty name"},
        {"....", "only separators"},
    });
    EXPECT_EQ(d.find("A"), nullptr);
    ASSERT_TRUE(norvi::plist::findArray(&d, "B"));
    EXPECT_EQ(norvi::plist::findArray(&d, "B")->size(), 1u);
    EXPECT_TRUE(!d.find("C") || norvi::plist::findArray(&d, "C")->empty());
    EXPECT_EQ(d.find("D"), nullptr);
    ASSERT_TRUE(d.find("E"));
    EXPECT_EQ(d.find("E")->asDictionary()->begin()->first.size(), 1021u);
    EXPECT_EQ(*d.find(""), Value("only separators"));
}

TEST(OptionDecoding, NoOptionsGiveAnEmptyDictionary)
{
    // A null option array with count 0 gives an empty dictionary rather than some other value.
    Value d = norvi::faxdata::DecodeOptions(nullptr, 0);
    ASSERT_TRUE(d.isDictionary());
    EXPECT_TRUE(d.asDictionary()->empty());
}

} // namespace
