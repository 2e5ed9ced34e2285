// The norvi-print dialog: printer choice, the plug-in panes, summary and printing.
#include "host/dialog/PrintDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

#include "host/dialog/ScriptRunner.h"
#include "platform/Bundle.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/SystemServices.h"
#include "platform/toolkit/QtBridge.h"

namespace norvi::dialog
{

namespace
{

namespace tk = norvi::toolkit;

std::string
userName()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return pw->pw_name;
    const char* u = std::getenv("USER");
    return u ? u : "unknown";
}

std::string
fileStem(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

} // namespace

PrintDialog::PrintDialog(DialogOptions options) : options_(std::move(options))
{
    if (options_.document.empty())
        options_.document = paths::path(paths::PathId::SampleJob);
    if (options_.plugInDir.empty())
        options_.plugInDir = paths::path(paths::PathId::PluginDir);
    jobTitle_ = std::filesystem::path(options_.document).filename().string();
}

PrintDialog::~PrintDialog()
{
    script_.reset();
    stopPanes();
    if (resizeHandler_)
        (void)tk::removeEventHandler(resizeHandler_);
    if (printHandler_)
        (void)tk::removeEventHandler(printHandler_);
    window_.reset(); // every control a plug-in made goes with the window ...
    panes_.clear();  // ... before the plug-ins are unloaded
    for (const std::string& f : fetchedPPDs_)
        std::filesystem::remove(f);
}

bool
PrintDialog::setUpPrinters(std::string& error)
{
    std::vector<host::PrinterSpec> printers;
    std::size_t current = 0;
    if (!options_.ppd.empty())
    {
        std::string name = options_.queueName.empty() ? fileStem(options_.ppd) : options_.queueName;
        printers.push_back({name, options_.ppd, options_.deviceURI, false});
    }
    else
    {
        if (host::cupsPrinters(printers, current) != kStatusOk)
        {
            error = "the CUPS scheduler cannot be reached; is cupsd running?";
            return false;
        }
        if (printers.empty())
        {
            error = "no CUPS printers (use --ppd FILE for an embedded printer)";
            return false;
        }
        if (options_.printer.empty() && current == host::kNoDefaultPrinter)
        {
            error = "no printer given and no default printer: choose one with --printer QUEUE "
                    "(lpstat -p lists them)";
            return false;
        }
        if (!options_.printer.empty())
        {
            auto it =
                std::find_if(printers.begin(), printers.end(), [&](const host::PrinterSpec& p) {
                    return p.name == options_.printer;
                });
            if (it == printers.end())
            {
                error = "no CUPS queue named " + options_.printer;
                return false;
            }
            current = static_cast<std::size_t>(it - printers.begin());
        }
    }
    session_ = std::make_unique<host::StandInSession>(std::move(printers), current);
    return true;
}

void
PrintDialog::loadPlugIns()
{
    for (const std::string& folder : host::plugInBundles(options_.plugInDir))
    {
        std::string error;
        auto plugIn = host::LoadedPlugIn::load(folder, error);
        if (!plugIn)
        {
            logf(LogLevel::Warning, "norvi-print: %s", error.c_str());
            continue;
        }
        panes_.push_back({std::move(plugIn), fileStem(folder), nullptr, false, false});
    }
}

void
PrintDialog::buildWindow()
{
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(QStringLiteral("Print"));
    auto* layout = new QVBoxLayout(window_.get());

    auto* printerRow = new QHBoxLayout();
    printerRow->addWidget(new QLabel(QStringLiteral("Printer:")));
    printerMenu_ = new QComboBox();
    for (const host::PrinterSpec& p : session_->printers())
        printerMenu_->addItem(QString::fromStdString(p.name));
    printerMenu_->setCurrentIndex(static_cast<int>(session_->currentIndex()));
    printerRow->addWidget(printerMenu_, 1);
    layout->addLayout(printerRow);

    paneMenu_ = new QComboBox();
    layout->addWidget(paneMenu_);
    stack_ = new QStackedWidget();
    layout->addWidget(stack_, 1);
    summaryView_ = new QTreeWidget();
    summaryView_->setColumnCount(2);
    summaryView_->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    stack_->addWidget(summaryView_);

    auto* buttons = new QHBoxLayout();
    auto* help = helpButton_ = new QPushButton(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help on the pane shown"));
    help->setProperty("command", QStringLiteral("help")); // sends the help command
    auto* cancel = cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    auto* print = printButton_ = new QPushButton(QStringLiteral("Print"));
    print->setDefault(true);
    // A plain window has no default button of its own: Return and Enter
    // print, Escape cancels, as in any print dialog.
    for (int key : {Qt::Key_Return, Qt::Key_Enter})
        QObject::connect(new QShortcut(QKeySequence(key), window_.get()), &QShortcut::activated,
                         print, &QPushButton::click);
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window_.get()),
                     &QShortcut::activated, cancel, &QPushButton::click);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(print);
    layout->addLayout(buttons);

