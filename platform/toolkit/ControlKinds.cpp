// One adapter per kind of control: value, texts, signals and scripted use of each Qt widget.
#include "platform/toolkit/ToolkitPrivate.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace norvi::toolkit::detail
{

// --- Defaults: a plain container ---------------------------------------------------

void
ControlAdapter::setMinimum(QWidget* widget, std::int32_t value) const
{
    // A plain container has no real minimum, so the value is kept as a widget property;
    // minimumFromOne reads it back for pop-ups and tabs, and the slider adapter overrides this to
    // set the slider's own minimum.
    widget->setProperty(kMinimumProperty, value);
}

QString
ControlAdapter::title(QWidget* widget) const
{
    // By default a control's title is its window title, so a window root or plain pane reads and
    // writes the same string that setTitle stores.
    return widget->windowTitle();
}

void
ControlAdapter::setTitle(QWidget* widget, const QString& title) const
{
    widget->setWindowTitle(title);
}

QString
ControlAdapter::text(QWidget* widget) const
{
    // Without an override, text and title are one string: controlText and controlTitle agree
    // unless the adapter, such as the edit-field or text-view adapter, gives text its own meaning.
    return title(widget);
}

void
ControlAdapter::setText(QWidget* widget, const QString& text) const
{
    setTitle(widget, text);
}

namespace
{

// The child widgets of a container that are controls: every one but windows.
std::vector<QWidget*>
childControls(QWidget* widget)
{
    // Only direct children are listed; deeper widgets are reached through each child's own
    // subControls. qobject_cast drops child objects that are not widgets, such as the list's
    // double-click filter, and isWindow drops top-level children such as dialogs parented here.
    std::vector<QWidget*> out;
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            out.push_back(w);
    return out;
}

// A value given as text: its number when it is one.
struct UserValue
{
    bool isNumber = false;
    int number = 0;
    // toInt sets isNumber false and leaves number 0 on text that is not an integer, so "3" gives a
    // number of 3 while "Red" or an empty text gives isNumber false.
    explicit UserValue(const QString& text) { number = text.toInt(&isNumber); }
};

// The minimum stored on the widget, 1 when none was set: pop-ups and tabs count from 1.
std::int32_t
minimumFromOne(QWidget* widget)
{
    // An invalid variant means setControlMinimum was never called on this widget. For example,
    // after setControlMinimum(popUp, 0) this gives 0, but the pop-up's value is still counted from
    // 1.
    QVariant stored = widget->property(kMinimumProperty);
    return stored.isValid() ? stored.toInt() : 1;
}

template <class Widget> class AdapterOf : public ControlAdapter
{
  public:
    // qobject_cast also matches subclasses of Widget. For example, a QCheckBox satisfies
    // AdapterOf<QAbstractButton>, which is why adapterFor tries the narrower adapters first.
    bool
    handles(QWidget* widget) const override
    {
        return qobject_cast<Widget*>(widget) != nullptr;
    }

  protected:
    static Widget*
    as(QWidget* widget)
    {
        // This is an unchecked cast, valid only for widgets this adapter handles; adapterFor
        // returns an adapter only after handles() accepted the widget.
        return static_cast<Widget*>(widget);
    }
};

class UserPaneAdapter final : public ControlAdapter
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::UserPane;
    }
    // Accepting every widget makes this the fallback. adapterFor leaves it out of its ordered list
    // and returns it only when no other adapter matches.
    bool
    handles(QWidget*) const override
    {
        return true;
    }
    std::vector<QWidget*>
    subControls(QWidget* widget) const override
    {
        return childControls(widget);
    }
};

