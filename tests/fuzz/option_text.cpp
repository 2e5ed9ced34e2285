// Fuzz target: job option values typed by users, decoded and written as PostScript text.
#include <string>
#include <string_view>

#include "filter/OptionText.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::filter;
    std::string_view value(reinterpret_cast<const char*>(data), size);

    // Whatever the value, the string body is printable ASCII with every "(",
    // ")" and "\" escaped, so it can neither end the string nor send a
    // control byte to the printer.
    std::string body = postScriptStringBody(decodeOptionText(value));
    for (std::size_t i = 0; i < body.size(); i++)
    {
        char c = body[i];
        if (c < 0x20 || c > 0x7E)
            __builtin_trap();
        if (c == '\\')
        {
            if (i + 1 >= body.size())
                __builtin_trap();
            i++;
        }
        else if (c == '(' || c == ')')
            __builtin_trap();
    }

    // A print-with list is digits and single spaces or nothing.
    if (auto list = normalizeJobIdList(value))
        for (char c : *list)
            if (!(c == ' ' || (c >= '0' && c <= '9')))
                __builtin_trap();
    (void)parseInteger(value);
    return 0;
}