    // The host's own event handling: the pane-resize request, and the Print
    // button's hit, which reaches the host after every pane's handlers (the
    // panes install theirs later) unless a pane stops the printing.
    tk::armControls(window_.get());
    static const tk::EventTypeSpec kResize[] = {
        {tk::kEventClassPrinting, tk::kEventPrintingResizePane}};
    (void)tk::installEventHandler(tk::windowEventTarget(tk::toWindow(window_.get())), resizeRequest,
                                  kResize, this, &resizeHandler_);
    static const tk::EventTypeSpec kHit[] = {{tk::kEventClassControl, tk::kEventControlHit}};
    (void)tk::installEventHandler(tk::windowEventTarget(tk::toWindow(window_.get())), printHit,
                                  kHit, this, &printHandler_);

    QObject::connect(paneMenu_, &QComboBox::activated, window_.get(),
                     [this](int i) { selectPane(i); });
    QObject::connect(printerMenu_, &QComboBox::activated, window_.get(),
                     [this](int i) { choosePrinter(i); });
    QObject::connect(help, &QPushButton::clicked, window_.get(), [this]() { openPaneHelp(); });
    QObject::connect(cancel, &QPushButton::clicked, window_.get(), [this]() {
        exitCode_ = kExitCancelled;
        closed_ = true;
        window_->close();
    });
    QObject::connect(print, &QPushButton::clicked, window_.get(), [this]() {
        if (!closed_)
            printStopped();
    });
}

void
PrintDialog::startPanes()
{
    menuToPane_.clear();
    paneMenu_->clear();
    for (std::size_t i = 0; i < panes_.size(); i++)
    {
        Pane& p = panes_[i];
        p.controlsApplied = false;
        p.builtIdle = false;
        if (p.plugIn->prologue() != kStatusOk)
        {
            logf(LogLevel::Warning, "norvi-print: %s: the prologue failed", p.name.c_str());
            continue;
        }
        p.userPane = new QWidget();
        p.userPane->setFixedSize(static_cast<int>(p.plugIn->maxWidth),
                                 static_cast<int>(p.plugIn->maxHeight));
        auto* page = new QWidget();
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(p.userPane, 0, Qt::AlignHCenter | Qt::AlignTop);
        pageLayout->addStretch(1);
        stack_->addWidget(page);
        tk::armControls(page);
        Status st = p.plugIn->initialize(tk::toControl(p.userPane), session_.get());
        if (st != kStatusOk)
        {
            stack_->removeWidget(page);
            delete page;
            p.userPane = nullptr;
            continue; // the pane does not apply
        }
        paneMenu_->addItem(QString::fromStdString(p.plugIn->title));
        menuToPane_.push_back(static_cast<int>(i));
    }
    // Without panes the list says why, so that no choice seems lost.
    if (menuToPane_.empty() && !noPanesReason_.empty())
    {
        paneMenu_->addItem(QString::fromStdString("No Norvi panes: " + noPanesReason_));
        menuToPane_.push_back(-1);
    }
    paneMenu_->addItem(QStringLiteral("Summary"));
    menuToPane_.push_back(-1);
}

