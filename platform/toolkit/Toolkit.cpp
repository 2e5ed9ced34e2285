// The windowing toolkit as the panes see it: windows, controls, events and dialogs on Qt6 Widgets.
#include "platform/toolkit/Toolkit.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUiLoader>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <variant>

#include "platform/toolkit/QtBridge.h"

namespace norvi::toolkit
{

namespace
{

// Dynamic property names.  Every plug-in holds its own copy of this layer, so
// all shared state lives on the Qt objects, under these names.
constexpr const char* kArmedProperty = "norvi.armed";
constexpr const char* kCommandProperty = "command"; // four characters, settable in the .ui file
constexpr const char* kColumnsProperty = "columns"; // "NAME,FAX ,PHON" on list views
// Holds the control's reference pointer as an integer; when it was never set, reading it back
// gives null, because an absent property converts to zero.
constexpr const char* kReferenceProperty = "norvi.reference";
// A slider's action procedure, stored as an integer and read on each value change by the
// connection that armOne makes.
constexpr const char* kActionProperty = "norvi.action";
// The ListCallbacks structure copied byte for byte into a QByteArray; listCallbacks accepts the
// bytes only when their size matches the structure.
constexpr const char* kListCallbacksProperty = "norvi.listCallbacks";
// The selection last reported to the list's notification callback, as a list of item IDs;
// listSelectionChanged compares the new selection against it.
constexpr const char* kListSelectionProperty = "norvi.listSelection";
// A widget carries at most one tracking region under this name; creating another region replaces
// it.
constexpr const char* kRegionProperty = "norvi.trackingRegion";
// Address of the QEventLoop a modal window runs in; it is present only while that loop runs, and
// isModalLoopRunning tests exactly that.
constexpr const char* kModalLoopProperty = "norvi.modalLoop";
constexpr const char* kBeepCountProperty = "norvi.beepCount";
// A stored minimum for pop-ups and tabs, which have none of their own; controlMinimum uses 1 when
// it is absent.
constexpr const char* kPopUpMinimumProperty = "norvi.minimum";
// Object name of the child QObject that carries a widget's handler list; findHandlers looks the
// child up by this name.
constexpr const char* kTargetName = "norvi.eventTarget";
// Object name given to each EventFilter.
constexpr const char* kFilterName = "norvi.eventFilter";

// Item data roles: the first two hold a pop-up item's command and reference; the third holds a
// list row's item ID in column 0.
constexpr int kItemCommandRole = Qt::UserRole + 1;
constexpr int kItemReferenceRole = Qt::UserRole + 2;
constexpr int kListItemRole = Qt::UserRole + 3;

// Shorthand for toWidget. The cast checks nothing, so callers tell controls apart with
// qobject_cast on the result.
QWidget*
W(ControlRef c)
{
    return toWidget(c);
}

QString
qs(std::string_view s)
{
    // The length is passed explicitly, so the view needs no terminating null and keeps any
    // embedded nulls.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string
utf8(const QString& s)
{
    // In Qt 6, toStdString encodes as UTF-8, so qs and utf8 round-trip text.
    return s.toStdString();
}

// --- Events -------------------------------------------------------------------

struct HandlerRecord // one installed handler
{
    // The (class, kind) pairs this handler was installed for.
    std::vector<EventTypeSpec> types;
    EventHandlerProc proc = nullptr;
    void* userData = nullptr;
    // Set by removeEventHandler. A chain collected before the removal still holds the record, and
    // runChain skips it.
    bool removed = false;

    // True when any listed pair matches both class and kind exactly, so one handler can take
    // several event types.
    bool
    wants(FourCharCode cls, std::uint32_t kind) const
    {
        return std::any_of(types.begin(), types.end(), [&](const EventTypeSpec& t) {
            return t.eventClass == cls && t.kind == kind;
        });
    }
};

//
// 'HandlerList' - The handlers of one widget, appended as installed; dispatch
// runs them from the last one.  It hangs off a plain QObject child of the
// widget (found by name, so no copy of this layer casts another copy's type)
// and is freed when that child dies with the widget.
//
struct HandlerList
{
    // Kept in install order; collect walks the list backwards, so the newest handler runs first.
    std::vector<std::shared_ptr<HandlerRecord>> handlers;
};

// Property on the holder object that keeps the HandlerList address as an integer.
constexpr const char* kHandlerListProperty = "norvi.handlers";

// The widget pointer becomes null when the widget is destroyed. The record pointer expires once
// the list that owns it is freed. Together they let removeEventHandler see whether anything is
// left to detach.
struct HandlerHandle // what installEventHandler hands out
{
    QPointer<QWidget> widget;
    std::weak_ptr<HandlerRecord> record;
};

HandlerList*
findHandlers(QWidget* w)
{
    // Only direct children are searched, so looking up a window's list never finds the holder
    // belonging to a control inside that window.
    QObject* holder = w ? w->findChild<QObject*>(kTargetName, Qt::FindDirectChildrenOnly) : nullptr;
    return holder ? reinterpret_cast<HandlerList*>(
                        holder->property(kHandlerListProperty).value<quintptr>())
                  : nullptr;
}

HandlerList*
handlersFor(QWidget* w)
{
    // An existing list is reused; a holder is made only on the first install, so repeated installs
    // on one widget share one list.
    if (HandlerList* list = findHandlers(w))
        return list;
    auto* holder = new QObject(w);
    holder->setObjectName(kTargetName);
    auto* list = new HandlerList;
    holder->setProperty(kHandlerListProperty,
                        QVariant::fromValue(reinterpret_cast<quintptr>(list)));
    // The list has no Qt parent. It is freed when the holder QObject is destroyed, and the holder
    // is destroyed together with its parent widget.
    QObject::connect(holder, &QObject::destroyed, [list]() { delete list; });
    return list;
}

using Parameter = std::variant<ControlRef, std::uint32_t, Command>;

// Events built inside this layer live on the stack for a single dispatch. Events from createEvent
// live on the heap until releaseEvent.
struct EventData // what an EventRef points to
{
    FourCharCode eventClass = 0;
    std::uint32_t kind = 0;
    std::map<FourCharCode, Parameter> parameters;
    std::u16string text;         // text input
    QPainter* painter = nullptr; // draw
    std::int32_t regionID = 0;   // mouse tracking
    void* regionReference = nullptr;
    std::function<Status()> standardAction; // what the control does when no handler takes the event
};

EventData*
D(EventRef e)
{
    return reinterpret_cast<EventData*>(e);
}

EventRef
R(EventData* e)
{
    return reinterpret_cast<EventRef>(e);
}

// Its address is handed to handlers as the EventHandlerCallRef, so callNextEventHandler continues
// this same run from next. It lives only as long as the dispatch that created it.
struct HandlerCall // one run through a chain of handlers
{
    std::vector<std::shared_ptr<HandlerRecord>> chain;
    std::size_t next = 0;
    bool finished = false;
};

Status
runChain(HandlerCall& call, EventData* event)
{
    // next only grows, so each handler runs at most once per run, whether runChain or
    // callNextEventHandler reaches it.
    while (call.next < call.chain.size())
    {
        // The copied shared pointer keeps the record alive even when the handler removes itself
        // during its own call.
        std::shared_ptr<HandlerRecord> h = call.chain[call.next++];
        if (h->removed)
            continue;
        // The handler receives the call object, the event and the userData it was installed with.
        Status st = h->proc(reinterpret_cast<EventHandlerCallRef>(&call), R(event), h->userData);
        if (call.finished) // the handler ran the rest of the chain itself
            return st;
        // Any status other than kStatusEventNotHandled ends the run, errors included. For example,
        // with handlers A then B, A returning kStatusOk means B never runs.
        if (st != kStatusEventNotHandled)
        {
            call.finished = true;
            return st;
        }
    }
    call.finished = true;
    // Reached only when every handler declined. The standard action, if there is one, supplies the
    // result; otherwise the event stays unhandled.
    return event->standardAction ? event->standardAction() : kStatusEventNotHandled;
}

void
collect(QWidget* w, const EventData* e, std::vector<std::shared_ptr<HandlerRecord>>& chain)
{
    // Walks backwards so newer handlers come first. Records already removed, and records that do
    // not want this class and kind, are left out.
    if (HandlerList* t = findHandlers(w))
        for (auto it = t->handlers.rbegin(); it != t->handlers.rend(); ++it)
            if (!(*it)->removed && (*it)->wants(e->eventClass, e->kind))
                chain.push_back(*it);
}

// The widget's own handlers, then its window's.
Status
dispatch(QWidget* w, EventData* e)
{
    // The call object lives in this frame, so the call ref given to handlers is valid only during
    // this dispatch.
    HandlerCall call;
    collect(w, e, call.chain);
    // Order is the widget's own handlers, then its window's. A top-level widget is its own window,
    // so it is skipped here and its handlers do not run twice.
    if (w && w->window() != w)
        collect(w->window(), e, call.chain);
    return runChain(call, e);
}

bool
hasHandlers(QWidget* w, FourCharCode cls, std::uint32_t kind, bool withWindow)
{
    // A throwaway event, used only for its class and kind.
    EventData probe;
    probe.eventClass = cls;
    probe.kind = kind;
    std::vector<std::shared_ptr<HandlerRecord>> chain;
    collect(w, &probe, chain);
    // paint passes false, so only the control's own draw handlers decide whether it is
    // custom-drawn.
    if (withWindow && w->window() != w)
        collect(w->window(), &probe, chain);
    // True when at least one handler not yet removed matches.
    return !chain.empty();
}

Status
sendControlHit(QWidget* w)
{
    // The control goes in as the direct object. The returned status tells armOne whether any
    // handler took the hit.
    EventData e;
    e.eventClass = kEventClassControl;
    e.kind = kEventControlHit;
    e.parameters[kEventParamDirectObject] = toControl(w);
    return dispatch(w, &e);
}

Status
sendCommandFrom(QWidget* w, const Command& command)
{
    // A command event goes to the sending control's handlers first, then to its window's.
    EventData e;
    e.eventClass = kEventClassCommand;
    e.kind = kEventCommandProcess;
    e.parameters[kEventParamDirectObject] = command;
    return dispatch(w, &e);
}

void
sendSimple(QWidget* w, FourCharCode cls, std::uint32_t kind)
{
    EventData e;
    e.eventClass = cls;
    e.kind = kind;
    // The status is dropped; these events only inform the handlers.
    e.parameters[kEventParamDirectObject] = toControl(w);
    (void)dispatch(w, &e);
}

// --- List views -------------------------------------------------------------------

QTreeWidget*
asList(ControlRef c)
{
    // Null for anything that is not a QTreeWidget, and for null.
    return qobject_cast<QTreeWidget*>(W(c));
}

ListCallbacks
listCallbacks(QTreeWidget* t)
{
    // Stays default-constructed when nothing was stored, or when the stored bytes have a different
    // size.
    ListCallbacks cb;
    QByteArray bytes = t->property(kListCallbacksProperty).toByteArray();
    // Rejecting bytes of the wrong size keeps memcpy from reading past the end of the array.
    if (bytes.size() == static_cast<qsizetype>(sizeof cb))
        std::memcpy(&cb, bytes.constData(), sizeof cb);
    return cb;
}

std::vector<ListPropertyID>
allColumns(QTreeWidget* t)
{
    std::vector<ListPropertyID> out;
    // The property is split on commas, skipping empty parts, and any part that is not exactly four
    // bytes is dropped. "NAME,FAX ,PHON" gives three codes, because "FAX " with its trailing space
    // is four bytes.
    for (const QString& part :
         t->property(kColumnsProperty).toString().split(',', Qt::SkipEmptyParts))
        if (auto code = fourCCFromString(utf8(part)))
            out.push_back(*code);
    return out;
}

void
fillListItem(QTreeWidget* t, QTreeWidgetItem* item, const ListCallbacks& cb,
             const std::vector<ListPropertyID>& cols)
{
    // The row's ID comes from the column 0 role set when the row was added.
    auto id = static_cast<ListItemID>(item->data(0, kListItemRole).toUInt());
    for (std::size_t i = 0; i < cols.size(); i++)
    {
        std::string text;
        // With no itemData callback, or a call that fails, the cell is left empty.
        if (!cb.itemData || cb.itemData(toControl(t), id, cols[i], &text, cb.userData) != kStatusOk)
            text.clear();
        // Cell i belongs to the i-th declared column. Hidden columns are filled too, so their
        // indexes stay aligned.
        item->setText(static_cast<int>(i), qs(text));
    }
}

void
fillListItem(QTreeWidget* t, QTreeWidgetItem* item)
{
    // Reads the callbacks and columns afresh on every call; addListItems uses the other overload
    // so it reads them once for many rows.
    fillListItem(t, item, listCallbacks(t), allColumns(t));
}

QTreeWidgetItem*
findListItem(QTreeWidget* t, ListItemID id)
{
    // Linear search over top-level rows only; if IDs repeat, the first row wins.
    for (int i = 0; i < t->topLevelItemCount(); i++)
        if (t->topLevelItem(i)->data(0, kListItemRole).toUInt() == id)
            return t->topLevelItem(i);
    return nullptr;
}

std::vector<ListItemID>
selectionOf(QTreeWidget* t)
{
    std::vector<ListItemID> out;
    // IDs are returned in display order.
    for (int i = 0; i < t->topLevelItemCount(); i++)
        if (t->topLevelItem(i)->isSelected())
            out.push_back(t->topLevelItem(i)->data(0, kListItemRole).toUInt());
    return out;
}

void
notifyList(QTreeWidget* t, ListItemID id, ListNotification message)
{
    ListCallbacks cb = listCallbacks(t);
    // Lists without a notification callback are silent.
    if (cb.notification)
        cb.notification(toControl(t), id, message, cb.userData);
}

void
listSelectionChanged(QTreeWidget* t)
{
    // Suppose the stored selection was {3,5} and is now {5,7}. Then 3 is reported deselected, 7 is
    // reported selected, and SelectionChanged follows with ID 0.
    QVariantList before = t->property(kListSelectionProperty).toList();
    std::vector<ListItemID> now = selectionOf(t);
    QVariantList after;
    for (ListItemID id : now)
        after.push_back(QVariant::fromValue(id));
    // The new selection is stored before any callback runs, so a callback that reads or changes
    // the selection starts from the current state.
    t->setProperty(kListSelectionProperty, after);
    for (const QVariant& v : before)
        if (!after.contains(v))
            notifyList(t, v.toUInt(), ListNotification::ItemDeselected);
    for (const QVariant& v : after)
        if (!before.contains(v))
            notifyList(t, v.toUInt(), ListNotification::ItemSelected);
    notifyList(t, 0, ListNotification::SelectionChanged);
}

// --- Arming -------------------------------------------------------------------------

// Text reported for a key: editing keys as control characters, else what it types.
std::u16string
keyText(const QKeyEvent* k)
{
    // Editing and arrow keys are mapped to the toolkit's control characters, whatever text Qt
    // attaches to them.
    switch (k->key())
    {
    case Qt::Key_Backspace: return std::u16string(1, kBackspaceChar);
    case Qt::Key_Delete: return std::u16string(1, kDeleteChar);
    case Qt::Key_Left: return std::u16string(1, kLeftArrowChar);
    case Qt::Key_Right: return std::u16string(1, kRightArrowChar);
    case Qt::Key_Up: return std::u16string(1, kUpArrowChar);
    case Qt::Key_Down: return std::u16string(1, kDownArrowChar);
    case Qt::Key_Tab: return std::u16string(1, kTabChar);
    case Qt::Key_Return:
    case Qt::Key_Enter: return std::u16string(1, kReturnChar);
    case Qt::Key_Home: return std::u16string(1, char16_t(1));
    case Qt::Key_End: return std::u16string(1, char16_t(4));
    default: break;
    }
    // Other keys report their typed text. That text is empty for keys that type nothing, such as a
    // bare Shift, and keyPress then hands them to Qt.
    QString t = k->text();
    // QString stores UTF-16, so its code units are copied unchanged, surrogate pairs included.
    return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()),
                          static_cast<std::size_t>(t.size()));
}

// The widget pointer becomes null when the widget is destroyed, so a released region never touches
// a dead widget.
struct TrackingRegion // what a MouseTrackingRef points to
{
    QPointer<QWidget> widget;
    std::int32_t id = 0;
    void* reference = nullptr;
};

//
// 'EventFilter' - Turns Qt's key, paint and pointer events of one widget into
// the toolkit's events.
//
class EventFilter : public QObject
{
  public:
    // The filter is parented to the widget it watches, so it is destroyed with that widget.
    // armOne's flag keeps it to one filter per widget.
    explicit EventFilter(QWidget* owner) : QObject(owner) { setObjectName(kFilterName); }

