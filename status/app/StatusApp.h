// norvi-status on the desktop: the accounting pipe read as records arrive, the background
// watcher's snapshots, the tray icon and its menu, the window with the three switches, jobs,
// history and printers, desktop notifications (one replaceable notification per job), the
// detail window, and the local socket through which a second start talks to this one.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <set>

#include "status/core/Monitor.h"
#include "status/core/Watcher.h"

class QCheckBox;
class QLabel;
class QLocalServer;
class QSocketNotifier;
class QSystemTrayIcon;
class QTabWidget;
class QTreeWidget;
class QWidget;
class QMenu;

namespace norvi::status
{

struct AppOptions
{
    QString queue;       // open the window on this queue
    bool window = false; // open the window at start
    bool noTray = false; // never use a tray icon (the small window instead)
};

class StatusApp : public QObject
{
  public:
    explicit StatusApp(AppOptions options);
    ~StatusApp() override;

    //
    // 'start()' - Take the instance socket, open the pipe, start watching.
    // False when another instance runs (it was told to show the window).
    //
    bool start();

    //
    // 'state()' - The whole state, as --once --json prints it (--once prints
    // its summary).
    //
    MonitorState state() const;

    void showWindow(const QString& queue);
    void quit();

    //
    // 'savePictures()' - The window into path, the tray menu beside it
    // ("-menu" before ".png").
    //
    void savePictures(const QString& path);

  private:
    void buildWindow();
    void buildTray();
    void readPipe();
    void onSnapshot(WatcherSnapshot snap);
    void notify(int key, const Notice& notice);
    void showConditions(const PrinterStatus& printer);
    void refreshWindow();
    void settingChanged();
    void serveClient();

    AppOptions options_;
    std::string user_;
    std::string folder_;
    AccountingPipe pipe_;
    AccountingFile file_;
    std::vector<AccountingFile> queueFiles_;
    std::unique_ptr<RecordStream> stream_;
    History history_;
    std::size_t recordsRead_ = 0, recordsRejected_ = 0, bytesSkipped_ = 0;
    WatcherSnapshot last_;
    std::unique_ptr<Watcher> watcher_;
    std::map<int, unsigned> notificationIds_; // job (or printer key) -> notification id
    std::map<std::string, std::set<std::string>> shownConditions_;
    bool enabled_ = true, detailedErrors_ = false, jobCompletion_ = true;

    QLocalServer* server_ = nullptr;
    QSocketNotifier* pipeNotifier_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QWidget* window_ = nullptr;
    QCheckBox* enableBox_ = nullptr;
    QCheckBox* detailBox_ = nullptr;
    QCheckBox* completionBox_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* jobsView_ = nullptr;
    QTreeWidget* historyView_ = nullptr;
    QTreeWidget* printersView_ = nullptr;
};

//
// 'instanceSocketPath()' - The local socket of the running instance:
// $XDG_RUNTIME_DIR/norvi-status, else in the user's preferences folder.  Both
// belong to this user, and the instance makes the socket for its user only,
// so a client reaches no other user's monitor.  Nothing is made here.
//
QString instanceSocketPath();

//
// 'askRunning()' - Send one command line to the running instance and return
// its reply; empty (and false) when none runs.  Commands: "state" (the JSON),
// "summary" (the person's text), "quit", "show [QUEUE]", "ping".
//
bool askRunning(const QString& command, QByteArray* reply, int timeoutMs = 3000);

} // namespace norvi::status
