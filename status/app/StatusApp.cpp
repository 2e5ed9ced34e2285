// norvi-status on the desktop.
#include "status/app/StatusApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/LoginItems.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "troubleshooting/StatusMonitor.h"

namespace norvi::status
{

namespace
{

namespace ts = norvi::troubleshooting;

// The name used as the tray tooltip, the window and message box title, and the application name in
// desktop notices.
constexpr const char* kAppName = "Norvi Status Monitor";
constexpr const char* kLoginItemId = "norvi-status";

// QString::fromStdString reads the bytes as UTF-8.
QString
q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The icon: the installed one, else a small printer drawn here.
QIcon
appIcon()
{
    QIcon icon = QIcon::fromTheme("norvi-status");
    if (!icon.isNull())
        return icon;
    // The fallback is a 32x32 pixmap on a transparent background, so it shows on any tray colour.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#1f3a5f"), 2));
    p.setBrush(QColor("#e8eef5"));
    p.drawRoundedRect(4, 11, 24, 13, 3, 3);
    p.setBrush(Qt::white);
    p.drawRect(9, 4, 14, 7);
    p.drawRect(9, 20, 14, 9);
    p.setBrush(QColor("#2e9e5b"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(24, 15), 2.2, 2.2);
    return QIcon(pm);
}

// The window tells when it is shown or hidden: printers are polled only while it is open.
class StatusWindow : public QWidget
{
  public:
    // Set by buildWindow to pass the window's visibility to the watcher. It is skipped while
    // empty.
    std::function<void(bool)> visibilityChanged;

  protected:
    void
    showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        if (visibilityChanged)
            visibilityChanged(true);
    }
    void
    hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        if (visibilityChanged)
            visibilityChanged(false);
    }
};

// An entry whose program is already the launcher is kept as it is. This lets start and each
// settingChanged call it repeatedly without adding duplicates; a failure is only logged.
void
ensureLoginItem()
{
    const std::string launcher = paths::path(paths::PathId::StatusMonitorLauncher);
    for (const LoginItem& item : loginItems())
        if (item.program == launcher)
            return;
    if (addLoginItem(kLoginItemId, kAppName, launcher) != kStatusOk)
        logf(LogLevel::Warning, "norvi-status: the autostart entry was not written");
}

QString
timeText(std::time_t t)
{
    // Shown in local time.
    return QDateTime::fromSecsSinceEpoch(t).toString("yyyy-MM-dd HH:mm:ss");
}

} // namespace

// Both the running instance (start) and a later one (askRunning) derive the same path, which is
// how they find each other. The runtime directory is used only when it is set and exists.
QString
instanceSocketPath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + "/norvi-status";
    return q(paths::path(paths::PathId::UserPreferencesDir)) + "/norvi-status.socket";
}

