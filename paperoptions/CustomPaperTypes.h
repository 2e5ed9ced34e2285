// The printer's custom paper types: the document that lists them, the five slots read from it,
// and their effect on the paper-type choices of the PPD.
//
// Nothing here draws, so the tests run without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pde-common/PPDCatalogue.h"
#include "pde-common/printer/XMLTree.h"

namespace norvi::paperoptions
{

// The printer's page listing its custom paper types, appended to the printer URL.
inline constexpr const char* kCustomPaperTypesPath = "/device.xml?custompapertypes=1";

// Element names of that page: one kCustomPaperTypeElement per defined type,
// holding its number and the name the printer shows for it.
inline constexpr const char* kCustomPaperTypeElement = "customPaperType";
inline constexpr const char* kCustomPaperTypeNumberElement = "type";
inline constexpr const char* kCustomPaperTypeNameElement = "name";

// Paper-type choice keywords of the generic custom types: "CustomType1" to "CustomType5".
inline constexpr std::string_view kCustomTypeKeyword = "CustomType";
inline constexpr const char* kFirstCustomTypeKeyword = "CustomType1";

// Custom types the printer can define, numbered from 1.
inline constexpr std::size_t kCustomPaperTypeCount = 5;

//
// 'CustomPaperTypeSlots' - The printer's definition of custom types 1 to 5
// (index 0 to 4): a copy of its element in the printer's page, or nothing
// when the printer does not define that type.
//
using CustomPaperTypeSlots = std::array<std::optional<printer::XMLNode>, kCustomPaperTypeCount>;

//
// 'storeCustomPaperTypes()' - Fill the slots from a parsed page.
//
// The first "customPaperType" element (depth-first) and the following
// siblings of that name are walked with a running slot index starting at 0:
// an element holding a "type" element takes the slot of that number (an
// unreadable number stores nothing); one without takes the slot after the
// previous element's.  Elements whose slot lies outside 1 to 5 are not kept.
// Siblings of other names are no custom types and are passed over.  The
// slots are cleared first; a null tree leaves them empty.
//
void storeCustomPaperTypes(const printer::XMLNode* tree, CustomPaperTypeSlots& slots);

//
// 'customPaperTypeName()' - The text of the "name" element inside a slot's
// element; nothing when it is missing or empty.
//
std::optional<std::string> customPaperTypeName(const printer::XMLNode& element);

//
// 'customTypeNumber()' - The custom type number of a paper-type choice
// keyword: what is left after "CustomType" is stripped from both of its
// ends, read as a whole decimal number.  Nothing when the keyword does not
// contain "CustomType" or the rest is not a number.
//
std::optional<std::int64_t> customTypeNumber(std::string_view keyword);

//
// 'applyCustomPaperTypes()' - Let the printer's custom types rename or
// remove the paper-type choices: a choice for custom type 1 to 5 takes the
// printer's name for it (keeping the PPD's text when the name is missing or
// empty), or is removed when the printer does not define that type.  Other
// choices, including "CustomType" keywords numbered outside 1 to 5, stay as
// the PPD gives them.
//
void applyCustomPaperTypes(pde::ChoiceList& choices, const CustomPaperTypeSlots& slots);

//
// 'hasCustomPaperTypeChoice()' - True when the choices offer "CustomType1"
// (only then is the printer asked).
//
bool hasCustomPaperTypeChoice(const std::optional<pde::ChoiceList>& choices);

//
// 'fetchCustomPaperTypes()' - Ask the printer at printerURL (its "http://"
// address) for its custom paper types: when it answers an echo request, fetch
// and parse its custom-paper-type page and fill the slots from it.
//
// Returns true when a page was fetched and parsed (the slots then hold what
// it defines, possibly nothing); false when the printer is unreachable, does
// not answer or sends nothing parsable (the slots are left empty).
//
bool fetchCustomPaperTypes(std::string_view printerURL, CustomPaperTypeSlots& slots);

} // namespace norvi::paperoptions
