// norvi-printer-app: the IPP Everywhere Printer Application for Norvi printers.
#include "printer-app/PrinterApp.h"

int
main(int argc, char* argv[])
{
    using namespace norvi::printerapp;
    int count = 0;
    pappl_pr_driver_t* drivers = DriverTable(&count);
    return papplMainloop(argc, argv, NORVI_VERSION, nullptr, count, drivers, AutoAddDriver,
                         DriverCallback, nullptr, nullptr, SystemCallback, nullptr, nullptr);
}