class PopUpAdapter final : public AdapterOf<QComboBox>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::PopUp;
    }
    void
    arm(QWidget* widget) const override
    {
        QComboBox* combo = as(widget);
        // activated comes from a user choice, or from setUserValue's explicit emit, so the
        // handlers get the hit first and then the command with the item number from 1. For
        // example, choosing the third item gives index 2 and sends item 3.
        QObject::connect(combo, &QComboBox::activated, combo, [combo](int index) {
            (void)sendControlHit(combo);
            Command c{popUpItemCommand(toControl(combo), index + 1), toControl(combo), index + 1};
            (void)sendCommandFrom(combo, c);
        });
    }
    void
    mousePressed(QWidget* widget) const override
    {
        // A mouse press sends the menu-class enable-items event to the control's handlers.
        sendControlEvent(widget, kEventClassMenu, kEventMenuEnableItems);
    }
    bool
    ownsChildWidgets() const override
    {
        return true;
    }
    std::int32_t
    value(QWidget* widget) const override
    {
        return as(widget)->currentIndex() + 1;
    }
    void
    setValue(QWidget* widget, std::int32_t value) const override
    {
        QComboBox* combo = as(widget);
        // Out-of-range values leave no item selected. With 3 items, a value of 2 selects index 1,
        // while 0 or 4 sets index -1.
        combo->setCurrentIndex(value >= 1 && value <= combo->count() ? value - 1 : -1);
    }
    std::int32_t
    minimum(QWidget* widget) const override
    {
        return minimumFromOne(widget);
    }
    std::int32_t
    maximum(QWidget* widget) const override
    {
        return as(widget)->count();
    }
    Status
    setUserValue(QWidget* widget, const QString& text) const override
    {
        QComboBox* combo = as(widget);
        UserValue v(text);
        // Text that reads as a number always names an item by its number, even if an item's text
        // is that number. For example, "4" gives index 3, and "Red" gives the index of an item
        // whose text is Red, or -1 when no item has it.
        int index = v.isNumber ? v.number - 1 : combo->findText(text);
        if (index < 0 || index >= combo->count())
            return kStatusBadInput;
        combo->setCurrentIndex(index);
        // Emitting activated runs the same hit-then-command path that arm connected for a real
        // choice. This path exists only if the pop-up was armed, and simulateUserSetValue arms it
        // first.
        Q_EMIT combo->activated(index);
        return kStatusOk;
    }
};

// Push, bevel, radio and check buttons: a click sends the hit, then the command.
template <class Button> class ButtonAdapter : public AdapterOf<Button>
{
  public:
    void
    arm(QWidget* widget) const override
    {
        auto* button = static_cast<QAbstractButton*>(widget);
        QObject::connect(button, &QAbstractButton::clicked, button, [button]() {
            // The command goes out only when no handler took the hit and the button has a nonzero
            // command code stored by setControlCommand; the command carries no item number (0).
            if (sendControlHit(button) == kStatusEventNotHandled)
                if (FourCharCode command = controlCommand(toControl(button)))
                    (void)sendCommandFrom(button, Command{command, toControl(button), 0});
        });
    }
    std::int32_t
    value(QWidget* widget) const override
    {
        return static_cast<QAbstractButton*>(widget)->isChecked() ? 1 : 0;
    }
    void
    setValue(QWidget* widget, std::int32_t value) const override
    {
        static_cast<QAbstractButton*>(widget)->setChecked(value != 0);
    }
    std::int32_t
    maximum(QWidget*) const override
    {
        return 1;
    }
    QString
    title(QWidget* widget) const override
    {
        return static_cast<QAbstractButton*>(widget)->text();
    }
    void
    setTitle(QWidget* widget, const QString& title) const override
    {
        static_cast<QAbstractButton*>(widget)->setText(title);
    }
    Status
    setUserValue(QWidget* widget, const QString& text) const override
    {
        auto* button = static_cast<QAbstractButton*>(widget);
        UserValue v(text);
        // A click toggles a checkable button, so it is clicked only when its state differs from
        // the wanted one. The wanted state is checked only for a nonzero number: with a checked
        // box, "0" or "yes" clicks it and "1" does nothing. A button that is not checkable is
        // always clicked.
        if (!button->isCheckable() || button->isChecked() != (v.isNumber && v.number != 0))
            button->click();
        return kStatusOk;
    }
    Status
    press(QWidget* widget) const override
    {
        static_cast<QAbstractButton*>(widget)->click();
        return kStatusOk;
    }
};

// Templated on QAbstractButton, this adapter takes any button that the check-box and radio-button
// adapters did not claim earlier in adapterFor's list.
class PushButtonAdapter final : public ButtonAdapter<QAbstractButton>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::PushButton;
    }
};

