// Drives the LAN fax dialogs as a user would: steps run one after another from the event loop,
// each against the modal window on top, so that steps after a click reach the window it opened.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jobtype/lanfax/LANFaxHelpers.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::test
{

class DialogDriver
{
  public:
    DialogDriver();
    ~DialogDriver();

    // Queue a step; the steps start on the next turn of the event loop.
    DialogDriver& then(std::function<void()> step);

    // Common steps, each acting on the window on top.
    DialogDriver& press(std::int32_t id);                  // click a button or box
    DialogDriver& pressOK();                               // the default button
    DialogDriver& pressCancel();                           // the button sending "not!"
    DialogDriver& set(std::int32_t id, std::string value); // a value, as a user sets it
    DialogDriver& type(std::int32_t id, std::string text); // clear, then key by key
    // Copy a text, then Ctrl+V at the end of the field or, with overAll, over all of it.
    DialogDriver& paste(std::int32_t id, std::string text, bool overAll = false);
    DialogDriver& select(std::int32_t id, std::vector<std::string> rows); // by first cell
    DialogDriver& snapshot(std::string name); // PNG of the window on top

    // Start the steps; call right before the dialog's run function.
    void start();
    // Drop what is left; call when the dialog's run function has returned.
    void stop();

    // Texts of the alerts shown (title, then message), and the answers to give (1 by default).
    std::vector<toolkit::AlertSpec> alerts;
    std::deque<int> answers;
    // Steps that could not find their control, for the test to report.
    std::vector<std::string> failures;

    // The window on top; null when none is open.
    static toolkit::WindowRef topWindow();
    static toolkit::ControlRef control(std::int32_t id);

  private:
    void next();
    std::deque<std::function<void()>> steps_;
    std::unique_ptr<QObject> context_; // owns the queued timers, which go with the driver
    bool started_ = false;
    toolkit::WindowRef closing_ = nullptr; // the window whose OK or Cancel was pressed last
    int waits_ = 0;                        // turns waited for it to close
    int leftOpen_ = 0;                     // windows cancelled after the last step
};

// Where window pictures go (NORVI_LANFAX_SCREENSHOTS, else the build's lanfax-screenshots).
std::string screenshotDir();

} // namespace norvi::test
