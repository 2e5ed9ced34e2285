// Drives the LAN fax dialogs as a user would, from the event loop.
#include "tests/unit/lanfax/DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>

#include "platform/toolkit/QtBridge.h"

namespace norvi::test
{

using namespace norvi::toolkit;

// Uses the environment variable when it is set and not empty, or a folder under the current
// directory otherwise. The folder is created on each call, so it may be new.
std::string
screenshotDir()
{
    const char* dir = std::getenv("NORVI_LANFAX_SCREENSHOTS");
    std::string path =
        dir && *dir ? dir : std::filesystem::current_path().string() + "/lanfax-screenshots";
    std::filesystem::create_directories(path);
    return path;
}

// context_ owns every timer the driver queues. The alert runner records each alert and answers it
// with the next queued answer, or with 1 once the queue is empty.
DialogDriver::DialogDriver() : context_(std::make_unique<QObject>())
{
    lanfax::setAlertRunner([this](const AlertSpec& alert) {
        alerts.push_back(alert);
        if (answers.empty())
            return 1;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

// Clears the runner so that a later alert does not call into a driver that no longer exists.
DialogDriver::~DialogDriver()
{
    lanfax::setAlertRunner(nullptr);
}

WindowRef
DialogDriver::topWindow()
{
    // Steps act on whatever modal dialog is active; null when none is.
    QWidget* w = QApplication::activeModalWidget();
    return w ? toWindow(w) : nullptr;
}

ControlRef
DialogDriver::control(std::int32_t id)
{
    ControlRef c = nullptr;
    WindowRef w = topWindow();
    // Controls are found by the LAN fax signature and their number in the top window. A missing
    // window or control gives null, and the step that asked records a failure.
    if (!w || findControl(w, ControlID{lanfax::kLANFaxSignature, id}, &c) != kStatusOk)
        return nullptr;
    return c;
}

DialogDriver&
DialogDriver::then(std::function<void()> step)
{
    // Only queues the step; nothing runs until start. Each builder returns the driver so that
    // calls can be chained.
    steps_.push_back(std::move(step));
    return *this;
}

DialogDriver&
DialogDriver::press(std::int32_t id)
{
    return then([this, id] {
        auto* b = qobject_cast<QAbstractButton*>(toWidget(control(id)));
        if (!b)
            failures.push_back("no button " + std::to_string(id));
        else
            b->click();
    });
}

DialogDriver&
DialogDriver::pressOK()
{
    return then([this] {
        auto* b = qobject_cast<QAbstractButton*>(toWidget(windowDefaultButton(topWindow())));
        if (!b)
            failures.push_back("no default button");
        else
        {
            // Remembered so that next waits for this window to close before it runs the following
            // step.
            closing_ = topWindow();
            b->click();
        }
    });
}

namespace
{

QAbstractButton*
cancelButton(WindowRef window)
{
    if (!window)
        return nullptr;
    // Returns the first push button whose command is cancel, or null.
    for (QPushButton* b : toWidget(window)->findChildren<QPushButton*>())
        if (controlCommand(toControl(b)) == lanfax::kCommandCancel)
            return b;
    return nullptr;
}

} // namespace

DialogDriver&
DialogDriver::pressCancel()
{
    return then([this] {
        if (QAbstractButton* b = cancelButton(topWindow()))
        {
            closing_ = topWindow();
            b->click();
        }
        else
            failures.push_back("no cancel button");
    });
}

DialogDriver&
DialogDriver::set(std::int32_t id, std::string value)
{
    return then([this, id, value] {
        ControlRef c = control(id);
        if (!c || simulateUserSetValue(c, value) != kStatusOk)
            failures.push_back("cannot set " + std::to_string(id) + " to " + value);
    });
}

DialogDriver&
DialogDriver::type(std::int32_t id, std::string text)
{
    return then([this, id, text] {
        auto* edit = qobject_cast<QLineEdit*>(toWidget(control(id)));
        if (!edit)
        {
            failures.push_back("no field " + std::to_string(id));
            return;
        }
        // Clears the field and sends one key press for each character, so the field handles the
        // text as typing, key by key.
        edit->setFocus();
        edit->clear();
        for (QChar ch : QString::fromStdString(text))
        {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    });
}

DialogDriver&
DialogDriver::paste(std::int32_t id, std::string text, bool overAll)
{
    return then([this, id, text, overAll] {
        auto* edit = qobject_cast<QLineEdit*>(toWidget(control(id)));
        if (!edit)
        {
            failures.push_back("no field " + std::to_string(id));
            return;
        }
        // The text goes through the clipboard and a Ctrl+V key press. overAll replaces the field's
        // whole contents; otherwise the cursor moves to the end without selecting, and the text is
        // appended.
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        edit->setFocus();
        if (overAll)
            edit->selectAll();
        else
            edit->end(false);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QApplication::sendEvent(edit, &press);
    });
}

DialogDriver&
DialogDriver::select(std::int32_t id, std::vector<std::string> rows)
{
    return then([this, id, rows] {
        ControlRef list = control(id);
        auto* tree = qobject_cast<QTreeWidget*>(toWidget(list));
        if (!tree)
        {
            failures.push_back("no list " + std::to_string(id));
            return;
        }
        int first = 0;
        // Rows are matched on the first visible column.
        while (first < tree->columnCount() && tree->isColumnHidden(first))
            first++;
        std::vector<ListItemID> ids = listItems(list);
        std::vector<ListItemID> chosen;
        for (const std::string& row : rows)
        {
            bool found = false;
            for (int i = 0; i < tree->topLevelItemCount() && !found; i++)
                if (tree->topLevelItem(i)->text(first).toStdString() == row)
                {
                    // listItems gives the ids in the same order as the top-level items, so index i
                    // maps a row to its id.
                    chosen.push_back(ids[static_cast<std::size_t>(i)]);
                    found = true;
                }
            if (!found)
                failures.push_back("no row " + row + " in list " + std::to_string(id));
        }
        // Replaces the whole selection with the rows found; a missing row is recorded as a
        // failure, and the other rows are still selected.
        setSelectedListItems(list, chosen);
    });
}

DialogDriver&
DialogDriver::snapshot(std::string name)
{
    return then([name] {
        if (QWidget* w = toWidget(topWindow()))
            w->grab().save(QString::fromStdString(screenshotDir() + "/" + name + ".png"));
    });
}

void
DialogDriver::stop()
{
    // Destroying the context object drops any timers still queued on it, so no further step runs.
    context_.reset(); // its queued timers go with it
    steps_.clear();
}

void
DialogDriver::start()
{
    // Runs only once; the first step runs from the event loop after the caller enters it.
    if (started_)
        return;
    started_ = true;
    QTimer::singleShot(0, context_.get(), [this] { next(); });
}

void
DialogDriver::next()
{
    // A window whose OK or Cancel was pressed may still be on top while its
    // loop ends; wait for it a little (it stays when its input was refused).
    if (closing_ && topWindow() == closing_ && waits_ < 50)
    {
        // Retries every 2 ms, at most 50 times (about 100 ms), and then goes on anyway.
        waits_++;
        QTimer::singleShot(2, context_.get(), [this] { next(); });
        return;
    }
    closing_ = nullptr;
    waits_ = 0;
    if (steps_.empty())
    {
        // A window left open is cancelled, a bounded number of times, so a test never hangs.
        if (topWindow() && ++leftOpen_ < 50)
        {
            failures.push_back("a window was left open");
            if (QAbstractButton* b = cancelButton(topWindow()))
            {
                // next is queued before the click, so the driver checks again once this window's
                // loop ends. leftOpen_ caps this at 49 rounds.
                QTimer::singleShot(0, context_.get(), [this] { next(); });
                b->click();
            }
        }
        return;
    }
    std::function<void()> step = std::move(steps_.front());
    // Steps run in the order they were queued.
    steps_.pop_front();
    // The next step is queued first: when this one opens a modal window, it
    // runs inside that window's loop.
    QTimer::singleShot(0, context_.get(), [this] { next(); });
    step();
}

} // namespace norvi::test
