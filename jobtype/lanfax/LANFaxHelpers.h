// What the LAN fax dialogs share: their windows, texts, alerts, input limits, pictures, help and
// the recipient list views.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "faxdata/FaxRecipient.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::lanfax
{

using toolkit::ControlRef;
using toolkit::FourCC;
using toolkit::FourCharCode;
using toolkit::WindowRef;

// Signature of every control of the LAN fax windows.
inline constexpr FourCharCode kLANFaxSignature = FourCC("NPDE");

// The folder of interface files among the bundle's resources: one "<window>.ui" per window.
inline constexpr std::string_view kLANFaxInterface = "LANFAX";

// Standard commands of dialog buttons.
inline constexpr FourCharCode kCommandOK = FourCC("ok  ");
inline constexpr FourCharCode kCommandCancel = FourCC("not!");
inline constexpr FourCharCode kCommandHelp = FourCC("Nhlp");

// Modal dialog results.
inline constexpr int kResultNone = 0; // the window could not be made
inline constexpr int kResultOK = 1;
inline constexpr int kResultCancel = 2;

// Control properties of the input limit (creator kLANFaxSignature).
inline constexpr FourCharCode kInputLengthProperty = FourCC("Nlen"); // 32-bit maximum
inline constexpr FourCharCode kInputCharsProperty = FourCC("Nchr");  // allowed characters

// The characters of dialling strings, and the longest dialled number.
inline constexpr std::string_view kFaxDialingCharacters = "0123456789*#=:!,/S$<>ABCD";
// What a typed fax number may hold: the dialling characters and the spaces, brackets, dashes,
// plus signs and dots that address-book numbers are written with; the dialling string leaves
// those out, for typed and address-book numbers alike.
inline constexpr std::string_view kFaxNumberCharacters = "0123456789*#=:!,/S$<>ABCD ()-+.";
inline constexpr int kMaxDialingCharacters = 50;
inline constexpr std::size_t kMaxRecipients = 1000;

// The text standing in for a key missing from the default string table.
inline constexpr std::string_view kStringNotFound = "STRING NOT FOUND";

//
// 'lanfaxString()' - The text of a key in the "LANFax" table (the key itself
// when the table lacks it).
//
std::string lanfaxString(const Bundle* bundle, std::string_view key);

//
// 'defaultTableString()' - The text of a key in the "Localizable" table, or
// "STRING NOT FOUND" when it lacks it.
//
std::string defaultTableString(const Bundle* bundle, std::string_view key);

//
// 'formatMessage()' - Replace each "%@" of a format, in order, by the next
// argument; "%%" gives "%".  Missing arguments give empty texts.
//
std::string formatMessage(std::string_view format, std::span<const std::string> arguments);

//
// 'setOption()', 'removeOption()' - Set or remove a key of a dictionary
// value; nothing when it is not a dictionary.
//
void setOption(plist::Value& dictionary, std::string_view key, plist::Value value);
void removeOption(plist::Value& dictionary, std::string_view key);

//
// 'focusControl()' - Put the keyboard focus in a control.
//
void focusControl(ControlRef control);

//
// 'characterCount()' - Number of characters (code points) of a UTF-8 text.
//
std::size_t characterCount(std::string_view text);

//
// Alerts go through one runner, so that tests can watch and answer them.  The
// default runner is the toolkit's runAlert.
//
using AlertRunner = std::function<int(const toolkit::AlertSpec&)>;
void setAlertRunner(AlertRunner runner); // an empty runner restores the default
int runLANFaxAlert(const toolkit::AlertSpec& alert);

//
// 'LANFaxWindow' - One window of the LAN fax interface for the life of a
// dialog: made from "LANFAX/<name>.ui" of the bundle with its texts
// translated through "LANFax", run modally, disposed of with this object.
//
class LANFaxWindow
{
  public:
    LANFaxWindow(const Bundle* bundle, std::string_view name);
    ~LANFaxWindow();
    LANFaxWindow(const LANFaxWindow&) = delete;
    LANFaxWindow& operator=(const LANFaxWindow&) = delete;

    bool
    valid() const
    {
        return window_ != nullptr;
    }
    WindowRef
    window() const
    {
        return window_;
    }

    // The control with this number (signature NPDE); null when there is none.
    ControlRef control(std::int32_t id) const;

    //
    // 'installHandler()' - Install an event handler on the window; it is
    // removed with the window.
    //
    [[nodiscard]] Status installHandler(toolkit::EventHandlerProc handler,
                                        std::span<const toolkit::EventTypeSpec> types,
                                        void* userData);

    // Run the modal loop until finish(); returns the result.
    int run();
    void finish(int result);
    int
    result() const
    {
        return result_;
    }

  private:
    WindowRef window_ = nullptr;
    std::vector<toolkit::EventHandlerRef> handlers_;
    int result_ = kResultCancel;
};

//
// 'installControlHandler()' - Install an event handler on a control; it is
// removed when the control is destroyed.
//
[[nodiscard]] Status installControlHandler(ControlRef control, toolkit::EventHandlerProc handler,
                                           std::span<const toolkit::EventTypeSpec> types,
                                           void* userData);

//
// 'commandOf()' - The command of a command-process event; 0 for other events.
//
FourCharCode commandOf(toolkit::EventRef event);

//
// 'directControl()' - The control an event is about; null when none.
//
ControlRef directControl(toolkit::EventRef event);

//
// 'isControl()' - Whether a control is the window's control with that number.
//
bool isControl(ControlRef control, std::int32_t id);

// --- Input limits -------------------------------------------------------------------

//
// 'LimitInputLengthAndCharacters()' - Limit what an edit field holds: at
// most maximum characters (no limit when maximum <= 0) and only characters
// of allowed (no limit when empty).  A refused keystroke beeps and leaves
// the field unchanged; editing keys always pass; a key typed over a
// selection may replace it.  A paste is typed key by key.  Text that comes
// in any other way (set by the program or a script, an input method) loses
// the characters the field refuses and is cut to the maximum, and so does
// the text the field holds when it is called.
//
void LimitInputLengthAndCharacters(ControlRef field, int maximum, std::string_view allowed);

//
// 'limitedControlText()' - The field's text within the limits
// LimitInputLengthAndCharacters gave it (its whole text without limits):
// what OK stores, whatever route the text came by.
//
std::string limitedControlText(ControlRef field);

// --- Text views, tabs, menus ---------------------------------------------------------------

//
// 'SetupTextViewControl()' - Make a multi-line text control a read-only,
// word-wrapping view without a focus ring, in fontSize points, showing nothing.
//
void SetupTextViewControl(ControlRef control, double fontSize);

//
// 'UpdateSummaryTextView()' - Show a text in the view.  Returns
// kStatusBadInput for a null control.
//
[[nodiscard]] Status UpdateSummaryTextView(ControlRef control, std::string_view text);

//
// 'UpdateTabControl()' - Show the pane of the tab control's value (from 1)
// and hide and disable the others.
//
void UpdateTabControl(ControlRef tabControl, std::span<const ControlRef> panes);

// One entry of a setting map: a localisation key, its ticket value and command.
struct SettingMapEntry
{
    std::string_view key;     // localisation key ("_PageSize_Letter")
    std::int32_t ticketValue; // the value written to the ticket
    FourCharCode command;     // the item's command; 0 for none
};

// The placeholder value whose title depends on the job context.
inline constexpr std::int32_t kSettingMapPlaceholder = INT32_MIN;

// The cover page size map.
inline constexpr SettingMapEntry kCoverPageSizeMap[] = {
    {"_PageSize_Letter", 1, 0},
    {"_PageSize_A4", 4, 0},
};

//
// 'PopulatePopupButtonFromMap()' - Replace a pop-up's items by the map's
// entries: localised texts ("UseJobSetting" or "PrinterDefault" for the
// placeholder, depending on jobContext), the given command (or the entry's
// when 0), the ticket value as the item's reference.  Returns the item count.
//
int PopulatePopupButtonFromMap(const Bundle* bundle, ControlRef popUp,
                               std::span<const SettingMapEntry> map, bool jobContext,
                               FourCharCode command);

//
// 'DisplayHelp()' - Open a page of the bundle's help book through the
// platform's opener.  Returns kStatusBadInput without a help book.
//
[[nodiscard]] Status DisplayHelp(const Bundle* bundle, std::string_view pagePath,
                                 std::string_view anchor = {});

// --- Pictures --------------------------------------------------------------------------

//
// 'ImageImportManager' - The dialogs' picture cache: every file under a
// folder (at any depth), known by its file name and by "<folder>/<file>".
// All instances share one cache, which a new construction fills afresh.
//
class ImageImportManager
{
  public:
    explicit ImageImportManager(const std::string& folder);
    // The file recorded under a name; empty when none.
    static std::string pathForFilename(std::string_view name);
};

//
// 'DrawImage()' - Show a cached picture in a control at its natural size,
// top-left aligned; a name the cache does not know draws nothing.
//
void DrawImage(std::string_view fileName, ControlRef control, bool keepBackground);

// --- Recipient list views -----------------------------------------------------------------

//
// 'RecipientView' - A list view showing recipients through the shared item
// data and compare callbacks.  Item ids are given out here; the view holds a
// handle on each recipient it shows.
//
class RecipientView
{
  public:
    using Notify = std::function<void(toolkit::ListItemID, toolkit::ListNotification)>;

    void attach(ControlRef list, Notify notify);
    ControlRef
    list() const
    {
        return list_;
    }

    toolkit::ListItemID add(const faxdata::FaxRecipientRef& recipient);
    void reload(const faxdata::FaxRecipientList& recipients); // shows the list, scrolled to the top
    void removeItems(std::span<const toolkit::ListItemID> ids);
    std::vector<faxdata::FaxRecipientRef> selectedRecipients() const; // in shown order
    faxdata::FaxRecipientRef recipient(toolkit::ListItemID id) const;
    void redraw() const;

  private:
    static Status itemData(ControlRef list, toolkit::ListItemID item,
                           toolkit::ListPropertyID column, std::string* text, void* userData);
    static bool compare(ControlRef list, toolkit::ListItemID a, toolkit::ListItemID b,
                        toolkit::ListPropertyID column, void* userData);
    static void notification(ControlRef list, toolkit::ListItemID item,
                             toolkit::ListNotification message, void* userData);

    ControlRef list_ = nullptr;
    Notify notify_;
    std::map<toolkit::ListItemID, faxdata::FaxRecipientRef> items_;
    toolkit::ListItemID next_ = 1;
};

// Columns of the recipient lists.
inline constexpr toolkit::ListPropertyID kColumnName = FourCC("NAME");
inline constexpr toolkit::ListPropertyID kColumnFax = FourCC("FAX ");
inline constexpr toolkit::ListPropertyID kColumnPhone = FourCC("PHON");
inline constexpr toolkit::ListPropertyID kColumnEmail = FourCC("EMAL");
inline constexpr toolkit::ListPropertyID kColumnOrganization = FourCC("ORG ");
inline constexpr toolkit::ListPropertyID kColumnMailbox = FourCC("MBOX");
inline constexpr toolkit::ListPropertyID kColumnGroup = FourCC("GRP ");

//
// 'recipientColumnText()' - A recipient's value in a column; nothing when unset.
//
std::optional<std::string> recipientColumnText(const faxdata::FaxRecipient& recipient,
                                               toolkit::ListPropertyID column);

} // namespace norvi::lanfax