// Returns true once connected and the command is written, even if no answer comes. reply gets
// whatever arrived before the instance closed or a wait timed out.
bool
askRunning(const QString& command, QByteArray* reply, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(instanceSocketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write((command + "\n").toUtf8());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray got;
    // The answer ends when the instance closes the connection.
    while (got.size() < (8 << 20))
    {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        got += socket.readAll();
    }
    // Picks up bytes that were already buffered when the last wait ended.
    got += socket.readAll();
    if (reply)
        *reply = got;
    return true;
}

StatusApp::StatusApp(AppOptions options)
    : options_(std::move(options)), user_(userName(::geteuid())),
      folder_(paths::path(paths::PathId::StatusMonitorDir))
{
    // Settings are read now, but the watcher is made only in start.
    stream_ = std::make_unique<RecordStream>(user_);
    ts::StatusMonitorSettings s = ts::readStatusMonitorSettings();
    enabled_ = s.enabled;
    detailedErrors_ = s.detailedErrors;
    jobCompletion_ = s.jobCompletion;
}

StatusApp::~StatusApp()
{
    // The watcher's callback captures this, so it is stopped first. The window and tray menu were
    // made without a parent and are deleted here by hand.
    if (watcher_)
        watcher_->stop();
    delete window_;
    delete trayMenu_;
}

bool
StatusApp::start()
{
    // One instance per login: a second start hands its wish to the first.
    QString path = instanceSocketPath();
    // A live instance takes the wish and this start returns false. "show " plus an empty queue
    // reaches serveClient as "show" and opens the window there; "ping" is answered "ok" like any
    // unknown line.
    if (askRunning(options_.window || !options_.queue.isEmpty() ? "show " + options_.queue : "ping",
                   nullptr, 1000))
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // No instance answered above, so a socket file left at the path is stale and is removed before
    // listening.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is only logged: the monitor still runs, but later starts cannot hand over to
    // it.
    if (!server_->listen(path))
        logf(LogLevel::Warning, "norvi-status: cannot listen on %s",
             path.toLocal8Bit().constData());
    connect(server_, &QLocalServer::newConnection, this, [this] { serveClient(); });

    // The accounting pipe: made now, so the filter can write records.
    uid_t filterUid = ::geteuid();
    std::string filterUser;
    if (!filterUserId(filterUid, &filterUser))
        logf(LogLevel::Warning, "norvi-status: CUPS's filter user %s is unknown",
             filterUser.c_str());
    file_ = pipe_.open(folder_, user_, filterUid);
    // Pipe reads happen in the event loop, and only when the pipe is ready. Any other state is
    // logged here and later shown in the window's status text.
    if (file_.state == FileState::Ready)
    {
        pipeNotifier_ = new QSocketNotifier(pipe_.readFd(), QSocketNotifier::Read, this);
        connect(pipeNotifier_, &QSocketNotifier::activated, this, [this] { readPipe(); });
    }
    else
        logf(LogLevel::Warning, "norvi-status: %s", file_.message.c_str());

    // Autostart is kept only while some feature is on; settingChanged removes it when both are
    // off.
    if (enabled_ || jobCompletion_)
        ensureLoginItem();

    // buildTray runs before any showWindow, because buildWindow decides close behaviour by whether
    // tray_ exists.
    if (!options_.noTray && QSystemTrayIcon::isSystemTrayAvailable())
        buildTray();
    else
        showWindow(options_.queue); // no tray: the window stands in for it
    if (options_.window || !options_.queue.isEmpty())
        showWindow(options_.queue);

    // A file squatted by another user is told at once.
    if (file_.state == FileState::Squatted)
    {
        Notice n;
        n.summary = "Job accounting is blocked";
        n.body = q(file_.message).toStdString();
        // Key -1 is this notice's own slot, so a repeat replaces it. Urgency 2 is the notification
        // spec's critical level.
        n.urgency = 2;
        notify(-1, n);
    }

    WatcherOptions wo;
    wo.user = user_;
    watcher_ = std::make_unique<Watcher>(wo, [this](WatcherSnapshot snap) {
        // Queued delivery moves each snapshot onto this object's thread, whatever thread the
        // watcher calls from.
        QMetaObject::invokeMethod(
            this, [this, snap = std::move(snap)]() mutable { onSnapshot(std::move(snap)); },
            Qt::QueuedConnection);
    });
    watcher_->setJobCompletion(jobCompletion_);
    // The window may already be open from the calls above, which ran while watcher_ was still
    // null.
    watcher_->setWindowOpen(window_ && window_->isVisible());
    watcher_->start();
    return true;
}

MonitorState
StatusApp::state() const
{
    MonitorState s;
    s.user = user_;
    s.running = true;
    s.folder = folder_;
    s.files.push_back(file_);
    s.files.insert(s.files.end(), queueFiles_.begin(), queueFiles_.end());
    s.history.assign(history_.entries().begin(), history_.entries().end());
    s.recordsRead = recordsRead_;
    s.recordsRejected = recordsRejected_;
    s.bytesSkipped = bytesSkipped_;
    s.cupsConnected = last_.cupsConnected;
    s.cupsError = last_.cupsError;
    s.subscription = last_.subscription;
    s.jobs = last_.jobs;
    s.printers = last_.printers;
    s.enabled = enabled_;
    s.detailedErrors = detailedErrors_;
    s.jobCompletion = jobCompletion_;
    return s;
}

void
StatusApp::readPipe()
{
    // Each complete record is stamped with its arrival time here, added to the history and
    // counted.
    std::vector<std::uint8_t> bytes = pipe_.readAvailable();
    // An empty read returns without a window refresh.
    if (bytes.empty())
        return;
    RecordStream::Result r = stream_->feed(bytes);
    for (AccountingEntry& e : r.entries)
    {
        e.received = std::time(nullptr);
        logf(LogLevel::Info, "norvi-status: record: job %d on %s", e.jobId, e.queue.c_str());
        history_.add(std::move(e));
        ++recordsRead_;
    }
    recordsRejected_ += r.otherUser;
    bytesSkipped_ += r.skippedBytes;
    if (r.otherUser)
        logf(LogLevel::Warning, "norvi-status: %zu record(s) naming another user dropped",
             r.otherUser);
    if (watcher_)
        watcher_->wakeUp(); // a job is being printed: look at it now
    refreshWindow();
}

void
StatusApp::onSnapshot(WatcherSnapshot snap)
{
    // The pane may have changed the settings.
    prefs::forgetCachedDomains();
    ts::StatusMonitorSettings s = ts::readStatusMonitorSettings();
    enabled_ = s.enabled;
    detailedErrors_ = s.detailedErrors;
    jobCompletion_ = s.jobCompletion;
    if (watcher_)
        watcher_->setJobCompletion(jobCompletion_);

    // Keyed by job id, so a newer notice about the same job replaces the older one on the desktop.
    for (const Notice& n : snap.notices)
        notify(n.jobId, n);
    // Cleared so the notices are not kept in last_.
    snap.notices.clear();

    // Per-queue status-monitor names squatted by someone else.
    queueFiles_.clear();
    for (const PrinterStatus& p : snap.printers)
    {
        std::string name = statusMonitorFileName(user_, p.queue.name);
        if (name.empty())
            continue;
        AccountingFile f = AccountingPipe::check(folder_ + "/" + name, ::geteuid());
        if (f.state == FileState::Squatted)
            queueFiles_.push_back(f);
    }
    // Printer conditions are announced only while monitoring is on.
    if (enabled_)
        for (const PrinterStatus& p : snap.printers)
            showConditions(p);
    last_ = std::move(snap);
    refreshWindow();
}

void
StatusApp::showConditions(const PrinterStatus& printer)
{
    // Each condition, keyed by kind and code, is announced once while it stays present. Because
    // shown is replaced by this snapshot's set, one that goes away and comes back is announced
    // again: {A}, then {A,B} shows only B, then {B}, then {A,B} shows A again.
    std::set<std::string>& shown = shownConditions_[printer.queue.name];
    std::set<std::string> now;
    for (const Condition& c : printer.conditions)
    {
        std::string key = std::string(conditionKindName(c.kind)) + ":" + c.code;
        now.insert(key);
        // Report-level conditions are never announced but are still recorded in now.
        if (shown.count(key) || c.severity == Severity::Report)
            continue;
        QString text = QString("%1: %2").arg(q(printer.queue.name), q(c.text));
        if (detailedErrors_ && needsDetailWindow(c.kind))
        {
            auto* box = new QMessageBox(QMessageBox::Warning, kAppName, text, QMessageBox::Ok);
            box->setObjectName("detailWindow");
            box->setInformativeText(
                QString("The printer %1 needs attention (%2, from %3).")
                    .arg(q(printer.address.empty() ? printer.queue.name : printer.address),
                         q(c.code), q(c.source)));
            // Non-modal and deleted on close, so several windows may be open without blocking the
            // monitor.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
            logf(LogLevel::Info, "norvi-status: detail window: %s", text.toUtf8().constData());
        }
        else
        {
            Notice n;
            n.summary = "Printer needs attention";
            n.body = text.toStdString();
            n.urgency = c.severity == Severity::Error ? 2 : 1;
            // Keys run from -2 down to -2 - 0xFFFFF = -1048577, never -1, giving each queue one
            // slot where a new condition replaces the last.
            notify(-2 - static_cast<int>(qHash(q(printer.queue.name)) & 0xFFFFF), n);
        }
    }
    shown = std::move(now);
}

void
StatusApp::notify(int key, const Notice& notice)
{
    // Logged even when no session bus is there to show it.
    logf(LogLevel::Info, "norvi-status: notice: %s: %s", notice.summary.c_str(),
         notice.body.c_str());
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    QVariantMap hints;
    hints["urgency"] = QVariant::fromValue(static_cast<uchar>(notice.urgency));
    hints["desktop-entry"] = QString("norvi-status");
    if (!notice.kind.empty())
        hints["category"] =
            QString(notice.kind == "completed" ? "transfer.complete" : "transfer.error");
    // count avoids operator[] inserting a 0 entry. Per the notification spec, 0 asks for a new
    // notice and an earlier id replaces that notice.
    unsigned replaces = notificationIds_.count(key) ? notificationIds_[key] : 0;
    call << QString(kAppName) << replaces << QString("norvi-status") << q(notice.summary)
         << q(notice.body) << QStringList() << hints << -1;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The call is asynchronous with a 5000 ms limit. When a valid reply arrives, the id it returns
    // is stored, so the next notice with this key replaces it.
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, key, w] {
        QDBusPendingReply<unsigned> reply = *w;
        if (reply.isValid())
            notificationIds_[key] = reply.value();
        w->deleteLater();
    });
}