void
PrintDialog::stopPanes()
{
    closeOpenPane();
    for (Pane& p : panes_)
    {
        if (p.plugIn)
            (void)p.plugIn->terminate();
        if (p.userPane && stack_)
        {
            QWidget* page = p.userPane->parentWidget();
            stack_->removeWidget(page);
            delete page;
        }
        p.userPane = nullptr;
    }
}

void
PrintDialog::choosePrinter(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) == session_->currentIndex())
        return;
    stopPanes();
    session_->selectPrinter(static_cast<std::size_t>(index));
    host::PrinterSpec& spec = session_->currentSpec();
    if (!host::findSuitePPD(spec, fetchedPPDs_, noPanesReason_))
        reportError(noPanesReason_ + "; printing without the Norvi panes", false);
    session_->resetTickets(jobTitle_, options_.presets);
    startPanes();
    selectPane(0);
    QTimer::singleShot(0, window_.get(), [this]() { buildIdlePanes(); });
}

void
PrintDialog::closeOpenPane()
{
    if (openPane_ >= 0)
        (void)panes_[static_cast<std::size_t>(openPane_)].plugIn->close();
    openPane_ = -1;
    updateHelpButton();
}

namespace
{

constexpr std::string_view kHelpIndexPage = "index.html";

// True when the bundle's help book has its index page.
bool
hasHelpBook(const Bundle& bundle)
{
    const std::string* book = plist::findString(&bundle.info(), kCFBundleHelpBookName);
    return book && !book->empty() &&
           bundle.resourcePath(*book + "/" + std::string(kHelpIndexPage)).has_value();
}

} // namespace

//
// 'openPaneHelp()' - Open the index of the open pane's help book through the
// desktop's opener.  The panes take no part: the help command their window
// receives stops at the frame.
//
void
PrintDialog::openPaneHelp()
{
    if (openPane_ < 0)
        return;
    const Pane& p = panes_[static_cast<std::size_t>(openPane_)];
    if (Status st = openHelpPage(&p.plugIn->bundle(), kHelpIndexPage); st != kStatusOk)
        logf(LogLevel::Warning, "norvi-print: %s: the help page does not open (%s)", p.name.c_str(),
             statusName(st));
}

void
PrintDialog::updateHelpButton()
{
    if (helpButton_)
        helpButton_->setEnabled(
            openPane_ >= 0 &&
            hasHelpBook(panes_[static_cast<std::size_t>(openPane_)].plugIn->bundle()));
}

void
PrintDialog::openPane(int paneIndex)
{
    closeOpenPane();
    Pane& p = panes_[static_cast<std::size_t>(paneIndex)];
    stack_->setCurrentWidget(p.userPane->parentWidget());
    if (p.plugIn->open() == kStatusOk)
    {
        openPane_ = paneIndex;
        tk::armControls(p.userPane);
        if (applyOnOpen_)
            applyControls(p);
        logOpenPane();
    }
    updateHelpButton();
}

void
PrintDialog::logOpenPane()
{
    // Before the window is shown its layout has placed nothing yet.
    if (!debugLoggingEnabled() || openPane_ < 0 || !window_->isVisible())
        return;
    QWidget* pane = panes_[static_cast<std::size_t>(openPane_)].userPane;
    QPoint at = pane->mapTo(window_.get(), QPoint(0, 0));
    logf(LogLevel::Debug, "norvi-print: pane %s open at %d,%d (%d x %d) in the window",
         panes_[static_cast<std::size_t>(openPane_)].name.c_str(), at.x(), at.y(), pane->width(),
         pane->height());
}

void
PrintDialog::selectPane(int menuIndex)
{
    if (menuIndex < 0 || static_cast<std::size_t>(menuIndex) >= menuToPane_.size())
        return;
    paneMenu_->setCurrentIndex(menuIndex);
    int pane = menuToPane_[static_cast<std::size_t>(menuIndex)];
    if (pane < 0)
        showSummary();
    else
        openPane(pane);
}

