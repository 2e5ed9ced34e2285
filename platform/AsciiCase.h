// ASCII case: the one case-insensitive compare and the case mappings, independent of the
// locale (protocol names, PPD keywords and vCard names are ASCII; a Turkish locale must
// not change how "I" compares).
#pragma once

#include <string>
#include <string_view>

namespace norvi
{

constexpr char
asciiToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char
asciiToUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

//
// 'equalsIgnoringCase()' - Whether a and b are equal when ASCII letters are
// compared without regard to case (other bytes compare exactly).
//
constexpr bool
equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (asciiToLower(a[i]) != asciiToLower(b[i]))
            return false;
    return true;
}

inline std::string
asciiLowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = asciiToLower(c);
    return out;
}

inline std::string
asciiUpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = asciiToUpper(c);
    return out;
}

} // namespace norvi