void
StatusApp::buildTray()
{
    tray_ = new QSystemTrayIcon(appIcon(), this);
    tray_->setToolTip(kAppName);
    trayMenu_ = new QMenu();
    trayMenu_->setObjectName("trayMenu");
    trayMenu_->addAction("Open the status monitor", this, [this] { showWindow({}); });
    trayMenu_->addSeparator();
    trayMenu_->addAction("Quit", this, [this] { quit(); });
    tray_->setContextMenu(trayMenu_);
    // A plain click opens the window, and the menu comes from the context click.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            showWindow({});
    });
    tray_->show();
}

void
StatusApp::buildWindow()
{
    // Built at most once, and reused by every later showWindow.
    if (window_)
        return;
    auto* window = new StatusWindow();
    window->visibilityChanged = [this](bool open) {
        if (watcher_)
            watcher_->setWindowOpen(open);
    };
    window_ = window;
    window_->setObjectName("statusWindow");
    window_->setWindowTitle(kAppName);
    window_->setWindowIcon(appIcon());
    auto* layout = new QVBoxLayout(window_);
    enableBox_ = new QCheckBox("Watch jobs and the printer");
    detailBox_ = new QCheckBox("Always show detailed errors");
    completionBox_ = new QCheckBox("Tell me when a job has printed");
    for (QCheckBox* b : {enableBox_, detailBox_, completionBox_})
    {
        layout->addWidget(b);
        // clicked is emitted only by the user and not by setChecked, so refreshWindow can set the
        // boxes without calling settingChanged.
        connect(b, &QCheckBox::clicked, this, [this] { settingChanged(); });
    }
    statusLabel_ = new QLabel();
    statusLabel_->setWordWrap(true);
    // Paths and messages are shown as plain text, not read as rich text.
    statusLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(statusLabel_);
    tabs_ = new QTabWidget();
    auto tree = [](const QStringList& headers) {
        auto* t = new QTreeWidget();
        t->setHeaderLabels(headers);
        t->setRootIsDecorated(false);
        t->header()->setStretchLastSection(true);
        return t;
    };
    jobsView_ = tree({"Job", "Queue", "Title", "State", "Reason"});
    historyView_ = tree({"Job", "Queue", "Title", "Time", "Accounting name"});
    printersView_ = tree({"Queue", "Address", "Condition", "Toner (C M Y K)"});
    tabs_->addTab(jobsView_, "Jobs");
    tabs_->addTab(historyView_, "History");
    tabs_->addTab(printersView_, "Printers");
    layout->addWidget(tabs_);
    if (!tray_)
    {
        // Without a tray the window is the monitor: closing it ends the monitor.
        window_->resize(560, 360);
        window_->setAttribute(Qt::WA_QuitOnClose, true);
    }
    else
    {
        // With a tray, closing only hides the window and the monitor runs on.
        window_->resize(640, 420);
        window_->setAttribute(Qt::WA_QuitOnClose, false);
    }
}

