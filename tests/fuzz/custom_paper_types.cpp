// Fuzz target: a printer's custom-paper-types page through the parser, the slot walk and the
// renaming and removal of the paper-type choices.
#include <cstdint>
#include <string_view>

#include "paperoptions/CustomPaperTypes.h"
#include "tests/fuzz/FuzzSupport.h"

namespace
{

norvi::pde::ChoiceEntry
entry(const char* keyword)
{
    norvi::pde::ChoiceEntry e;
    e.optionKeyword = "MediaType";
    e.choiceKeyword = keyword;
    e.text = keyword;
    return e;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::paperoptions;
    norvi::fuzz::silenceDiagnostics();

    std::string_view page(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(page, "");
    CustomPaperTypeSlots slots;
    storeCustomPaperTypes(tree.get(), slots);

    norvi::pde::ChoiceList choices = {
        entry("Plain"),       entry("CustomType1"), entry("CustomType2"),
        entry("CustomType3"), entry("CustomType4"), entry("CustomType5"),
        entry("CustomType0"), entry("CustomType"),  entry("CustomType9")};
    applyCustomPaperTypes(choices, slots);
    if (choices.size() < 4 || choices.size() > 9)
        __builtin_trap(); // Plain and the three keywords outside 1 to 5 always stay
    return 0;
}
