// The toolkit layer on its own: controls from .ui files, coordinates, pop-ups, events, lists,
// alerts.
#include "platform/toolkit/Toolkit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "platform/toolkit/QtBridge.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

namespace tk = norvi::toolkit;
using norvi::Status;

// A window with a group box holding a pop-up, a button with a command, an
// edit field, a list with three columns and a date-and-time control.
constexpr const char* kUi = R"UI(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Sample</class>
 <widget class="QWidget" name="Sample">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
  <widget class="QGroupBox" name="NTST_1">
   <property name="geometry"><rect><x>10</x><y>20</y><width>200</width><height>100</height></rect></property>
   <widget class="QComboBox" name="NTST_2">
    <property name="geometry"><rect><x>5</x><y>30</y><width>150</width><height>24</height></rect></property>
    <item><property name="text"><string>One</string></property></item>
    <item><property name="text"><string>Two</string></property></item>
   </widget>
  </widget>
  <widget class="QPushButton" name="NTST_3">
   <property name="geometry"><rect><x>220</x><y>20</y><width>70</width><height>24</height></rect></property>
   <property name="command" stdset="0"><string>Nhlp</string></property>
  </widget>
  <widget class="QLineEdit" name="NTST_4">
   <property name="geometry"><rect><x>220</x><y>60</y><width>70</width><height>24</height></rect></property>
  </widget>
  <widget class="QTreeWidget" name="NTST_5">
   <property name="geometry"><rect><x>10</x><y>130</y><width>280</width><height>60</height></rect></property>
   <property name="columns" stdset="0"><string>NAME,FAX ,MBOX</string></property>
   <column><property name="text"><string>Name</string></property></column>
  </widget>
  <widget class="QDateTimeEdit" name="NTST_6">
   <property name="geometry"><rect><x>220</x><y>90</y><width>70</width><height>24</height></rect></property>
  </widget>
 </widget>
</ui>
)UI";

// Each test gets a fresh window built from kUi in its own temp directory, so list callbacks,
// disabled items and commands do not carry over between tests.
class ToolkitTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        norvi::test::writeFile(dir_.file("Sample.ui"), kUi);
        // Looks up the top-level widget named Sample in the file.
        ASSERT_EQ(tk::createWindowFromFile(dir_.file("Sample.ui"), "Sample", &window_),
                  norvi::kStatusOk);
    }
    void
    TearDown() override
    {
        tk::disposeWindow(window_);
    }
    tk::ControlRef
    control(std::int32_t n)
    {
        tk::ControlRef c = nullptr;
        // Controls are found by the NTST signature and the number after the underscore in the
        // widget's name. A failed lookup is recorded and nullptr is returned, so the test fails
        // where the control is used.
        EXPECT_EQ(tk::findControl(window_, {tk::FourCC("NTST"), n}, &c), norvi::kStatusOk) << n;
        return c;
    }

    norvi::test::TempDir dir_;
    // Created in SetUp and disposed in TearDown.
    tk::WindowRef window_ = nullptr;
};

TEST_F(ToolkitTest, WindowsComeFromInterfaceFilesByName)
{
    tk::WindowRef other = nullptr;
    // An unknown window name and a missing file both give NotFound, and the out parameter stays
    // null.
    EXPECT_EQ(tk::createWindowFromFile(dir_.file("Sample.ui"), "Other", &other),
              norvi::kStatusNotFound);
    EXPECT_EQ(tk::createWindowFromFile(dir_.file("none.ui"), "Sample", &other),
              norvi::kStatusNotFound);
    EXPECT_EQ(other, nullptr);
    // Preset to a non-null value to show that a failed findControl writes nullptr back.
    tk::ControlRef missing = reinterpret_cast<tk::ControlRef>(1);
    EXPECT_EQ(tk::findControl(window_, {tk::FourCC("NTST"), 99}, &missing), norvi::kStatusNotFound);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(tk::controlID(control(2)), (tk::ControlID{tk::FourCC("NTST"), 2}));
    EXPECT_EQ(tk::controlKind(control(1)), tk::ControlKind::GroupBox);
    // The group box holds exactly the pop-up, and sub-controls count from 1.
    EXPECT_EQ(tk::subControlCount(control(1)), 1);
    EXPECT_EQ(tk::subControl(control(1), 1), control(2));
}

