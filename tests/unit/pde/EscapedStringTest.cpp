// The escaped form of free text in the ticket: encoding, decoding, round trips and odd input.
#include "pde-common/EscapedString.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::pde;
using norvi::test::printable;

TEST(EscapedString, EncodesAndDecodesBackToTheText)
{
    struct Case
    {
        const char* name;
        std::string text;    // UTF-8
        std::string escaped; // stored form
        std::string decoded; // text read back
    } cases[] = {
        {"parentheses", "a(b)", "a\\050b\\051", "a(b)"},
        {"backslash", "C:\\101", "C:\\134101", "C:\\101"},
        {"controls", "a\nb\tc", "a\\012b\\011c", "a\nb\tc"},
        {"delete and space", "\x7F x~", "\\177 x~", "\x7F x~"},
        {"latin-1", "Caf\xC3\xA9 \xC3\xBF", "Caf\\351 \\377", "Caf\xC3\xA9 \xC3\xBF"},
        {"beyond latin-1", "\xE6\x97\xA5\xE6\x9C\xAC x", "?? x", "?? x"},
        {"invalid UTF-8", "a\xFF\xC3", "a??", "a??"},
        {"NUL", std::string("a\0b", 3), "a\\000b", "ab"},
        {"empty", "", "", ""},
        // At most 128 ISO 8859-1 bytes are kept, however long the escaped form gets.
        {"cut", std::string(200, 'x'), std::string(128, 'x'), std::string(128, 'x')},
        {"cut of escapes", std::string(130, '('),
         [] {
             std::string s;
             for (int i = 0; i < 128; i++)
                 s += "\\050";
             return s;
         }(),
         std::string(128, '(')},
        {"cut counts bytes", std::string(127, 'x') + "\xC3\xA9\xC3\xA9",
         std::string(127, 'x') + "\\351", std::string(127, 'x') + "\xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        std::string escaped = encodeEscapedString(c.text);
        EXPECT_EQ(escaped, c.escaped) << c.name << ": got " << printable(escaped);
        EXPECT_EQ(DecodeEscapedString(escaped), c.decoded) << c.name;
    }
}

TEST(EscapedString, DecodesOddStoredForms)
{
    struct Case
    {
        std::string stored;
        std::string decoded;
    } cases[] = {
        // Only a backslash with three octal digits up to \377 is an escape.
        {"\\", "\\"},
        {"a\\", "a\\"},
        {"\\12", "\\12"},
        {"\\0121", "\n1"},
        {"\\400", "\\400"},
        {"\\8aa", "\\8aa"},
        {"\\ 12", "\\ 12"},
        {"\\-12", "\\-12"},
        {"\\\\050", "\\("},
        {"\\000\\000", ""},
        // Unescaped text reads as itself, parentheses included.
        {"a(b)", "a(b)"},
        // Characters beyond ISO 8859-1 in the stored string read as "?".
        {"\xE2\x82\xAC", "?"},
        // The decoded text is cut to 128 bytes.
        {std::string(300, 'y'), std::string(128, 'y')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeEscapedString(c.stored), c.decoded) << printable(c.stored);
    EXPECT_EQ(DecodeEscapedString(std::nullopt), std::nullopt);
}

TEST(EscapedString, EveryByteSurvivesTheRoundTrip)
{
    for (int b = 1; b < 256; b++)
    {
        std::string latin1(1, static_cast<char>(b));
        std::string text = b < 0x80 ? latin1
                                    : std::string{static_cast<char>(0xC0 | (b >> 6)),
                                                  static_cast<char>(0x80 | (b & 0x3F))};
        std::string escaped = encodeEscapedString(text);
        for (char c : escaped)
            ASSERT_TRUE(c >= 0x20 && c <= 0x7E && c != '(' && c != ')')
                << "byte " << b << ": " << printable(escaped);
        EXPECT_EQ(DecodeEscapedString(escaped), text) << "byte " << b;
    }
}

} // namespace
