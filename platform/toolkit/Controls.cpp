// Windows and controls: interface files, identities, geometry, values, texts, scripted use.
#include "platform/toolkit/Toolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QUiLoader>

#include <algorithm>

#include "platform/toolkit/ToolkitPrivate.h"

namespace norvi::toolkit
{

using namespace detail;

// --- Codes ---------------------------------------------------------------------------

std::string
fourCCString(FourCharCode code)
{
    // The high byte comes first. For example, 0x41424344 gives "ABCD". Bytes are copied as they
    // are, zero or unprintable ones included.
    std::string s(4, ' ');
    for (int i = 0; i < 4; i++)
        s[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

std::optional<FourCharCode>
fourCCFromString(std::string_view text)
{
    // Only exactly four bytes make a code, so fourCCFromString(fourCCString(c)) gives back c;
    // "ABC" or "ABCDE" give nullopt.
    if (text.size() != 4)
        return std::nullopt;
    FourCharCode code = 0;
    for (char c : text)
        code = code << 8 | static_cast<unsigned char>(c);
    return code;
}

// --- Windows ---------------------------------------------------------------------------

Status
createWindowFromFile(const std::string& uiFile, std::string_view windowName, WindowRef* out)
{
    *out = nullptr;
    // The results are NotFound for a file that cannot be opened, BadInput for a file the loader
    // cannot read, and NotFound when the root is not the named window. *out stays null in every
    // failure.
    QFile file(QString::fromStdString(uiFile));
    if (!file.open(QIODevice::ReadOnly))
        return kStatusNotFound;
    QUiLoader loader;
    QWidget* root = loader.load(&file, nullptr);
    if (!root)
        return kStatusBadInput;
    if (root->objectName() != toQString(windowName))
    {
        // The loaded root has no parent, so deleting it frees the whole loaded tree.
        delete root;
        return kStatusNotFound;
    }
    root->setAttribute(Qt::WA_DontShowOnScreen, false);
    // The controls are armed before the window is handed out, so their signals reach the handlers
    // from the first use.
    armControls(root);
    *out = toWindow(root);
    return kStatusOk;
}

WindowRef
makeWindow(std::string_view title, int width, int height)
{
    // The window has no parent; it lives until disposeWindow deletes it.
    auto* w = new QWidget();
    w->setWindowTitle(toQString(title));
    w->resize(width, height);
    armControls(w);
    return toWindow(w);
}

void
disposeWindow(WindowRef window)
{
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
    return control ? toWindow(toWidget(control)->window()) : nullptr;
}

Rect
windowContentBounds(WindowRef window)
{
    QWidget* w = toWidget(window);
    // The fields of Rect are top, left, bottom, right, so a 400-wide, 300-high window gives {0, 0,
    // 300, 400}.
    return w ? Rect{0, 0, w->height(), w->width()} : Rect{};
}

ControlRef
windowDefaultButton(WindowRef window)
{
    QWidget* w = toWidget(window);
    if (!w)
        return nullptr;
    // findChildren searches every descendant, and the first default push button found wins.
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
    // The cancel button is found by its stored command, kCommandCancel, not by any button role.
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
    std::string name = toUtf8(toWidget(control)->objectName());
    // The name must be at least six bytes with the underscore fifth. For example, "abcd_12" gives
    // signature "abcd" and id 12, while "ab_1" or "abcd12" give nullopt.
    if (name.size() < 6 || name[4] != '_')
        return std::nullopt;
    bool ok = false;
    int number = QString::fromStdString(name.substr(5)).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    // substr(0, 4) always has four bytes here, so the optional from fourCCFromString always holds
    // a value.
    return ControlID{*fourCCFromString(name.substr(0, 4)), number};
}

void
setControlID(ControlRef control, ControlID id)
{
    // The name is written in the same "<SIG>_<number>" form that controlID reads, so signature
    // "abcd" and id 12 give "abcd_12".
    if (control)
        toWidget(control)->setObjectName(
            toQString(fourCCString(id.signature) + "_" + std::to_string(id.id)));
}

Status
findControl(WindowRef window, ControlID id, ControlRef* out)
{
    *out = nullptr;
    QWidget* w = toWidget(window);
    if (!w)
        return kStatusBadInput;
    QString name = toQString(fourCCString(id.signature) + "_" + std::to_string(id.id));
    // findChild searches only descendants, so the window itself is checked first.
    if (w->objectName() == name)
        *out = toControl(w);
    else if (auto* found = w->findChild<QWidget*>(name))
        *out = toControl(found);
    return *out ? kStatusOk : kStatusNotFound;
}

ControlKind
controlKind(ControlRef control)
{
    QWidget* w = toWidget(control);
    return w ? adapterFor(w).kind() : ControlKind::Unknown;
}

namespace
{

// Bounds of a widget in its window's coordinates.
QRect
windowRect(QWidget* w)
{
    // A window or a parentless widget starts at the origin of its own coordinates.
    if (w->isWindow() || !w->parentWidget())
        return QRect(0, 0, w->width(), w->height());
    QPoint topLeft = w->parentWidget()->mapTo(w->window(), w->pos());
    return QRect(topLeft, w->size());
}

} // namespace

int
subControlCount(ControlRef control)
{
    QWidget* w = toWidget(control);
    // The sub-controls are listed again on each call, so the count follows children that were
    // added or removed.
    return w ? static_cast<int>(adapterFor(w).subControls(w).size()) : 0;
}

ControlRef
subControl(ControlRef control, int index)
{
    QWidget* w = toWidget(control);
    // Indices count from 1. With 3 sub-controls, index 3 gives the last one, and 0 or 4 give null.
    if (!w || index < 1)
        return nullptr;
    std::vector<QWidget*> subs = adapterFor(w).subControls(w);
    return index <= static_cast<int>(subs.size())
               ? toControl(subs[static_cast<std::size_t>(index - 1)])
               : nullptr;
}

ControlRef
makeUserPane(ControlRef parent, Rect bounds)
{
    auto* w = new QWidget(toWidget(parent));
    setControlBounds(toControl(w), bounds);
    armControls(w);
    w->show();
    return toControl(w);
}

Status
embedControl(ControlRef control, ControlRef parent)
{
    QWidget* c = toWidget(control);
    QWidget* p = toWidget(parent);
    // Embedding a control in itself, or in one of its own descendants, would make a cycle of
    // parents and is refused.
    if (!c || !p || c == p || c->isAncestorOf(p))
        return kStatusBadInput;
    // The place in window coordinates and the hidden state are read before setParent, because Qt
    // hides a widget when its parent changes. Both are then restored, so the control keeps its
    // place in the window.
    QRect r = windowRect(c);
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
    delete toWidget(control);
}

Rect
controlBounds(ControlRef control)
{
    if (!control)
        return {};
    QRect r = windowRect(toWidget(control));
    // windowRect's top-left and size become top, left, bottom, right. For example, a 50x20 control
    // at (10, 5) gives {5, 10, 25, 60}.
    return Rect{r.top(), r.left(), r.top() + r.height(), r.left() + r.width()};
}

void
setControlBounds(ControlRef control, Rect b)
{
    QWidget* w = toWidget(control);
    if (!w)
        return;
    QPoint topLeft(b.left, b.top);
    if (!w->isWindow() && w->parentWidget())
        topLeft = w->parentWidget()->mapFrom(w->window(), topLeft);
    // A rectangle whose bottom or right lies before its top or left gets a size of 0 rather than a
    // negative one.
    w->setGeometry(topLeft.x(), topLeft.y(), std::max(0, b.width()), std::max(0, b.height()));
}

void
setControlVisibility(ControlRef control, bool visible, bool draw)
{
    if (QWidget* w = toWidget(control))
    {
        w->setVisible(visible);
        if (draw)
            w->update();
    }
}

bool
isControlVisible(ControlRef control)
{
    // isHidden tells whether this widget was hidden itself, so a shown control in a hidden window
    // still counts as visible.
    return control && !toWidget(control)->isHidden();
}

void
setControlEnabled(ControlRef control, bool enabled)
{
    if (QWidget* w = toWidget(control))
        w->setEnabled(enabled);
}

bool
isControlEnabled(ControlRef control)
{
    return control && toWidget(control)->isEnabled();
}

void
drawControl(ControlRef control)
{
    if (QWidget* w = toWidget(control))
        w->update();
}

std::int32_t
controlValue(ControlRef control)
{
    QWidget* w = toWidget(control);
    return w ? adapterFor(w).value(w) : 0;
}

void
setControlValue(ControlRef control, std::int32_t value)
{
    if (QWidget* w = toWidget(control))
        adapterFor(w).setValue(w, value);
}

std::int32_t
controlMinimum(ControlRef control)
{
    QWidget* w = toWidget(control);
    return w ? adapterFor(w).minimum(w) : 0;
}

void
setControlMinimum(ControlRef control, std::int32_t value)
{
    if (QWidget* w = toWidget(control))
        adapterFor(w).setMinimum(w, value);
}

std::int32_t
controlMaximum(ControlRef control)
{
    QWidget* w = toWidget(control);
    return w ? adapterFor(w).maximum(w) : 0;
}

void
setControlMaximum(ControlRef control, std::int32_t value)
{
    // Pop-ups and tabs take their maximum from their items.
    if (QWidget* w = toWidget(control))
        adapterFor(w).setMaximum(w, value);
}

std::string
controlTitle(ControlRef control)
{
    QWidget* w = toWidget(control);
    return w ? toUtf8(adapterFor(w).title(w)) : std::string();
}

void
setControlTitle(ControlRef control, std::string_view title)
{
    if (QWidget* w = toWidget(control))
        adapterFor(w).setTitle(w, toQString(title));
}

std::string
controlText(ControlRef control)
{
    QWidget* w = toWidget(control);
    return w ? toUtf8(adapterFor(w).text(w)) : std::string();
}

void
setControlText(ControlRef control, std::string_view text)
{
    if (QWidget* w = toWidget(control))
        adapterFor(w).setText(w, toQString(text));
}

void
setControlHelpTag(ControlRef control, std::string_view text)
{
    if (QWidget* w = toWidget(control))
        w->setToolTip(toQString(text));
}

void
setControlFontBold(ControlRef control, bool bold)
{
    if (QWidget* w = toWidget(control))
    {
        QFont f = w->font();
        f.setBold(bold);
        w->setFont(f);
    }
}

void
setControlReadOnly(ControlRef control, bool readOnly)
{
    if (QWidget* w = toWidget(control))
        adapterFor(w).setReadOnly(w, readOnly);
}

void
controlSelection(ControlRef control, int* start, int* end)
{
    int s = 0, e = 0;
    // Only edit fields have a selection here; every other kind gives 0 and 0. Positions are in
    // UTF-16 units. Without a selection, start and end are both the cursor position.
    if (auto* edit = qobject_cast<QLineEdit*>(toWidget(control)))
    {
        if (edit->hasSelectedText())
        {
            s = edit->selectionStart();
            e = s + static_cast<int>(edit->selectedText().size());
        }
        else
            s = e = edit->cursorPosition();
    }
    // Either out pointer may be null.
    if (start)
        *start = s;
    if (end)
        *end = e;
}

void
setControlSelection(ControlRef control, int start, int end)
{
    if (auto* edit = qobject_cast<QLineEdit*>(toWidget(control)))
    {
        // An end at or before start places the cursor at start with nothing selected.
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
    // Each creator and tag pair gets its own dynamic property. For example, "ABCD" and "EFGH" give
    // "norvi.prop.ABCD.EFGH".
    return QByteArray("norvi.prop.") + QByteArray::fromStdString(fourCCString(creator)) + "." +
           QByteArray::fromStdString(fourCCString(tag));
}

} // namespace

void
setControlProperty(ControlRef control, FourCharCode creator, FourCharCode tag,
                   std::span<const std::uint8_t> bytes)
{
    if (QWidget* w = toWidget(control))
        w->setProperty(propertyName(creator, tag).constData(),
                       QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<qsizetype>(bytes.size())));
}

Status
controlProperty(ControlRef control, FourCharCode creator, FourCharCode tag,
                std::vector<std::uint8_t>* out)
{
    // *out is cleared before any check, so it is empty on every failure; out itself must not be
    // null.
    out->clear();
    QWidget* w = toWidget(control);
    if (!w)
        return kStatusBadInput;
    // An invalid variant means the property was never set or was removed, because setting a
    // dynamic property to an empty QVariant deletes it.
    QVariant v = w->property(propertyName(creator, tag).constData());
    if (!v.isValid())
        return kStatusNotFound;
    QByteArray b = v.toByteArray();
    out->assign(b.begin(), b.end());
    return kStatusOk;
}

void
removeControlProperty(ControlRef control, FourCharCode creator, FourCharCode tag)
{
    if (QWidget* w = toWidget(control))
        w->setProperty(propertyName(creator, tag).constData(), QVariant());
}

void
setControlReference(ControlRef control, void* reference)
{
    if (QWidget* w = toWidget(control))
        w->setProperty(kReferenceProperty,
                       QVariant::fromValue(reinterpret_cast<quintptr>(reference)));
}

void*
controlReference(ControlRef control)
{
    // The pointer is kept as an integer property, so a control that never got a reference gives 0,
    // that is null.
    return control ? reinterpret_cast<void*>(
                         toWidget(control)->property(kReferenceProperty).value<quintptr>())
                   : nullptr;
}

void
setControlCommand(ControlRef control, FourCharCode command)
{
    if (QWidget* w = toWidget(control))
        w->setProperty(kCommandProperty, toQString(fourCCString(command)));
}

FourCharCode
controlCommand(ControlRef control)
{
    if (!control)
        return 0;
    // Without a stored command, or with one that does not read back as four bytes, the result is
    // 0, which the button adapter takes as no command.
    return fourCCFromString(toUtf8(toWidget(control)->property(kCommandProperty).toString()))
        .value_or(0);
}

// --- Sliders -------------------------------------------------------------------------------

void
setControlAction(ControlRef control, ControlActionProc action)
{
    if (QWidget* w = toWidget(control))
    {
        // Arming first makes sure the slider's valueChanged connection, which looks up this
        // action, exists.
        armOne(w);
        w->setProperty(kActionProperty, QVariant::fromValue(reinterpret_cast<quintptr>(action)));
    }
}

// --- Scripted use ----------------------------------------------------------------------------

std::string
userValueRefusal(ControlRef control, std::string_view value)
{
    QWidget* w = toWidget(control);
    if (!w)
        return {};
    // Any disabled control is refused; item checks apply to pop-ups alone.
    if (!w->isEnabled())
        return "the control is disabled";
    if (controlKind(control) != ControlKind::PopUp)
        return {};
    // A pop-up's item is named by its number or its text, as simulateUserSetValue reads it.
    QString text = toQString(value);
    bool isNumber = false;
    int item = text.toInt(&isNumber);
    // Text is looked up among the item texts only when it is not a number, and the loop stops at
    // the first match. "Blue" on item 2 gives 2. "0" is a number and stays out of range, so no
    // refusal comes from here, and the pop-up's setUserValue refuses it instead.
    for (int i = 1; !isNumber && item == 0 && i <= popUpItemCount(control); i++)
        if (toQString(popUpItemText(control, i)) == text)
            item = i;
    if (item >= 1 && item <= popUpItemCount(control) && !isPopUpItemEnabled(control, item))
        return "the item '" + popUpItemText(control, item) + "' is disabled";
    return {};
}

Status
simulateUserSetValue(ControlRef control, std::string_view value)
{
    QWidget* w = toWidget(control);
    // Any refusal reason makes the scripted change fail with BadInput before the widget is
    // touched.
    if (!w || !userValueRefusal(control, value).empty())
        return kStatusBadInput;
    // The adapters emit the widget's own signals to mimic the user, so the control must be armed
    // before setUserValue runs.
    armOne(w);
    return adapterFor(w).setUserValue(w, toQString(value));
}

Status
simulateUserPress(ControlRef control)
{
    QWidget* w = toWidget(control);
    if (!w)
        return kStatusBadInput;
    armOne(w);
    return adapterFor(w).press(w);
}
namespace detail
{

// The key a character comes from: letters, digits and ASCII punctuation have
// keys of their own code; anything else is typed text without a known key.
QKeyEvent
keyPressFor(const QString& character)
{
    // A character of two UTF-16 units gives ch 0 and so an unknown key that still carries the
    // text. 'b' gives Key_B, 'B' gives Key_B with Shift, and '?' keeps its own code.
    char16_t ch = character.size() == 1 ? character.at(0).unicode() : 0;
    int key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (ch >= u'a' && ch <= u'z')
        key = Qt::Key_A + (ch - u'a');
    else if (ch >= u'A' && ch <= u'Z')
    {
        key = Qt::Key_A + (ch - u'A');
        modifiers = Qt::ShiftModifier;
    }
    else if (ch >= 0x20 && ch < 0x7F)
        key = ch;
    return QKeyEvent(QEvent::KeyPress, key, modifiers, character);
}

} // namespace detail

Status
simulateUserType(ControlRef control, std::string_view text)
{
    QWidget* w = toWidget(control);
    if (!w)
        return kStatusBadInput;
    armOne(w);
    // Typing replaces the current content, as after the user selects all and deletes; a failure
    // from the adapter stops before any key is sent.
    if (Status st = adapterFor(w).clearForTyping(w); st != kStatusOk)
        return st;

    // One key press per character (a surrogate pair is one character).
    QString typed = toQString(text);
    for (qsizetype i = 0; i < typed.size(); i++)
    {
        // A high surrogate followed by another unit is sent as one two-unit character; a lone high
        // surrogate at the end is sent alone.
        qsizetype length = typed.at(i).isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
        QKeyEvent press = keyPressFor(typed.mid(i, length));
        // sendEvent delivers the key to this widget directly and synchronously, not to the focus
        // widget.
        QApplication::sendEvent(w, &press);
        // With the loop's own increment, this moves past both units of a surrogate pair.
        i += length - 1;
    }
    return kStatusOk;
}

} // namespace norvi::toolkit
