// What the toolkit's files share: property names, conversions, event dispatch, control kinds.
//
// Not for the panes: they use Toolkit.h (and QtBridge.h to draw).  Every
// plug-in links its own copy of the toolkit, so nothing here keeps state in
// a variable: state lives on the Qt objects under the property names below,
// where every copy finds it.
#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/toolkit/QtBridge.h"
#include "platform/toolkit/Toolkit.h"

class QPainter;
class QTreeWidget;

namespace norvi::toolkit::detail
{

// --- Names on the Qt objects ----------------------------------------------------

inline constexpr const char* kArmedProperty = "norvi.armed";
inline constexpr const char* kCommandProperty = "command"; // four characters, settable in a .ui
inline constexpr const char* kColumnsProperty = "columns"; // "NAME,FAX ,PHON" on list views
inline constexpr const char* kReferenceProperty = "norvi.reference";
inline constexpr const char* kActionProperty = "norvi.action";
inline constexpr const char* kListCallbacksProperty = "norvi.listCallbacks";
inline constexpr const char* kListSelectionProperty = "norvi.listSelection";
inline constexpr const char* kRegionProperty = "norvi.trackingRegion";
inline constexpr const char* kModalLoopProperty = "norvi.modalLoop";
inline constexpr const char* kBeepCountProperty = "norvi.beepCount";
inline constexpr const char* kMinimumProperty = "norvi.minimum"; // pop-ups and tabs
inline constexpr const char* kHandlerListProperty = "norvi.handlers";
inline constexpr const char* kTargetName = "norvi.eventTarget"; // the handler list's holder
inline constexpr const char* kFilterName = "norvi.eventFilter";

inline constexpr int kItemCommandRole = Qt::UserRole + 1;   // pop-up item's command
inline constexpr int kItemReferenceRole = Qt::UserRole + 2; // pop-up item's reference
inline constexpr int kListItemRole = Qt::UserRole + 3;      // list row's item id

// --- Conversions --------------------------------------------------------------------

inline QString
toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string
toUtf8(const QString& text)
{
    return text.toStdString();
}

// --- Events ---------------------------------------------------------------------------

struct HandlerRecord // one installed handler
{
    std::vector<EventTypeSpec> types;
    EventHandlerProc proc = nullptr;
    void* userData = nullptr;
    bool removed = false;

    bool wants(FourCharCode eventClass, std::uint32_t kind) const;
};

using HandlerChain = std::vector<std::shared_ptr<HandlerRecord>>;

using EventParameter = std::variant<ControlRef, std::uint32_t, Command>;

struct EventData // what an EventRef points to
{
    FourCharCode eventClass = 0;
    std::uint32_t kind = 0;
    std::map<FourCharCode, EventParameter> parameters;
    std::u16string text;                    // text input
    QPainter* painter = nullptr;            // draw
    std::int32_t regionID = 0;              // mouse tracking
    void* regionReference = nullptr;        // mouse tracking
    std::function<Status()> standardAction; // what the control does when no handler takes it
};

inline EventData*
eventData(EventRef event)
{
    return reinterpret_cast<EventData*>(event);
}

inline EventRef
eventRef(EventData* event)
{
    return reinterpret_cast<EventRef>(event);
}

struct HandlerCall // one run through a chain of handlers
{
    HandlerChain chain;
    std::size_t next = 0;
    bool finished = false;
};

// Run the rest of a chain, then the standard action when no handler took the event.
Status runChain(HandlerCall& call, EventData* event);

// Append the widget's handlers for the event, the most recently installed first.
void collectHandlers(QWidget* widget, const EventData* event, HandlerChain& chain);

// The widget's own handlers, then its window's.
Status dispatch(QWidget* widget, EventData* event);
bool hasHandlers(QWidget* widget, FourCharCode eventClass, std::uint32_t kind, bool withWindow);

Status sendControlHit(QWidget* widget);
Status sendCommandFrom(QWidget* widget, const Command& command);
void sendControlEvent(QWidget* widget, FourCharCode eventClass, std::uint32_t kind);

// Make one widget send the toolkit's events (see armControls).
void armOne(QWidget* widget);

// The key press that types one character, as the keyboard would send it.
QKeyEvent keyPressFor(const QString& character);

struct TrackingRegion // what a MouseTrackingRef points to
{
    QPointer<QWidget> widget;
    std::int32_t id = 0;
    void* reference = nullptr;
};

// --- List views ---------------------------------------------------------------------------

QTreeWidget* asList(ControlRef control);
std::vector<ListPropertyID> allColumns(QTreeWidget* list);
void notifyList(QTreeWidget* list, ListItemID item, ListNotification message);
void listSelectionChanged(QTreeWidget* list);

// --- Control kinds ---------------------------------------------------------------------------

//
// 'ControlAdapter' - What one kind of control does for the toolkit's generic
// calls: its value and range, title and text, the Qt signals that become
// events, and what a scripted user does to it.  The defaults are those of a
// plain container; each kind overrides what it has.  A new kind of control
// is one adapter, added to the table in ControlKinds.cpp.
//
class ControlAdapter
{
  public:
    virtual ~ControlAdapter() = default;

    virtual ControlKind kind() const = 0;
    virtual bool handles(QWidget* widget) const = 0; // the widget is of this kind

    // Connect the widget's Qt signals to the toolkit's events.
    virtual void
    arm(QWidget*) const
    {
    }
    // A mouse button went down on the control.
    virtual void
    mousePressed(QWidget*) const
    {
    }
    // Its child widgets are parts of it (a combo box's line edit), not controls.
    virtual bool
    ownsChildWidgets() const
    {
        return false;
    }
    // The controls directly inside it, in creation order.
    virtual std::vector<QWidget*>
    subControls(QWidget*) const
    {
        return {};
    }

    virtual std::int32_t
    value(QWidget*) const
    {
        return 0;
    }
    virtual void
    setValue(QWidget*, std::int32_t) const
    {
    }
    virtual std::int32_t
    minimum(QWidget*) const
    {
        return 0;
    }
    virtual void setMinimum(QWidget* widget, std::int32_t value) const;
    virtual std::int32_t
    maximum(QWidget*) const
    {
        return 0;
    }
    virtual void
    setMaximum(QWidget*, std::int32_t) const
    {
    }

    virtual QString title(QWidget* widget) const;
    virtual void setTitle(QWidget* widget, const QString& title) const;
    virtual QString text(QWidget* widget) const;
    virtual void setText(QWidget* widget, const QString& text) const;
    virtual void
    setReadOnly(QWidget*, bool) const
    {
    }

    // A user's change of the value, given as text (see simulateUserSetValue).
    virtual Status
    setUserValue(QWidget*, const QString&) const
    {
        return kStatusBadInput;
    }
    // A user's click (see simulateUserPress).
    virtual Status
    press(QWidget*) const
    {
        return kStatusBadInput;
    }
    // Empty the control before a user types into it; kStatusBadInput when it takes no typing.
    virtual Status
    clearForTyping(QWidget*) const
    {
        return kStatusBadInput;
    }
};

//
// 'adapterFor()' - The adapter of the widget's kind; a plain container's for
// widgets of no other kind.
//
const ControlAdapter& adapterFor(QWidget* widget);

} // namespace norvi::toolkit::detail
