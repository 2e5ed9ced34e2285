// Fuzz target: cover image store files read into watermark records (every entry of the store).
#include <string_view>

#include "faxdata/WatermarkStore.h"
#include "platform/PropertyList.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto store = norvi::plist::fromXml(std::string_view(reinterpret_cast<const char*>(data), size));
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
