// Events: handler chains on widgets, dispatch, Qt's events turned into the toolkit's, arming.
#include "platform/toolkit/Toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/toolkit/ToolkitPrivate.h"

namespace norvi::toolkit
{

using namespace detail;

namespace
{

//
// 'HandlerList' - The handlers of one widget, appended as installed; dispatch
// runs them from the last one.  It hangs off a plain QObject child of the
// widget (found by name, so no copy of this layer casts another copy's type)
// and is freed when that child dies with the widget.
//
struct HandlerList
{
    std::vector<std::shared_ptr<HandlerRecord>> handlers;
};

struct HandlerHandle // what installEventHandler hands out
{
    QPointer<QWidget> widget;
    std::weak_ptr<HandlerRecord> record;
};

HandlerList*
findHandlers(QWidget* w)
{
    QObject* holder = w ? w->findChild<QObject*>(kTargetName, Qt::FindDirectChildrenOnly) : nullptr;
    return holder ? reinterpret_cast<HandlerList*>(
                        holder->property(kHandlerListProperty).value<quintptr>())
                  : nullptr;
}

HandlerList*
handlersFor(QWidget* w)
{
    if (HandlerList* list = findHandlers(w))
        return list;
    auto* holder = new QObject(w);
    holder->setObjectName(kTargetName);
    auto* list = new HandlerList;
    holder->setProperty(kHandlerListProperty,
                        QVariant::fromValue(reinterpret_cast<quintptr>(list)));
    QObject::connect(holder, &QObject::destroyed, [list]() { delete list; });
    return list;
}

} // namespace

namespace detail
{

bool
HandlerRecord::wants(FourCharCode eventClass, std::uint32_t kind) const
{
    return std::any_of(types.begin(), types.end(), [&](const EventTypeSpec& t) {
        return t.eventClass == eventClass && t.kind == kind;
    });
}

Status
runChain(HandlerCall& call, EventData* event)
{
    while (call.next < call.chain.size())
    {
        std::shared_ptr<HandlerRecord> h = call.chain[call.next++];
        if (h->removed)
            continue;
        Status st =
            h->proc(reinterpret_cast<EventHandlerCallRef>(&call), eventRef(event), h->userData);
        if (call.finished) // the handler ran the rest of the chain itself
            return st;
        if (st != kStatusEventNotHandled)
        {
            call.finished = true;
            return st;
        }
    }
    call.finished = true;
    return event->standardAction ? event->standardAction() : kStatusEventNotHandled;
}

void
collectHandlers(QWidget* w, const EventData* e, HandlerChain& chain)
{
    if (HandlerList* t = findHandlers(w))
        for (auto it = t->handlers.rbegin(); it != t->handlers.rend(); ++it)
            if (!(*it)->removed && (*it)->wants(e->eventClass, e->kind))
                chain.push_back(*it);
}

Status
dispatch(QWidget* w, EventData* e)
{
    HandlerCall call;
    collectHandlers(w, e, call.chain);
    if (w && w->window() != w)
        collectHandlers(w->window(), e, call.chain);
    return runChain(call, e);
}

bool
hasHandlers(QWidget* w, FourCharCode cls, std::uint32_t kind, bool withWindow)
{
    EventData probe;
    probe.eventClass = cls;
    probe.kind = kind;
    HandlerChain chain;
    collectHandlers(w, &probe, chain);
    if (withWindow && w->window() != w)
        collectHandlers(w->window(), &probe, chain);
    return !chain.empty();
}

Status
sendControlHit(QWidget* w)
{
    EventData e;
    e.eventClass = kEventClassControl;
    e.kind = kEventControlHit;
    e.parameters[kEventParamDirectObject] = toControl(w);
    return dispatch(w, &e);
}

Status
sendCommandFrom(QWidget* w, const Command& command)
{
    EventData e;
    e.eventClass = kEventClassCommand;
    e.kind = kEventCommandProcess;
    e.parameters[kEventParamDirectObject] = command;
    return dispatch(w, &e);
}

void
sendControlEvent(QWidget* w, FourCharCode cls, std::uint32_t kind)
{
    EventData e;
    e.eventClass = cls;
    e.kind = kind;
    e.parameters[kEventParamDirectObject] = toControl(w);
    (void)dispatch(w, &e);
}

} // namespace detail

namespace
{

// Text reported for an editing key (as a control character), or nothing for other keys.
std::u16string
editingKeyText(const QKeyEvent* k)
{
    switch (k->key())
    {
    case Qt::Key_Backspace: return std::u16string(1, kBackspaceChar);
    case Qt::Key_Delete: return std::u16string(1, kDeleteChar);
    case Qt::Key_Left: return std::u16string(1, kLeftArrowChar);
    case Qt::Key_Right: return std::u16string(1, kRightArrowChar);
    case Qt::Key_Up: return std::u16string(1, kUpArrowChar);
    case Qt::Key_Down: return std::u16string(1, kDownArrowChar);
    default: return {};
    }
}

// True when every character of the text is one that a field would insert.
bool
isPrintable(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != kDeleteChar && c.isPrint();
    });
}