TEST_F(ToolkitTest, BoundsAreInWindowCoordinatesAcrossEmbedding)
{
    tk::ControlRef popUp = control(2);
    // Rect is top, left, bottom, right. The group at (10,20) plus the pop-up's (5,30) gives left
    // 15 and top 50, and the 150 by 24 size gives right 165 and bottom 74.
    EXPECT_EQ(tk::controlBounds(popUp), (tk::Rect{50, 15, 74, 165}))
        << "group origin plus own position";

    // Moved into a pane of another window, the control keeps its window coordinates.
    tk::WindowRef dialog = tk::makeWindow("dialog", 400, 300);
    // The pane's rect uses the same top, left, bottom, right order.
    tk::ControlRef pane = tk::makeUserPane(tk::windowRootControl(dialog), {100, 50, 250, 350});
    ASSERT_EQ(tk::embedControl(popUp, pane), norvi::kStatusOk);
    EXPECT_EQ(tk::windowOfControl(popUp), dialog);
    // Embedding moves the control into the dialog but keeps its window coordinates, not
    // coordinates relative to the pane.
    EXPECT_EQ(tk::controlBounds(popUp), (tk::Rect{50, 15, 74, 165}));
    // popUp is now inside pane, so making pane its child would close a loop, and it is refused.
    EXPECT_EQ(tk::embedControl(pane, popUp), norvi::kStatusBadInput)
        << "no parent inside its child";
    tk::disposeWindow(dialog);
}

TEST_F(ToolkitTest, PopUpItemsCountFromOne)
{
    tk::ControlRef p = control(2);
    // Item values count from 1. The first of two items is value 1, with minimum 1 and maximum 2.
    EXPECT_EQ(tk::controlValue(p), 1);
    EXPECT_EQ(tk::controlMinimum(p), 1);
    EXPECT_EQ(tk::controlMaximum(p), 2);
    // Three becomes item 3. Item 4 does not exist and reads as empty text.
    tk::appendPopUpItem(p, "Three");
    tk::setPopUpItemEnabled(p, 2, false);
    tk::setPopUpItemHelpTag(p, 3, "the third");
    tk::setPopUpItemCommand(p, 3, tk::FourCC("Thr3"));
    tk::setControlValue(p, 3);
    EXPECT_EQ(tk::controlValue(p), 3);
    EXPECT_FALSE(tk::isPopUpItemEnabled(p, 2));
    EXPECT_TRUE(tk::isPopUpItemEnabled(p, 3));
    EXPECT_EQ(tk::popUpItemHelpTag(p, 3), "the third");
    EXPECT_EQ(tk::popUpItemCommand(p, 3), tk::FourCC("Thr3"));
    EXPECT_EQ(tk::popUpItemText(p, 4), "");

    // A user cannot choose a disabled item, nor set a disabled control: scripted use neither.
    EXPECT_EQ(tk::userValueRefusal(p, "2"),
              "the item '" + tk::popUpItemText(p, 2) + "' is disabled");
    EXPECT_EQ(tk::userValueRefusal(p, tk::popUpItemText(p, 2)),
              "the item '" + tk::popUpItemText(p, 2) + "' is disabled");
    // The scripted setter applies the same refusal, so the value stays 3.
    EXPECT_EQ(tk::simulateUserSetValue(p, "2"), norvi::kStatusBadInput);
    EXPECT_EQ(tk::controlValue(p), 3);
    EXPECT_EQ(tk::userValueRefusal(p, "Three"), "");
    tk::setControlEnabled(p, false);
    // Disabling the whole control refuses every item, even an enabled one.
    EXPECT_EQ(tk::userValueRefusal(p, "1"), "the control is disabled");
    EXPECT_EQ(tk::simulateUserSetValue(p, "1"), norvi::kStatusBadInput);
    EXPECT_EQ(tk::controlValue(p), 3);
    tk::setControlEnabled(p, true);
}

