// The windowing toolkit as the panes see it: windows, controls, events and dialogs on Qt6 Widgets.
//
// This header names no Qt type, so code that only moves values between
// controls and tickets compiles without Qt; QtBridge.h converts the handles
// for code that draws with Qt directly.
//
// Model: a window comes from an interface file (Qt Designer .ui); controls are
// its widgets, identified by (four-character signature, number) through their
// object name "<SIG>_<number>" (for example "NPop_5001").  Control bounds are
// in the coordinates of the window that holds the control.  Events go to
// handlers installed on a control's or a window's event target; handlers run
// most recently installed first, and one that returns kStatusEventNotHandled
// passes the event on.  All state lives on the Qt objects themselves, so that
// every plug-in's copy of this layer sees the same handlers.
//
// Linkage, decided: the toolkit stays a static library, one copy in every
// plug-in (and one in the host), not one shared library.
// - A plug-in stays one self-contained shared object that exports only its
//   factory: its version script makes the toolkit's symbols local with the
//   hooks, so no plug-in's hooks or toolkit calls can bind to another
//   plug-in's, whatever order and flags the host loads them with, and a
//   bundle needs no library search path to load.
// - Qt's own types live in Qt's shared libraries, so every copy sees one
//   QObject, QWidget and meta-type registry.  The toolkit's own state never
//   sits in a variable of one copy: it is kept in dynamic properties and in
//   plain QObject children found by name, and no copy casts to a class of
//   another copy.  A handler list or list callbacks stored on a widget by one
//   copy are read by another with the same layout, which holds because the
//   host and its plug-ins are built from one tree.
// - The cost is size: about 90 KB of code per copy, under half a megabyte
//   for five panes, against a shared library's search path, exported API
//   and symbols shared by every plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace norvi::toolkit
{

using FourCharCode = std::uint32_t;

//
// 'FourCC()' - The four-character code of a literal: FourCC("NJOB").
//
constexpr FourCharCode
FourCC(const char (&s)[5])
{
    return static_cast<FourCharCode>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<FourCharCode>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<FourCharCode>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<FourCharCode>(static_cast<unsigned char>(s[3]));
}

std::string fourCCString(FourCharCode code);                         // "NJOB"
std::optional<FourCharCode> fourCCFromString(std::string_view text); // exactly four bytes

struct ControlID // how panes name their controls
{
    FourCharCode signature = 0; // the plug-in's four-character code
    std::int32_t id = 0;        // the number chosen in the interface file
    bool operator==(const ControlID&) const = default;
};

struct Rect // a rectangle in window coordinates (pixels, y downwards)
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    int
    width() const
    {
        return right - left;
    }
    int
    height() const
    {
        return bottom - top;
    }
    bool operator==(const Rect&) const = default;
};

struct OpaqueControl;
struct OpaqueWindow;
using ControlRef = OpaqueControl*; // a widget
using WindowRef = OpaqueWindow*;   // a top-level widget

enum class ControlKind
{
    Unknown,
    UserPane, // a plain container
    PushButton,
    CheckBox,
    RadioButton,
    PopUp, // value = selected item, from 1
    EditText,
    StaticText,
    TextView, // multi-line text
    Slider,
    Tabs, // value = selected tab, from 1; sub-controls are the tab panes
    GroupBox,
    ListView,
    DateTime,
};

// --- Windows -------------------------------------------------------------

//
// 'createWindowFromFile()' - Load a .ui file and return its top-level widget,
// which must be named windowName.  The caller disposes of the window.
//
// Returns kStatusNotFound when the file cannot be read or has no widget of
// that name, kStatusBadInput when it does not load.
//
[[nodiscard]] Status createWindowFromFile(const std::string& uiFile, std::string_view windowName,
                                          WindowRef* out);

//
// 'makeWindow()' - A new empty top-level window of the given content size.
//
WindowRef makeWindow(std::string_view title, int width, int height);

void disposeWindow(WindowRef window);
void showWindow(WindowRef window);
void hideWindow(WindowRef window);
ControlRef windowRootControl(WindowRef window);   // the content widget itself
WindowRef windowOfControl(ControlRef control);    // the window holding the control
Rect windowContentBounds(WindowRef window);       // (0, 0, height, width)
ControlRef windowDefaultButton(WindowRef window); // the push button marked default, or null
ControlRef windowCancelButton(WindowRef window);  // the button sending kCommandCancel, or null

