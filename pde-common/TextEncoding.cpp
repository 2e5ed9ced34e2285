// Text encodings of PPD strings and their conversion to and from UTF-8 (through iconv).
#include "pde-common/TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace norvi::pde
{

namespace
{

//
// 'Converter' - One iconv conversion descriptor, closed when dropped.
//
class Converter
{
  public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter()
    {
        if (valid())
            ::iconv_close(cd_);
    }

    bool
    valid() const
    {
        return cd_ != reinterpret_cast<iconv_t>(-1);
    }

    // The whole input converted; nothing on any invalid or incomplete sequence.
    std::optional<std::string>
    convert(std::string_view in)
    {
        if (!valid())
            return std::nullopt;
        std::string out;
        char buffer[1024];
        // iconv takes a non-const input pointer but never writes through it.
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        while (inLeft > 0)
        {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t rc = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                return std::nullopt; // EILSEQ or EINVAL: not a text in this encoding
        }
        // Flush any shift state (none of the encodings here has one, but be exact).
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        if (::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return out;
    }

  private:
    iconv_t cd_;
};

} // namespace

std::optional<char32_t>
nextUTF8CodePoint(std::string_view text, std::size_t i, std::size_t* length)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    *length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t n;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0)
        n = 2, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        n = 3, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        n = 4, cp = lead & 0x07, minimum = 0x10000;
    else
        return std::nullopt;
    if (i + n > text.size())
        return std::nullopt;
    for (std::size_t k = 1; k < n; k++)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
            return std::nullopt;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    *length = n;
    return cp;
}

const char*
textEncodingName(TextEncoding encoding)
{
    switch (encoding)
    {
    case TextEncoding::kISOLatin1: return "ISO-8859-1";
    case TextEncoding::kISOLatin2: return "ISO-8859-2";
    case TextEncoding::kISOLatin5: return "ISO-8859-9";
    // CP932 is Shift-JIS as PPD files are written: unlike iconv's strict
    // SHIFT_JIS it keeps 0x5C a backslash and 0x7E a tilde, so ASCII
    // keywords and texts read the same in every encoding of the table.
    case TextEncoding::kShiftJIS: return "CP932";
    case TextEncoding::kUTF8: return "UTF-8";
    case TextEncoding::kMacRoman: return "MACINTOSH";
    }
    return "MACINTOSH";
}

std::optional<std::string>
decodeText(std::string_view bytes, const char* encodingName)
{
    if (!encodingName)
        return std::nullopt;
    Converter converter("UTF-8", encodingName);
    return converter.convert(bytes);
}

std::optional<std::string>
decodeText(std::string_view bytes, TextEncoding encoding)
{
    // iconv lets sequences above U+10FFFF through: UTF-8 is checked here.
    if (encoding == TextEncoding::kUTF8)
        return isValidUTF8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    return decodeText(bytes, textEncodingName(encoding));
}

std::optional<std::string>
encodeText(std::string_view utf8, const char* encodingName)
{
    if (!encodingName)
        return std::nullopt;
    Converter converter(encodingName, "UTF-8");
    return converter.convert(utf8);
}

} // namespace norvi::pde