// Records the order in which handlers ran.
std::string gTrace;

Status
first(tk::EventHandlerCallRef, tk::EventRef, void*)
{
    // Returning kStatusOk handles the event, so dispatch stops here.
    gTrace += "first ";
    return norvi::kStatusOk;
}

Status
passing(tk::EventHandlerCallRef, tk::EventRef, void*)
{
    gTrace += "passing ";
    // Returning kStatusEventNotHandled lets dispatch go on to the next older handler.
    return norvi::kStatusEventNotHandled;
}

Status
callsNext(tk::EventHandlerCallRef call, tk::EventRef event, void*)
{
    gTrace += "before ";
    // Hands the event to the handlers installed before this one and returns their result, so the
    // trace brackets them.
    Status st = tk::callNextEventHandler(call, event);
    gTrace += "after ";
    return st;
}

TEST_F(ToolkitTest, HandlersRunLastInstalledFirst)
{
    const tk::EventTypeSpec command[] = {{tk::kEventClassCommand, tk::kEventCommandProcess}};
    tk::EventHandlerRef a = nullptr, b = nullptr, c = nullptr;
    auto target = tk::windowEventTarget(window_);
    ASSERT_EQ(tk::installEventHandler(target, first, command, nullptr, &a), norvi::kStatusOk);
    ASSERT_EQ(tk::installEventHandler(target, passing, command, nullptr, &b), norvi::kStatusOk);
    ASSERT_EQ(tk::installEventHandler(target, callsNext, command, nullptr, &c), norvi::kStatusOk);

    gTrace.clear();
    EXPECT_EQ(tk::sendCommand(window_, tk::FourCC("abcd")), norvi::kStatusOk);
    // callsNext, installed last, runs first and passes down to passing, which declines. first then
    // handles the event, and callsNext records after.
    EXPECT_EQ(gTrace, "before passing first after ");

    // The button's click sends its command from the .ui file.
    ASSERT_EQ(tk::removeEventHandler(c), norvi::kStatusOk);
    gTrace.clear();
    // Setting the button's value to 1 counts as a click, which sends its Nhlp command through the
    // same window handlers.
    ASSERT_EQ(tk::simulateUserSetValue(control(3), "1"), norvi::kStatusOk);
    EXPECT_EQ(gTrace, "passing first ");
    EXPECT_EQ(tk::controlCommand(control(3)), tk::FourCC("Nhlp"));

    ASSERT_EQ(tk::removeEventHandler(a), norvi::kStatusOk);
    ASSERT_EQ(tk::removeEventHandler(b), norvi::kStatusOk);
    // With no handler left, the command goes unhandled.
    EXPECT_EQ(tk::sendCommand(window_, tk::FourCC("abcd")), norvi::kStatusEventNotHandled);
}

Status
upperCaseOnly(tk::EventHandlerCallRef call, tk::EventRef event, void*)
{
    // Any character from 0x20 up that is not A to Z drops the whole event with one beep. Control
    // characters such as backspace reach the field.
    for (char16_t ch : tk::eventText(event))
        if (ch >= 0x20 && (ch < u'A' || ch > u'Z'))
        {
            tk::alertBeep();
            return norvi::kStatusOk; // dropped
        }
    return tk::callNextEventHandler(call, event); // inserted by the field
}

