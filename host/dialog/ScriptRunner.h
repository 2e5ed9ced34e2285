// norvi-print's scripted actions: panes, controls, lists, buttons and typing, into modal windows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "host/dialog/DialogOptions.h"
#include "platform/Status.h"

namespace norvi::dialog
{

struct ScriptedDialog // what the actions need from the dialog they drive
{
    QWidget* window = nullptr;                               // the dialog's own window
    std::function<std::string(const std::string&)> openPane; // "" when opened, else why not
    std::function<bool(bool print)> pressButton;    // Print (true) or Cancel; true when it closed
    std::function<void(QWidget* modal)> modalShown; // a modal window is up (optional)
};

//
// 'ScriptRunner' - Runs scripted actions as a user would perform them, each
// on the window on top: the dialog, or the modal window an earlier action
// opened.  A modal window runs its own event loop, so the actions that
// follow are run from inside that loop until the window closes; a modal
// window still open when no action is left (or one failed, or the actions
// are not running yet) is cancelled, so a script never waits for a user.
// While the runner exists it watches every window the application shows.
//
class ScriptRunner : public QObject
{
  public:
    ScriptRunner(std::vector<ScriptAction> actions, ScriptedDialog dialog);
    ~ScriptRunner() override;
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    //
    // 'run()' - Run every action in order.  Returns kStatusOk, or
    // kStatusBadInput with the reason in error() when an action names what
    // is not there or cannot be used; the remaining actions are skipped.
    //
    [[nodiscard]] Status run();

    const std::string&
    error() const
    {
        return error_;
    }
    bool
    dialogClosed() const // the script pressed the dialog's Print or Cancel
    {
        return dialogClosed_;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void serve(QPointer<QWidget> modal);
    void perform(const ScriptAction& action, QWidget* top);
    void fail(const ScriptAction& action, const std::string& reason);
    void cancel(QWidget* modal);

    std::vector<ScriptAction> actions_;
    ScriptedDialog dialog_;
    std::size_t next_ = 0;                   // the next action to run
    bool running_ = false;                   // inside run()
    bool dialogClosed_ = false;              // Print or Cancel of the dialog pressed
    std::vector<QPointer<QWidget>> windows_; // modal windows being served, the top last
    std::string error_;
};

} // namespace norvi::dialog
