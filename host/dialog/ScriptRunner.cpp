// norvi-print's scripted actions: panes, controls, lists, buttons and typing, into modal windows.
#include "host/dialog/ScriptRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include "platform/Diagnostics.h"
#include "platform/toolkit/QtBridge.h"

namespace norvi::dialog
{

namespace
{

namespace tk = norvi::toolkit;

// A modal window is open while its loop runs and no one has asked it to end.
bool
isOpen(const QPointer<QWidget>& window)
{
    // A null guarded pointer means the window was already destroyed, so it counts as closed.
    if (!window)
        return false;
    // The toolkit's own modal loop is checked first; a QDialog shown without that loop counts as
    // open only while it is visible.
    if (tk::isModalLoopRunning(tk::toWindow(window)))
        return true;
    return qobject_cast<QDialog*>(window.data()) && window->isVisible();
}

std::string
windowName(QWidget* window)
{
    QString title = window->windowTitle();
    // Falls back to the object name when the window has no title, so error messages still name
    // something.
    return (title.isEmpty() ? window->objectName() : title).toStdString();
}

std::string
controlName(tk::ControlID id)
{
    // Gives the signature as its four-character string, a colon, then the numeric id, for use in
    // error messages.
    return tk::fourCCString(id.signature) + ":" + std::to_string(id.id);
}

// The button that cancels a window: the one sending the Cancel command, else
// a message box's escape button.
QAbstractButton*
cancelButtonOf(QWidget* window)
{
    // The toolkit's registered cancel button is preferred; if it maps to a widget that is not a
    // QAbstractButton, the cast yields null and this returns null without trying the message box.
    if (tk::ControlRef button = tk::windowCancelButton(tk::toWindow(window)))
        return qobject_cast<QAbstractButton*>(tk::toWidget(button));
    if (auto* box = qobject_cast<QMessageBox*>(window))
        return box->escapeButton();
    return nullptr;
}

} // namespace

ScriptRunner::ScriptRunner(std::vector<ScriptAction> actions, ScriptedDialog dialog)
    : actions_(std::move(actions)), dialog_(std::move(dialog))
{
    // Watching the whole application, not just the dialog, lets the runner see every modal window
    // an action opens, however deeply nested.
    qApp->installEventFilter(this);
}

ScriptRunner::~ScriptRunner()
{
    // Undoes the constructor's install, so windows shown after the runner is gone are no longer
    // served.
    qApp->removeEventFilter(this);
}

Status
ScriptRunner::run()
{
    // While this is false, serve() cancels any modal window instead of running actions in it.
    running_ = true;
    // Actions are also consumed inside serve() when one opens a modal window, so next_ can jump
    // ahead during perform(); this loop resumes wherever those nested loops stopped.
    while (error_.empty() && next_ < actions_.size())
    {
        const ScriptAction& action = actions_[next_++];
        // Once the dialog's Print or Cancel has been pressed, any further action is an error, not
        // a silent no-op.
        if (dialogClosed_)
            fail(action, "the dialog is closed already");
        else
            perform(action, dialog_.window);
    }
    running_ = false;
    // The first failure stays in error_ and ends the loop, so the remaining actions are never run.
    return error_.empty() ? kStatusOk : kStatusBadInput;
}

bool
ScriptRunner::eventFilter(QObject* watched, QEvent* event)
{
    // A modal window being shown is about to run its loop: serve it from inside that loop.
    if (event->type() == QEvent::Show)
        if (auto* window = qobject_cast<QWidget*>(watched);
            window && window->isWindow() && window->isModal() && window != dialog_.window)
            QTimer::singleShot(0, this,
                               [this, modal = QPointer<QWidget>(window)]() { serve(modal); });
    // The event is never consumed, so the window is still shown as usual.
    return false;
}

void
ScriptRunner::serve(QPointer<QWidget> modal)
{
    // The window may have closed before the zero-delay timer fired, and a second Show of a window
    // already being served must not start a second nested loop.
    if (!isOpen(modal) || std::find(windows_.begin(), windows_.end(), modal) != windows_.end())
        return;
    // windows_ is a stack: nested modal windows push here and pop when their own loop below ends.
    windows_.push_back(modal);
    if (dialog_.modalShown)
        dialog_.modalShown(modal);
    // What an alert says is what a user would read: the run tells it.
    if (auto* box = qobject_cast<QMessageBox*>(modal.data()))
        logf(LogLevel::Info, "norvi-print: alert \"%s\": %s",
             box->windowTitle().toStdString().c_str(), box->text().toStdString().c_str());
    // This loop runs inside the modal window's own event loop; each action may close the window,
    // open another one (served recursively through the filter) or fail.
    while (isOpen(modal))
    {
        // Cancelling when nothing is left to do keeps an unattended run from waiting on a window
        // forever; this also covers windows shown before run() starts or after it returns.
        if (!running_ || !error_.empty() || next_ >= actions_.size())
        {
            cancel(modal);
            break;
        }
        // Actions come from the shared cursor, so run() continues with the next unused action once
        // this window closes.
        perform(actions_[next_++], modal);
    }
    // The entry pushed above is the last one by now, because every nested serve pops its own
    // before returning.
    windows_.pop_back();
}

void
ScriptRunner::cancel(QWidget* modal)
{
    // A guarded copy is kept because clicking Cancel may destroy the window; only this pointer is
    // tested afterwards.
    QPointer<QWidget> window(modal);
    if (QAbstractButton* button = cancelButtonOf(modal); button && button->isEnabled())
        button->click();
    // A window that stays open after its Cancel button is ended all the same.
    if (!isOpen(window))
        return;
    // Fallbacks in order: stop the toolkit's modal loop, reject a QDialog, or close any other
    // window.
    if (tk::isModalLoopRunning(tk::toWindow(modal)))
        (void)tk::quitModalLoopForWindow(tk::toWindow(modal));
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void
ScriptRunner::fail(const ScriptAction& action, const std::string& reason)
{
    // Only the first reason is kept; later calls change nothing.
    if (error_.empty())
        error_ = action.argument + ": " + reason;
}

void
ScriptRunner::perform(const ScriptAction& action, QWidget* top)
{
    // Whether the target is the dialog decides what is allowed: panes only exist there, and Print
    // or Cancel go through the dialog's callback rather than a button.
    const bool inDialog = top == dialog_.window;
    using Kind = ScriptActionKind;
    switch (action.kind)
    {
    case Kind::Pane:
        // While a modal window is on top, the dialog's panes cannot be reached.
        if (!inDialog)
            return fail(action, "the window \"" + windowName(top) + "\" is open");
        if (std::string why = dialog_.openPane(action.value); !why.empty())
            return fail(action, why);
        return;
    case Kind::PressOK:
    case Kind::PressCancel: {
        bool ok = action.kind == Kind::PressOK;
        if (inDialog)
        {
            // pressButton reports whether the dialog closed; if it did, run() fails every later
            // action.
            dialogClosed_ = dialog_.pressButton(ok);
            return;
        }
        // OK means the window's default button; Cancel uses the same lookup as cancel().
        QAbstractButton* button = ok ? qobject_cast<QAbstractButton*>(
                                           tk::toWidget(tk::windowDefaultButton(tk::toWindow(top))))
                                     : cancelButtonOf(top);
        if (!button)
            return fail(action, "the window \"" + windowName(top) + "\" has no " +
                                    (ok ? "default" : "cancel") + " button");
        if (!button->isEnabled())
            return fail(action, "the button is disabled");
        button->click();
        return;
    }
    default: break;
    }

    // The rest act on one control of the window on top, shown and enabled.
    tk::ControlRef control = nullptr;
    // Controls are looked up by signature and id only within the window on top.
    if (tk::findControl(tk::toWindow(top), action.id, &control) != kStatusOk)
        return fail(action, "no control " + controlName(action.id) + " in the window \"" +
                                windowName(top) + "\"");
    QWidget* widget = tk::toWidget(control);
    // isVisibleTo(top) judges visibility relative to the window, so a control on a pane that is
    // not shown fails even while the window itself is visible.
    if (!widget->isVisibleTo(top))
        return fail(action, "the control is hidden" +
                                std::string(inDialog ? " (is its pane open? use --pane)" : ""));
    if (!widget->isEnabled())
        return fail(action, "the control is disabled");
    Status st = kStatusOk;
    switch (action.kind)
    {
    case Kind::Control:
        // The toolkit's refusal text is reported as it is, before any value is set.
        if (std::string refusal = tk::userValueRefusal(control, action.value); !refusal.empty())
            return fail(action, refusal);
        if (tk::simulateUserSetValue(control, action.value) != kStatusOk)
            fail(action, "the control cannot take the value '" + action.value + "'");
        return;
    case Kind::Press:
        if (tk::simulateUserPress(control) != kStatusOk)
            fail(action, "the control is not a button");
        return;
    case Kind::Type:
        if (tk::simulateUserType(control, action.value) != kStatusOk)
            fail(action, "the control is not an edit field");
        return;
    case Kind::Select:
    case Kind::SelectRow:
        // Select matches an item by text and SelectRow by index; both report kStatusBadInput for a
        // non-list, and any other failure is taken to mean a missing row.
        st = action.kind == Kind::Select ? tk::simulateUserSelectText(control, action.value)
                                         : tk::simulateUserSelectRow(control, action.row);
        if (st == kStatusBadInput)
            fail(action, "the control is not a list");
        else if (st != kStatusOk)
            fail(action, "the list has no such row (it has " +
                             std::to_string(tk::listItems(control).size()) + ")");
        return;
    default: return;
    }
}

} // namespace norvi::dialog
