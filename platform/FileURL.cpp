// File URLs ("file:///path") and the file-system paths they stand for.
#include "platform/FileURL.h"

#include "platform/CConv.h"

namespace norvi
{

namespace
{

constexpr std::string_view kScheme = "file://";

// Letters, digits, "-", ".", "_", "~" and "/" stay literal; every other byte, including those
// above 0x7F, is escaped.
bool
isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

std::string
fileURLFromPath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url(kScheme);
    for (unsigned char c : path)
    {
        if (isUnreserved(c))
            url.push_back(static_cast<char>(c));
        else
        {
            url.push_back('%');
            // The high nibble, then the low one: a space (0x20) becomes "%20".
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

std::optional<std::string>
pathFromFileURL(std::string_view url)
{
    if (url.substr(0, kScheme.size()) != kScheme)
        return std::nullopt;
    url.remove_prefix(kScheme.size());
    std::size_t slash = url.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    url.remove_prefix(slash);

    std::string path;
    for (std::size_t i = 0; i < url.size(); i++)
    {
        char c = url[i];
        // A query or fragment ends the path.
        if (c == '?' || c == '#')
            break;
        if (c != '%')
        {
            path.push_back(c);
            continue;
        }
        // Fewer than two characters after "%" is a bad escape; "%4" at the end is rejected.
        if (i + 2 >= url.size())
            return std::nullopt;
        int hi = hexDigitValue(url[i + 1]), lo = hexDigitValue(url[i + 2]);
        // A negative hexDigitValue means not a hex digit; "%00" is rejected so the path never
        // holds a NUL.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        path.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    return path;
}

} // namespace norvi
