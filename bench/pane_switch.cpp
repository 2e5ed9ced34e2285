// How long norvi-print takes to switch to each of its panes, against a switch between two empty
// panes in the same run.  With a device URI, its printer is asked as in a person's dialog.
//
// The dialog is set up as norvi-print --no-window sets it up (every pane built and opened once,
// the job printed to a file), then its window is shown (offscreen) and, for every run, each
// pane is chosen from the pane menu after the first empty pane: the time from the choice to
// the window painted with the new pane.  The two empty panes are two copies of the test pane
// (two bundles of it, each its own copy, so that each loads on its own); the switch from the
// first to the second is the peer.  Prints, for each pane in menu order,
// "switch<TAB>TITLE<TAB>MEDIAN-MICROSECONDS<TAB>RUNS", the peer's line with the title
// "(empty pane)".
//
// Then the first switch to each pane, in a dialog of its own for every run, opened with a
// window as a person opens it (the first pane shown, nothing else built): "cold", switching
// at once, every pane in menu order, so that each switch builds its pane
// ("first<TAB>TITLE<TAB>..."); and "idle", switching after the dialog has waited 300 ms for
// the user, as a person's first choice comes ("idle<TAB>TITLE<TAB>...").  The peer is again
// the switch from the first empty pane to the second.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/dialog/DialogOptions.h"
#include "host/dialog/PrintDialog.h"
#include "platform/Diagnostics.h"

namespace
{

long long
median(std::vector<long long> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[(v.size() - 1) / 2];
}

} // namespace

int
main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s PPD PLUGIN-FOLDER DOCUMENT OUTPUT [RUNS [DEVICE-URI]]\n",
                     argv[0]);
        return 2;
    }
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 21;
    QApplication app(argc, argv);

    norvi::dialog::DialogOptions o;
    o.ppd = argv[1];
    o.plugInDir = argv[2];
    o.document = argv[3];
    o.output = argv[4];
    o.noWindow = true;
    if (argc > 6)
        o.deviceURI = argv[6];
    norvi::dialog::PrintDialog dialog(o);
    if (int status = dialog.run(); status != norvi::dialog::kExitPrinted)
    {
        norvi::logf(norvi::LogLevel::Error, "the dialog did not print (exit status %d)", status);
        return 1;
    }

    // The pane menu: the second of the window's own pop-ups (the printer menu is the first).
    QWidget* window = dialog.window();
    QList<QComboBox*> menus =
        window->findChildren<QComboBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (menus.size() < 2)
    {
        norvi::logText(norvi::LogLevel::Error, "no pane menu in the dialog");
        return 1;
    }
    const QComboBox* paneMenu = menus[1];
    std::vector<std::string> titles;
    for (int m = 0; m < paneMenu->count(); m++)
        titles.push_back(paneMenu->itemText(m).toStdString());

    // The two empty panes: the two items of the same title (the test pane's), the first one
    // and the other.  The summary is the menu's last item.
    const int count = static_cast<int>(titles.size());
    int emptyA = -1, emptyB = -1;
    for (int a = 0; a < count - 1 && emptyB < 0; a++)
        for (int b = a + 1; b < count - 1 && emptyB < 0; b++)
            if (titles[static_cast<std::size_t>(a)] == titles[static_cast<std::size_t>(b)])
                emptyA = a, emptyB = b;
    if (emptyB < 0)
    {
        norvi::logText(norvi::LogLevel::Error, "the pane menu lacks the two empty panes");
        return 1;
    }

    window->show();
    QApplication::processEvents();

    // One switch: choose the pane, let the dialog lay out and paint it.
    auto switchTo = [&](int m) {
        auto t0 = std::chrono::steady_clock::now();
        dialog.selectPane(m);
        QApplication::processEvents();
        window->repaint();
        auto t1 = std::chrono::steady_clock::now();
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
    };

    std::vector<std::vector<long long>> times(static_cast<std::size_t>(count));
    for (int r = 0; r < runs; r++)
        for (int m = 0; m < count - 1; m++) // every pane; not the summary
        {
            if (m == emptyA)
                continue;
            (void)switchTo(emptyA);
            times[static_cast<std::size_t>(m)].push_back(switchTo(m));
        }
    auto report = [&](const char* kind, const std::vector<std::vector<long long>>& t) {
        for (int m = 0; m < count - 1; m++)
        {
            if (m == emptyA)
                continue;
            std::printf("%s\t%s\t%lld\t%d\n", kind,
                        m == emptyB ? "(empty pane)" : titles[static_cast<std::size_t>(m)].c_str(),
                        median(t[static_cast<std::size_t>(m)]), runs);
        }
    };
    report("switch", times);

    // First switches: a new dialog with its window for every run and way.
    window->hide();
    for (bool idle : {false, true})
    {
        std::vector<std::vector<long long>> first(static_cast<std::size_t>(count));
        for (int r = 0; r < runs; r++)
        {
            norvi::dialog::DialogOptions w = o;
            w.noWindow = false;
            w.buildIdle = idle;
            norvi::dialog::PrintDialog fresh(w);
            QTimer::singleShot(0, [&]() {
                QWidget* win = fresh.window();
                if (idle)
                {
                    QElapsedTimer waited;
                    waited.start();
                    while (waited.elapsed() < 300)
                        QApplication::processEvents(QEventLoop::AllEvents, 10);
                }
                for (int m = 0; m < count - 1; m++)
                {
                    if (m == emptyA)
                        continue;
                    auto t0 = std::chrono::steady_clock::now();
                    fresh.selectPane(m == emptyB ? emptyA : m);
                    QApplication::processEvents();
                    win->repaint();
                    if (m == emptyB) // the peer: from the first empty pane to the second
                    {
                        t0 = std::chrono::steady_clock::now();
                        fresh.selectPane(emptyB);
                        QApplication::processEvents();
                        win->repaint();
                    }
                    auto t1 = std::chrono::steady_clock::now();
                    first[static_cast<std::size_t>(m)].push_back(static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
                }
                for (QPushButton* b : win->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Cancel"))
                        b->click();
                QTimer::singleShot(0, qApp, &QCoreApplication::quit); // the loop of run() ends
            });
            (void)fresh.run();
        }
        report(idle ? "idle" : "first", first);
    }
    return 0;
}