    bool
    eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        switch (event->type())
        {
        case QEvent::KeyPress: return keyPress(w, static_cast<QKeyEvent*>(event));
        case QEvent::Paint: return paint(w);
        case QEvent::Enter:
        // Entering and leaving only inform tracking handlers; Qt still handles both events.
        case QEvent::Leave: tracking(w, event->type() == QEvent::Enter); return false;
        case QEvent::MouseButtonPress:
            // Before a pop-up list opens, handlers get the chance to enable or disable its items.
            // Returning false lets the press go on to open the list.
            if (qobject_cast<QComboBox*>(w))
                sendSimple(w, kEventClassMenu, kEventMenuEnableItems);
            return false;
        default: return false;
        }
    }

  private:
    static bool
    keyPress(QWidget* w, QKeyEvent* k)
    {
        // With no text-input handler on the widget or its window, the key goes to Qt untouched.
        if (!hasHandlers(w, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, true))
            return false;
        EventData e;
        e.eventClass = kEventClassTextInput;
        e.kind = kEventTextInputUnicodeForKeyEvent;
        e.text = keyText(k);
        // A key with neither text nor a mapped control character also goes to Qt as usual.
        if (e.text.empty())
            return false;
        e.parameters[kEventParamDirectObject] = toControl(w);
        // The standard action hands the key to the widget itself, past this filter.
        e.standardAction = [w, k]() {
            static_cast<QObject*>(w)->event(k);
            return kStatusOk;
        };
        (void)dispatch(w, &e);
        // The key is consumed here: either a handler took it, or the standard action has already
        // delivered it to the widget.
        return true;
    }