class RadioButtonAdapter final : public ButtonAdapter<QRadioButton>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::RadioButton;
    }
};

// Check boxes have a third, mixed state: value 2.
class CheckBoxAdapter final : public ButtonAdapter<QCheckBox>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::CheckBox;
    }
    std::int32_t
    value(QWidget* widget) const override
    {
        Qt::CheckState state = as(widget)->checkState();
        // Unchecked gives 0, checked gives 1 and partially checked gives 2.
        return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
    }
    void
    setValue(QWidget* widget, std::int32_t value) const override
    {
        // Any value other than 1 or 2, such as 5 or -1, leaves the box unchecked.
        as(widget)->setCheckState(value == 1   ? Qt::Checked
                                  : value == 2 ? Qt::PartiallyChecked
                                               : Qt::Unchecked);
    }
};

class EditTextAdapter final : public AdapterOf<QLineEdit>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::EditText;
    }
    void
    arm(QWidget* widget) const override
    {
        QLineEdit* edit = as(widget);
        // textEdited fires only for edits made in the field, not for setText. For that reason
        // setUserValue and clearForTyping emit it themselves so that scripted changes report a
        // value change too.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit]() {
            sendControlEvent(edit, kEventClassControl, kEventControlValueFieldChanged);
        });
    }
    QString
    text(QWidget* widget) const override
    {
        return as(widget)->text();
    }
    void
    setText(QWidget* widget, const QString& text) const override
    {
        as(widget)->setText(text);
    }
    void
    setReadOnly(QWidget* widget, bool readOnly) const override
    {
        as(widget)->setReadOnly(readOnly);
    }
    Status
    setUserValue(QWidget* widget, const QString& text) const override
    {
        QLineEdit* edit = as(widget);
        edit->setText(text);
        Q_EMIT edit->textEdited(text);
        return kStatusOk;
    }
    Status
    clearForTyping(QWidget* widget) const override
    {
        // As the user's select-all and delete: the field reports the edit.
        QLineEdit* edit = as(widget);
        // An empty field is left alone and reports no edit, so clearing before typing does not
        // send a change event for nothing.
        if (!edit->text().isEmpty())
        {
            edit->clear();
            Q_EMIT edit->textEdited(edit->text());
        }
        return kStatusOk;
    }
};

class StaticTextAdapter final : public AdapterOf<QLabel>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::StaticText;
    }
    QString
    title(QWidget* widget) const override
    {
        return as(widget)->text();
    }
    void
    setTitle(QWidget* widget, const QString& title) const override
    {
        as(widget)->setText(title);
    }
};

// Multi-line text, plain or rich.
template <class Editor> class TextViewAdapter final : public AdapterOf<Editor>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::TextView;
    }
    bool
    ownsChildWidgets() const override
    {
        return true;
    }
    QString
    text(QWidget* widget) const override
    {
        // Both kinds of text view are read as plain text, and setText replaces the content as
        // plain text, so rich formatting in a QTextEdit is not kept.
        return this->as(widget)->toPlainText();
    }
    void
    setText(QWidget* widget, const QString& text) const override
    {
        this->as(widget)->setPlainText(text);
    }
    void
    setReadOnly(QWidget* widget, bool readOnly) const override
    {
        this->as(widget)->setReadOnly(readOnly);
    }
    Status
    clearForTyping(QWidget* widget) const override
    {
        // Unlike the edit field, clearing a text view sends no control event of its own.
        this->as(widget)->clear();
        return kStatusOk;
    }
};

