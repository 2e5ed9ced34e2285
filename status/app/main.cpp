// norvi-status: the status monitor.  With no options it runs in the background with a tray
// icon (a small window where the desktop has no tray); given a queue name it opens its window
// on that queue; --once prints a summary of the state (--once --json the state as JSON) and
// exits; --quit ends the running instance.
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "status/app/StatusApp.h"
#include "status/core/Watcher.h"
#include "troubleshooting/StatusMonitor.h"

// As for norvi-print: on a real display Qt's platform layer talks to the session bus through
// libdbus, which keeps a buffer it never frees (the stack ends inside it), and the window's
// text goes through fontconfig.  The monitor's own bus code (its notifications) is
// leak-checked by the unit tests, which do not use this list.
#define NORVI_EXTRA_LEAK_SUPPRESSIONS "leak:libdbus-1.so\n"
#include "platform/LeakSuppressions.h"

namespace
{

using namespace norvi::status;

int signalPipe[2] = {-1, -1};

void
onSignal(int)
{
    char c = 1;
    ssize_t n = ::write(signalPipe[1], &c, 1);
    (void)n;
}

void
usage(FILE* out)
{
    std::fputs(
        "usage: norvi-status [QUEUE] [--window] [--no-tray]\n"
        "       norvi-status --once [--json] [--no-printers]\n"
        "       norvi-status --quit\n"
        "  QUEUE          open the window on this queue\n"
        "  --window       open the window at start\n"
        "  --no-tray      use the small window instead of a tray icon\n"
        "  --once         print a summary of the state and exit; asks the running\n"
        "                 instance when there is one, and makes nothing when none runs\n"
        "  --json         with --once: print the whole state as one JSON object\n"
        "  --no-printers  with --once and no running instance: do not ask printers\n"
        "  --quit         end this user's running instance (exit status 1: none runs)\n"
        "  --screenshot F save a picture of the window and tray menu to F (PNG), then exit\n",
        out);
}

// --once without a running instance: the state made here.  Nothing is made: the accounting
// pipe is only looked at (only a running monitor makes and reads it).
int
printStateHere(bool pollPrinters, bool json)
{
    MonitorState s;
    s.user = norvi::userName(::geteuid());
    s.folder = norvi::paths::path(norvi::paths::PathId::StatusMonitorDir);
    norvi::troubleshooting::StatusMonitorSettings settings =
        norvi::troubleshooting::readStatusMonitorSettings();
    s.enabled = settings.enabled;
    s.detailedErrors = settings.detailedErrors;
    s.jobCompletion = settings.jobCompletion;
    s.files.push_back(AccountingPipe::inspect(s.folder, s.user));
    WatcherOptions wo;
    wo.user = s.user;
    WatcherSnapshot snap = Watcher::once(wo, pollPrinters);
    s.cupsConnected = snap.cupsConnected;
    s.cupsError = snap.cupsError;
    s.jobs = snap.jobs;
    s.printers = snap.printers;
    for (const PrinterStatus& p : s.printers)
    {
        std::string name = statusMonitorFileName(s.user, p.queue.name);
        if (!name.empty())
            if (AccountingFile f = AccountingPipe::check(s.folder + "/" + name, ::geteuid());
                f.state == FileState::Squatted)
                s.files.push_back(f);
    }
    if (json)
        std::printf("%s\n", toJson(s).c_str());
    else
        std::fputs(summaryText(s).c_str(), stdout);
    return 0;
}

} // namespace

int
main(int argc, char** argv)
{
    bool once = false, json = false, quit = false, printers = true;
    AppOptions options;
    QString screenshot;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (!std::strcmp(a, "--once"))
            once = true;
        else if (!std::strcmp(a, "--json"))
            json = true;
        else if (!std::strcmp(a, "--no-printers"))
            printers = false;
        else if (!std::strcmp(a, "--quit"))
            quit = true;
        else if (!std::strcmp(a, "--window"))
            options.window = true;
        else if (!std::strcmp(a, "--no-tray"))
            options.noTray = true;
        else if (!std::strcmp(a, "--screenshot") && i + 1 < argc)
            screenshot = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h"))
        {
            usage(stdout);
            return 0;
        }
        else if (a[0] == '-')
        {
            usage(stderr);
            return 2;
        }
        else
            options.queue = QString::fromLocal8Bit(a);
    }

    if (json && !once)
    {
        usage(stderr);
        return 2;
    }
    if (once || quit)
    {
        QCoreApplication app(argc, argv);
        QByteArray reply;
        if (quit)
        {
            if (askRunning("quit", &reply))
                return 0;
            std::fputs("norvi-status: no status monitor runs\n", stderr);
            return 1;
        }
        if (askRunning(json ? "state" : "summary", &reply) && !reply.trimmed().isEmpty())
        {
            std::fwrite(reply.constData(), 1, static_cast<std::size_t>(reply.size()), stdout);
            return 0;
        }
        return printStateHere(printers, json);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("norvi-status");
    QApplication::setDesktopFileName("norvi-status");
    QApplication::setQuitOnLastWindowClosed(false);

    // SIGTERM (the session ending) and SIGINT end it cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0)
    {
        struct sigaction sa
        {
        };
        sa.sa_handler = onSignal;
        ::sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
    }
    StatusApp status(options);
    if (signalPipe[0] >= 0)
    {
        auto* n = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [&status] {
            char c;
            ssize_t r = ::read(signalPipe[0], &c, 1);
            (void)r;
            status.quit();
        });
    }
    if (!status.start())
        return 0; // the running instance was told
    if (!screenshot.isEmpty())
    {
        status.showWindow(options.queue);
        QTimer::singleShot(1500, &app, [&status, screenshot] {
            status.savePictures(screenshot);
            status.quit();
        });
    }
    return QApplication::exec();
}
