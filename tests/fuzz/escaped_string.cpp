// Fuzz target: the escaped form of free text.  Decoding arbitrary stored strings stays within
// 128 ISO 8859-1 characters; any text survives encoding and decoding as its ISO 8859-1 form.
#include <string>
#include <string_view>

#include "pde-common/EscapedString.h"
#include "pde-common/TextEncoding.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::pde;
    std::string input(reinterpret_cast<const char*>(data), size);

    // Any stored string decodes to UTF-8 text of at most 128 characters.
    std::optional<std::string> decoded = DecodeEscapedString(input);
    if (!decoded || !isValidUTF8(*decoded))
        __builtin_trap();
    std::size_t characters = 0;
    for (char c : *decoded)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters > kMaxEscapedTextBytes)
        __builtin_trap();

    // The escaped form is printable ASCII without parentheses, and reads back
    // as the text's ISO 8859-1 form (NUL bytes dropped).
    std::string escaped = encodeEscapedString(input);
    for (char c : escaped)
        if (c < 0x20 || c > 0x7E || c == '(' || c == ')')
            __builtin_trap();
    std::string latin1 = latin1FromText(input);
    std::erase(latin1, '\0');
    if (DecodeEscapedString(escaped) != decodeText(latin1, TextEncoding::kISOLatin1))
        __builtin_trap();
    return 0;
}