// --- Controls ------------------------------------------------------------

//
// 'findControl()' - The control of the window (at any depth) with this ID.
// The out value is cleared first.  Returns kStatusNotFound when there is none.
//
[[nodiscard]] Status findControl(WindowRef window, ControlID id, ControlRef* out);

std::optional<ControlID> controlID(ControlRef control);
void setControlID(ControlRef control, ControlID id);
ControlKind controlKind(ControlRef control);

//
// 'subControlCount()', 'subControl()' - The controls directly inside a
// container, in creation order; index from 1.  A tab control's sub-controls
// are its panes.
//
int subControlCount(ControlRef control);
ControlRef subControl(ControlRef control, int index);

//
// 'makeUserPane()' - A new empty container inside parent at bounds.
//
ControlRef makeUserPane(ControlRef parent, Rect bounds);

//
// 'embedControl()' - Move a control (from any window) into parent, keeping
// its bounds in window coordinates.  Returns kStatusBadInput for null controls
// or when parent lies inside the control.
//
[[nodiscard]] Status embedControl(ControlRef control, ControlRef parent);
void disposeControl(ControlRef control);

Rect controlBounds(ControlRef control);
void setControlBounds(ControlRef control, Rect bounds);
void setControlVisibility(ControlRef control, bool visible, bool draw);
bool isControlVisible(ControlRef control); // its own visibility, whatever its parents'
void setControlEnabled(ControlRef control, bool enabled);
bool isControlEnabled(ControlRef control);
void drawControl(ControlRef control); // schedule a redraw

std::int32_t controlValue(ControlRef control);
void setControlValue(ControlRef control, std::int32_t value);
std::int32_t controlMinimum(ControlRef control);
void setControlMinimum(ControlRef control, std::int32_t value);
std::int32_t controlMaximum(ControlRef control);
void setControlMaximum(ControlRef control, std::int32_t value);

std::string controlTitle(ControlRef control); // button, check box, group box, tab or label text
void setControlTitle(ControlRef control, std::string_view title);
std::string controlText(ControlRef control); // edit field, text view or static text
void setControlText(ControlRef control, std::string_view text);
void setControlHelpTag(ControlRef control, std::string_view text);
void setControlFontBold(ControlRef control, bool bold);
void setControlReadOnly(ControlRef control, bool readOnly);
void controlSelection(ControlRef control, int* start, int* end); // edit fields, in characters
void setControlSelection(ControlRef control, int start, int end);

// Named byte properties, as (creator, tag) pairs; they live as long as the control.
void setControlProperty(ControlRef control, FourCharCode creator, FourCharCode tag,
                        std::span<const std::uint8_t> bytes);
[[nodiscard]] Status controlProperty(ControlRef control, FourCharCode creator, FourCharCode tag,
                                     std::vector<std::uint8_t>* out);
void removeControlProperty(ControlRef control, FourCharCode creator, FourCharCode tag);
void setControlReference(ControlRef control, void* reference);
void* controlReference(ControlRef control);

// The command a button sends when clicked (property "command" in the .ui file).
void setControlCommand(ControlRef control, FourCharCode command);
FourCharCode controlCommand(ControlRef control);

// --- Pop-up menus (items from 1) -------------------------------------------

int popUpItemCount(ControlRef popUp);
void deleteAllPopUpItems(ControlRef popUp);
void appendPopUpItem(ControlRef popUp, std::string_view text);
std::string popUpItemText(ControlRef popUp, int item);
void setPopUpItemEnabled(ControlRef popUp, int item, bool enabled);
bool isPopUpItemEnabled(ControlRef popUp, int item);
void setPopUpItemHelpTag(ControlRef popUp, int item, std::string_view text);
std::string popUpItemHelpTag(ControlRef popUp, int item);
void setPopUpItemCommand(ControlRef popUp, int item, FourCharCode command);
FourCharCode popUpItemCommand(ControlRef popUp, int item);
void setPopUpItemReference(ControlRef popUp, int item, std::int64_t reference);
std::int64_t popUpItemReference(ControlRef popUp, int item);