class SliderAdapter final : public AdapterOf<QAbstractSlider>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::Slider;
    }
    void
    arm(QWidget* widget) const override
    {
        // Every step of a drag runs the control's action; the release is the hit.
        QAbstractSlider* slider = as(widget);
        // valueChanged fires for every change, including setControlValue and setUserValue, so the
        // action also runs for changes made by code. The action is stored as an integer property
        // by setControlAction; when none is stored, the value is 0, the pointer is null and
        // nothing is called.
        QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [slider]() {
            if (auto action = reinterpret_cast<ControlActionProc>(
                    slider->property(kActionProperty).value<quintptr>()))
                action(toControl(slider));
        });
        // Only the release of a drag counts as the hit; setUserValue emits sliderReleased itself
        // so a scripted value gives the same hit.
        QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                         [slider]() { (void)sendControlHit(slider); });
    }
    bool
    ownsChildWidgets() const override
    {
        return true;
    }
    std::int32_t
    value(QWidget* widget) const override
    {
        return as(widget)->value();
    }
    void
    setValue(QWidget* widget, std::int32_t value) const override
    {
        as(widget)->setValue(value);
    }
    std::int32_t
    minimum(QWidget* widget) const override
    {
        return as(widget)->minimum();
    }
    void
    setMinimum(QWidget* widget, std::int32_t value) const override
    {
        as(widget)->setMinimum(value);
    }
    std::int32_t
    maximum(QWidget* widget) const override
    {
        return as(widget)->maximum();
    }
    void
    setMaximum(QWidget* widget, std::int32_t value) const override
    {
        as(widget)->setMaximum(value);
    }
    Status
    setUserValue(QWidget* widget, const QString& text) const override
    {
        UserValue v(text);
        if (!v.isNumber)
            return kStatusBadInput;
        // QAbstractSlider keeps the value within its range. For example, with a range of 0 to 100,
        // "150" sets 100, and the action runs through valueChanged when the value moves.
        as(widget)->setValue(v.number);
        Q_EMIT as(widget)->sliderReleased();
        return kStatusOk;
    }
};

// Tabs: the value is the selected tab from 1, the sub-controls are the tab panes.
class TabsAdapter final : public AdapterOf<QTabWidget>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::Tabs;
    }
    void
    arm(QWidget* widget) const override
    {
        QTabWidget* tabs = as(widget);
        // currentChanged fires for programmatic changes as well, so setControlValue and
        // setUserValue on tabs also send a hit through this connection, which is why setUserValue
        // sends none itself.
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                         [tabs]() { (void)sendControlHit(tabs); });
    }
    std::vector<QWidget*>
    subControls(QWidget* widget) const override
    {
        std::vector<QWidget*> out;
        // The sub-controls are the pages in tab order, so subControl(tabs, 1) is the first page.
        for (int i = 0; i < as(widget)->count(); i++)
            out.push_back(as(widget)->widget(i));
        return out;
    }
    std::int32_t
    value(QWidget* widget) const override
    {
        return as(widget)->currentIndex() + 1;
    }
    void
    setValue(QWidget* widget, std::int32_t value) const override
    {
        as(widget)->setCurrentIndex(value - 1);
    }
    std::int32_t
    minimum(QWidget* widget) const override
    {
        return minimumFromOne(widget);
    }
    std::int32_t
    maximum(QWidget* widget) const override
    {
        return as(widget)->count();
    }
    QString
    title(QWidget* widget) const override
    {
        // Title and setTitle work on the current tab's label, not on the widget's window title.
        return as(widget)->tabText(as(widget)->currentIndex());
    }
    void
    setTitle(QWidget* widget, const QString& title) const override
    {
        as(widget)->setTabText(as(widget)->currentIndex(), title);
    }
    Status
    setUserValue(QWidget* widget, const QString& text) const override
    {
        UserValue v(text);
        // Only a tab number from 1 to count is accepted. With 3 tabs, "4", "0" and "first" are
        // refused.
        if (!v.isNumber || v.number < 1 || v.number > as(widget)->count())
            return kStatusBadInput;
        as(widget)->setCurrentIndex(v.number - 1);
        return kStatusOk;
    }
};

class GroupBoxAdapter final : public AdapterOf<QGroupBox>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::GroupBox;
    }
    std::vector<QWidget*>
    subControls(QWidget* widget) const override
    {
        return childControls(widget);
    }
    QString
    title(QWidget* widget) const override
    {
        return as(widget)->title();
    }
    void
    setTitle(QWidget* widget, const QString& title) const override
    {
        as(widget)->setTitle(title);
    }
};

// A double click on a list's empty space, below its rows: the double-click
// notification with no item (0).
class EmptySpaceDoubleClick final : public QObject
{
  public:
    // Parenting the filter to the list deletes it with the list.
    explicit EmptySpaceDoubleClick(QTreeWidget* list) : QObject(list), list_(list) {}