void
PrintDialog::applyControls(Pane& pane)
{
    if (pane.controlsApplied)
        return;
    pane.controlsApplied = true;
    for (const ControlSetting& c : options_.controls)
    {
        if (c.id.signature != pane.plugIn->creator || !controlError_.empty())
            continue;
        tk::ControlRef control = nullptr;
        bool found = tk::findControl(tk::toWindow(window_.get()), c.id, &control) == kStatusOk;
        // What a click cannot do, a setting does not do either: it ends the run.
        if (std::string refusal = found ? tk::userValueRefusal(control, c.value) : "";
            !refusal.empty())
        {
            controlError_ = "--control " + tk::fourCCString(c.id.signature) + ":" +
                            std::to_string(c.id.id) + "=" + c.value + ": " + refusal;
            continue;
        }
        if (!found || tk::simulateUserSetValue(control, c.value) != kStatusOk)
            logf(LogLevel::Warning, "norvi-print: cannot set control %s:%d to '%s'",
                 tk::fourCCString(c.id.signature).c_str(), c.id.id, c.value.c_str());
    }
}

std::string
PrintDialog::openPaneNamed(const std::string& name)
{
    for (std::size_t i = 0; i < panes_.size(); i++)
    {
        if (panes_[i].name != name)
            continue;
        auto item = std::find(menuToPane_.begin(), menuToPane_.end(), static_cast<int>(i));
        if (item == menuToPane_.end())
            return "the pane " + name + " does not apply to this printer";
        selectPane(static_cast<int>(item - menuToPane_.begin()));
        return "";
    }
    std::string known;
    for (const Pane& p : panes_)
        known += (known.empty() ? "" : ", ") + p.name;
    return "no pane named " + name + " (loaded: " + (known.empty() ? "none" : known) + ")";
}

int
PrintDialog::runScript()
{
    if (!controlError_.empty())
    {
        logf(LogLevel::Error, "norvi-print: %s", controlError_.c_str());
        return kExitUsage;
    }
    if (options_.actions.empty())
        return -1;
    if (script_->run() != kStatusOk)
    {
        logf(LogLevel::Error, "norvi-print: %s", script_->error().c_str());
        return kExitUsage;
    }
    return closed_ ? exitCode_ : -1;
}

void
PrintDialog::syncTicketFromPanes()
{
    for (Pane& p : panes_)
        if (p.userPane && p.plugIn->applies)
            if (Status st = p.plugIn->syncTicketFromPane(session_.get()); st != kStatusOk)
                logf(LogLevel::Warning, "norvi-print: %s: sync to the ticket gave %d",
                     p.name.c_str(), static_cast<int>(st));
}

void
PrintDialog::showSummary()
{
    closeOpenPane();
    syncTicketFromPanes();
    summaryView_->clear();
    for (Pane& p : panes_)
    {
        if (!p.userPane)
            continue;
        plist::Array titles, values;
        if (p.plugIn->summary(titles, values) != kStatusOk)
            continue;
        auto* top = new QTreeWidgetItem(summaryView_, {QString::fromStdString(p.plugIn->title)});
        for (std::size_t i = 0; i < titles.size() && i < values.size(); i++)
        {
            const std::string* t = titles[i].asString();
            const std::string* v = values[i].asString();
            new QTreeWidgetItem(
                top, {QString::fromStdString(t ? *t : ""), QString::fromStdString(v ? *v : "")});
        }
    }
    summaryView_->expandAll();
    // Whole setting names, never cut, and a gap of two spaces before the values.
    summaryView_->resizeColumnToContents(0);
    summaryView_->setColumnWidth(0, summaryView_->columnWidth(0) +
                                        2 * summaryView_->fontMetrics().horizontalAdvance(' '));
    stack_->setCurrentWidget(summaryView_);
}

bool
PrintDialog::saveScreenshot(const std::string& name)
{
    std::filesystem::create_directories(options_.screenshotDir);
    std::string file = options_.screenshotDir + "/" + name + ".png";
    QApplication::processEvents();
    if (!window_->grab().save(QString::fromStdString(file), "PNG"))
    {
        logf(LogLevel::Error, "norvi-print: cannot write %s", file.c_str());
        return false;
    }
    return true;
}

