// norvi-print: the print dialog with the Norvi plug-in panes.
#include <QApplication>

#include <cstdio>

#include "host/dialog/DialogOptions.h"
#include "host/dialog/PrintDialog.h"

// On a real display Qt's platform layer talks to the session bus through
// libdbus, which keeps a buffer it never frees (the stack ends inside it).
// The suite's own bus code (the Troubleshooting pane's notifications) is
// leak-checked by its unit tests, which do not use this list.
#define NORVI_EXTRA_LEAK_SUPPRESSIONS "leak:libdbus-1.so\n"
#include "platform/LeakSuppressions.h"

int
main(int argc, char* argv[])
{
    norvi::dialog::DialogOptions options;
    std::string error;
    if (norvi::dialog::parseDialogOptions(argc, argv, options, error) != norvi::kStatusOk)
    {
        std::fprintf(stderr, "norvi-print: %s\nTry 'norvi-print --help'.\n", error.c_str());
        return norvi::dialog::kExitUsage;
    }
    if (options.help)
    {
        std::fputs(norvi::dialog::dialogUsage(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    norvi::dialog::PrintDialog dialog(std::move(options));
    return dialog.run();
}