    static bool
    paint(QWidget* w)
    {
        // Only the widget's own draw handlers count here. Without one, Qt paints the widget
        // normally.
        if (!hasHandlers(w, kEventClassControl, kEventControlDraw, false))
            return false;
        Status st;
        {
            // The painter is scoped, so it ends before the filter returns and before Qt's own
            // painting may run.
            QPainter painter(w);
            EventData e;
            e.eventClass = kEventClassControl;
            e.kind = kEventControlDraw;
            e.painter = &painter;
            e.parameters[kEventParamDirectObject] = toControl(w);
            // The chain comes from the widget alone, with no window handlers and no standard
            // action, so a chain where every handler declines yields kStatusEventNotHandled.
            HandlerCall call;
            collect(w, &e, call.chain);
            st = runChain(call, &e);
        }
        // Only kStatusOk suppresses the widget's own painting. Any other status lets Qt paint
        // after the handlers, over what they drew.
        return st == kStatusOk;
    }

    static void
    tracking(QWidget* w, bool entered)
    {
        // The region address is read back from the widget property; a widget without a region
        // sends no event.
        auto* region =
            reinterpret_cast<TrackingRegion*>(w->property(kRegionProperty).value<quintptr>());
        if (!region)
            return;
        EventData e;
        e.eventClass = kEventClassMouse;
        e.kind = entered ? kEventMouseEntered : kEventMouseExited;
        e.regionID = region->id;
        e.regionReference = region->reference;
        e.parameters[kEventParamDirectObject] = toControl(w);
        (void)dispatch(w->window(), &e);
    }
};

void
armOne(QWidget* w)
{
    // This flag makes arming repeatable. Arming again would otherwise add a second filter and
    // duplicate every connection, so each event would be sent twice.
    if (w->property(kArmedProperty).toBool())
        return;
    w->setProperty(kArmedProperty, true);
    w->installEventFilter(new EventFilter(w));

    if (auto* combo = qobject_cast<QComboBox*>(w))
    {
        // activated fires only when the user makes a choice, or when simulateUserSetValue emits
        // it. Changing the index from code does not fire it.
        QObject::connect(combo, &QComboBox::activated, combo, [combo](int index) {
            (void)sendControlHit(combo);
            // Items count from 1 here. Choosing the first row (index 0) sends item 1 together with
            // the command stored on that item, or 0 when none is stored.
            Command c{popUpItemCommand(toControl(combo), index + 1), toControl(combo), index + 1};
            (void)sendCommandFrom(combo, c);
        });
    }
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
    {
        QObject::connect(button, &QAbstractButton::clicked, button, [button]() {
            // The button's own command is sent only when no handler took the hit and the button
            // has a nonzero command. The resulting command names the button and item 0.
            if (sendControlHit(button) == kStatusEventNotHandled)
                if (FourCharCode cmd = controlCommand(toControl(button)))
                    (void)sendCommandFrom(button, Command{cmd, toControl(button), 0});
        });
    }
    else if (auto* slider = qobject_cast<QAbstractSlider*>(w))
    {
        // The stored action runs on every value change, including drags and setValue calls, before
        // any hit is sent.
        QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [slider]() {
            if (auto action = reinterpret_cast<ControlActionProc>(
                    slider->property(kActionProperty).value<quintptr>()))
                action(toControl(slider));
        });
        // The hit is sent once, when the user releases the slider.
        QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                         [slider]() { (void)sendControlHit(slider); });
    }
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
    {
        // textEdited fires for user edits but not for setText, so setControlText reports no
        // change.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit]() {
            sendSimple(edit, kEventClassControl, kEventControlValueFieldChanged);
        });
    }
    else if (auto* tabs = qobject_cast<QTabWidget*>(w))
    {
        // currentChanged also fires for setCurrentIndex, so setControlValue on tabs sends a hit as
        // well.
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                         [tabs]() { (void)sendControlHit(tabs); });
    }
    else if (auto* list = qobject_cast<QTreeWidget*>(w))
    {
        // Selection changes are turned into per-item notifications by comparing against the stored
        // selection.
        QObject::connect(list, &QTreeWidget::itemSelectionChanged, list,
                         [list]() { listSelectionChanged(list); });
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, list,
                         [list](QTreeWidgetItem* item) {
                             notifyList(list, item->data(0, kListItemRole).toUInt(),
                                        ListNotification::ItemDoubleClicked);
                         });
        // Resizing any column reports a user state change with ID 0.
        QObject::connect(list->header(), &QHeaderView::sectionResized, list,
                         [list]() { notifyList(list, 0, ListNotification::UserStateChanged); });
        // Widens the tree so every declared column has a Qt column; columns set in the .ui file
        // are never removed.
        int columns = static_cast<int>(allColumns(list).size());
        if (columns > list->columnCount())
            list->setColumnCount(columns);
    }
    else if (auto* dt = qobject_cast<QDateTimeEdit*>(w))
    {
        QObject::connect(dt, &QDateTimeEdit::dateTimeChanged, dt,
                         [dt]() { (void)sendControlHit(dt); });
    }
}

bool
isInternalWidget(QWidget* w)
{
    // Parts of composite widgets (a combo box's line edit, a tab bar) are not controls.
    QWidget* p = w->parentWidget();
    // Only the direct parent is checked against these composite types.
    return p && (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSlider*>(p) ||
                 qobject_cast<QDateTimeEdit*>(p) || qobject_cast<QTreeWidget*>(p) ||
                 qobject_cast<QPlainTextEdit*>(p) || qobject_cast<QTextEdit*>(p));
}

} // namespace

void
armControls(QWidget* root)
{
    // A null root is ignored.
    if (!root)
        return;
    armOne(root);
    // findChildren searches recursively, so every descendant is armed except parts of composite
    // widgets. Widgets already armed are left as they are.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (!isInternalWidget(w))
            armOne(w);
}

// --- Codes ---------------------------------------------------------------------------

