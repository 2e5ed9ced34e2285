// The cover image store and the user preference helpers: whole XML property lists on disk.
#include "faxdata/WatermarkStore.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <utility>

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
    // Rejects the empty name, ".", "..", any name with a slash and any name holding a NUL byte, so
    // the name appended after "/" can only name a file directly in its folder; "../x" and "a/b"
    // both fail on the slash.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

//
// 'readDictionary()' - A property-list file whose top level is a dictionary.
//
// Returns kStatusOk, kStatusNotFound (no file), kStatusBadInput (not a
// regular file, too large, not a property list or not a dictionary) or
// kStatusIoError.  Malformed files say why in a warning, after `who`.
//
Status
readDictionary(const std::string& path, const char* who, plist::Value& out)
{
    std::string text;
    // The size cap is 16 MiB. Any failing status from the read is passed on as it is, so a missing
    // file stays kStatusNotFound, which storeForUpdate tells apart from every other failure.
    if (Status status = readWholeFile(path, text, kMaxStoreFileBytes); status != kStatusOk)
        return status;
    std::optional<plist::Value> value = plist::fromXml(text);
    // The parse failure is tested first because the dictionary test needs a value; a null reason
    // means the file is usable.
    const char* reason = !value                   ? "the data is not a property list"
                         : !value->isDictionary() ? "the property list is not a dictionary"
                                                  : nullptr;
    if (reason)
    {
        logf(LogLevel::Warning, "%s error: %s", who, reason);
        return kStatusBadInput;
    }
    // out is only assigned on success; on every failure it is left as the caller gave it.
    out = std::move(*value);
    return kStatusOk;
}

// One prefix is shared by the readers and the writers, so a malformed store is reported the same
// way whichever call read it.
constexpr const char* kCopyXMLDataWho = "CopyXMLData()::CFPropertyListCreateFromXMLData()";

//
// 'storeForUpdate()' - The store a writer changes and writes back: the file's
// dictionary, or, when there is no file yet, an empty one (mayStartEmpty)
// or kStatusNotFound.  A file that exists
// but cannot be read (too large, corrupt, unreadable, not a regular file) is
// never replaced, as that would lose every entry in it: the writer `who` says
// so in the log and gets the read status.
//
Status
storeForUpdate(std::string_view fileName, const char* who, bool mayStartEmpty, plist::Value& store)
{
    // This call creates the store folder when it is missing, which is why only the writers come
    // through here; the readers go through storeFolderAndFile and never create it.
    std::optional<std::string> path = CopyPreferenceFileURL(fileName);
    if (!path)
    {
        logf(LogLevel::Error, "%s: no folder for the store \"%.*s\"", who,
             static_cast<int>(fileName.size()), fileName.data());
        return kStatusIoError;
    }
    // A missing file gives an empty dictionary in both cases. The two save functions pass
    // mayStartEmpty true and get kStatusOk; removeWatermarkData and storeFontData pass false and
    // get kStatusNotFound, so they write nothing.
    Status status = readDictionary(*path, kCopyXMLDataWho, store);
    if (status == kStatusNotFound)
    {
        store = plist::Value::dictionary();
        return mayStartEmpty ? kStatusOk : kStatusNotFound;
    }
    // Any other failure is logged and returned, and the caller stops before writing. So kStatusOk
    // always means store holds a dictionary, which lets the callers dereference asDictionary()
    // without a check.
    if (status != kStatusOk)
        logf(LogLevel::Error, "%s: %s cannot be read (%s); it is left unchanged", who,
             path->c_str(), statusName(status));
    return status;
}

// Write the store; the status of the write.
Status
writeStore(std::string_view fileName, const plist::Value& store)
{
    std::optional<std::string> path = CopyPreferenceFileURL(fileName);
    if (!path)
        return kStatusIoError;
    // The whole store is serialised to XML and replaces the file with mode 0664. Nothing is merged
    // with what another writer may have saved since the read.
    return replaceFileAtomically(*path, plist::toXml(store), kFaxImageStoreMode);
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

// NaN and the infinities are refused, so no field is ever set to a non-finite value.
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
    // Magnitudes above the largest float are refused before the cast, because converting such a
    // double to float is undefined. So 1e39 is rejected, while a tiny value such as 1e-50 passes
    // and becomes zero.
    std::optional<double> d = doubleOf(v);
    if (!d || std::fabs(*d) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*d);
}