void
StatusApp::showWindow(const QString& queue)
{
    buildWindow();
    // A named queue is remembered, so that refreshWindow selects its row in the printers tab. An
    // empty one keeps the earlier choice.
    if (!queue.isEmpty())
    {
        window_->setWindowTitle(QString("%1 — %2").arg(kAppName, queue));
        options_.queue = queue;
        tabs_->setCurrentWidget(printersView_);
    }
    refreshWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Also tells the watcher directly, besides the window's showEvent.
    if (watcher_)
        watcher_->setWindowOpen(true);
}

void
StatusApp::refreshWindow()
{
    // Without a window there is nothing to draw. Each call rebuilds every label and list from the
    // current state.
    if (!window_)
        return;
    enableBox_->setChecked(enabled_);
    detailBox_->setChecked(detailedErrors_);
    // The detail box is greyed while monitoring is off, matching settingChanged, which forces
    // detailed errors off then.
    detailBox_->setEnabled(enabled_);
    completionBox_->setChecked(jobCompletion_);

    QStringList lines;
    if (file_.state == FileState::Ready)
        lines
            << QString("Job accounting: %1 (%2 records read)").arg(q(file_.path)).arg(recordsRead_);
    else
        lines << "Job accounting is off: " + q(file_.message);
    for (const AccountingFile& f : queueFiles_)
        lines << q(f.message);
    if (recordsRejected_)
        lines << QString("%1 records naming another user were dropped.").arg(recordsRejected_);
    lines << (last_.cupsConnected
                  ? QString("Print system: connected")
                  : "Print system not reachable: " +
                        q(last_.cupsError.empty() ? "connecting" : last_.cupsError));
    statusLabel_->setText(lines.join("\n"));
    // The status text turns red when accounting is off, a queue's file is squatted, or the print
    // system is unreachable.
    bool trouble = file_.state != FileState::Ready || !queueFiles_.empty() || !last_.cupsConnected;
    statusLabel_->setStyleSheet(trouble ? "color: #a01010" : "");

    jobsView_->clear();
    for (const JobInfo& j : last_.jobs)
    {
        QStringList reasons;
        for (const std::string& r : j.reasons)
            if (r != "none")
                reasons << q(r);
        if (!j.message.empty())
            reasons << q(j.message);
        jobsView_->addTopLevelItem(
            new QTreeWidgetItem({QString::number(j.id), q(j.queue), q(j.title),
                                 jobStateName(j.state), reasons.join("; ")}));
    }
    historyView_->clear();
    // Reverse iteration lists the newest history entry first.
    for (auto it = history_.entries().rbegin(); it != history_.entries().rend(); ++it)
        historyView_->addTopLevelItem(new QTreeWidgetItem(
            {QString::number(it->jobId), q(it->queue), q(it->title), timeText(it->received),
             q(it->accounting.substr(1, 39)).trimmed()}));
    printersView_->clear();
    for (const PrinterStatus& p : last_.printers)
    {
        QStringList conditions;
        for (const Condition& c : p.conditions)
            conditions << q(c.text);
        // A negative black level makes all four toner values show as unknown.
        QString toner = p.toner.black < 0 ? QString("unknown")
                                          : QString("%1 %2 %3 %4")
                                                .arg(p.toner.cyan)
                                                .arg(p.toner.magenta)
                                                .arg(p.toner.yellow)
                                                .arg(p.toner.black);
        auto* item = new QTreeWidgetItem(
            {q(p.queue.name), q(p.address),
             conditions.isEmpty() ? QString("Ready") : conditions.join("; "), toner});
        printersView_->addTopLevelItem(item);
        if (q(p.queue.name) == options_.queue)
            printersView_->setCurrentItem(item);
    }
}

