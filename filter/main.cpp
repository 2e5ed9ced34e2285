// NorviPSFilter: the spooler filter that rewrites PostScript jobs for Norvi printers.
#include "filter/FilterJob.h"
#include "platform/LeakSuppressions.h"

int
main(int argc, char* argv[])
{
    return norvi::filter::NorviPSFilterMain(argc, argv);
}