// --- Sliders ---------------------------------------------------------------

using ControlActionProc = void (*)(ControlRef control);

//
// 'setControlAction()' - Called on every value change while the user drags.
//
void setControlAction(ControlRef control, ControlActionProc action);

// --- List views --------------------------------------------------------------

using ListItemID = std::uint32_t;
using ListPropertyID = FourCharCode; // a column, named in the .ui file's "columns" property

enum class ListNotification
{
    ItemSelected,
    ItemDeselected,
    ItemDoubleClicked, // item 0: on the empty space below the rows
    SelectionChanged,
    UserStateChanged, // for example a column resized
};

struct ListCallbacks // how a list view asks its owner for data
{
    // Text of one cell; kStatusPropertyNotSupported leaves it empty.
    Status (*itemData)(ControlRef list, ListItemID item, ListPropertyID column, std::string* text,
                       void* userData) = nullptr;
    // True when a sorts before b in the column.
    bool (*compare)(ControlRef list, ListItemID a, ListItemID b, ListPropertyID column,
                    void* userData) = nullptr;
    void (*notification)(ControlRef list, ListItemID item, ListNotification message,
                         void* userData) = nullptr;
    void* userData = nullptr;
};

void setListCallbacks(ControlRef list, const ListCallbacks& callbacks);
std::vector<ListPropertyID> listColumns(ControlRef list);
void removeListColumn(ControlRef list, ListPropertyID column);
void addListItems(ControlRef list, std::span<const ListItemID> items);
void removeListItems(ControlRef list, std::span<const ListItemID> items); // empty: all items
std::vector<ListItemID> listItems(ControlRef list);                       // in shown order
std::vector<ListItemID> selectedListItems(ControlRef list);
void setSelectedListItems(ControlRef list, std::span<const ListItemID> items);
void revealListItem(ControlRef list, ListItemID item);
void updateListItems(ControlRef list); // ask itemData again for every cell
void sortList(ControlRef list, ListPropertyID column);

// --- Date and time -----------------------------------------------------------

struct DateTime // a local calendar time
{
    int year = 1904;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const DateTime&) const = default;
};

DateTime dateTimeValue(ControlRef control);
void setDateTimeValue(ControlRef control, const DateTime& value);

// --- Events --------------------------------------------------------------------

inline constexpr FourCharCode kEventClassCommand = FourCC("cmds");
inline constexpr std::uint32_t kEventCommandProcess = 1;
inline constexpr FourCharCode kEventClassMenu = FourCC("menu");
inline constexpr std::uint32_t kEventMenuEnableItems = 8; // a menu is about to show
inline constexpr FourCharCode kEventClassControl = FourCC("cntl");
inline constexpr std::uint32_t kEventControlHit = 1;
inline constexpr std::uint32_t kEventControlDraw = 4;
inline constexpr std::uint32_t kEventControlValueFieldChanged = 151; // edit text changed
inline constexpr FourCharCode kEventClassTextInput = FourCC("text");
inline constexpr std::uint32_t kEventTextInputUnicodeForKeyEvent = 2;
inline constexpr FourCharCode kEventClassMouse = FourCC("mous");
inline constexpr std::uint32_t kEventMouseEntered = 8;
inline constexpr std::uint32_t kEventMouseExited = 9;
inline constexpr FourCharCode kEventClassPrinting = FourCC("prnt");
inline constexpr std::uint32_t kEventPrintingResizePane = FourCC("rqsz"); // the pane wants a height

inline constexpr FourCharCode kEventParamDirectObject = FourCC("----");
inline constexpr FourCharCode kEventParamPaneHeight = FourCC("pdeh"); // unsigned 32-bit

inline constexpr FourCharCode kCommandHelp = FourCC("help");
inline constexpr FourCharCode kCommandOK = FourCC("ok  ");     // the standard OK command
inline constexpr FourCharCode kCommandCancel = FourCC("not!"); // the standard Cancel command

// Control characters that key events report for editing keys.
inline constexpr char16_t kBackspaceChar = 8;
inline constexpr char16_t kTabChar = 9;
inline constexpr char16_t kReturnChar = 13;
inline constexpr char16_t kLeftArrowChar = 28;
inline constexpr char16_t kRightArrowChar = 29;
inline constexpr char16_t kUpArrowChar = 30;
inline constexpr char16_t kDownArrowChar = 31;
inline constexpr char16_t kDeleteChar = 127;

