// vCard text: unfolding, escapes, parameters, refusals with reasons, and the folding writer.
#include "platform/VCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace
{

using norvi::vcard::Card;
using norvi::vcard::parse;
using norvi::vcard::ParseError;
using norvi::vcard::serialize;

// Runs the parser and expects success; on failure the message shows the reported line, the reason
// and the text made printable. It returns whatever the parse left in the vector, so callers still
// check the card count with ASSERT before indexing.
std::vector<Card>
parseOk(std::string_view text)
{
    std::vector<Card> cards;
    ParseError e;
    EXPECT_EQ(parse(text, cards, e), norvi::kStatusOk)
        << "line " << e.line << ": " << e.reason << " in " << norvi::test::printable(text);
    return cards;
}

TEST(VCard, ReadsValuesThroughFoldingEscapesAndParameters)
{
    // Each case gives only the content lines; the loop wraps them in BEGIN and END so exactly one
    // card results. It also names the property to look up, the unescaped text it must yield and
    // its parameters in order with each one's first value.
    struct Case
    {
        const char* name;
        std::string text; // one card's content lines (BEGIN and END added)
        const char* property;
        std::string expectedText;                               // Property::text()
        std::vector<std::pair<std::string, std::string>> types; // parameter name, first value
    } cases[] = {
        {"CRLF fold removes exactly one blank", "FN:Anna\r\n  Berg\r\n", "FN", "Anna Berg", {}},
        {"tab fold", "FN:Anna\r\n\tBerg\r\n", "FN", "AnnaBerg", {}},
        {"LF line ends", "FN:Anna\n Berg\n", "FN", "AnnaBerg", {}},
        {"fold inside a UTF-8 sequence joins the bytes",
         "FN:\xC3\r\n \x98ye\r\n",
         "FN",
         "\xC3\x98ye",
         {}},
        {"escapes", "NOTE:a\\,b\\;c\\\\d\\ne\\Nf\\:g\r\n", "NOTE", "a,b;c\\d\ne\nf:g", {}},
        {"backslash at the end stays", "NOTE:end\\\r\n", "NOTE", "end\\", {}},
        {"quoted value keeps colon and comma",
         "TEL;X-LABEL=\"a:b,c\":1\r\n",
         "TEL",
         "1",
         {{"X-LABEL", "a:b,c"}}},
        {"caret escapes",
         "TEL;X-LABEL=\"^'q^' ^^ ^n ^x\":1\r\n",
         "TEL",
         "1",
         {{"X-LABEL", "\"q\" ^ \n ^x"}}},
        {"bare parameters of older cards are types",
         "TEL;WORK;FAX:555\r\n",
         "TEL",
         "555",
         {{"TYPE", "WORK"}, {"TYPE", "FAX"}}},
        {"names are case-insensitive", "tel;type=work:555\r\n", "TEL", "555", {{"TYPE", "work"}}},
        {"group prefix", "item1.TEL:555\r\n", "TEL", "555", {}},
        {"colon in the value", "URL:http://x.example/a\r\n", "URL", "http://x.example/a", {}},
    };
    // Worked fold: "FN:Anna\r\n  Berg" drops the line end and only the first blank, giving "Anna
    // Berg". With a tab or a single blank after the line end, nothing is left between the words.
    for (const Case& c : cases)
    {
        std::vector<Card> cards = parseOk("BEGIN:VCARD\r\n" + c.text + "END:VCARD\r\n");
        ASSERT_EQ(cards.size(), 1u) << c.name;
        const norvi::vcard::Property* p = cards[0].find(c.property);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->text(), c.expectedText)
            << c.name << ": got " << norvi::test::printable(p->text());
        // Sizes are compared first so the indexed loop below never reads past the parameter list.
        // A bare parameter such as WORK counts as its own TYPE entry, so "TEL;WORK;FAX" gives two.
        ASSERT_EQ(p->parameters.size(), c.types.size()) << c.name;
        for (std::size_t i = 0; i < c.types.size(); i++)
        {
            EXPECT_EQ(p->parameters[i].name, c.types[i].first) << c.name;
            EXPECT_EQ(p->parameters[i].values[0], c.types[i].second) << c.name;
        }
    }
}

TEST(VCard, StructuredValuesAndTypes)
{
    // Besides the skipped byte order mark, the blank line after END must also be accepted without
    // error.
    std::vector<Card> cards = parseOk("\xEF\xBB\xBF" // a byte order mark is skipped
                                      "BEGIN:VCARD\r\nN:Berg\\;Lund;Anna,Maria;;;\r\n"
                                      "TEL;TYPE=\"work,fax\";TYPE=pref:1\r\nEND:VCARD\r\n\r\n");
    ASSERT_EQ(cards.size(), 1u);
    // Components split on unescaped semicolons only. "Berg\;Lund;Anna,Maria;;;" gives five parts:
    // the escaped semicolon stays inside the first part, the comma stays inside the second, and
    // the three trailing semicolons give three empty parts.
    std::vector<std::string> n = cards[0].find("N")->components();
    EXPECT_EQ(n, (std::vector<std::string>{"Berg;Lund", "Anna,Maria", "", "", ""}));
    const auto* tel = cards[0].find("TEL");
    // hasType ignores case and looks through every TYPE parameter, both the comma-separated values
    // inside the quoted one and the second TYPE parameter.
    EXPECT_TRUE(tel->hasType("FAX") && tel->hasType("work") && tel->hasType("PREF"));
    EXPECT_FALSE(tel->hasType("home"));
}