std::string
fourCCString(FourCharCode code)
{
    // The high byte comes first: 0x41424344 gives "ABCD".
    std::string s(4, ' ');
    for (int i = 0; i < 4; i++)
        s[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

std::optional<FourCharCode>
fourCCFromString(std::string_view text)
{
    // Only exactly four bytes convert; "ABC" and "ABCDE" give no code.
    if (text.size() != 4)
        return std::nullopt;
    FourCharCode code = 0;
    // Each byte is taken as unsigned and shifted in from the right, the reverse of fourCCString.
    for (char c : text)
        code = code << 8 | static_cast<unsigned char>(c);
    return code;
}

// --- Windows ---------------------------------------------------------------------------

Status
createWindowFromFile(const std::string& uiFile, std::string_view windowName, WindowRef* out)
{
    *out = nullptr;
    QFile file(QString::fromStdString(uiFile));
    // An unreadable or missing file gives kStatusNotFound, and *out stays null.
    if (!file.open(QIODevice::ReadOnly))
        return kStatusNotFound;
    QUiLoader loader;
    // QUiLoader returns null for a file it cannot build from; with no parent, the result is a
    // top-level widget.
    QWidget* root = loader.load(&file, nullptr);
    if (!root)
        return kStatusBadInput;
    // The file's root widget must carry the requested name. On a mismatch the built tree is
    // deleted and nothing is returned.
    if (root->objectName() != qs(windowName))
    {
        delete root;
        return kStatusNotFound;
    }
    // The attribute is cleared explicitly so the loaded window can actually appear when shown.
    root->setAttribute(Qt::WA_DontShowOnScreen, false);
    // Arming happens before the window is handed out, so handlers installed afterwards receive
    // events at once.
    armControls(root);
    *out = toWindow(root);
    return kStatusOk;
}

WindowRef
makeWindow(std::string_view title, int width, int height)
{
    // The window has no parent, so the caller owns it until disposeWindow.
    auto* w = new QWidget();
    w->setWindowTitle(qs(title));
    w->resize(width, height);
    armControls(w);
    return toWindow(w);
}

void
disposeWindow(WindowRef window)
{
    // Deleting the widget also deletes its child controls, filters and handler holders.
    delete toWidget(window);
}

void
showWindow(WindowRef window)
{
    if (QWidget* w = toWidget(window))
        w->show();
}

void
hideWindow(WindowRef window)
{
    if (QWidget* w = toWidget(window))
        w->hide();
}

ControlRef
windowRootControl(WindowRef window)
{
    return toControl(toWidget(window));
}

WindowRef
windowOfControl(ControlRef control)
{
    // Gives the top-level ancestor; a top-level widget returns itself.
    return control ? toWindow(W(control)->window()) : nullptr;
}

Rect
windowContentBounds(WindowRef window)
{
    QWidget* w = toWidget(window);
    // Rect order is top, left, bottom, right. A window 300 wide and 200 high gives 0, 0, 200, 300.
    return w ? Rect{0, 0, w->height(), w->width()} : Rect{};
}

ControlRef
windowDefaultButton(WindowRef window)
{
    QWidget* w = toWidget(window);
    if (!w)
        return nullptr;
    // Returns the first push button marked default, in findChildren order; null when there is
    // none.
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isDefault())
            return toControl(b);
    return nullptr;
}

ControlRef
windowCancelButton(WindowRef window)
{
    QWidget* w = toWidget(window);
    if (!w)
        return nullptr;
    // The first button anywhere in the window whose command property equals the cancel command.
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (controlCommand(toControl(b)) == kCommandCancel)
            return toControl(b);
    return nullptr;
}

// --- Controls --------------------------------------------------------------------------

std::optional<ControlID>
controlID(ControlRef control)
{
    if (!control)
        return std::nullopt;
    // "<SIG>_<number>": four bytes, an underscore, a decimal number.
    std::string name = utf8(W(control)->objectName());
    // At least four signature bytes, an underscore and one more byte are required, so "OKAY_" and
    // "OK_1" are refused.
    if (name.size() < 6 || name[4] != '_')
        return std::nullopt;
    bool ok = false;
    // Everything after the underscore is parsed in base 10: "ABCD_12x" fails, while "ABCD_-3"
    // gives -3.
    int number = QString::fromStdString(name.substr(5)).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    // The name has at least six bytes here, so the first four always form a code.
    return ControlID{*fourCCFromString(name.substr(0, 4)), number};
}

void
setControlID(ControlRef control, ControlID id)
{
    // Writes the same form that controlID parses: signature 0x41424344 with id 7 becomes "ABCD_7".
    if (control)
        W(control)->setObjectName(qs(fourCCString(id.signature) + "_" + std::to_string(id.id)));
}

Status
findControl(WindowRef window, ControlID id, ControlRef* out)
{
    *out = nullptr;
    QWidget* w = toWidget(window);
    if (!w)
        return kStatusBadInput;
    QString name = qs(fourCCString(id.signature) + "_" + std::to_string(id.id));
    // The window itself may match. Otherwise the first descendant with that name, searched
    // recursively, is returned.
    if (w->objectName() == name)
        *out = toControl(w);
    else if (auto* found = w->findChild<QWidget*>(name))
        *out = toControl(found);
    return *out ? kStatusOk : kStatusNotFound;
}

ControlKind
controlKind(ControlRef control)
{
    QWidget* w = W(control);
    if (!w)
        return ControlKind::Unknown;
    // Order matters. QCheckBox and QRadioButton are QAbstractButton subclasses, so they are tested
    // before the general button case.
    if (qobject_cast<QComboBox*>(w))
        return ControlKind::PopUp;
    if (qobject_cast<QCheckBox*>(w))
        return ControlKind::CheckBox;
    if (qobject_cast<QRadioButton*>(w))
        return ControlKind::RadioButton;
    if (qobject_cast<QAbstractButton*>(w))
        return ControlKind::PushButton;
    if (qobject_cast<QLineEdit*>(w))
        return ControlKind::EditText;
    if (qobject_cast<QLabel*>(w))
        return ControlKind::StaticText;
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return ControlKind::TextView;
    if (qobject_cast<QAbstractSlider*>(w))
        return ControlKind::Slider;
    if (qobject_cast<QTabWidget*>(w))
        return ControlKind::Tabs;
    if (qobject_cast<QGroupBox*>(w))
        return ControlKind::GroupBox;
    if (qobject_cast<QTreeWidget*>(w))
        return ControlKind::ListView;
    if (qobject_cast<QDateTimeEdit*>(w))
        return ControlKind::DateTime;
    // Anything not recognised above, a plain QWidget included, counts as a user pane.
    return ControlKind::UserPane;
}

namespace
{

std::vector<QWidget*>
subWidgets(QWidget* w)
{
    std::vector<QWidget*> out;
    // A tab widget's sub-controls are its pages, in tab order.
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
    {
        for (int i = 0; i < tabs->count(); i++)
            out.push_back(tabs->widget(i));
        return out;
    }
    ControlKind k = controlKind(toControl(w));
    // Only user panes and group boxes expose child widgets; every other kind reports none.
    if (k != ControlKind::UserPane && k != ControlKind::GroupBox)
        return out;
    // Only direct child widgets are listed, and any that are windows of their own are skipped.
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow())
            out.push_back(child);
    return out;
}

// Bounds of a widget in its window's coordinates.
QRect
windowRect(QWidget* w)
{
    // Windows and parentless widgets sit at 0,0 of their own coordinates.
    if (w->isWindow() || !w->parentWidget())
        return QRect(0, 0, w->width(), w->height());
    // pos is relative to the parent, so it is mapped from the parent into the window.
    QPoint topLeft = w->parentWidget()->mapTo(w->window(), w->pos());
    return QRect(topLeft, w->size());
}

} // namespace

int
subControlCount(ControlRef control)
{
    return control ? static_cast<int>(subWidgets(W(control)).size()) : 0;
}

ControlRef
subControl(ControlRef control, int index)
{
    // Sub-controls count from 1. Index 1 is the first child, and 0 or a negative index gives null.
    if (!control || index < 1)
        return nullptr;
    std::vector<QWidget*> subs = subWidgets(W(control));
    return index <= static_cast<int>(subs.size())
               ? toControl(subs[static_cast<std::size_t>(index - 1)])
               : nullptr;
}

ControlRef
makeUserPane(ControlRef parent, Rect bounds)
{
    // The pane becomes a child of parent; a null parent would make it a top-level widget.
    auto* w = new QWidget(W(parent));
    // The bounds are in window coordinates; setControlBounds converts them.
    setControlBounds(toControl(w), bounds);
    armControls(w);
    // A child created after its parent is shown stays hidden until shown explicitly.
    w->show();
    return toControl(w);
}

Status
embedControl(ControlRef control, ControlRef parent)
{
    QWidget* c = W(control);
    QWidget* p = W(parent);
    // Refuses null arguments, embedding a control in itself, and embedding it in one of its own
    // descendants, which would form a cycle.
    if (!c || !p || c == p || c->isAncestorOf(p))
        return kStatusBadInput;
    // The window-relative bounds are read before reparenting, so the control keeps its position in
    // window coordinates.
    QRect r = windowRect(c);
    // Reparenting hides a widget, so its visibility is saved here and restored afterwards.
    bool visible = !c->isHidden();
    c->setParent(p);
    setControlBounds(control, Rect{r.top(), r.left(), r.top() + r.height(), r.left() + r.width()});
    armControls(c);
    c->setVisible(visible);
    return kStatusOk;
}

void
disposeControl(ControlRef control)
{
    delete W(control);
}

Rect
controlBounds(ControlRef control)
{
    if (!control)
        return {};
    // A widget 50 wide and 20 high at x 10, y 30 in its window gives top 30, left 10, bottom 50,
    // right 60.
    QRect r = windowRect(W(control));
    return Rect{r.top(), r.left(), r.top() + r.height(), r.left() + r.width()};
}

void
setControlBounds(ControlRef control, Rect b)
{
    QWidget* w = W(control);
    if (!w)
        return;
    // The bounds arrive in window coordinates and are mapped into the parent's coordinates before
    // setGeometry.
    QPoint topLeft(b.left, b.top);
    if (!w->isWindow() && w->parentWidget())
        topLeft = w->parentWidget()->mapFrom(w->window(), topLeft);
    // Inverted bounds give a zero size instead of a negative one.
    w->setGeometry(topLeft.x(), topLeft.y(), std::max(0, b.width()), std::max(0, b.height()));
}

void
setControlVisibility(ControlRef control, bool visible, bool draw)
{
    if (QWidget* w = W(control))
    {
        w->setVisible(visible);
        // draw only schedules a repaint; it does not paint at once.
        if (draw)
            w->update();
    }
}

bool
isControlVisible(ControlRef control)
{
    // isHidden reflects the widget's own flag, not whether its ancestors are shown.
    return control && !W(control)->isHidden();
}

