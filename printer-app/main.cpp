// norvi-printer-app: the IPP Everywhere Printer Application for Norvi printers.
#include <cstdio>

#include "printer-app/Devices.h"
#include "printer-app/PrinterApp.h"

// PAPPL keeps a few things of a system made for a sub-command (its footer
// text; the option list it parses for "add", whose stack ends in libcups as
// neither library has frame pointers); this program itself makes no option
// lists.  The cover renderer's fontconfig, as in every program that may draw
// text, is suppressed by the header too.
#define NORVI_EXTRA_LEAK_SUPPRESSIONS "leak:libpappl.so\nleak:cupsAddOption\n"
#include "platform/LeakSuppressions.h"

int
main(int argc, char* argv[])
{
    using namespace norvi::printerapp;
    // Without its own devices registered first the application still runs, on PAPPL's.
    if (RegisterDevices() != norvi::kStatusOk)
        std::fputs("norvi-printer-app: this PAPPL keeps its own devices: socket printers get "
                   "no connection of their own per job, and file: devices stay\n",
                   stderr);
    int count = 0;
    pappl_pr_driver_t* drivers = DriverTable(&count);
    return papplMainloop(argc, argv, NORVI_VERSION, nullptr, count, drivers, AutoAddDriver,
                         DriverCallback, nullptr, nullptr, SystemCallback, nullptr, nullptr);
}
