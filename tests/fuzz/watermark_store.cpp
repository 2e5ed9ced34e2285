// Fuzz target: cover image store files: the nesting check on the raw XML, the parse it guards,
// and every entry of the store read into a watermark record.
#include <string_view>

#include "faxdata/WatermarkStore.h"
#include "platform/PropertyList.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view xml(reinterpret_cast<const char*>(data), size);

    // Whatever the check refuses never reaches the property-list library: a
    // parse result for such text means the check was bypassed.
    bool within = norvi::plist::xmlNestingWithin(xml, norvi::plist::kMaxValueDepth + 2,
                                                 norvi::plist::kMaxValueCount);
    auto store = norvi::plist::fromXml(xml);
    if (store && !within)
        __builtin_trap();

    const norvi::plist::Dictionary* entries = store ? store->asDictionary() : nullptr;
    if (!entries)
        return 0;
    for (const auto& [name, entry] : *entries)
    {
        norvi::faxdata::WatermarkRecord record{};
        if (entry.isDictionary())
        {
            norvi::faxdata::watermarkRecordFromEntry(entry, record);
            (void)norvi::faxdata::watermarkEntryFromRecord(record);
        }
    }
    return 0;
}