template <std::size_t N>
void
setText(const plist::Value& entry, std::string_view key, char (&field)[N])
{
    // Only a string value is used; a missing key or a non-string value leaves the field as it was.
    // A string that does not fit still empties the field, because the copy's result is not
    // checked.
    if (const std::string* s = plist::findString(&entry, key))
        copyWatermarkText(field, *s);
}

void
setInt32(const plist::Value& entry, std::string_view key, std::int32_t& field)
{
    // A missing key or a value that int32Of refuses leaves the old field value. The float and
    // double setters below follow the same rule.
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

namespace
{

// The store folder, and in it the file: nothing when the name would lead
// out of the folder.  Nothing is created: readers use this as it is, so a
// filter that only reads never makes the folder (with its own owner and mode).
std::optional<std::pair<std::string, std::string>>
storeFolderAndFile(std::string_view fileName)
{
    // The name is checked before any path is built, so no accepted name can climb out of the store
    // folder.
    if (!isPlainFileName(fileName))
        return std::nullopt;
    // An empty support path from the registry gives nothing rather than a path relative to the
    // working directory.
    std::string folder = paths::path(paths::PathId::MachineSupportDir);
    if (folder.empty())
        return std::nullopt;
    folder += "/";
    folder += kNorviSupportSubfolder;
    std::string file = folder + "/" + std::string(fileName);
    return std::make_pair(std::move(folder), std::move(file));
}

} // namespace

std::optional<std::string>
CopyPreferenceFileURL(std::string_view fileName)
{
    auto location = storeFolderAndFile(fileName);
    // Fails when the folder cannot be created with mode 0775. On success the folder exists, but
    // the file may not.
    if (!location || !makeDirectories(location->first, 0775))
        return std::nullopt;
    return location->second;
}

std::optional<plist::Value>
CopyXMLData(std::string_view fileName)
{
    auto location = storeFolderAndFile(fileName);
    plist::Value store;
    // Every read failure collapses into nothing here: missing file, too large, unreadable, not a
    // property list, or not a dictionary. Only the last two also leave a warning in the log.
    if (!location || readDictionary(location->second, kCopyXMLDataWho, store) != kStatusOk)
        return std::nullopt;
    return store;
}

bool
loadWatermarkList(std::string_view fileName, const std::function<void(const std::string&)>& addItem,
                  plist::Array* out)
{
    // A missing store, or a list key that is not an array, gives false. Items that are not strings
    // are skipped for addItem but kept in the copy given to out.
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

Status
saveWatermarkList(std::string_view fileName, const plist::Array* list)
{
    // A null list or an empty name is refused before anything on disk is touched.
    if (!list || fileName.empty())
        return kStatusBadInput;
    plist::Value store;
    if (Status status = storeForUpdate(fileName, "saveWatermarkList()", true, store);
        status != kStatusOk)
        return status;
    // Only the list key is replaced; every entry dictionary already in the store is kept as it was
    // read.
    store.asDictionary()->insert_or_assign(std::string(kWatermarkListEntriesKey),
                                           plist::Value(*list));
    return writeStore(fileName, store);
}

void
watermarkRecordFromEntry(const plist::Value& entry, WatermarkRecord& record)
{
    // Each setter is independent and leaves its field alone when the key is absent or unusable. A
    // record that was not zeroed first therefore keeps stale values for those keys, and isText is
    // never set here.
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
    // The float fields are widened to double and written as reals. Text fields are written up to
    // their NUL, and isText is not written, so it does not survive a round trip.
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
    // The list key is refused even by name, and any failure zeroes the whole record, so the caller
    // never sees a half-filled one.
    if (!entry || !entry->isDictionary() || entryName == kWatermarkListEntriesKey)
    {
        record = WatermarkRecord{};
        return false;
    }
    watermarkRecordFromEntry(*entry, record);
    return true;
}

Status
saveWatermarkData(std::string_view fileName, const WatermarkRecord& record)
{
    // The entry name is the text when isText is non-zero, else the file name. A text watermark
    // reading "WatermarkListEntries" would overwrite the list, so it is refused.
    std::string_view name = watermarkEntryName(record);
    if (name == kWatermarkListEntriesKey)
        return kStatusBadInput;
    plist::Value store;
    if (Status status = storeForUpdate(fileName, "saveWatermarkData()", true, store);
        status != kStatusOk)
        return status;
    store.asDictionary()->insert_or_assign(std::string(name), watermarkEntryFromRecord(record));
    return writeStore(fileName, store);
}

Status
removeWatermarkData(std::string_view fileName, std::string_view entryName)
{
    // The list key is refused so that removing an entry can never delete the list itself.
    if (entryName == kWatermarkListEntriesKey)
        return kStatusBadInput;
    plist::Value store;
    // mayStartEmpty is false, so a missing store returns kStatusNotFound and no file is created.
    if (Status status = storeForUpdate(fileName, "removeWatermarkData()", false, store);
        status != kStatusOk)
        return status;
    plist::Dictionary& d = *store.asDictionary();
    auto it = d.find(entryName);
    // An unknown name returns before writing, so the file is not rewritten for nothing.
    if (it == d.end())
        return kStatusNotFound;
    d.erase(it);
    return writeStore(fileName, store);
}

bool
loadFontData(std::string_view fileName, std::string_view key, plist::Data& buffer)
{
    std::optional<plist::Value> store = CopyXMLData(fileName);
    const plist::Value* v = store ? store->find(key) : nullptr;
    const plist::Data* data = v ? v->asData() : nullptr;
    if (!data)
        return false;
    // The data is appended to what the buffer already holds. On false the buffer is untouched.
    buffer.insert(buffer.end(), data->begin(), data->end());
    return true;
}

Status
storeFontData(std::string_view fileName, std::string_view key, const plist::Data& value)
{
    plist::Value store;
    // mayStartEmpty is false, so font data is never the thing that creates a new store.
    if (Status status = storeForUpdate(fileName, "storeFontData()", false, store);
        status != kStatusOk)
        return status;
    store.asDictionary()->insert_or_assign(std::string(key), plist::Value(value));
    return writeStore(fileName, store);
}

std::optional<plist::Value>
CopyUserPreferences(std::string_view fileName)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    // The user file is looked up directly in the per-user folder; nothing is created, and the name
    // is checked first just as for the store.
    std::string path = paths::path(paths::PathId::UserPreferencesDir) + "/" + std::string(fileName);
    std::string text;
    if (readWholeFile(path, text, kMaxStoreFileBytes) != kStatusOk)
        return std::nullopt;
    // Unlike CopyXMLData, any top-level type is returned, not only a dictionary.
    return plist::fromXml(text);
}

bool
WriteUserPreferences(std::string_view fileName, const plist::Value& value)
{
    // The status starts as kStatusBadInput, so a rejected name falls through to the failure log
    // below.
    Status status = kStatusBadInput;
    if (isPlainFileName(fileName))
    {
        // A file that is there but cannot be read is kept: whoever writes
        // read nothing from it, so replacing it would lose what it holds.
        std::string path =
            paths::path(paths::PathId::UserPreferencesDir) + "/" + std::string(fileName);
        std::string text;
        struct stat st
        {
        };
        status = readWholeFile(path, text, kMaxStoreFileBytes);
        // A file that reads but does not parse is marked bad, so it is kept rather than
        // overwritten.
        if (status == kStatusOk && !plist::fromXml(text))
            status = kStatusBadInput;
        // An I/O failure counts as "nothing there" only when lstat also fails. lstat looks at a
        // link itself, so a symbolic link whose target cannot be read still counts as present and
        // is kept.
        if (status == kStatusIoError && ::lstat(path.c_str(), &st) != 0)
            status = kStatusNotFound; // nothing there (its folder may be missing)
        // Only a parsable file or an absent one is replaced; every other status is logged and the
        // file is left as it was.
        if (status == kStatusOk || status == kStatusNotFound)
            status = replaceFileAtomically(path, plist::toXml(value), kUserPreferencesMode);
        else
            logf(LogLevel::Error,
                 "WriteUserPreferences(): %s cannot be read (%s); it is left unchanged",
                 path.c_str(), statusName(status));
    }
    // Every failure, including a rejected name, also logs the numeric status.
    if (status != kStatusOk)
        logf(LogLevel::Error, "WriteUserPreferences() failed (%d)", static_cast<int>(status));
    return status == kStatusOk;
}

} // namespace norvi::faxdata
