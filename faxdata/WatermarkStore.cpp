// The cover image store and the user preference helpers: whole XML property lists on disk.
#include "faxdata/WatermarkStore.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace norvi::faxdata
{

namespace
{

// A file name that stays inside its folder.
bool
isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

//
// 'readDictionary()' - A property-list file whose top level is a dictionary.
// Unreadable files give nothing quietly; malformed ones say why in a warning.
//
std::optional<plist::Value>
readDictionary(const std::string& path, const char* who)
{
    std::string text;
    if (readWholeFile(path, text, kMaxStoreFileBytes) != kStatusOk)
        return std::nullopt;
    std::optional<plist::Value> value = plist::fromXml(text);
    const char* reason = !value                   ? "the data is not a property list"
                         : !value->isDictionary() ? "the property list is not a dictionary"
                                                  : nullptr;
    if (reason)
    {
        logf(LogLevel::Warning, "%s error: %s", who, reason);
        return std::nullopt;
    }
    return value;
}

constexpr const char* kCopyXMLDataWho = "CopyXMLData()::CFPropertyListCreateFromXMLData()";

// Write the store; errors are not reported (the next reader sees the old file).
void
writeStore(std::string_view fileName, const plist::Value& store)
{
    if (std::optional<std::string> path = CopyPreferenceFileURL(fileName))
        (void)replaceFileAtomically(*path, plist::toXml(store), kFaxImageStoreMode);
}

// The store, or an empty dictionary when it cannot be read.
plist::Value
storeOrEmpty(std::string_view fileName)
{
    std::optional<plist::Value> store = CopyXMLData(fileName);
    return store ? std::move(*store) : plist::Value::dictionary();
}

std::optional<std::int32_t>
int32Of(const plist::Value* v)
{
    if (!v)
        return std::nullopt;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (std::optional<std::int64_t> i = v->asInteger())
    {
        if (*i < std::numeric_limits<std::int32_t>::min() ||
            *i > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(*i);
    }
    if (std::optional<double> d = v->asReal(); d && std::isfinite(*d) && *d >= kMin && *d <= kMax)
        return static_cast<std::int32_t>(*d);
    return std::nullopt;
}

std::optional<double>
doubleOf(const plist::Value* v)
{
    std::optional<double> d = v ? v->asReal() : std::nullopt;
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

std::optional<float>
floatOf(const plist::Value* v)
{
    std::optional<double> d = doubleOf(v);
    if (!d || std::fabs(*d) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*d);
}

template <std::size_t N>
void
setText(const plist::Value& entry, std::string_view key, char (&field)[N])
{
    if (const std::string* s = plist::findString(&entry, key))
        copyWatermarkText(field, *s);
}

void
setInt32(const plist::Value& entry, std::string_view key, std::int32_t& field)
{
    if (std::optional<std::int32_t> n = int32Of(entry.find(key)))
        field = *n;
}

void
setFloat(const plist::Value& entry, std::string_view key, float& field)
{
    if (std::optional<float> f = floatOf(entry.find(key)))
        field = *f;
}

void
setDouble(const plist::Value& entry, std::string_view key, double& field)
{
    if (std::optional<double> d = doubleOf(entry.find(key)))
        field = *d;
}

} // namespace

std::optional<std::string>
CopyPreferenceFileURL(std::string_view fileName)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    std::string folder = paths::path(paths::PathId::MachineSupportDir);
    if (folder.empty())
        return std::nullopt;
    folder += "/";
    folder += kNorviSupportSubfolder;
    if (!makeDirectories(folder, 0775))
        return std::nullopt;
    return folder + "/" + std::string(fileName);
}

std::optional<plist::Value>
CopyXMLData(std::string_view fileName)
{
    std::optional<std::string> path = CopyPreferenceFileURL(fileName);
    if (!path)
        return std::nullopt;
    return readDictionary(*path, kCopyXMLDataWho);
}

bool
loadWatermarkList(std::string_view fileName, const std::function<void(const std::string&)>& addItem,
                  plist::Array* out)
{
    std::optional<plist::Value> store = CopyXMLData(fileName);
    const plist::Array* list =
        store ? plist::findArray(&*store, kWatermarkListEntriesKey) : nullptr;
    if (!list)
        return false;
    if (addItem)
        for (const plist::Value& item : *list)
            if (const std::string* name = item.asString())
                addItem(*name);
    if (out)
        *out = *list;
    return true;
}

void
saveWatermarkList(std::string_view fileName, const plist::Array* list)
{
    if (!list || fileName.empty())
        return;
    plist::Value store = storeOrEmpty(fileName);
    store.asDictionary()->insert_or_assign(std::string(kWatermarkListEntriesKey),
                                           plist::Value(*list));
    writeStore(fileName, store);
}

void
watermarkRecordFromEntry(const plist::Value& entry, WatermarkRecord& record)
{
    setText(entry, kTextStringKey, record.text);
    setText(entry, kFilenameKey, record.fileName);
    setText(entry, kFilePathKey, record.filePath);
    setText(entry, kFontNameKey, record.fontName);
    setFloat(entry, kXOffsetKey, record.xOffset);
    setFloat(entry, kYOffsetKey, record.yOffset);
    setDouble(entry, kXPosKey, record.xPos);
    setDouble(entry, kYPosKey, record.yPos);
    setInt32(entry, kAngleKey, record.angle);
    setInt32(entry, kDensityKey, record.density);
    setInt32(entry, kScaleKey, record.scale);
    setInt32(entry, kUnitsKey, record.units);
    setInt32(entry, kFontSizeKey, record.fontSize);
    setFloat(entry, kWellColorRedKey, record.wellColorRed);
    setFloat(entry, kWellColorGreenKey, record.wellColorGreen);
    setFloat(entry, kWellColorBlueKey, record.wellColorBlue);
    setFloat(entry, kWellColorAlphaKey, record.wellColorAlpha);
    setFloat(entry, kFontColorRedKey, record.fontColorRed);
    setFloat(entry, kFontColorGreenKey, record.fontColorGreen);
    setFloat(entry, kFontColorBlueKey, record.fontColorBlue);
    setFloat(entry, kFontColorAlphaKey, record.fontColorAlpha);
}

plist::Value
watermarkEntryFromRecord(const WatermarkRecord& record)
{
    auto text = [](std::string_view s) { return plist::Value(s); };
    auto real = [](double d) { return plist::Value(d); };
    plist::Dictionary entry{
        {std::string(kTextStringKey), text(watermarkText(record.text))},
        {std::string(kFilenameKey), text(watermarkText(record.fileName))},
        {std::string(kFilePathKey), text(watermarkText(record.filePath))},
        {std::string(kFontNameKey), text(watermarkText(record.fontName))},
        {std::string(kXOffsetKey), real(record.xOffset)},
        {std::string(kYOffsetKey), real(record.yOffset)},
        {std::string(kXPosKey), real(record.xPos)},
        {std::string(kYPosKey), real(record.yPos)},
        {std::string(kAngleKey), plist::Value::int32(record.angle)},
        {std::string(kDensityKey), plist::Value::int32(record.density)},
        {std::string(kScaleKey), plist::Value::int32(record.scale)},
        {std::string(kUnitsKey), plist::Value::int32(record.units)},
        {std::string(kFontSizeKey), plist::Value::int32(record.fontSize)},
        {std::string(kWellColorRedKey), real(record.wellColorRed)},
        {std::string(kWellColorGreenKey), real(record.wellColorGreen)},
        {std::string(kWellColorBlueKey), real(record.wellColorBlue)},
        {std::string(kWellColorAlphaKey), real(record.wellColorAlpha)},
        {std::string(kFontColorRedKey), real(record.fontColorRed)},
        {std::string(kFontColorGreenKey), real(record.fontColorGreen)},
        {std::string(kFontColorBlueKey), real(record.fontColorBlue)},
        {std::string(kFontColorAlphaKey), real(record.fontColorAlpha)},
    };
    return plist::Value(std::move(entry));
}

bool
loadWatermarkData(std::string_view fileName, std::string_view entryName, WatermarkRecord& record)
{
    std::optional<plist::Value> store = CopyXMLData(fileName);
    const plist::Value* entry = store ? store->find(entryName) : nullptr;
    if (!entry || !entry->isDictionary() || entryName == kWatermarkListEntriesKey)
    {
        record = WatermarkRecord{};
        return false;
    }
    watermarkRecordFromEntry(*entry, record);
    return true;
}

void
saveWatermarkData(std::string_view fileName, const WatermarkRecord& record)
{
    std::string_view name = watermarkEntryName(record);
    if (name == kWatermarkListEntriesKey)
        return;
    plist::Value store = storeOrEmpty(fileName);
    store.asDictionary()->insert_or_assign(std::string(name), watermarkEntryFromRecord(record));
    writeStore(fileName, store);
}

void
removeWatermarkData(std::string_view fileName, std::string_view entryName)
{
    if (entryName == kWatermarkListEntriesKey)
        return;
    std::optional<plist::Value> store = CopyXMLData(fileName);
    if (!store)
        return;
    plist::Dictionary& d = *store->asDictionary();
    if (auto it = d.find(entryName); it != d.end())
        d.erase(it);
    writeStore(fileName, *store);
}

bool
loadFontData(std::string_view fileName, std::string_view key, plist::Data& buffer)
{
    std::optional<plist::Value> store = CopyXMLData(fileName);
    const plist::Value* v = store ? store->find(key) : nullptr;
    const plist::Data* data = v ? v->asData() : nullptr;
    if (!data)
        return false;
    buffer.insert(buffer.end(), data->begin(), data->end());
    return true;
}

void
storeFontData(std::string_view fileName, std::string_view key, const plist::Data& value)
{
    std::optional<plist::Value> store = CopyXMLData(fileName);
    if (!store)
        return;
    store->asDictionary()->insert_or_assign(std::string(key), plist::Value(value));
    writeStore(fileName, *store);
}

std::optional<plist::Value>
CopyUserPreferences(std::string_view fileName)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    std::string path = paths::path(paths::PathId::UserPreferencesDir) + "/" + std::string(fileName);
    std::string text;
    if (readWholeFile(path, text, kMaxStoreFileBytes) != kStatusOk)
        return std::nullopt;
    return plist::fromXml(text);
}

bool
WriteUserPreferences(std::string_view fileName, const plist::Value& value)
{
    Status status = kStatusBadInput;
    if (isPlainFileName(fileName))
    {
        std::string path =
            paths::path(paths::PathId::UserPreferencesDir) + "/" + std::string(fileName);
        status = replaceFileAtomically(path, plist::toXml(value), kUserPreferencesMode);
    }
    if (status != kStatusOk)
        logf(LogLevel::Error, "WriteUserPreferences() failed (%d)", static_cast<int>(status));
    return status == kStatusOk;
}

} // namespace norvi::faxdata