void
setControlEnabled(ControlRef control, bool enabled)
{
    if (QWidget* w = W(control))
        w->setEnabled(enabled);
}

bool
isControlEnabled(ControlRef control)
{
    return control && W(control)->isEnabled();
}

void
drawControl(ControlRef control)
{
    if (QWidget* w = W(control))
        w->update();
}

std::int32_t
controlValue(ControlRef control)
{
    QWidget* w = W(control);
    // Pop-ups count from 1, so an empty combo's index of -1 yields 0.
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex() + 1;
    // Tri-state: 1 for checked, 2 for partly checked, 0 for unchecked.
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->checkState() == Qt::Checked ? 1 : b->checkState() == Qt::PartiallyChecked ? 2 : 0;
    // Other buttons give 1 when checked; a button that cannot be checked gives 0.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked() ? 1 : 0;
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return s->value();
    // Tabs count from 1, like pop-ups.
    if (auto* t = qobject_cast<QTabWidget*>(w))
        return t->currentIndex() + 1;
    // Other kinds have no value and give 0.
    return 0;
}

void
setControlValue(ControlRef control, std::int32_t value)
{
    QWidget* w = W(control);
    // A pop-up value outside 1..count clears the selection: with three items, 0 or 4 sets index
    // -1. For plain buttons, any nonzero value checks them.
    if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(value >= 1 && value <= c->count() ? value - 1 : -1);
    else if (auto* b = qobject_cast<QCheckBox*>(w))
        b->setCheckState(value == 1   ? Qt::Checked
                         : value == 2 ? Qt::PartiallyChecked
                                      : Qt::Unchecked);
    else if (auto* ab = qobject_cast<QAbstractButton*>(w))
        ab->setChecked(value != 0);
    else if (auto* s = qobject_cast<QAbstractSlider*>(w))
        s->setValue(value);
    else if (auto* t = qobject_cast<QTabWidget*>(w))
        t->setCurrentIndex(value - 1);
}

std::int32_t
controlMinimum(ControlRef control)
{
    QWidget* w = W(control);
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return s->minimum();
    // Pop-ups and tabs use the stored minimum, or 1 when none is set, which matches their
    // numbering from 1.
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QTabWidget*>(w))
        return w->property(kPopUpMinimumProperty).isValid()
                   ? w->property(kPopUpMinimumProperty).toInt()
                   : 1;
    return 0;
}

void
setControlMinimum(ControlRef control, std::int32_t value)
{
    QWidget* w = W(control);
    // For non-slider controls the value is only stored; controlMinimum reads it back for pop-ups
    // and tabs alone.
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        s->setMinimum(value);
    else if (w)
        w->setProperty(kPopUpMinimumProperty, value);
}

std::int32_t
controlMaximum(ControlRef control)
{
    QWidget* w = W(control);
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return s->maximum();
    // The item count, so the maximum matches the 1-based values.
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->count();
    if (auto* t = qobject_cast<QTabWidget*>(w))
        return t->count();
    if (qobject_cast<QAbstractButton*>(w))
        return 1;
    return 0;
}

void
setControlMaximum(ControlRef control, std::int32_t value)
{
    // Pop-ups and tabs take their maximum from their items.
    if (auto* s = qobject_cast<QAbstractSlider*>(W(control)))
        s->setMaximum(value);
}

std::string
controlTitle(ControlRef control)
{
    QWidget* w = W(control);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return utf8(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return utf8(g->title());
    if (auto* l = qobject_cast<QLabel*>(w))
        return utf8(l->text());
    // Refers to the current tab's text only; setControlTitle likewise renames the current tab.
    if (auto* t = qobject_cast<QTabWidget*>(w))
        return utf8(t->tabText(t->currentIndex()));
    // Anything else falls back to its window title; a null control gives an empty string.
    return w ? utf8(w->windowTitle()) : std::string();
}

void
setControlTitle(ControlRef control, std::string_view title)
{
    QWidget* w = W(control);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(qs(title));
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(qs(title));
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(qs(title));
    else if (auto* t = qobject_cast<QTabWidget*>(w))
        t->setTabText(t->currentIndex(), qs(title));
    else if (w)
        w->setWindowTitle(qs(title));
}

std::string
controlText(ControlRef control)
{
    QWidget* w = W(control);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return utf8(e->text());
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return utf8(p->toPlainText());
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return utf8(t->toPlainText());
    // Controls that are not text fields answer with their title, so a button's text is its label.
    return controlTitle(control);
}

void
setControlText(ControlRef control, std::string_view text)
{
    QWidget* w = W(control);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(qs(text));
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(qs(text));
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(qs(text));
    else
        setControlTitle(control, text);
}

void
setControlHelpTag(ControlRef control, std::string_view text)
{
    if (QWidget* w = W(control))
        w->setToolTip(qs(text));
}

void
setControlFontBold(ControlRef control, bool bold)
{
    if (QWidget* w = W(control))
    {
        QFont f = w->font();
        f.setBold(bold);
        w->setFont(f);
    }
}

void
setControlReadOnly(ControlRef control, bool readOnly)
{
    QWidget* w = W(control);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setReadOnly(readOnly);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setReadOnly(readOnly);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setReadOnly(readOnly);
}

void
controlSelection(ControlRef control, int* start, int* end)
{
    int s = 0, e = 0;
    if (auto* edit = qobject_cast<QLineEdit*>(W(control)))
    {
        // The end is start plus the selection length: selecting "bc" in "abcd" gives 1 and 3.
        // Without a selection, both are the cursor position.
        if (edit->hasSelectedText())
        {
            s = edit->selectionStart();
            e = s + static_cast<int>(edit->selectedText().size());
        }
        else
            s = e = edit->cursorPosition();
    }
    // Either pointer may be null. Controls other than line edits report 0, 0.
    if (start)
        *start = s;
    if (end)
        *end = e;
}

void
setControlSelection(ControlRef control, int start, int end)
{
    if (auto* edit = qobject_cast<QLineEdit*>(W(control)))
    {
        // An empty or inverted range only places the cursor at start.
        if (end > start)
            edit->setSelection(start, end - start);
        else
            edit->setCursorPosition(start);
    }
}

namespace
{

QByteArray
propertyName(FourCharCode creator, FourCharCode tag)
{
    // Each creator and tag pair gets its own name, for example "norvi.prop.ABCD.WXYZ" for the
    // codes with those bytes.
    return QByteArray("norvi.prop.") + QByteArray::fromStdString(fourCCString(creator)) + "." +
           QByteArray::fromStdString(fourCCString(tag));
}

} // namespace

void
setControlProperty(ControlRef control, FourCharCode creator, FourCharCode tag,
                   std::span<const std::uint8_t> bytes)
{
    // The bytes are copied. An empty span still stores a present property, so it reads back as
    // kStatusOk with no bytes.
    if (QWidget* w = W(control))
        w->setProperty(propertyName(creator, tag).constData(),
                       QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<qsizetype>(bytes.size())));
}

Status
controlProperty(ControlRef control, FourCharCode creator, FourCharCode tag,
                std::vector<std::uint8_t>* out)
{
    // The output is cleared first, so every failure leaves it empty.
    out->clear();
    QWidget* w = W(control);
    if (!w)
        return kStatusBadInput;
    QVariant v = w->property(propertyName(creator, tag).constData());
    // A property never set, or since removed, gives kStatusNotFound.
    if (!v.isValid())
        return kStatusNotFound;
    QByteArray b = v.toByteArray();
    out->assign(b.begin(), b.end());
    return kStatusOk;
}

void
removeControlProperty(ControlRef control, FourCharCode creator, FourCharCode tag)
{
    // Setting an invalid QVariant removes the dynamic property, so controlProperty reports it as
    // not found.
    if (QWidget* w = W(control))
        w->setProperty(propertyName(creator, tag).constData(), QVariant());
}

void
setControlReference(ControlRef control, void* reference)
{
    // Stored as an integer; this layer never dereferences the pointer.
    if (QWidget* w = W(control))
        w->setProperty(kReferenceProperty,
                       QVariant::fromValue(reinterpret_cast<quintptr>(reference)));
}

void*
controlReference(ControlRef control)
{
    return control
               ? reinterpret_cast<void*>(W(control)->property(kReferenceProperty).value<quintptr>())
               : nullptr;
}

void
setControlCommand(ControlRef control, FourCharCode command)
{
    // Stored as a four-character string, the same form a .ui file can set on the "command"
    // property.
    if (QWidget* w = W(control))
        w->setProperty(kCommandProperty, qs(fourCCString(command)));
}

FourCharCode
controlCommand(ControlRef control)
{
    if (!control)
        return 0;
    // An absent property, or one whose string is not exactly four bytes, gives 0.
    return fourCCFromString(utf8(W(control)->property(kCommandProperty).toString())).value_or(0);
}