struct Command // the direct object of a command event
{
    FourCharCode commandID = 0;   // the button's or menu item's command, 0 when none
    ControlRef control = nullptr; // the button or pop-up it came from
    int menuItem = 0;             // for pop-ups, the chosen item from 1
};

struct OpaqueEvent;
struct OpaqueEventTarget;
struct OpaqueHandlerCall;
struct OpaqueEventHandler;
struct OpaqueTrackingRegion;
struct OpaqueDrawContext;
using EventRef = OpaqueEvent*;
using EventTargetRef = OpaqueEventTarget*;
using EventHandlerCallRef = OpaqueHandlerCall*;
using EventHandlerRef = OpaqueEventHandler*;
using MouseTrackingRef = OpaqueTrackingRegion*;
using DrawContextRef = OpaqueDrawContext*;

using EventHandlerProc = Status (*)(EventHandlerCallRef call, EventRef event, void* userData);

struct EventTypeSpec
{
    FourCharCode eventClass;
    std::uint32_t kind;
};

EventRef createEvent(FourCharCode eventClass, std::uint32_t kind); // release with releaseEvent
void releaseEvent(EventRef event);
FourCharCode eventClass(EventRef event);
std::uint32_t eventKind(EventRef event);

void setEventParameter(EventRef event, FourCharCode name, ControlRef value);
void setEventParameter(EventRef event, FourCharCode name, std::uint32_t value);
void setEventParameter(EventRef event, FourCharCode name, const Command& value);
[[nodiscard]] Status eventParameter(EventRef event, FourCharCode name, ControlRef* out);
[[nodiscard]] Status eventParameter(EventRef event, FourCharCode name, std::uint32_t* out);
[[nodiscard]] Status eventParameter(EventRef event, FourCharCode name, Command* out);

std::u16string eventText(EventRef event);           // typed text of a text-input event
DrawContextRef eventDrawContext(EventRef event);    // painter of a draw event
std::int32_t eventTrackingRegionID(EventRef event); // region of a mouse entered/exited event
void* eventTrackingRegionReference(EventRef event);

EventTargetRef windowEventTarget(WindowRef window);
EventTargetRef controlEventTarget(ControlRef control);

[[nodiscard]] Status installEventHandler(EventTargetRef target, EventHandlerProc handler,
                                         std::span<const EventTypeSpec> types, void* userData,
                                         EventHandlerRef* out);
[[nodiscard]] Status removeEventHandler(EventHandlerRef handler);

//
// 'callNextEventHandler()' - Run the rest of the chain (ending in the
// control's standard behaviour, such as inserting typed text) from inside a
// handler, and return its status.
//
[[nodiscard]] Status callNextEventHandler(EventHandlerCallRef call, EventRef event);

//
// 'sendEventToTarget()' - Run the handlers of a target (a control's, then its
// window's) for the event.  Returns the handling status, or
// kStatusEventNotHandled when no handler took it.
//
[[nodiscard]] Status sendEventToTarget(EventTargetRef target, EventRef event);

//
// 'sendCommand()' - Send a command event with this command to a window, as
// a button with that command would.
//
[[nodiscard]] Status sendCommand(WindowRef window, FourCharCode command);

//
// 'simulateUserSetValue()' - Change a control's value as the user would: the
// value (item, check state, slider position, tab or text) changes and the
// control's events are sent.  For tests and scripted runs.  Returns
// kStatusBadInput when the control cannot take the value or refuses it
// (see userValueRefusal).
//
[[nodiscard]] Status simulateUserSetValue(ControlRef control, std::string_view value);

//
// 'userValueRefusal()' - Why a user could not give the control this value:
// empty when they could, else "the control is disabled" or, for a pop-up
// item that is disabled, "the item 'TEXT' is disabled".  A disabled control
// or item takes no click, so simulateUserSetValue refuses it too
// (kStatusBadInput).
//
std::string userValueRefusal(ControlRef control, std::string_view value);

//
// 'simulateUserPress()' - Click a button (push, bevel, radio, check box or
// link) as the user would: its hit event, then its command, go out.
// Returns kStatusBadInput for other controls.
//
[[nodiscard]] Status simulateUserPress(ControlRef control);