TEST_F(ToolkitTest, KeyFiltersSeeTypedTextAndEditingKeys)
{
    const tk::EventTypeSpec text[] = {
        {tk::kEventClassTextInput, tk::kEventTextInputUnicodeForKeyEvent}};
    tk::EventHandlerRef h = nullptr;
    ASSERT_EQ(tk::installEventHandler(tk::controlEventTarget(control(4)), upperCaseOnly, text,
                                      nullptr, &h),
              norvi::kStatusOk);
    auto* edit = qobject_cast<QLineEdit*>(tk::toWidget(control(4)));
    int beeps = tk::alertBeepCount();
    // Trace: A goes in, b is dropped with one beep, C goes in, and the backspace then removes C,
    // leaving A.
    for (auto [key, typed] : {std::pair{Qt::Key_A, "A"}, {Qt::Key_B, "b"}, {Qt::Key_C, "C"}})
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(edit, &e);
    }
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(edit, &backspace);
    EXPECT_EQ(edit->text(), "A");
    EXPECT_EQ(tk::alertBeepCount(), beeps + 1);
    ASSERT_EQ(tk::removeEventHandler(h), norvi::kStatusOk);
}

// A filter as strict as the job name's and the PIN's: digits, backspace and the arrows only.
Status
digitsOnly(tk::EventHandlerCallRef call, tk::EventRef event, void*)
{
    for (char16_t ch : tk::eventText(event))
        if ((ch < u'0' || ch > u'9') && ch != tk::kBackspaceChar && ch != tk::kLeftArrowChar &&
            ch != tk::kRightArrowChar)
        {
            tk::alertBeep();
            return norvi::kStatusOk; // dropped
        }
    return tk::callNextEventHandler(call, event);
}

