// Small text formats of the platform layer: UUIDs, file URLs and PO string tables.
#include <gtest/gtest.h>

#include "platform/FileURL.h"
#include "platform/StringTable.h"
#include "platform/Uuid.h"

namespace
{

using norvi::StringTable;

TEST(Uuid, TextFormRoundTrips)
{
    // Lower-case hex is accepted on input; toString below writes upper case.
    auto u = norvi::Uuid::fromString("a996fd7e-b738-11d3-8519-0050e4603277");
    ASSERT_TRUE(u);
    // Bytes follow the text order: the first hex pair is bytes[0] and the last is bytes[15].
    EXPECT_EQ(u->bytes[0], 0xA9);
    EXPECT_EQ(u->bytes[15], 0x77);
    EXPECT_EQ(u->toString(), "A996FD7E-B738-11D3-8519-0050E4603277");
    // Refused, in order: empty text, one digit short, a separator replaced by X, a non-hex digit,
    // one digit too many.
    for (const char* bad :
         {"", "A996FD7E-B738-11D3-8519-0050E460327", "A996FD7EXB738-11D3-8519-0050E4603277",
          "G996FD7E-B738-11D3-8519-0050E4603277", "A996FD7E-B738-11D3-8519-0050E46032777"})
        EXPECT_FALSE(norvi::Uuid::fromString(bad)) << bad;
}

TEST(FileURL, PathsRoundTripAndForeignURLsAreRefused)
{
    // The second path needs escaping for its space, percent sign, non-ASCII letter, '?' and '#' to
    // come back unchanged.
    for (std::string path : {"/etc/cups/ppd/Office.ppd", "/tmp/a b/100%/ü?#.ppd"})
    {
        std::string url = norvi::fileURLFromPath(path);
        EXPECT_EQ(norvi::pathFromFileURL(url), path) << url;
    }
    // The host "localhost" counts as local, and %20 decodes to a space.
    EXPECT_EQ(norvi::pathFromFileURL("file://localhost/x%20y"), "/x y");
    // Refused: another scheme, another host, a truncated escape, a non-hex escape, an encoded NUL,
    // and a URL without "//".
    for (const char* bad : {"http://host/x", "file://otherhost/x", "file:///bad%2",
                            "file:///bad%zz", "file:///nul%00", "file:relative"})
        EXPECT_FALSE(norvi::pathFromFileURL(bad)) << bad;
}

TEST(StringTable, ReadsEntriesWithContinuationsAndEscapes)
{
    StringTable t;
    std::string reason;
    // The text covers the header entry, comments, a continued msgstr, escapes (including octal
    // \101, which is 'A'), an empty translation, a msgctxt and a plural entry.
    ASSERT_TRUE(norvi::parseStringTable(R"(# Translator comment
msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

#: pane
msgid "_PDE_Paper_Options"
msgstr "Paper "
"Options"

msgid "Quote"
msgstr "say \"hi\"\tthen\\ \101"

msgid "Untranslated"
msgstr ""

msgctxt "menu"
msgid "Context"
msgstr "With context"

msgid "One"
msgid_plural "Many"
msgstr[0] "one"
msgstr[1] "many"
)",
                                        t, &reason))
        << reason;
    // A continuation string is appended directly to the one before it, with no separator.
    EXPECT_EQ(t["_PDE_Paper_Options"], "Paper Options");
    EXPECT_EQ(t["Quote"], "say \"hi\"\tthen\\ A");
    // An empty msgstr leaves the entry out rather than storing an empty translation.
    EXPECT_EQ(t.count("Untranslated"), 0u);
    EXPECT_EQ(t.count(""), 0u) << "the header entry is not a translation";
    // The context is dropped; the entry is keyed by its msgid alone.
    EXPECT_EQ(t["Context"], "With context");
    // For a plural entry only msgstr[0] is stored, under the singular msgid.
    EXPECT_EQ(t["One"], "one");
}

TEST(StringTable, MalformedTextStopsWithAReason)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"unterminated string", "msgid \"a\nmsgstr \"b\"\n", "line 1: string not in double quotes"},
        {"unknown keyword", "msgid \"a\"\nmsgstring \"b\"\n", "line 2: unknown keyword"},
        {"bad escape", "msgid \"a\"\nmsgstr \"\\q\"\n", "line 2: unknown escape"},
        {"msgstr first", "msgstr \"b\"\n", "line 1: msgstr without msgid"},
        {"stray string", "\"x\"\n", "line 1: string outside an entry"},
        {"backslash at the end", "msgid \"a\\\"\n", "line 1: backslash at the end of a string"},
    };
    for (const Case& c : cases)
    {
        StringTable t;
        std::string reason;
        EXPECT_FALSE(norvi::parseStringTable(c.text, t, &reason)) << c.name;
        // Each reason names the 1-based line where parsing stopped.
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

} // namespace
