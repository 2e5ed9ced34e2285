// The lenient C conversions keep exactly the C library's results.
#include "platform/CConv.h"

#include <gtest/gtest.h>

namespace
{

// A null text reads as 0. "4294967297" is 2^32 + 1, so cAtoi keeps the low 32 bits and gets 1. The
// saturated LONG_MAX has all low 32 bits set, so it truncates to -1.
TEST(CConv, AtoiAndStrtolFollowTheCLibrary)
{
    struct Case
    {
        const char* name;
        const char* text;
        long expectedLong;
        int expectedInt;
    } cases[] = {
        {"null", nullptr, 0, 0},
        {"empty", "", 0, 0},
        {"plain", "42", 42, 42},
        {"leading blanks and sign", "  -17", -17, -17},
        {"stops at first non-digit", "12abc", 12, 12},
        {"no digits", "abc", 0, 0},
        {"above 32 bits wraps like glibc atoi", "4294967297", 4294967297L, 1},
        {"saturates like strtol", "99999999999999999999999", LONG_MAX, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(norvi::cStrtol(c.text), c.expectedLong) << c.name;
        EXPECT_EQ(norvi::cAtoi(c.text), c.expectedInt) << c.name;
    }
}

// parseStrictInteger accepts only a whole text: a single optional sign and digits, within 64 bits.
// That is why 3849000000 passes, while blanks, trailing text, doubled signs and 20-digit overflow
// give nullopt.
TEST(CConv, StrictIntegerTakesWholeTextsOnly)
{
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"3", 3},
        {"-12", -12},
        {"+7", 7},
        {"3849000000", 3849000000LL},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {" 3", std::nullopt},
        {"1.5", std::nullopt},
        {"++1", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(norvi::parseStrictInteger(c.text), c.expected) << "text \"" << c.text << "\"";
}

} // namespace
