// The printer's custom paper types: the document that lists them, the five slots read from it,
// and their effect on the paper-type choices of the PPD.
#include "paperoptions/CustomPaperTypes.h"

#include <algorithm>
#include <limits>

#include "pde-common/printer/Reachability.h"
#include "platform/CConv.h"

namespace norvi::paperoptions
{

namespace
{

using printer::XMLNode;

bool
isElement(const XMLNode& node, std::string_view name)
{
    return node.kind == XMLNode::Kind::kElement && node.string == name;
}

// The first element named name at or below node, depth-first (a node before
// its children).  Text nodes never match, whatever their text.
const XMLNode*
findElement(const XMLNode& node, std::string_view name)
{
    if (isElement(node, name))
        return &node;
    for (const XMLNode& child : node.children)
        if (const XMLNode* found = findElement(child, name))
            return found;
    return nullptr;
}

// The parent of the first element named name below node, depth-first, and
// the element's index among the parent's children.
const XMLNode*
findParentOfElement(const XMLNode& node, std::string_view name, std::size_t* index)
{
    for (std::size_t i = 0; i < node.children.size(); i++)
    {
        if (isElement(node.children[i], name))
        {
            *index = i;
            return &node;
        }
        if (const XMLNode* found = findParentOfElement(node.children[i], name, index))
            return found;
    }
    return nullptr;
}

// The text of an element: its first child when that is a text node.
std::optional<std::string_view>
elementText(const XMLNode& element)
{
    if (element.children.empty() || element.children[0].kind != XMLNode::Kind::kText)
        return std::nullopt;
    return element.children[0].string;
}

std::string_view
trimBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The slot index an element names with its "type" element: its number minus
// one; an index that is no slot when the number cannot be read.
std::optional<std::int64_t>
namedSlotIndex(const XMLNode& element)
{
    const XMLNode* type = findElement(element, kCustomPaperTypeNumberElement);
    if (!type)
        return std::nullopt;
    std::optional<std::string_view> text = elementText(*type);
    std::optional<std::int64_t> number =
        text ? parseStrictInteger(trimBlanks(*text)) : std::nullopt;
    if (!number || *number == std::numeric_limits<std::int64_t>::min())
        return -1;
    return *number - 1;
}

} // namespace

void
storeCustomPaperTypes(const XMLNode* tree, CustomPaperTypeSlots& slots)
{
    slots = {};
    std::size_t first = 0;
    const XMLNode* parent =
        tree ? findParentOfElement(*tree, kCustomPaperTypeElement, &first) : nullptr;
    if (!parent)
        return;

    // The running index follows the elements without a number of their own.
    std::int64_t slot = 0;
    for (std::size_t i = first; i < parent->children.size(); i++)
    {
        const XMLNode& element = parent->children[i];
        if (!isElement(element, kCustomPaperTypeElement))
            continue;
        if (std::optional<std::int64_t> named = namedSlotIndex(element))
            slot = *named;
        if (slot >= 0 && slot < static_cast<std::int64_t>(kCustomPaperTypeCount))
            slots[static_cast<std::size_t>(slot)] = element;
        if (slot < std::numeric_limits<std::int64_t>::max())
            slot++;
    }
}

std::optional<std::string>
customPaperTypeName(const XMLNode& element)
{
    const XMLNode* name = findElement(element, kCustomPaperTypeNameElement);
    std::optional<std::string_view> text = name ? elementText(*name) : std::nullopt;
    if (!text || text->empty())
        return std::nullopt;
    return std::string(*text);
}

std::optional<std::int64_t>
customTypeNumber(std::string_view keyword)
{
    if (keyword.find(kCustomTypeKeyword) == std::string_view::npos)
        return std::nullopt;
    while (keyword.starts_with(kCustomTypeKeyword))
        keyword.remove_prefix(kCustomTypeKeyword.size());
    while (keyword.ends_with(kCustomTypeKeyword))
        keyword.remove_suffix(kCustomTypeKeyword.size());
    return parseStrictInteger(keyword);
}

void
applyCustomPaperTypes(pde::ChoiceList& choices, const CustomPaperTypeSlots& slots)
{
    std::erase_if(choices, [&](pde::ChoiceEntry& entry) {
        if (!entry.choiceKeyword)
            return false;
        std::optional<std::int64_t> number = customTypeNumber(*entry.choiceKeyword);
        if (!number || *number < 1 || *number > static_cast<std::int64_t>(kCustomPaperTypeCount))
            return false; // not one of the printer's five: as the PPD gives it
        const std::optional<XMLNode>& slot = slots[static_cast<std::size_t>(*number - 1)];
        if (!slot)
            return true; // the printer does not define this type
        if (std::optional<std::string> name = customPaperTypeName(*slot))
            entry.text = std::move(name);
        return false;
    });
}

bool
hasCustomPaperTypeChoice(const std::optional<pde::ChoiceList>& choices)
{
    return choices &&
           std::any_of(choices->begin(), choices->end(), [](const pde::ChoiceEntry& entry) {
               return entry.choiceKeyword == kFirstCustomTypeKeyword;
           });
}

bool
fetchCustomPaperTypes(std::string_view printerURL, CustomPaperTypeSlots& slots)
{
    slots = {};
    if (printerURL.empty() || !printer::PrinterIsReachable(printerURL))
        return false;
    std::string url = std::string(printerURL) + kCustomPaperTypesPath;
    std::unique_ptr<printer::XMLTree> tree = printer::MyXMLTreeCreateWithDataFromURL(url.c_str());
    if (!tree)
        return false;
    storeCustomPaperTypes(tree.get(), slots);
    return true;
}

} // namespace norvi::paperoptions