TEST(VCard, RefusesMalformedTextWithLineAndReason)
{
    // Each case gives the line the error must name and only the start of the reason, so detail
    // after that start may vary.
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t line;
        const char* reason; // start of the reason
    } cases[] = {
        {"not UTF-8", "BEGIN:VCARD\r\nFN:\xE9t\xE9\r\nEND:VCARD\r\n", 2, "not UTF-8 at column 4"},
        {"overlong UTF-8", "BEGIN:VCARD\r\nFN:\xC0\xAF\r\nEND:VCARD\r\n", 2, "not UTF-8"},
        {"UTF-16 surrogate", "BEGIN:VCARD\r\nFN:\xED\xA0\x80\r\nEND:VCARD\r\n", 2, "not UTF-8"},
        {"sequence cut by a line end", "BEGIN:VCARD\r\nFN:\xC3\r\nX:\x98\r\nEND:VCARD\r\n", 2,
         "not UTF-8"},
        {"NUL byte", std::string("BEGIN:VCARD\r\nFN:a\0b\r\nEND:VCARD\r\n", 30), 2, "NUL byte"},
        {"no card", "hello\r\n", 1, "text outside a card"},
        {"text between cards", "BEGIN:VCARD\r\nEND:VCARD\r\nFN:x\r\n", 3, "text outside a card"},
        {"not ended", "BEGIN:VCARD\r\nFN:x\r\n", 2, "card not ended"},
        {"nested card", "BEGIN:VCARD\r\nBEGIN:VCARD\r\n", 2, "BEGIN inside a card"},
        {"other object", "BEGIN:VCALENDAR\r\n", 1, "text outside a card"},
        {"wrong END", "BEGIN:VCARD\r\nEND:VCALENDAR\r\n", 2, "END of something"},
        {"no colon", "BEGIN:VCARD\r\nFN x\r\nEND:VCARD\r\n", 2, "no colon"},
        {"bad name", "BEGIN:VCARD\r\nF N:x\r\nEND:VCARD\r\n", 2, "bad property name"},
        {"two dots", "BEGIN:VCARD\r\na.b.FN:x\r\nEND:VCARD\r\n", 2, "bad property name"},
        {"unterminated quote", "BEGIN:VCARD\r\nTEL;X=\"a:1\r\nEND:VCARD\r\n", 2, "unterminated"},
        {"quote inside value", "BEGIN:VCARD\r\nTEL;X=a\"b\":1\r\nEND:VCARD\r\n", 2, "quote inside"},
        {"text after quote", "BEGIN:VCARD\r\nTEL;X=\"a\"b:1\r\nEND:VCARD\r\n", 2,
         "bad parameter list"},
        {"empty parameter name", "BEGIN:VCARD\r\nTEL;=a:1\r\nEND:VCARD\r\n", 2,
         "bad parameter name"},
        {"continuation first", " FN:x\r\n", 1, "continuation line"},
    };
    for (const Case& c : cases)
    {
        // The output starts with one card so the check below proves that a refused parse empties
        // the vector rather than leaving old content.
        std::vector<Card> cards{Card{}};
        ParseError e;
        EXPECT_EQ(parse(c.text, cards, e), norvi::kStatusBadInput) << c.name;
        EXPECT_TRUE(cards.empty()) << c.name;
        EXPECT_EQ(e.line, c.line) << c.name << ": " << e.reason;
        EXPECT_TRUE(e.reason.starts_with(c.reason)) << c.name << ": got \"" << e.reason << "\"";
    }
}

TEST(VCard, WriterFoldsWithoutSplittingCharactersAndReadsBack)
{
    // 200 bytes of two- and three-byte characters, so a fold at 75 octets
    // would cut a sequence unless the writer backs up.
    std::string name;
    // Each round adds five bytes (a two-byte and a three-byte character), so the name reaches
    // exactly 200 bytes after 40 rounds.
    while (name.size() < 200)
        name += "\xC3\xB8\xE2\x82\xAC"; // ø €
    Card card;
    card.properties.push_back({"", "FN", {}, norvi::vcard::escapeText(name)});
    // A grouped property whose parameter has two values holding a semicolon, a quote, a caret and
    // a line feed, so the writer must quote and caret-escape them.
    card.properties.push_back({"g1", "TEL", {{"X-LABEL", {"a;b", "q\"^\n"}}}, "1"});
    card.properties.push_back({"", "NOTE", {}, "raw\nline"}); // a raw line feed never ends a line
    std::string text = serialize({card});

    // The ASSERT requires every line, including the last, to end in CRLF. Each line must stay
    // within kFoldOctets and be valid UTF-8 by itself, which holds only if every fold falls
    // between characters.
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string_view line(text.data() + start, end - start);
        EXPECT_LE(line.size(), norvi::vcard::kFoldOctets) << norvi::test::printable(line);
        EXPECT_TRUE(norvi::vcard::isValidUtf8(line))
            << "split sequence in " << norvi::test::printable(line);
        start = end + 2;
    }
    // Any LF must follow a CR, so the raw line feed in NOTE has to be written escaped, not as a
    // line break.
    for (std::size_t i = 0; i < text.size(); i++)
    {
        if (text[i] == '\n')
        {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }

    std::vector<Card> back = parseOk(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].find("VERSION")->value, "4.0") << "a version is added first";
    EXPECT_EQ(back[0].find("FN")->text(), name);
    // Whole-property equality covers the group, the name, every parameter value and the raw value,
    // so the quoting of the TEL label must read back unchanged.
    EXPECT_EQ(*back[0].find("TEL"), card.properties[1]);
    EXPECT_EQ(back[0].find("NOTE")->text(), "raw\nline");
    // Four properties: the VERSION the writer adds plus the three given.
    EXPECT_EQ(back[0].properties.size(), 4u);
}

} // namespace