// --- Pop-up menus -------------------------------------------------------------------------

namespace
{

QComboBox*
asPopUp(ControlRef c)
{
    return qobject_cast<QComboBox*>(W(c));
}

QStandardItem*
popUpItem(ControlRef c, int item)
{
    QComboBox* p = asPopUp(c);
    // Items are reached through the combo's model. QComboBox's default model is a
    // QStandardItemModel; any other model gives null.
    auto* model = p ? qobject_cast<QStandardItemModel*>(p->model()) : nullptr;
    // Item numbers count from 1. Out-of-range numbers give null, so the item setters below do
    // nothing for them.
    return model && item >= 1 && item <= p->count() ? model->item(item - 1) : nullptr;
}

} // namespace

int
popUpItemCount(ControlRef popUp)
{
    QComboBox* p = asPopUp(popUp);
    return p ? p->count() : 0;
}

void
deleteAllPopUpItems(ControlRef popUp)
{
    if (QComboBox* p = asPopUp(popUp))
        p->clear();
}

void
appendPopUpItem(ControlRef popUp, std::string_view text)
{
    if (QComboBox* p = asPopUp(popUp))
    {
        // The blocker lasts until the end of this block.
        QSignalBlocker block(p); // building a menu is not a user's choice
        p->addItem(qs(text));
    }
}

std::string
popUpItemText(ControlRef popUp, int item)
{
    QComboBox* p = asPopUp(popUp);
    // An out-of-range item gives an empty string.
    return p && item >= 1 && item <= p->count() ? utf8(p->itemText(item - 1)) : std::string();
}

void
setPopUpItemEnabled(ControlRef popUp, int item, bool enabled)
{
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setEnabled(enabled);
}

bool
isPopUpItemEnabled(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    return i && i->isEnabled();
}

void
setPopUpItemHelpTag(ControlRef popUp, int item, std::string_view text)
{
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setToolTip(qs(text));
}

std::string
popUpItemHelpTag(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    return i ? utf8(i->toolTip()) : std::string();
}

void
setPopUpItemCommand(ControlRef popUp, int item, FourCharCode command)
{
    // armOne's activated connection sends this command when the user chooses the item.
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setData(QVariant::fromValue(command), kItemCommandRole);
}

FourCharCode
popUpItemCommand(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    return i ? i->data(kItemCommandRole).toUInt() : 0;
}

void
setPopUpItemReference(ControlRef popUp, int item, std::int64_t reference)
{
    // Kept as a 64-bit integer under its own role; an item that never had one reads back as 0.
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setData(QVariant::fromValue(static_cast<qlonglong>(reference)), kItemReferenceRole);
}

std::int64_t
popUpItemReference(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    return i ? i->data(kItemReferenceRole).toLongLong() : 0;
}

void
setControlAction(ControlRef control, ControlActionProc action)
{
    if (QWidget* w = W(control))
    {
        // The widget is armed first, so the slider's valueChanged connection exists to call the
        // action.
        armOne(w);
        w->setProperty(kActionProperty, QVariant::fromValue(reinterpret_cast<quintptr>(action)));
    }
}

// --- List views ---------------------------------------------------------------------------

void
setListCallbacks(ControlRef list, const ListCallbacks& callbacks)
{
    if (QTreeWidget* t = asList(list))
    {
        // The list is armed so its selection, double-click and header connections report to these
        // callbacks.
        armOne(t);
        t->setProperty(kListCallbacksProperty,
                       QByteArray(reinterpret_cast<const char*>(&callbacks), sizeof callbacks));
    }
}

std::vector<ListPropertyID>
listColumns(ControlRef list)
{
    std::vector<ListPropertyID> out;
    if (QTreeWidget* t = asList(list))
    {
        // Returns the columns that are still visible, in declaration order; hidden ones are
        // skipped.
        std::vector<ListPropertyID> all = allColumns(t);
        for (std::size_t i = 0; i < all.size(); i++)
            if (!t->isColumnHidden(static_cast<int>(i)))
                out.push_back(all[i]);
    }
    return out;
}

void
removeListColumn(ControlRef list, ListPropertyID column)
{
    if (QTreeWidget* t = asList(list))
    {
        // Columns are hidden, not deleted, so each declared column keeps its index. Every column
        // carrying that code is hidden.
        std::vector<ListPropertyID> all = allColumns(t);
        for (std::size_t i = 0; i < all.size(); i++)
            if (all[i] == column)
                t->hideColumn(static_cast<int>(i));
    }
}

void
addListItems(ControlRef list, std::span<const ListItemID> items)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    // The rows are made apart and added at once: a list of thousands is filled in one go.
    ListCallbacks cb = listCallbacks(t);
    // The callbacks and columns are read once for the whole batch.
    std::vector<ListPropertyID> cols = allColumns(t);
    QList<QTreeWidgetItem*> made;
    made.reserve(static_cast<qsizetype>(items.size()));
    for (ListItemID id : items)
    {
        auto* item = new QTreeWidgetItem();
        // The ID goes into column 0 under the list role; fillListItem and every lookup read it
        // from there.
        item->setData(0, kListItemRole, QVariant::fromValue(id));
        fillListItem(t, item, cb, cols);
        made.push_back(item);
    }
    // All rows are inserted in one call.
    t->addTopLevelItems(made);
}

void
removeListItems(ControlRef list, std::span<const ListItemID> items)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    // An empty span removes every row.
    if (items.empty())
        t->clear();
    // Each ID deletes its first matching row, which also takes the row out of the tree. An unknown
    // ID deletes nothing.
    for (ListItemID id : items)
        delete findListItem(t, id);
}

std::vector<ListItemID>
listItems(ControlRef list)
{
    std::vector<ListItemID> out;
    if (QTreeWidget* t = asList(list))
        for (int i = 0; i < t->topLevelItemCount(); i++)
            out.push_back(t->topLevelItem(i)->data(0, kListItemRole).toUInt());
    return out;
}

std::vector<ListItemID>
selectedListItems(ControlRef list)
{
    QTreeWidget* t = asList(list);
    return t ? selectionOf(t) : std::vector<ListItemID>{};
}

void
setSelectedListItems(ControlRef list, std::span<const ListItemID> items)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    {
        // Signals are blocked while rows change, so no notification fires per row.
        QSignalBlocker block(t);
        for (int i = 0; i < t->topLevelItemCount(); i++)
        {
            QTreeWidgetItem* item = t->topLevelItem(i);
            ListItemID id = item->data(0, kListItemRole).toUInt();
            // Rows whose ID appears in items are selected; all other rows are deselected.
            item->setSelected(std::find(items.begin(), items.end(), id) != items.end());
        }
    }
    // A single comparison against the last reported selection then sends the notifications.
    listSelectionChanged(t);
}

void
revealListItem(ControlRef list, ListItemID item)
{
    // An unknown ID is ignored.
    if (QTreeWidget* t = asList(list))
        if (QTreeWidgetItem* i = findListItem(t, item))
            t->scrollToItem(i);
}

void
updateListItems(ControlRef list)
{
    // Asks itemData again for every cell of every row.
    if (QTreeWidget* t = asList(list))
        for (int i = 0; i < t->topLevelItemCount(); i++)
            fillListItem(t, t->topLevelItem(i));
}

void
sortList(ControlRef list, ListPropertyID column)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    ListCallbacks cb = listCallbacks(t);
    // Without a compare callback the order is left unchanged.
    if (!cb.compare)
        return;
    QList<QTreeWidgetItem*> items;
    // Every row is taken out, sorted, then put back.
    while (t->topLevelItemCount() > 0)
        items.push_back(t->takeTopLevelItem(0));
    // compare acts as less-than; stable_sort keeps rows that compare equal in their current order.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return cb.compare(list, a->data(0, kListItemRole).toUInt(),
                          b->data(0, kListItemRole).toUInt(), column, cb.userData);
    });
    t->addTopLevelItems(items);
}

// --- Date and time -------------------------------------------------------------------------

DateTime
dateTimeValue(ControlRef control)
{
    auto* e = qobject_cast<QDateTimeEdit*>(W(control));
    if (!e)
        return {};
    QDateTime d = e->dateTime();
    return DateTime{d.date().year(), d.date().month(),  d.date().day(),
                    d.time().hour(), d.time().minute(), d.time().second()};
}

void
setDateTimeValue(ControlRef control, const DateTime& v)
{
    // The date and time fields are passed to Qt as they are.
    if (auto* e = qobject_cast<QDateTimeEdit*>(W(control)))
        e->setDateTime(QDateTime(QDate(v.year, v.month, v.day), QTime(v.hour, v.minute, v.second)));
}

// --- Events ---------------------------------------------------------------------------------

