// Fuzz target: printer pages through the XML tree and the look-ups the panes use.
#include <cstdint>
#include <string_view>

#include "pde-common/printer/XMLTree.h"
#include "tests/fuzz/FuzzSupport.h"

namespace
{

// Every node's property value, as the colour-mode reader asks for them.
void
visit(const norvi::printer::XMLNode& node)
{
    (void)norvi::printer::XMLGetPropertyValue(&node);
    for (const auto& child : node.children)
        visit(child);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::printer;
    norvi::fuzz::silenceDiagnostics();
    auto tree = xmlTreeCreateWithData(std::string_view(reinterpret_cast<const char*>(data), size),
                                      "http://printer/page.xml");
    if (!tree)
        return 0;
    const XMLNode* root = XMLTreeFind(tree.get(), "MULTIRSP", nullptr, nullptr);
    (void)XMLTreeFind(root, "PROPERTY", "NAME", "ColorModeCount");
    (void)GetNRGValue(tree.get(), "colorAccessPinSet");
    (void)GetNRGValue(tree.get(), "name");
    (void)XMLTreeFind(tree.get(), "customPaperType", nullptr, nullptr);
    visit(*tree);
    return 0;
}
