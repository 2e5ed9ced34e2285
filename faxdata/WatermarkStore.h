// The cover image store and the user preference helpers: whole XML property lists on disk.
//
// Where the files live, and who may touch them:
//
// - The cover image store, "com.norvi.printing.faximage.plist", lives in the
//   "Norvi" folder of the machine-wide support folder (paths registry
//   MachineSupportDir, /var/lib/norvi unless NORVI_MACHINE_SUPPORT_DIR says
//   otherwise).  The print dialog writes it as the desktop user; the job
//   filter reads it as the spooler's user (lp).  So the "Norvi" folder is
//   meant to be owned by root, group lpadmin, mode 2775 (the set-group-id bit
//   hands the group on to new files), and the store is written with mode 0664:
//   members of lpadmin can add and remove cover images, everyone (lp too) can
//   read them.  Writers replace the file through a temporary file and a rename
//   in that folder, so a reader sees the old store or the new one, never half.
// - A picture watermark is read from its own path when the cover is drawn, so
//   the picture must be readable by lp as well (a picture in a private home
//   folder is skipped by the filter and the cover goes without it).
// - User preferences live in the per-user folder UserPreferencesDir
//   ($XDG_CONFIG_HOME/norvi), written with mode 0600.
//
// Every call reads the file afresh; nothing is locked and the last writer wins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "faxdata/WatermarkRecord.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi::faxdata
{

// The file of the cover image store, and its folder in the support folder.
inline constexpr std::string_view kFaxImageStoreFileName = "com.norvi.printing.faximage.plist";
inline constexpr std::string_view kNorviSupportSubfolder = "Norvi";

// The store's list of entry names, in display order.
inline constexpr std::string_view kWatermarkListEntriesKey = "WatermarkListEntries";

// Keys of an entry dictionary.
inline constexpr std::string_view kTextStringKey = "textString";         // text
inline constexpr std::string_view kFilenameKey = "filename";             // text
inline constexpr std::string_view kFilePathKey = "filePath";             // text
inline constexpr std::string_view kFontNameKey = "fontName";             // text
inline constexpr std::string_view kXOffsetKey = "xOffset";               // 32-bit float
inline constexpr std::string_view kYOffsetKey = "yOffset";               // 32-bit float
inline constexpr std::string_view kXPosKey = "xPos";                     // 64-bit float
inline constexpr std::string_view kYPosKey = "yPos";                     // 64-bit float
inline constexpr std::string_view kAngleKey = "angle";                   // 32-bit integer
inline constexpr std::string_view kDensityKey = "density";               // 32-bit integer
inline constexpr std::string_view kScaleKey = "scale";                   // 32-bit integer
inline constexpr std::string_view kUnitsKey = "units";                   // 32-bit integer
inline constexpr std::string_view kFontSizeKey = "fontSize";             // 32-bit integer
inline constexpr std::string_view kWellColorRedKey = "wellColorRed";     // 32-bit float
inline constexpr std::string_view kWellColorGreenKey = "wellColorGreen"; // 32-bit float
inline constexpr std::string_view kWellColorBlueKey = "wellColorBlue";   // 32-bit float
inline constexpr std::string_view kWellColorAlphaKey = "wellColorAlpha"; // 32-bit float
inline constexpr std::string_view kFontColorRedKey = "fontColorRed";     // 32-bit float
inline constexpr std::string_view kFontColorGreenKey = "fontColorGreen"; // 32-bit float
inline constexpr std::string_view kFontColorBlueKey = "fontColorBlue";   // 32-bit float
inline constexpr std::string_view kFontColorAlphaKey = "fontColorAlpha"; // 32-bit float

// File modes of the store (shared through its folder's group) and of user preferences.
inline constexpr unsigned kFaxImageStoreMode = 0664;
inline constexpr unsigned kUserPreferencesMode = 0600;

// Store files larger than this are not read.
inline constexpr std::size_t kMaxStoreFileBytes = 16u << 20;

//
// 'CopyPreferenceFileURL()' - The path of a store file in the "Norvi" folder
// of the machine-wide support folder; the folder is created when missing.
//
// Returns nothing when the folder cannot be made, or when the file name is
// empty or would lead out of the folder ("/", ".", "..").
//
std::optional<std::string> CopyPreferenceFileURL(std::string_view fileName);

//
// 'CopyXMLData()' - Read a store file as a dictionary.
//
// Never creates the store's folder.  Returns nothing when the file cannot be
// found or read.  A file that is not
// a property list, or whose top level is not a dictionary, writes
// "CopyXMLData()::CFPropertyListCreateFromXMLData() error: " and the reason
// to standard error and also returns nothing.
//
std::optional<plist::Value> CopyXMLData(std::string_view fileName);

//
// 'loadWatermarkList()' - The store's entry names.
//
// Returns true when "WatermarkListEntries" is an array in the store; then
// out (when not null) receives a copy of it and addItem (when set) is called
// with each text item in order.  Otherwise false, and neither is touched.
//
bool loadWatermarkList(std::string_view fileName,
                       const std::function<void(const std::string&)>& addItem, plist::Array* out);

//
// Writers read the store, change it and replace the file.  A store that does
// not exist yet is started empty by the two save functions; a store file that
// exists but cannot be read (too large, corrupt, unreadable, not a regular
// file) is never replaced: the writer fails with the read status, says so on
// standard error, and the file stays byte for byte as it was.
//

//
// 'saveWatermarkList()' - Store the list of entry names.
//
// Returns kStatusOk, kStatusBadInput for a null list, the read status of a
// store that cannot be read, or the status of the write.
//
[[nodiscard]] Status saveWatermarkList(std::string_view fileName, const plist::Array* list);

//
// 'watermarkRecordFromEntry()' - Fill a record from an entry dictionary.
// Each key present with a usable value sets its field; other fields stay as
// they were.  Texts that do not fit their field leave it empty; numbers of the
// wrong kind or out of their field's range are not used.
//
void watermarkRecordFromEntry(const plist::Value& entry, WatermarkRecord& record);

//
// 'watermarkEntryFromRecord()' - The 20-key entry dictionary for a record.
//
plist::Value watermarkEntryFromRecord(const WatermarkRecord& record);

//
// 'loadWatermarkData()' - Load the entry of that name into the record.
//
// Returns true when the entry exists (a dictionary).  When the store or the
// entry is missing, the whole record is zeroed and false returned.
//
bool loadWatermarkData(std::string_view fileName, std::string_view entryName,
                       WatermarkRecord& record);

//
// 'saveWatermarkData()' - Store the record under its entry name (its text for
// a text watermark, else its file name), replacing an entry of that name.  A
// record whose entry name is "WatermarkListEntries" is not stored
// (kStatusBadInput): it would overwrite the list.
//
// Returns kStatusOk, kStatusBadInput, a read status or the write's status.
//
[[nodiscard]] Status saveWatermarkData(std::string_view fileName, const WatermarkRecord& record);

//
// 'removeWatermarkData()' - Remove the named entry and write the store.
//
// Returns kStatusOk; kStatusNotFound when there is no store or no such entry
// (nothing written); kStatusBadInput for the list's key; a read status or the
// write's status.
//
[[nodiscard]] Status removeWatermarkData(std::string_view fileName, std::string_view entryName);

//
// 'loadFontData()' - Append the data stored under key to buffer.
//
// Returns true when the key holds data.
//
bool loadFontData(std::string_view fileName, std::string_view key, plist::Data& buffer);

//
// 'storeFontData()' - Set key to the data and write the store; only when the
// store exists and can be read.
//
// Returns kStatusOk, kStatusNotFound (no store), a read status or the write's.
//
[[nodiscard]] Status storeFontData(std::string_view fileName, std::string_view key,
                                   const plist::Data& value);

//
// 'CopyUserPreferences()' - A property list from the user's preferences folder.
//
// Returns nothing when it cannot be read.
//
std::optional<plist::Value> CopyUserPreferences(std::string_view fileName);

//
// 'WriteUserPreferences()' - Replace a file of the user's preferences folder
// with the property list (the folder is created when missing).
//
// Returns true on success; on failure writes "WriteUserPreferences() failed
// (%d)" with the status code to standard error.  A file that exists but
// cannot be read as a property list is not replaced (it is said why first).
//
bool WriteUserPreferences(std::string_view fileName, const plist::Value& value);

} // namespace norvi::faxdata