//
// 'KeyRole' - What a key press does to a field with a key filter.  Filters
// limit only what goes in: typed characters and the editing keys that change
// the text (backspace, delete, arrows) go to them; pasting goes to them
// character by character; focus, selection, clipboard and the window's own
// keys (Tab, Home, End, Return, Escape, Ctrl+A, Ctrl+C, Ctrl+X, ...) never do.
//
enum class KeyRole
{
    Filtered, // the handlers decide
    Paste,    // the clipboard's text, typed one character at a time
    Passed,   // the widget (and the window behind it) handles the key as usual
};

KeyRole
keyRole(const QKeyEvent* k)
{
    if (k->matches(QKeySequence::Paste))
        return KeyRole::Paste;
    if (!editingKeyText(k).empty())
        return KeyRole::Filtered;
    if (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return KeyRole::Passed; // shortcuts insert nothing
    return isPrintable(k->text()) ? KeyRole::Filtered : KeyRole::Passed;
}

//
// 'typePastedText()' - Paste as typing: every character of the text goes
// to the field as a key press, through its filters, so a paste is held to
// the same limits as typing.  Line breaks and other control characters are
// left out, as a one-line field would leave them.
//
void
typePastedText(QWidget* w, const QString& text)
{
    QPointer<QWidget> field(w);
    for (qsizetype i = 0; i < text.size() && field; i++)
    {
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QString character = text.mid(i, length);
        i += length - 1;
        if (!isPrintable(character))
            continue;
        QKeyEvent press = keyPressFor(character);
        QApplication::sendEvent(field, &press);
    }
}

bool
isFilteredField(QWidget* w)
{
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit && !edit->isReadOnly() &&
           hasHandlers(w, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, true);
}

//
// 'EventFilter' - Turns Qt's key, paint and pointer events of one widget into
// the toolkit's events.
//
class EventFilter : public QObject
{
  public:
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
        case QEvent::Leave: tracking(w, event->type() == QEvent::Enter); return false;
        case QEvent::MouseButtonPress: adapterFor(w).mousePressed(w); return false;
        case QEvent::ContextMenu:
        case QEvent::MouseButtonRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return pasteByPointer(w, event);
        default: return false;
        }
    }

  private:
    static bool
    keyPress(QWidget* w, QKeyEvent* k)
    {
        if (!hasHandlers(w, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, true))
            return false;
        switch (keyRole(k))
        {
        case KeyRole::Passed: return false;
        case KeyRole::Paste:
            if (!isFilteredField(w))
                return false;
            typePastedText(w, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
            return true;
        case KeyRole::Filtered: break;
        }
        EventData e;
        e.eventClass = kEventClassTextInput;
        e.kind = kEventTextInputUnicodeForKeyEvent;
        e.text = editingKeyText(k);
        if (e.text.empty())
        {
            QString t = k->text();
            e.text.assign(reinterpret_cast<const char16_t*>(t.utf16()),
                          static_cast<std::size_t>(t.size()));
        }
        e.parameters[kEventParamDirectObject] = toControl(w);
        // The standard action hands the key to the widget itself, past this filter.
        e.standardAction = [w, k]() {
            static_cast<QObject*>(w)->event(k);
            return kStatusOk;
        };
        (void)dispatch(w, &e);
        return true;
    }

    //
    // 'pasteByPointer()' - The other ways text comes into a filtered field:
    // the context menu's Paste and the middle button (the X selection) paste
    // as typing; dropped text is refused.  Returns true when the event was
    // taken.
    //
    static bool
    pasteByPointer(QWidget* w, QEvent* event)
    {
        if (!isFilteredField(w))
            return false;
        auto* edit = static_cast<QLineEdit*>(w);
        switch (event->type())
        {
        case QEvent::ContextMenu: {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            QPointer<QMenu> menu = edit->createStandardContextMenu();
            if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste")))
            {
                QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
                QObject::connect(paste, &QAction::triggered, edit, [edit]() {
                    typePastedText(edit, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                });
            }
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::MiddleButton ||
                !QGuiApplication::clipboard()->supportsSelection())
                return false;
            edit->setCursorPosition(edit->cursorPositionAt(mouse->position().toPoint()));
            typePastedText(edit, QGuiApplication::clipboard()->text(QClipboard::Selection));
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: event->ignore(); return true;
        default: return false;
        }
    }

    static bool
    paint(QWidget* w)
    {
        if (!hasHandlers(w, kEventClassControl, kEventControlDraw, false))
            return false;
        Status st;
        {
            QPainter painter(w);
            EventData e;
            e.eventClass = kEventClassControl;
            e.kind = kEventControlDraw;
            e.painter = &painter;
            e.parameters[kEventParamDirectObject] = toControl(w);
            HandlerCall call;
            collectHandlers(w, &e, call.chain); // the control's own handlers only
            st = runChain(call, &e);
        }
        return st == kStatusOk;
    }

    static void
    tracking(QWidget* w, bool entered)
    {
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

// Parts of composite widgets (a combo box's line edit, a list's viewport) are not controls.
bool
isInternalWidget(QWidget* w)
{
    QWidget* parent = w->parentWidget();
    return parent && adapterFor(parent).ownsChildWidgets();
}

} // namespace

namespace detail
{

void
armOne(QWidget* w)
{
    if (w->property(kArmedProperty).toBool())
        return;
    w->setProperty(kArmedProperty, true);
    w->installEventFilter(new EventFilter(w));
    adapterFor(w).arm(w);
}

} // namespace detail

void
armControls(QWidget* root)
{
    if (!root)
        return;
    armOne(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        if (!isInternalWidget(w))
            armOne(w);
}

EventRef
createEvent(FourCharCode cls, std::uint32_t kind)
{
    auto* e = new EventData;
    e->eventClass = cls;
    e->kind = kind;
    return eventRef(e);
}

void
releaseEvent(EventRef event)
{
    delete eventData(event);
}

FourCharCode
eventClass(EventRef event)
{
    return event ? eventData(event)->eventClass : 0;
}

std::uint32_t
eventKind(EventRef event)
{
    return event ? eventData(event)->kind : 0;
}

void
setEventParameter(EventRef event, FourCharCode name, ControlRef value)
{
    eventData(event)->parameters[name] = value;
}

void
setEventParameter(EventRef event, FourCharCode name, std::uint32_t value)
{
    eventData(event)->parameters[name] = value;
}

void
setEventParameter(EventRef event, FourCharCode name, const Command& value)
{
    eventData(event)->parameters[name] = value;
}

namespace
{

template <class T>
Status
getParameter(EventRef event, FourCharCode name, T* out)
{
    if (!event)
        return kStatusBadInput;
    auto it = eventData(event)->parameters.find(name);
    if (it == eventData(event)->parameters.end())
        return kStatusNotFound;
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
    return event ? eventData(event)->text : std::u16string();
}

DrawContextRef
eventDrawContext(EventRef event)
{
    return event ? reinterpret_cast<DrawContextRef>(eventData(event)->painter) : nullptr;
}

std::int32_t
eventTrackingRegionID(EventRef event)
{
    return event ? eventData(event)->regionID : 0;
}

void*
eventTrackingRegionReference(EventRef event)
{
    return event ? eventData(event)->regionReference : nullptr;
}

EventTargetRef
windowEventTarget(WindowRef window)
{
    return reinterpret_cast<EventTargetRef>(toWidget(window));
}

EventTargetRef
controlEventTarget(ControlRef control)
{
    return reinterpret_cast<EventTargetRef>(toWidget(control));
}

Status
installEventHandler(EventTargetRef target, EventHandlerProc handler,
                    std::span<const EventTypeSpec> types, void* userData, EventHandlerRef* out)
{
    if (out)
        *out = nullptr;
    auto* w = reinterpret_cast<QWidget*>(target);
    if (!w || !handler || types.empty())
        return kStatusBadInput;
    armOne(w);
    auto record = std::make_shared<HandlerRecord>();
    record->types.assign(types.begin(), types.end());
    record->proc = handler;
    record->userData = userData;
    handlersFor(w)->handlers.push_back(record);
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
    if (auto record = handle->record.lock())
    {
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
    Status st = runChain(*c, eventData(event));
    c->finished = true;
    return st;
}

Status
sendEventToTarget(EventTargetRef target, EventRef event)
{
    auto* w = reinterpret_cast<QWidget*>(target);
    if (!w || !event)
        return kStatusBadInput;
    return dispatch(w, eventData(event));
}

Status
sendCommand(WindowRef window, FourCharCode command)
{
    QWidget* w = toWidget(window);
    if (!w)
        return kStatusBadInput;
    return sendCommandFrom(w, Command{command, nullptr, 0});
}

// A call queue is a plain QObject living on the event thread: each call is a queued
// invocation on it, and deleting it removes the invocations still queued.
CallQueueRef
makeCallQueue()
{
    return reinterpret_cast<CallQueueRef>(new QObject());
}

void
postCall(CallQueueRef queue, std::function<void()> call)
{
    if (!queue || !call)
        return;
    QMetaObject::invokeMethod(reinterpret_cast<QObject*>(queue), std::move(call),
                              Qt::QueuedConnection);
}

void
disposeCallQueue(CallQueueRef queue)
{
    delete reinterpret_cast<QObject*>(queue);
}

} // namespace norvi::toolkit
