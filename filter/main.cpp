// NorviPSFilter: the spooler filter that rewrites PostScript jobs for Norvi printers.
#include "FilterJob.h"
#include "LeakSuppressions.h"

int
main(int argc, char* argv[])
{
    return norvi::filter::NorviPSFilterMain(argc, argv);
}
