// norvi-print: the print dialog with the Norvi plug-in panes.
#include <QApplication>

#include <cstdio>

#include "host/dialog/DialogOptions.h"
#include "host/dialog/PrintDialog.h"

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