EventRef
createEvent(FourCharCode cls, std::uint32_t kind)
{
    // The event is heap-allocated, and the caller frees it with releaseEvent. It has no standard
    // action, so sending it with no handler taking it yields kStatusEventNotHandled.
    auto* e = new EventData;
    e->eventClass = cls;
    e->kind = kind;
    return R(e);
}

void
releaseEvent(EventRef event)
{
    delete D(event);
}

FourCharCode
eventClass(EventRef event)
{
    return event ? D(event)->eventClass : 0;
}

std::uint32_t
eventKind(EventRef event)
{
    return event ? D(event)->kind : 0;
}

void
setEventParameter(EventRef event, FourCharCode name, ControlRef value)
{
    // Each name holds one value; setting the same name again replaces both the value and its type.
    D(event)->parameters[name] = value;
}

void
setEventParameter(EventRef event, FourCharCode name, std::uint32_t value)
{
    D(event)->parameters[name] = value;
}

void
setEventParameter(EventRef event, FourCharCode name, const Command& value)
{
    D(event)->parameters[name] = value;
}

namespace
{

template <class T>
Status
getParameter(EventRef event, FourCharCode name, T* out)
{
    if (!event)
        return kStatusBadInput;
    // A missing parameter gives kStatusNotFound.
    auto it = D(event)->parameters.find(name);
    if (it == D(event)->parameters.end())
        return kStatusNotFound;
    // A parameter stored as a different type gives kStatusBadInput, for example asking for a
    // Command where a ControlRef was stored.
    const T* v = std::get_if<T>(&it->second);
    if (!v)
        return kStatusBadInput;
    *out = *v;
    return kStatusOk;
}

} // namespace

Status
eventParameter(EventRef event, FourCharCode name, ControlRef* out)
{
    return getParameter(event, name, out);
}

Status
eventParameter(EventRef event, FourCharCode name, std::uint32_t* out)
{
    return getParameter(event, name, out);
}

Status
eventParameter(EventRef event, FourCharCode name, Command* out)
{
    return getParameter(event, name, out);
}

std::u16string
eventText(EventRef event)
{
    return event ? D(event)->text : std::u16string();
}

DrawContextRef
eventDrawContext(EventRef event)
{
    // Null outside a draw event.
    return event ? reinterpret_cast<DrawContextRef>(D(event)->painter) : nullptr;
}

std::int32_t
eventTrackingRegionID(EventRef event)
{
    return event ? D(event)->regionID : 0;
}

void*
eventTrackingRegionReference(EventRef event)
{
    return event ? D(event)->regionReference : nullptr;
}

EventTargetRef
windowEventTarget(WindowRef window)
{
    // A target is the widget itself, so a window and its root control give the same target.
    return reinterpret_cast<EventTargetRef>(toWidget(window));
}

EventTargetRef
controlEventTarget(ControlRef control)
{
    return reinterpret_cast<EventTargetRef>(W(control));
}

Status
installEventHandler(EventTargetRef target, EventHandlerProc handler,
                    std::span<const EventTypeSpec> types, void* userData, EventHandlerRef* out)
{
    if (out)
        *out = nullptr;
    auto* w = reinterpret_cast<QWidget*>(target);
    // A null target, a null handler or an empty type list installs nothing.
    if (!w || !handler || types.empty())
        return kStatusBadInput;
    // Arming gives the target the filter that turns key, paint and tracking events into toolkit
    // events.
    armOne(w);
    auto record = std::make_shared<HandlerRecord>();
    record->types.assign(types.begin(), types.end());
    record->proc = handler;
    record->userData = userData;
    // Appended last, so this handler runs before those installed earlier.
    handlersFor(w)->handlers.push_back(record);
    // The handle holds only weak references, so it never keeps the widget or the record alive.
    auto* handle = new HandlerHandle{w, record};
    if (out)
        *out = reinterpret_cast<EventHandlerRef>(handle);
    else
        delete handle; // installed for the target's lifetime
    return kStatusOk;
}

Status
removeEventHandler(EventHandlerRef handler)
{
    auto* handle = reinterpret_cast<HandlerHandle*>(handler);
    if (!handle)
        return kStatusBadInput;
    // An expired record means the widget and its list are already gone, so only the handle is
    // freed.
    if (auto record = handle->record.lock())
    {
        // Marked removed, so any chain currently running that still holds the record skips it.
        record->removed = true;
        if (handle->widget)
            if (HandlerList* t = findHandlers(handle->widget))
                std::erase(t->handlers, record);
    }
    delete handle;
    return kStatusOk;
}

Status
callNextEventHandler(EventHandlerCallRef call, EventRef event)
{
    auto* c = reinterpret_cast<HandlerCall*>(call);
    if (!c || !event)
        return kStatusBadInput;
    // Continues the same run from the next handler. Setting finished tells the outer runChain to
    // return the calling handler's status.
    Status st = runChain(*c, D(event));
    c->finished = true;
    return st;
}

Status
sendEventToTarget(EventTargetRef target, EventRef event)
{
    auto* w = reinterpret_cast<QWidget*>(target);
    if (!w || !event)
        return kStatusBadInput;
    // Runs the target's handlers, then its window's.
    return dispatch(w, D(event));
}

Status
sendCommand(WindowRef window, FourCharCode command)
{
    QWidget* w = toWidget(window);
    if (!w)
        return kStatusBadInput;
    // The command carries no control and item 0, and goes to the window's handlers.
    return sendCommandFrom(w, Command{command, nullptr, 0});
}

Status
simulateUserSetValue(ControlRef control, std::string_view value)
{
    QWidget* w = W(control);
    if (!w)
        return kStatusBadInput;
    armOne(w);
    QString text = qs(value);
    bool isNumber = false;
    // toInt fails on text that is not a number; isNumber then stays false and number is 0.
    int number = text.toInt(&isNumber);

    if (auto* c = qobject_cast<QComboBox*>(w))
    {
        // A number picks an item from 1 and anything else matches item text: "2" selects index 1,
        // "Blue" selects the first item with that text.
        int index = isNumber ? number - 1 : c->findText(text);
        if (index < 0 || index >= c->count())
            return kStatusBadInput;
        c->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so it is emitted here to run armOne's hit and
        // command path.
        Q_EMIT c->activated(index);
    }
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
    {
        // A button that cannot be checked is always clicked. A checkable one is clicked only when
        // its state differs from the wanted one, where any nonzero number means checked: "1" on an
        // unchecked box clicks it, "0" leaves it alone.
        if (!b->isCheckable() || b->isChecked() != (isNumber && number != 0))
            b->click();
    }
    else if (auto* e = qobject_cast<QLineEdit*>(w))
    {
        e->setText(text);
        // setText does not emit textEdited, so it is emitted here to report the change.
        Q_EMIT e->textEdited(text);
    }
    else if (auto* s = qobject_cast<QAbstractSlider*>(w))
    {
        if (!isNumber)
            return kStatusBadInput;
        // setValue runs the stored action through valueChanged if the value changes; the emitted
        // release then sends the hit.
        s->setValue(number);
        Q_EMIT s->sliderReleased();
    }
    else if (auto* t = qobject_cast<QTabWidget*>(w))
    {
        if (!isNumber || number < 1 || number > t->count())
            return kStatusBadInput;
        // currentChanged sends the hit through armOne's connection.
        t->setCurrentIndex(number - 1);
    }
    else if (auto* d = qobject_cast<QDateTimeEdit*>(w))
    {
        // Only ISO 8601 text is accepted.
        QDateTime v = QDateTime::fromString(text, Qt::ISODate);
        if (!v.isValid())
            return kStatusBadInput;
        d->setDateTime(v);
    }
    else
        return kStatusBadInput;
    return kStatusOk;
}

Status
simulateUserPress(ControlRef control)
{
    auto* button = qobject_cast<QAbstractButton*>(W(control));
    if (!button)
        return kStatusBadInput;
    armOne(button);
    // click emits clicked, which runs the hit and command path.
    button->click();
    return kStatusOk;
}

namespace
{

// The key a character comes from: letters, digits and ASCII punctuation have
// keys of their own code; anything else is typed text without a known key.
QKeyEvent
keyPressFor(const QString& character)
{
    // Only a single UTF-16 unit can map to a key; a surrogate pair gets code 0 and so Key_unknown.
    char16_t ch = character.size() == 1 ? character.at(0).unicode() : 0;
    int key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (ch >= u'a' && ch <= u'z')
        key = Qt::Key_A + (ch - u'a');
    else if (ch >= u'A' && ch <= u'Z')
    {
        key = Qt::Key_A + (ch - u'A');
        // A capital letter is sent as Shift plus the letter's key, so "C" gives Key_C with Shift.
        modifiers = Qt::ShiftModifier;
    }
    else if (ch >= 0x20 && ch < 0x7F)
        key = ch;
    // The event's text always carries the character itself, whatever the key.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, character);
}

} // namespace