void
StatusApp::settingChanged()
{
    enabled_ = enableBox_->isChecked();
    // Detailed errors are stored as on only while monitoring is on.
    detailedErrors_ = enabled_ && detailBox_->isChecked();
    jobCompletion_ = completionBox_->isChecked();
    if (ts::writeStatusMonitorSettings({enabled_, detailedErrors_, jobCompletion_}) != kStatusOk)
        logf(LogLevel::Warning, "norvi-status: the settings were not written");
    if (watcher_)
        watcher_->setJobCompletion(jobCompletion_);
    // With both features off, the autostart entry is removed and the monitor quits at once.
    if (!enabled_ && !jobCompletion_)
    {
        // Nothing left to watch for: no autostart, and the monitor ends.
        if (Status st = ts::RemoveLauncherStartupEntry(); st != kStatusOk)
            logf(LogLevel::Warning, "norvi-status: the autostart entry was not removed (%s)",
                 statusName(st));
        quit();
        return;
    }
    ensureLoginItem();
    refreshWindow();
}

void
StatusApp::serveClient()
{
    // Each client sends one line of at most 4096 bytes and gets one answer, after which the
    // connection is closed and the socket deleted. More than 4096 bytes without a newline aborts
    // it.
    while (QLocalSocket* c = server_->nextPendingConnection())
    {
        connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
        connect(c, &QLocalSocket::readyRead, this, [this, c] {
            if (!c->canReadLine())
            {
                if (c->bytesAvailable() > 4096)
                    c->abort();
                return;
            }
            QString line = QString::fromUtf8(c->readLine(4096)).trimmed();
            if (line == "state")
                c->write(QByteArray::fromStdString(toJson(state()) + "\n"));
            else if (line == "summary")
                c->write(QByteArray::fromStdString(summaryText(state())));
            else if (line == "quit")
            {
                c->write("ok\n");
                c->flush();
                c->disconnectFromServer();
                // Queued so the reply is flushed and this handler returns before the monitor
                // stops.
                QMetaObject::invokeMethod(
                    this, [this] { quit(); }, Qt::QueuedConnection);
                return;
            }
            else if (line.startsWith("show"))
            {
                // The text after "show" is the queue name: "show lab" opens the window at queue
                // "lab".
                showWindow(line.mid(4).trimmed());
                c->write("ok\n");
            }
            else
                c->write("ok\n");
            c->flush();
            c->disconnectFromServer();
        });
    }
}

void
StatusApp::savePictures(const QString& path)
{
    if (window_)
        window_->grab().save(path);
    if (!trayMenu_)
    {
        // No tray here: the same menu, drawn for the picture.
        trayMenu_ = new QMenu();
        trayMenu_->addAction("Open the status monitor");
        trayMenu_->addSeparator();
        trayMenu_->addAction("Quit");
    }
    // processEvents lets the popup appear before it is grabbed.
    trayMenu_->popup(window_ ? window_->geometry().center() : QPoint(50, 50));
    QCoreApplication::processEvents();
    QString menuPath = path;
    // "shot.png" becomes "shot-menu.png". A path without ".png", such as "shot", is left unchanged
    // by the replace and so becomes "shot-menu.png" by appending.
    menuPath.replace(QRegularExpression("\\.png$"), "-menu.png");
    if (menuPath == path)
        menuPath += "-menu.png";
    trayMenu_->grab().save(menuPath);
    trayMenu_->hide();
}

void
StatusApp::quit()
{
    if (watcher_)
        watcher_->stop();
    // Hidden so the icon does not stay in the tray after the event loop ends.
    if (tray_)
        tray_->hide();
    QCoreApplication::quit();
}

} // namespace norvi::status