//
// 'simulateUserType()' - Clear an edit field or text view, then type text
// one character at a time as key presses, so that key filters see every key
// and refuse what they refuse.  Returns kStatusBadInput for other controls.
//
[[nodiscard]] Status simulateUserType(ControlRef control, std::string_view text);

//
// 'simulateUserSelectRow()', 'simulateUserSelectText()' - Click a row of a
// list view: by its place in the shown order (from 0), or the first row
// whose first visible cell reads text.  The list's selection callbacks run
// as for the user's click.  Returns kStatusBadInput for other controls and
// kStatusNotFound when there is no such row.
//
[[nodiscard]] Status simulateUserSelectRow(ControlRef list, int row);
[[nodiscard]] Status simulateUserSelectText(ControlRef list, std::string_view text);

// --- Mouse tracking and cursors --------------------------------------------------

//
// 'createMouseTrackingRegion()' - Report mouse-entered and -exited events to
// the window of the control while the pointer crosses it.
//
[[nodiscard]] Status createMouseTrackingRegion(ControlRef over, std::int32_t id, void* reference,
                                               MouseTrackingRef* out);
void releaseMouseTrackingRegion(MouseTrackingRef region);

enum class CursorShape
{
    Arrow,
    PointingHand,
};
void setCursorShape(ControlRef control, CursorShape shape);

// --- Drawing (inside draw events) -----------------------------------------------

struct Color // 16-bit channels
{
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
};

void clipToRect(DrawContextRef context, Rect bounds); // in the control's own coordinates
void eraseRect(DrawContextRef context, Rect bounds);
void fillRect(DrawContextRef context, Rect bounds, Color color);
bool drawImageFile(DrawContextRef context, const std::string& file,
                   Rect bounds); // scaled to bounds
void setControlTextColor(ControlRef control, Color color, bool underline);

// --- Modal loops and alerts -----------------------------------------------------

//
// 'runModalLoopForWindow()' - Show the window application-modal and run a
// nested event loop until quitModalLoopForWindow.
//
[[nodiscard]] Status runModalLoopForWindow(WindowRef window);
[[nodiscard]] Status quitModalLoopForWindow(WindowRef window);

// --- Calls handed to the event thread -----------------------------------------

struct OpaqueCallQueue;
using CallQueueRef = OpaqueCallQueue*;

//
// 'makeCallQueue()' - A queue of calls that run on the event thread, each
// once, in the order posted, when the event loop next runs.  Make it on the
// event thread.
//
CallQueueRef makeCallQueue();

//
// 'postCall()' - Queue call; safe from any thread while the queue lives.
//
void postCall(CallQueueRef queue, std::function<void()> call);

//
// 'disposeCallQueue()' - Drop the queue on the event thread: calls not yet
// run never run (they are destroyed here).  No thread may post to it any more.
//
void disposeCallQueue(CallQueueRef queue);

//
// 'isModalLoopRunning()' - True while runModalLoopForWindow runs for the
// window and nothing has asked it to quit yet.
//
bool isModalLoopRunning(WindowRef window);

enum class AlertType
{
    Note,
    Caution,
    Stop,
};

struct AlertSpec
{
    AlertType type = AlertType::Note;
    std::string title;
    std::string message;
    std::string defaultButton; // item 1
    std::string cancelButton;  // item 2; empty for none
};

//
// 'runAlert()' - Show a modal alert; returns 1 for the default button, 2 for
// the cancel button.  When NORVI_ALERT_ANSWER is "1" or "2" no window is
// shown and that answer is returned (scripted runs).
//
int runAlert(const AlertSpec& alert);

//
// 'runChooseFile()' - Ask for a file to open in a modal file chooser with
// this title and name filter (for example "Pictures (*.png *.jpg)").
// Returns the chosen path; empty when cancelled.  When NORVI_FILE_CHOICE is
// set no window is shown and its value is the answer (scripted runs; an
// empty value cancels).
//
std::string runChooseFile(const std::string& title, const std::string& filter);

//
// 'alertBeep()' - Sound the alert beep.  Beeps are counted for tests.
//
void alertBeep();
int alertBeepCount();

} // namespace norvi::toolkit