//
// 'saveModalScreenshot()' - With --screenshot, a picture of each modal window
// a scripted action opens, named after the window ("Setup.png"; "Alert.png"
// for a message box).
//
void
PrintDialog::saveModalScreenshot(QWidget* modal)
{
    if (options_.screenshotDir.empty() || !modal)
        return;
    QString name = modal->objectName();
    if (name.isEmpty() || qobject_cast<QMessageBox*>(modal))
        name = QStringLiteral("Alert");
    std::filesystem::create_directories(options_.screenshotDir);
    std::string file = options_.screenshotDir + "/" + name.toStdString() + ".png";
    QApplication::processEvents();
    if (!modal->grab().save(QString::fromStdString(file), "PNG"))
        logf(LogLevel::Error, "norvi-print: cannot write %s", file.c_str());
}

void
PrintDialog::writeSummary()
{
    for (Pane& p : panes_)
    {
        if (!p.userPane)
            continue;
        plist::Array titles, values;
        if (p.plugIn->summary(titles, values) != kStatusOk)
            continue;
        for (std::size_t i = 0; i < titles.size() && i < values.size(); i++)
        {
            const std::string* t = titles[i].asString();
            const std::string* v = values[i].asString();
            std::printf("summary\t%s\t%s\t%s\n", p.plugIn->title.c_str(), t ? t->c_str() : "",
                        v ? v->c_str() : "");
        }
    }
}

void
PrintDialog::reportBuilt()
{
    if (!options_.reportReady)
        return;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - options_.started);
    std::printf("built\t%lld\n", static_cast<long long>(elapsed.count()));
    std::fflush(stdout);
}

namespace
{

// The longest a scripted run waits for the panes' printer answers: every question has its own
// bounds (reachability, fetch deadline, SNMP wait), this one only guards against a pane that
// never answers.
constexpr std::chrono::seconds kPrinterAnswersLimit{30};

} // namespace

void
PrintDialog::waitForPrinterAnswers()
{
    if (!session_ || session_->pendingPrinterAnswers() <= 0)
        return;
    const auto limit = std::chrono::steady_clock::now() + kPrinterAnswersLimit;
    QTimer wake; // wakes the wait below now and then, so that the limit is seen
    wake.start(50);
    while (session_->pendingPrinterAnswers() > 0 && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (session_->pendingPrinterAnswers() > 0)
        logf(LogLevel::Warning, "norvi-print: the printer's answers did not all come in %lld s",
             static_cast<long long>(kPrinterAnswersLimit.count()));
}

void
PrintDialog::whenAnswered()
{
    if (!options_.reportReady)
        return;
    const auto limit = std::chrono::steady_clock::now() + kPrinterAnswersLimit;
    auto* poll = new QTimer(window_.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, window_.get(), [this, poll, limit]() {
        if (session_->pendingPrinterAnswers() > 0 && std::chrono::steady_clock::now() < limit)
            return;
        poll->stop();
        poll->deleteLater();
        reportReady();
    });
    poll->start();
}

//
// 'buildIdlePanes()' - Build the controls of every pane not yet shown, one
// pane per turn of the event loop, so that the first switch to a pane finds
// it built.  A pane is built by opening and closing it behind the open one.
//
void
PrintDialog::buildIdlePanes()
{
    if (!options_.buildIdle)
        return;
    for (std::size_t i = 0; i < panes_.size(); i++)
    {
        Pane& p = panes_[i];
        if (!p.userPane || p.builtIdle || static_cast<int>(i) == openPane_)
            continue;
        p.builtIdle = true;
        if (p.plugIn->open() == kStatusOk)
            (void)p.plugIn->close();
        QTimer::singleShot(0, window_.get(), [this]() { buildIdlePanes(); });
        return;
    }
}

void
PrintDialog::reportReady()
{
    if (!options_.reportReady)
        return;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - options_.started);
    std::printf("ready\t%lld\n", static_cast<long long>(elapsed.count()));
    std::fflush(stdout);
}