Status
simulateUserType(ControlRef control, std::string_view text)
{
    QWidget* w = W(control);
    auto* edit = qobject_cast<QLineEdit*>(w);
    auto* plain = qobject_cast<QPlainTextEdit*>(w);
    auto* rich = qobject_cast<QTextEdit*>(w);
    if (!edit && !plain && !rich)
        return kStatusBadInput;
    armOne(w);

    // Clearing is the user's select-all and delete: the field reports the edit.
    if (edit && !edit->text().isEmpty())
    {
        edit->clear();
        // Emitted only when there was text to clear, as a user's delete would report it.
        Q_EMIT edit->textEdited(edit->text());
    }
    else if (plain)
        plain->clear();
    else if (rich)
        rich->clear();

    // One key press per character (a surrogate pair is one character).
    QString typed = qs(text);
    for (qsizetype i = 0; i < typed.size(); i++)
    {
        // A high surrogate with a following unit makes a two-unit character; a lone one at the end
        // is sent by itself.
        qsizetype length = typed.at(i).isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
        QKeyEvent press = keyPressFor(typed.mid(i, length));
        // sendEvent goes through event filters, so text-input handlers see each key before the
        // field does.
        QApplication::sendEvent(w, &press);
        i += length - 1;
    }
    return kStatusOk;
}

Status
simulateUserSelectRow(ControlRef list, int row)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return kStatusBadInput;
    // Rows count from 0 here; a row out of range gives kStatusNotFound.
    if (row < 0 || row >= t->topLevelItemCount())
        return kStatusNotFound;
    // Arming first means the selection change is reported through listSelectionChanged.
    armOne(t);
    // Made current without a keyboard modifier, the row is selected as by a plain click.
    t->setCurrentItem(t->topLevelItem(row));
    return kStatusOk;
}

Status
simulateUserSelectText(ControlRef list, std::string_view text)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return kStatusBadInput;
    // The first visible column in the order the header shows them.
    int column = -1;
    // Visual position 0 is the leftmost column shown; hidden columns are passed over.
    for (int visual = 0; visual < t->columnCount() && column < 0; visual++)
    {
        int logical = t->header()->logicalIndex(visual);
        if (logical >= 0 && !t->isColumnHidden(logical))
            column = logical;
    }
    if (column < 0)
        return kStatusNotFound;
    QString wanted = qs(text);
    // The match is exact and case-sensitive, and the first matching row is selected.
    for (int row = 0; row < t->topLevelItemCount(); row++)
        if (t->topLevelItem(row)->text(column) == wanted)
            return simulateUserSelectRow(list, row);
    return kStatusNotFound;
}

// --- Mouse tracking and cursors -----------------------------------------------------------

Status
createMouseTrackingRegion(ControlRef over, std::int32_t id, void* reference, MouseTrackingRef* out)
{
    *out = nullptr;
    QWidget* w = W(over);
    if (!w)
        return kStatusBadInput;
    armOne(w);
    auto* region = new TrackingRegion{w, id, reference};
    // A widget holds one region. A new region replaces the property, and the earlier region stays
    // allocated until it is released.
    w->setProperty(kRegionProperty, QVariant::fromValue(reinterpret_cast<quintptr>(region)));
    *out = reinterpret_cast<MouseTrackingRef>(region);
    return kStatusOk;
}

void
releaseMouseTrackingRegion(MouseTrackingRef ref)
{
    auto* region = reinterpret_cast<TrackingRegion*>(ref);
    if (!region)
        return;
    // The property is cleared only while it still points at this region, so releasing a replaced
    // region leaves the newer one attached.
    if (region->widget && region->widget->property(kRegionProperty).value<quintptr>() ==
                              reinterpret_cast<quintptr>(region))
        region->widget->setProperty(kRegionProperty, QVariant());
    delete region;
}

void
setCursorShape(ControlRef control, CursorShape shape)
{
    // Only the pointing hand is told apart; every other shape gives the arrow.
    if (QWidget* w = W(control))
        w->setCursor(shape == CursorShape::PointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// --- Drawing --------------------------------------------------------------------------------

namespace
{

QRect
qrect(Rect r)
{
    // Converts the toolkit's edges to Qt's x, y, width and height.
    return QRect(r.left, r.top, r.width(), r.height());
}

} // namespace

void
clipToRect(DrawContextRef context, Rect bounds)
{
    // Like the other drawing calls, this does nothing without a painter, which exists only during
    // a draw event.
    if (QPainter* p = toPainter(context))
        p->setClipRect(qrect(bounds));
}

void
eraseRect(DrawContextRef context, Rect bounds)
{
    if (QPainter* p = toPainter(context))
        p->eraseRect(qrect(bounds));
}

void
fillRect(DrawContextRef context, Rect bounds, Color c)
{
    // Each channel is shifted right by eight bits, so 0x8000 becomes 128 and 0xFFFF becomes 255.
    if (QPainter* p = toPainter(context))
        p->fillRect(qrect(bounds), QColor(c.red >> 8, c.green >> 8, c.blue >> 8));
}

bool
drawImageFile(DrawContextRef context, const std::string& file, Rect bounds)
{
    QPainter* p = toPainter(context);
    // The image is loaded from disk on every call. The result is false when there is no painter or
    // the image cannot be read.
    QImage image(QString::fromStdString(file));
    if (!p || image.isNull())
        return false;
    p->drawImage(qrect(bounds), image);
    return true;
}

void
setControlTextColor(ControlRef control, Color c, bool underline)
{
    QWidget* w = W(control);
    if (!w)
        return;
    QPalette pal = w->palette();
    QColor color(c.red >> 8, c.green >> 8, c.blue >> 8);
    // WindowText colours labels and Text colours editors; setting both lets either kind take the
    // colour.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
    QFont f = w->font();
    // The underline is applied through the font, so it replaces any underline set before.
    f.setUnderline(underline);
    w->setFont(f);
}

// --- Modal loops and alerts -----------------------------------------------------------------

Status
runModalLoopForWindow(WindowRef window)
{
    QWidget* w = toWidget(window);
    if (!w)
        return kStatusBadInput;
    QEventLoop loop;
    // The loop's address is left on the window, so quitModalLoopForWindow, called from a handler
    // while exec runs, can stop it.
    w->setProperty(kModalLoopProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&loop)));
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    // A nested loop that keeps events flowing until quit is called.
    loop.exec();
    // The property is cleared again here, because a quit from elsewhere may not have done so.
    w->setProperty(kModalLoopProperty, QVariant());
    w->hide();
    return kStatusOk;
}

Status
quitModalLoopForWindow(WindowRef window)
{
    QWidget* w = toWidget(window);
    auto* loop =
        w ? reinterpret_cast<QEventLoop*>(w->property(kModalLoopProperty).value<quintptr>())
          : nullptr;
    // A null window, or one with no running loop, gives kStatusNotFound.
    if (!loop)
        return kStatusNotFound;
    loop->quit();
    w->setProperty(kModalLoopProperty, QVariant()); // quitting once is enough
    return kStatusOk;
}

bool
isModalLoopRunning(WindowRef window)
{
    QWidget* w = toWidget(window);
    // The property exists only between the start of the loop and its quit.
    return w && w->property(kModalLoopProperty).isValid();
}

int
runAlert(const AlertSpec& alert)
{
    // When the variable is "1" or "2", no box is shown and that answer is returned; any other
    // value shows the alert.
    if (const char* answer = std::getenv("NORVI_ALERT_ANSWER"))
    {
        if (std::strcmp(answer, "1") == 0)
            return 1;
        if (std::strcmp(answer, "2") == 0)
            return 2;
    }
    QMessageBox box;
    box.setIcon(alert.type == AlertType::Stop      ? QMessageBox::Critical
                : alert.type == AlertType::Caution ? QMessageBox::Warning
                                                   : QMessageBox::Information);
    box.setWindowTitle(qs(alert.title));
    box.setText(qs(alert.message));
    // With no default button text, the accepting button is labelled "OK".
    QPushButton* ok = box.addButton(qs(alert.defaultButton.empty() ? "OK" : alert.defaultButton),
                                    QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (!alert.cancelButton.empty())
        cancel = box.addButton(qs(alert.cancelButton), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    // The result is 2 only when a cancel button exists and was the one clicked; otherwise it is 1.
    return cancel && box.clickedButton() == cancel ? 2 : 1;
}

void
alertBeep()
{
    // The count lives on the application object, which every plug-in shares.
    if (qApp)
    {
        // Each beep adds one to the count kept on qApp before sounding.
        qApp->setProperty(kBeepCountProperty, qApp->property(kBeepCountProperty).toInt() + 1);
        QApplication::beep();
    }
}

int
alertBeepCount()
{
    // Gives 0 when there is no application object.
    return qApp ? qApp->property(kBeepCountProperty).toInt() : 0;
}

} // namespace norvi::toolkit