TEST_F(ToolkitTest, KeyFiltersLimitOnlyWhatGoesIn)
{
    const tk::EventTypeSpec text[] = {
        {tk::kEventClassTextInput, tk::kEventTextInputUnicodeForKeyEvent}};
    tk::EventHandlerRef h = nullptr;
    ASSERT_EQ(
        tk::installEventHandler(tk::controlEventTarget(control(4)), digitsOnly, text, nullptr, &h),
        norvi::kStatusOk);
    auto* edit = qobject_cast<QLineEdit*>(tk::toWidget(control(4)));
    edit->setText("12");
    auto press = [edit](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& typed) {
        QKeyEvent e(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(edit, &e);
    };

    // Selection and caret keys pass the filter, though they type control characters.
    press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_EQ(edit->selectedText(), "12") << "Ctrl+A selects all";
    press(Qt::Key_Home, Qt::NoModifier, QString());
    EXPECT_EQ(edit->cursorPosition(), 0) << "Home";
    press(Qt::Key_End, Qt::ShiftModifier, QString());
    EXPECT_EQ(edit->selectedText(), "12") << "Shift+End";

    // A paste is typed through the filter: over the selection, only what it lets in.
    int beeps = tk::alertBeepCount();
    // Pasted over the selected 12: the x is refused with a beep and the digits give 427. Only one
    // beep is allowed, so the line break must not reach digitsOnly, which would beep for it.
    QGuiApplication::clipboard()->setText(QStringLiteral("4x2\n7"));
    press(Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(edit->text(), "427");
    EXPECT_EQ(tk::alertBeepCount(), beeps + 1)
        << "one beep for the letter, none for the line break";

    // Copy and cut work as usual.
    press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    press(Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "427");
    ASSERT_EQ(tk::removeEventHandler(h), norvi::kStatusOk);
}

struct ListOwner
{
    // Indexed by item id; slot 0 is blank so that ids 1 to 3 index directly.
    std::vector<std::string> names{"", "Ito", "Abe", "Mori"}; // by item id
    std::vector<std::string> log;
};

Status
itemData(tk::ControlRef, tk::ListItemID item, tk::ListPropertyID column, std::string* text,
         void* user)
{
    // Only the NAME column has text; any other column is reported as not supported.
    if (column != tk::FourCC("NAME"))
        return norvi::kStatusPropertyNotSupported;
    *text = static_cast<ListOwner*>(user)->names.at(item);
    return norvi::kStatusOk;
}

// Orders by name: Abe (2), then Ito (1), then Mori (3).
bool
compare(tk::ControlRef, tk::ListItemID a, tk::ListItemID b, tk::ListPropertyID, void* user)
{
    auto* owner = static_cast<ListOwner*>(user);
    return owner->names.at(a) < owner->names.at(b);
}

void
notification(tk::ControlRef, tk::ListItemID item, tk::ListNotification message, void* user)
{
    // Indexed by the notification's integer value, so this order must follow ListNotification's.
    static const char* kNames[] = {"selected", "deselected", "double", "changed", "state"};
    static_cast<ListOwner*>(user)->log.push_back(std::string(kNames[static_cast<int>(message)]) +
                                                 " " + std::to_string(item));
}

TEST_F(ToolkitTest, ListViewsAskTheirOwner)
{
    ListOwner owner;
    tk::ControlRef list = control(5);
    // The last member is the user pointer handed to every callback, here the owner.
    tk::setListCallbacks(list, {itemData, compare, notification, &owner});
    // The columns come from the comma-separated columns property in the .ui file. "FAX " keeps its
    // space to make four characters.
    EXPECT_EQ(tk::listColumns(list),
              (std::vector<tk::ListPropertyID>{tk::FourCC("NAME"), tk::FourCC("FAX "),
                                               tk::FourCC("MBOX")}));
    tk::removeListColumn(list, tk::FourCC("MBOX"));
    EXPECT_EQ(tk::listColumns(list).size(), 2u);

    const tk::ListItemID items[] = {1, 2, 3};
    tk::addListItems(list, items);
    tk::sortList(list, tk::FourCC("NAME"));
    // Sorting by NAME goes through compare, giving 2, 1, 3.
    EXPECT_EQ(tk::listItems(list), (std::vector<tk::ListItemID>{2, 1, 3}));

    owner.log.clear(); // column changes above count as user state changes
    const tk::ListItemID pick[] = {3};
    tk::setSelectedListItems(list, pick);
    const tk::ListItemID other[] = {1};
    tk::setSelectedListItems(list, other);
    EXPECT_EQ(tk::selectedListItems(list), (std::vector<tk::ListItemID>{1}));
    // Each selection set notifies per item, then sends changed with item 0. Going from 3 to 1
    // deselects 3 before selecting 1.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"selected 3", "changed 0", "deselected 3",
                                                   "selected 1", "changed 0"}));
    const tk::ListItemID gone[] = {2};
    tk::removeListItems(list, gone);
    // Removing an item keeps the others in their sorted order.
    EXPECT_EQ(tk::listItems(list), (std::vector<tk::ListItemID>{1, 3}));
}

