// Fuzz target: XML property lists (preferences and stores) read back into values.
#include <string_view>

#include "platform/PropertyList.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto v = norvi::plist::fromXml(std::string_view(reinterpret_cast<const char*>(data), size));
    if (v)
        (void)norvi::plist::toXml(*v);
    return 0;
}
