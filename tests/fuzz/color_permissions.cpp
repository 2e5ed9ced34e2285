// Fuzz target: a printer's colour permissions page through the parser and the two flags.
#include <cstdint>
#include <string_view>

#include "imaging/ColorAccess.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::imaging;
    norvi::fuzz::silenceDiagnostics();

    std::string_view page(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(page, "");
    ColorPermissions flags{false, true};
    applyColorPermissions(tree.get(), &flags);
    if (tree && !flags.pinRequired && flags.colorDenied)
        __builtin_trap(); // a page without a PIN never denies colour

    // The key filter on the page's bytes as a field text and keys.
    for (std::size_t i = 0; i < size && i < 8; i++)
    {
        PINKeyDecision d = colorAccessKeyDecision(static_cast<char16_t>(data[i]), page,
                                                  static_cast<int>(data[i]) - 2);
        if (d.rewrite && d.text.size() + (d.pass ? 1 : 0) != 4)
            __builtin_trap(); // the field always ends with four characters
    }
    return 0;
}