TEST_F(ToolkitTest, ScriptedUseTakesTheUsersPath)
{
    // A press is a click: the button's command reaches the window's handlers.
    const tk::EventTypeSpec command[] = {{tk::kEventClassCommand, tk::kEventCommandProcess}};
    const tk::EventTypeSpec text[] = {
        {tk::kEventClassTextInput, tk::kEventTextInputUnicodeForKeyEvent}};
    tk::EventHandlerRef onCommand = nullptr, filter = nullptr;
    ASSERT_EQ(tk::installEventHandler(tk::windowEventTarget(window_), first, command, nullptr,
                                      &onCommand),
              norvi::kStatusOk);
    gTrace.clear();
    // A scripted press takes the click path, so the button's command reaches the window handler
    // first.
    EXPECT_EQ(tk::simulateUserPress(control(3)), norvi::kStatusOk);
    EXPECT_EQ(gTrace, "first ");

    // Typing clears the field, then every key passes the filter: refused keys are dropped.
    ASSERT_EQ(tk::installEventHandler(tk::controlEventTarget(control(4)), upperCaseOnly, text,
                                      nullptr, &filter),
              norvi::kStatusOk);
    tk::setControlText(control(4), "OLD");
    int beeps = tk::alertBeepCount();
    // The field's OLD is cleared first. Then b, the space and d are refused with three beeps,
    // leaving AC.
    EXPECT_EQ(tk::simulateUserType(control(4), "AbC d"), norvi::kStatusOk);
    EXPECT_EQ(tk::controlText(control(4)), "AC");
    EXPECT_EQ(tk::alertBeepCount(), beeps + 3);

    // Rows are clicked by place or by their first visible cell; the list hears of it.
    ListOwner owner;
    tk::ControlRef list = control(5);
    tk::setListCallbacks(list, {itemData, compare, notification, &owner});
    const tk::ListItemID items[] = {1, 2, 3};
    tk::addListItems(list, items);
    owner.log.clear();
    // Selecting by text matches Mori, item 3. The log shows that row 0 of this unsorted list is
    // item 1.
    EXPECT_EQ(tk::simulateUserSelectText(list, "Mori"), norvi::kStatusOk);
    EXPECT_EQ(tk::simulateUserSelectRow(list, 0), norvi::kStatusOk);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"selected 3", "changed 0", "deselected 3",
                                                   "selected 1", "changed 0"}));
    EXPECT_EQ(tk::simulateUserSelectText(list, "Nobody"), norvi::kStatusNotFound);
    // Rows count from 0, so with three items row 3 is past the end.
    EXPECT_EQ(tk::simulateUserSelectRow(list, 3), norvi::kStatusNotFound);

    // Each only for its kind of control.
    EXPECT_EQ(tk::simulateUserPress(list), norvi::kStatusBadInput);
    EXPECT_EQ(tk::simulateUserType(control(3), "x"), norvi::kStatusBadInput);
    EXPECT_EQ(tk::simulateUserSelectRow(control(4), 0), norvi::kStatusBadInput);
    ASSERT_EQ(tk::removeEventHandler(onCommand), norvi::kStatusOk);
    ASSERT_EQ(tk::removeEventHandler(filter), norvi::kStatusOk);
}

Status
countHits(tk::EventHandlerCallRef, tk::EventRef, void* count)
{
    // The user pointer is the test's int counter.
    ++*static_cast<int*>(count);
    return norvi::kStatusOk;
}

TEST_F(ToolkitTest, TimeControlsHoldAFullDateAndTime)
{
    tk::ControlRef time = control(6);
    EXPECT_EQ(tk::controlKind(time), tk::ControlKind::DateTime);
    // DateTime is year, month, day, hour, minute, second.
    const tk::DateTime later{2031, 7, 15, 13, 45, 30};
    tk::setDateTimeValue(time, later);
    EXPECT_EQ(tk::dateTimeValue(time), later);

    // A user's change is a hit; text that is no date and time changes nothing.
    const tk::EventTypeSpec hit[] = {{tk::kEventClassControl, tk::kEventControlHit}};
    int hits = 0;
    tk::EventHandlerRef h = nullptr;
    ASSERT_EQ(tk::installEventHandler(tk::controlEventTarget(time), countHits, hit, &hits, &h),
              norvi::kStatusOk);
    // The scripted value is an ISO 8601 date and time. 2032 is a leap year, so 29 February is
    // valid.
    ASSERT_EQ(tk::simulateUserSetValue(time, "2032-02-29T23:59:58"), norvi::kStatusOk);
    EXPECT_EQ(tk::dateTimeValue(time), (tk::DateTime{2032, 2, 29, 23, 59, 58}));
    EXPECT_EQ(hits, 1);
    // Text that does not parse is refused, and the previous value stays.
    EXPECT_EQ(tk::simulateUserSetValue(time, "tomorrow"), norvi::kStatusBadInput);
    EXPECT_EQ(tk::dateTimeValue(time), (tk::DateTime{2032, 2, 29, 23, 59, 58}));
    ASSERT_EQ(tk::removeEventHandler(h), norvi::kStatusOk);
}