//
// 'reportError()' - Say what went wrong: on standard error, and to a user who
// started the dialog from the desktop (a window on a real display, not
// scripted) also in a message box, since nobody reads that program's
// standard error.  fatal: an error; otherwise a warning.
//
void
PrintDialog::reportError(const std::string& message, bool fatal)
{
    logf(fatal ? LogLevel::Error : LogLevel::Warning, "norvi-print: %s", message.c_str());
    bool scripted = options_.noWindow || !options_.screenshotDir.empty() ||
                    !options_.controls.empty() || !options_.actions.empty();
    if (scripted || QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return;
    QString text = QString::fromStdString(message);
    if (fatal)
        QMessageBox::critical(nullptr, QStringLiteral("Print"), text);
    else
        QMessageBox::warning(nullptr, QStringLiteral("Print"), text);
}

int
PrintDialog::printNow()
{
    closeOpenPane();
    syncTicketFromPanes();
    host::JobRequest request{options_.document, jobTitle_, userName()};
    std::string error;
    Status st;
    const host::PrinterSpec& printer = session_->currentSpec();
    if (!options_.output.empty())
        st = host::printToFile(printer, session_->printSettings(), request, options_.output, job_,
                               error);
    else if (printer.cupsQueue)
        st = host::printToQueue(printer, session_->printSettings(), request, job_, error);
    else
    {
        st = kStatusBadInput;
        error = "the embedded printer prints to a file only: give --output FILE";
    }
    // An empty entry (no fax recipients yet) loses nothing: a debugging note only.
    for (const host::SkippedEntry& s : job_.flattened.skipped)
        logf(s.heldData ? LogLevel::Warning : LogLevel::Debug,
             "norvi-print: ticket entry %s not sent: %s", s.path.c_str(), s.reason.c_str());
    if (options_.summary)
    {
        writeSummary();
        for (const host::JobOption& o : job_.flattened.options)
            std::printf("option\t%s\t%s\n", o.name.c_str(), o.value.c_str());
        std::fflush(stdout);
    }
    if (st != kStatusOk)
    {
        reportError(error);
        return kExitPrintFailed;
    }
    if (job_.jobID > 0)
    {
        // As lp says it: the id users give to lpstat and cancel.
        std::printf("request id is %s-%d\n", printer.name.c_str(), job_.jobID);
        std::fflush(stdout);
    }
    return kExitPrinted;
}

Status
PrintDialog::printHit(toolkit::EventHandlerCallRef, toolkit::EventRef event, void* dialog) noexcept
{
    auto* self = static_cast<PrintDialog*>(dialog);
    tk::ControlRef control = nullptr;
    if (tk::eventParameter(event, tk::kEventParamDirectObject, &control) != kStatusOk ||
        tk::toWidget(control) != self->printButton_ || self->closed_)
        return kStatusEventNotHandled;
    self->exitCode_ = self->printNow();
    self->closed_ = true;
    self->window_->close();
    return kStatusOk;
}

//
// 'printStopped()' - After a Print click that a pane stopped: open that pane
// and tell its reason.
//
void
PrintDialog::printStopped()
{
    printStopped_ = true;
    for (std::size_t i = 0; i < panes_.size(); i++)
    {
        tk::ControlRef pane = tk::toControl(panes_[i].userPane);
        std::vector<std::uint8_t> reason;
        if (!pane || tk::controlProperty(pane, host::kPrintStopCreator, host::kPrintStopTag,
                                         &reason) != kStatusOk)
            continue;
        tk::removeControlProperty(pane, host::kPrintStopCreator, host::kPrintStopTag);
        auto item = std::find(menuToPane_.begin(), menuToPane_.end(), static_cast<int>(i));
        if (item != menuToPane_.end())
            selectPane(static_cast<int>(item - menuToPane_.begin()));
        std::string why(reason.begin(), reason.end());
        reportError(why.empty() ? panes_[i].name + " stopped the printing" : why, false);
        return;
    }
    reportError("a pane stopped the printing", false);
}

Status
PrintDialog::resizeRequest(toolkit::EventHandlerCallRef, toolkit::EventRef event,
                           void* dialog) noexcept
{
    auto* self = static_cast<PrintDialog*>(dialog);
    tk::ControlRef pane = nullptr;
    std::uint32_t height = 0;
    if (tk::eventParameter(event, tk::kEventParamDirectObject, &pane) != kStatusOk ||
        tk::eventParameter(event, tk::kEventParamPaneHeight, &height) != kStatusOk)
        return kStatusEventNotHandled;
    for (Pane& p : self->panes_)
        if (p.userPane && tk::toControl(p.userPane) == pane)
        {
            p.userPane->setFixedHeight(static_cast<int>(std::min<std::uint32_t>(height, 4096)));
            return kStatusOk;
        }
    return kStatusEventNotHandled;
}

int
PrintDialog::run()
{
    std::string error;
    // A file that cannot be read fails before any printer is asked or job made.
    if (std::FILE* f = std::fopen(options_.document.c_str(), "rb"))
        std::fclose(f);
    else
    {
        reportError("cannot read " + options_.document);
        return kExitPrintFailed;
    }
    if (!setUpPrinters(error))
    {
        reportError(error);
        return kExitPrintFailed;
    }
    // The panes need a PPD of the suite: the queue's own, or its print server's queue's.
    host::PrinterSpec& spec = session_->currentSpec();
    bool norvi = host::findSuitePPD(spec, fetchedPPDs_, noPanesReason_);
    if (!norvi)
    {
        reportError(noPanesReason_ + "; printing without the Norvi panes", false);
        if (!options_.controls.empty())
            reportError("the --control settings are not applied: there are no Norvi panes", false);
    }
    session_->setNumberUp(options_.numberUp);
    session_->resetTickets(jobTitle_, options_.presets);

    if (norvi)
        loadPlugIns();
    buildWindow();
    startPanes();

    // Scripted part: every pane opened once, with its --control settings and
    // picture, then the actions.  From here on a modal window that no action
    // serves is cancelled.
    bool scripted = options_.noWindow || !options_.screenshotDir.empty() ||
                    !options_.controls.empty() || !options_.actions.empty();
    if (scripted)
        script_ = std::make_unique<ScriptRunner>(
            options_.actions,
            ScriptedDialog{window_.get(),
                           [this](const std::string& name) { return openPaneNamed(name); },
                           [this](bool print) {
                               (print ? printButton_ : cancelButton_)->click();
                               return closed_;
                           },
                           [this](QWidget* modal) { saveModalScreenshot(modal); }});
    if (!options_.screenshotDir.empty())
    {
        if (options_.noWindow)
            window_->setAttribute(Qt::WA_DontShowOnScreen);
        window_->show();
    }
    if (scripted)
    {
        // Every pane built from the PPD, then its printer's answers filled in; only then the
        // --control settings and the pictures, so that a script sees the final panes.
        applyOnOpen_ = false;
        for (std::size_t m = 0; m + 1 < menuToPane_.size(); m++)
            selectPane(static_cast<int>(m));
        reportBuilt();
        waitForPrinterAnswers();
        applyOnOpen_ = true;
        for (std::size_t m = 0; m < menuToPane_.size(); m++)
        {
            selectPane(static_cast<int>(m));
            if (!options_.screenshotDir.empty())
            {
                int pane = menuToPane_[m];
                (void)saveScreenshot(pane < 0 ? "Summary"
                                              : panes_[static_cast<std::size_t>(pane)].name);
            }
        }
    }
    selectPane(0);
    // Scripted, every pane has been open once and has had its printer's answers.
    if (scripted && controlError_.empty())
        reportReady();
    if (int status = runScript(); status >= 0)
        return status;

    // Without a window the dialog prints as a Print click would, unless a
    // pane stopped the script's own click: then, as a cancel.
    if (options_.noWindow)
    {
        if (!printStopped_)
            printButton_->click();
        return closed_ ? exitCode_ : kExitCancelled;
    }
    script_.reset(); // the user's own modal windows are theirs to close
    window_->setAttribute(Qt::WA_DontShowOnScreen, false);
    window_->show();
    // Once shown, where the open pane sits (scripted runs too: a person may go on from there).
    // The first pane shows at once; its printer's answers fill it in as they come, and the
    // other panes are built while the dialog waits for the user.
    QTimer::singleShot(0, window_.get(), [this, scripted]() {
        logOpenPane();
        if (!scripted)
        {
            reportBuilt();
            whenAnswered();
        }
        buildIdlePanes();
    });
    QApplication::exec();
    return exitCode_;
}

} // namespace norvi::dialog