    bool
    eventFilter(QObject*, QEvent* event) override
    {
        // itemAt gives null when the point is below the rows, so the notification carries item 0.
        // Double clicks on a row come through itemDoubleClicked instead. Returning false lets the
        // view still handle the event.
        if (event->type() == QEvent::MouseButtonDblClick &&
            !list_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            notifyList(list_, 0, ListNotification::ItemDoubleClicked);
        return false;
    }

  private:
    QTreeWidget* list_;
};

class ListViewAdapter final : public AdapterOf<QTreeWidget>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::ListView;
    }
    void
    arm(QWidget* widget) const override
    {
        QTreeWidget* list = as(widget);
        QObject::connect(list, &QTreeWidget::itemSelectionChanged, list,
                         [list]() { listSelectionChanged(list); });
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, list,
                         [list](QTreeWidgetItem* item) {
                             // The item number the list notifications use is stored in
                             // kListItemRole of column 0.
                             notifyList(list, item->data(0, kListItemRole).toUInt(),
                                        ListNotification::ItemDoubleClicked);
                         });
        // An item view receives its mouse events on its viewport, and their positions are in
        // viewport coordinates, which is what itemAt expects.
        list->viewport()->installEventFilter(new EmptySpaceDoubleClick(list));
        // Resizing a column header reports a user state change for the whole list (item 0).
        QObject::connect(list->header(), &QHeaderView::sectionResized, list,
                         [list]() { notifyList(list, 0, ListNotification::UserStateChanged); });
        int columns = static_cast<int>(allColumns(list).size());
        // The tree is widened when allColumns lists more columns than it has, and it is never
        // narrowed.
        if (columns > list->columnCount())
            list->setColumnCount(columns);
    }
    bool
    ownsChildWidgets() const override
    {
        return true;
    }
};

// A full calendar date and time (QDateTimeEdit and its date-only and time-only forms).
class DateTimeAdapter final : public AdapterOf<QDateTimeEdit>
{
  public:
    ControlKind
    kind() const override
    {
        return ControlKind::DateTime;
    }
    void
    arm(QWidget* widget) const override
    {
        QDateTimeEdit* edit = as(widget);
        QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit,
                         [edit]() { (void)sendControlHit(edit); });
    }
    bool
    ownsChildWidgets() const override
    {
        return true;
    }
    Status
    setUserValue(QWidget* widget, const QString& text) const override
    {
        // The text must be an ISO 8601 date and time; a text Qt cannot read gives an invalid
        // QDateTime and is refused.
        QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        if (!value.isValid())
            return kStatusBadInput;
        // setDateTime goes through dateTimeChanged, so the hit is sent by the connection made in
        // arm.
        as(widget)->setDateTime(value);
        return kStatusOk;
    }
};

} // namespace

const ControlAdapter&
adapterFor(QWidget* widget)
{
    // The first that handles the widget wins: check boxes and radio buttons before other buttons.
    static const PopUpAdapter popUp;
    // Function-local statics are built once, on the first call.
    static const CheckBoxAdapter checkBox;
    static const RadioButtonAdapter radioButton;
    static const PushButtonAdapter pushButton;
    static const EditTextAdapter editText;
    static const StaticTextAdapter staticText;
    static const TextViewAdapter<QPlainTextEdit> plainTextView;
    static const TextViewAdapter<QTextEdit> richTextView;
    static const SliderAdapter slider;
    static const TabsAdapter tabs;
    static const GroupBoxAdapter groupBox;
    static const ListViewAdapter listView;
    static const DateTimeAdapter dateTime;
    static const UserPaneAdapter userPane;
    // QCheckBox and QRadioButton are also QAbstractButtons, so they must come before pushButton in
    // this list, or they would get push-button values. The catch-all user pane stays out of the
    // list.
    static const ControlAdapter* const kAdapters[] = {
        &popUp,        &checkBox, &radioButton, &pushButton, &editText, &staticText, &plainTextView,
        &richTextView, &slider,   &tabs,        &groupBox,   &listView, &dateTime};
    for (const ControlAdapter* adapter : kAdapters)
        if (adapter->handles(widget))
            return *adapter;
    return userPane;
}

} // namespace norvi::toolkit::detail
