// The norvi-print dialog: printer choice, the plug-in panes, summary and printing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/JobSubmission.h"
#include "host/PlugInHost.h"
#include "host/StandInSession.h"
#include "host/dialog/DialogOptions.h"

class QComboBox;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;

namespace norvi::dialog
{

class ScriptRunner;

// Exit statuses of norvi-print.
inline constexpr int kExitPrinted = 0;
inline constexpr int kExitCancelled = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPrintFailed = 3;

//
// 'PrintDialog' - One run of the dialog: loads every plug-in bundle, shows
// the panes that apply to the chosen printer, and prints.  Panes are driven
// in the order the print dialog of the desktop drives them: prologue,
// initialise (which syncs the pane from the ticket), open and close as the
// user switches panes, sync to the ticket and summary before printing,
// terminate.  The window is destroyed before the plug-ins are unloaded.
//
class PrintDialog
{
  public:
    explicit PrintDialog(DialogOptions options);
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;
    ~PrintDialog();

    //
    // 'run()' - Set up, apply the scripted settings, then either print at
    // once (--no-window) or show the window until Print or Cancel.
    // Returns the exit status.
    //
    int run();

    // For tests and the event handlers.
    QWidget*
    window() const
    {
        return window_.get();
    }
    host::StandInSession*
    session() const
    {
        return session_.get();
    }
    const host::JobResult&
    lastJob() const
    {
        return job_;
    }
    void selectPane(int menuIndex);
    int printNow(); // sync, print, report; returns the exit status

  private:
    struct Pane
    {
        std::unique_ptr<host::LoadedPlugIn> plugIn;
        std::string name;            // the bundle's folder name without ".plugin"
        QWidget* userPane = nullptr; // the parent pane given to the plug-in
        bool controlsApplied = false;
        bool builtIdle = false; // opened once behind the open pane to build its controls
    };

    bool setUpPrinters(std::string& error);
    void loadPlugIns();
    void buildWindow();
    void startPanes();
    void stopPanes();
    void choosePrinter(int index);
    void openPane(int paneIndex);
    void closeOpenPane();
    void syncTicketFromPanes();
    void showSummary();
    void applyControls(Pane& pane);
    std::string openPaneNamed(const std::string& name); // "" when opened, else why not
    int runScript(); // the scripted actions; returns -1 to go on, else the exit status
    bool saveScreenshot(const std::string& name);
    void writeSummary();
    void saveModalScreenshot(QWidget* modal); // --screenshot: a modal window a script opened
    void reportError(const std::string& message, bool fatal = true);
    void reportReady();           // --report-ready's line
    void reportBuilt();           // --report-ready's line for the panes built, answers or not
    void waitForPrinterAnswers(); // run events until no pane waits for its printer (bounded)
    void whenAnswered();          // with a window: "ready" once no pane waits for its printer
    void buildIdlePanes();        // with a window: build the panes not yet shown, one at a time
    void logOpenPane();           // where the open pane sits in the window (debug)
    void openPaneHelp();          // the "?" button: the open pane's help book
    void updateHelpButton();      // "?" only where the open pane has a help book

    void printStopped(); // a pane stopped the printing: show it and its reason
    static norvi::Status printHit(toolkit::EventHandlerCallRef, toolkit::EventRef,
                                  void* dialog) noexcept;
    static norvi::Status resizeRequest(toolkit::EventHandlerCallRef, toolkit::EventRef,
                                       void* dialog) noexcept;

    DialogOptions options_;
    std::string jobTitle_;
    std::unique_ptr<host::StandInSession> session_;
    std::vector<Pane> panes_;
    std::unique_ptr<QWidget> window_;
    QComboBox* printerMenu_ = nullptr;
    QComboBox* paneMenu_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QTreeWidget* summaryView_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    std::unique_ptr<ScriptRunner> script_; // while scripted actions may run
    std::vector<int> menuToPane_;          // pane-menu item -> pane index (-1: the summary)
    int openPane_ = -1;
    toolkit::EventHandlerRef resizeHandler_ = nullptr;
    toolkit::EventHandlerRef printHandler_ = nullptr;
    std::vector<std::string> fetchedPPDs_; // CUPS PPDs downloaded into temporary files
    std::string noPanesReason_;            // why the current printer has no Norvi panes, or empty
    host::JobResult job_;
    int exitCode_ = kExitCancelled;
    bool closed_ = false;       // Print or Cancel pressed
    bool printStopped_ = false; // a pane stopped a Print click
    std::string controlError_;  // the first --control setting refused, with its reason
    bool applyOnOpen_ = true;   // --control settings go to a pane when it opens
};

} // namespace norvi::dialog