TEST_F(ToolkitTest, PropertiesModalLoopsAndAlerts)
{
    tk::ControlRef slider = control(4);
    const std::uint8_t bytes[] = {0, 0, 0x0F, 0xA1};
    // Property bytes are stored per creator and tag, here SLID and edit, and read back unchanged.
    // Removing them makes the next read NotFound.
    tk::setControlProperty(slider, tk::FourCC("SLID"), tk::FourCC("edit"), bytes);
    std::vector<std::uint8_t> got;
    ASSERT_EQ(tk::controlProperty(slider, tk::FourCC("SLID"), tk::FourCC("edit"), &got),
              norvi::kStatusOk);
    EXPECT_EQ(got, std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
    tk::removeControlProperty(slider, tk::FourCC("SLID"), tk::FourCC("edit"));
    EXPECT_EQ(tk::controlProperty(slider, tk::FourCC("SLID"), tk::FourCC("edit"), &got),
              norvi::kStatusNotFound);

    // A modal loop runs until it is quit from inside.
    QTimer::singleShot(10, [this] { (void)tk::quitModalLoopForWindow(window_); });
    EXPECT_EQ(tk::runModalLoopForWindow(window_), norvi::kStatusOk);
    EXPECT_EQ(tk::quitModalLoopForWindow(window_), norvi::kStatusNotFound)
        << "no loop runs any more";

    // The close box is the Cancel button: the window's Cancel handling runs and ends the loop.
    tk::setControlCommand(control(3), tk::kCommandCancel);
    // static because the lambda has no captures: the unary + turns it into a plain function
    // pointer for installEventHandler.
    static tk::FourCharCode seen = 0;
    seen = 0;
    auto onCancel = +[](tk::EventHandlerCallRef, tk::EventRef event, void* window) -> Status {
        tk::Command c;
        // The command's ID is read from the event's direct-object parameter.
        if (tk::eventParameter(event, tk::kEventParamDirectObject, &c) == norvi::kStatusOk)
            seen = c.commandID;
        (void)tk::quitModalLoopForWindow(static_cast<tk::WindowRef>(window));
        return norvi::kStatusOk;
    };
    const tk::EventTypeSpec command[] = {{tk::kEventClassCommand, tk::kEventCommandProcess}};
    tk::EventHandlerRef handler = nullptr;
    // The window itself is the user pointer, so the handler knows which loop to quit.
    ASSERT_EQ(tk::installEventHandler(tk::windowEventTarget(window_), onCancel, command, window_,
                                      &handler),
              norvi::kStatusOk);
    QTimer guard; // a loop the close box did not end is ended here, so the test cannot hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout,
                     [this] { (void)tk::quitModalLoopForWindow(window_); });
    guard.start(3000);
    // Closing the window widget stands for clicking the close box.
    QTimer::singleShot(10, [this] { tk::toWidget(window_)->close(); });
    EXPECT_EQ(tk::runModalLoopForWindow(window_), norvi::kStatusOk);
    // A guard that is still active means the loop ended before the 3 s timeout, so the close ended
    // it.
    EXPECT_TRUE(guard.isActive()) << "the close box ended the loop";
    EXPECT_EQ(seen, tk::kCommandCancel);
    ASSERT_EQ(tk::removeEventHandler(handler), norvi::kStatusOk);
    // Without a Cancel button the close box ends the loop all the same.
    tk::setControlCommand(control(3), tk::FourCC("Nhlp"));
    QTimer::singleShot(10, [this] { tk::toWidget(window_)->close(); });
    EXPECT_EQ(tk::runModalLoopForWindow(window_), norvi::kStatusOk);
    EXPECT_FALSE(tk::isModalLoopRunning(window_));

    norvi::test::ScopedEnv answer("NORVI_ALERT_ANSWER", "2");
    // With NORVI_ALERT_ANSWER set to 2 for this scope, runAlert is expected to return 2.
    EXPECT_EQ(tk::runAlert({tk::AlertType::Note, "Norvi Tellwick", "Start it?", "Yes", "No"}), 2);
}

} // namespace
