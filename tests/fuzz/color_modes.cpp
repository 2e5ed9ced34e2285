// Fuzz target: a printer's colour-mode page through the parser, the mode list, the help texts
// and the renaming and removal of the placeholder colour-correction choices.
#include <cstdint>
#include <string_view>

#include "imaging/ColorModes.h"
#include "tests/fuzz/FuzzSupport.h"

namespace
{

norvi::pde::ChoiceEntry
entry(const char* keyword)
{
    norvi::pde::ChoiceEntry e;
    e.optionKeyword = "NRVColor";
    e.choiceKeyword = keyword;
    e.text = keyword;
    return e;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::imaging;
    norvi::fuzz::silenceDiagnostics();

    std::string_view page(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(page, "");
    std::optional<ColorModeList> modes = readColorModes(tree.get());
    if (modes)
        for (const ColorMode& mode : *modes)
        {
            (void)colorModeHelpText(mode);
            (void)colorModeType(mode);
        }

    norvi::pde::ChoiceList choices = {entry("Automatic"), entry("CC_1"), entry("CC_2"),
                                      entry("CC_10"),     entry("BW"),   entry("CC_CC_3CC_")};
    UpdateColorListForVCDs(choices, modes);
    if (choices.size() < 2 || choices.size() > 6)
        __builtin_trap(); // "Automatic" and "BW" always stay
    return 0;
}
