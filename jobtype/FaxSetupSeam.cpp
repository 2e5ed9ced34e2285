// The one place the Job Type pane opens the LAN fax setup dialog through.
#include "jobtype/FaxSetupSeam.h"

namespace norvi::jobtype
{

namespace
{

// The dialog the pane runs.  Every hook runs on the dialog's event thread, so
// a plain pointer is enough.
FaxSetupFunction gFaxSetup = nullptr;

} // namespace

FaxSetupFunction
setFaxSetupFunction(FaxSetupFunction fn)
{
    FaxSetupFunction previous = gFaxSetup;
    gFaxSetup = fn;
    return previous;
}

FaxSetupFunction
faxSetupFunction()
{
    return gFaxSetup;
}

int
runFaxSetup(const Bundle* bundle, plist::Dictionary& options, plist::Array& recipients,
            std::uint8_t mode)
{
    if (!gFaxSetup)
        return kFaxSetupCancel;
    return gFaxSetup(bundle, options, recipients, mode);
}

} // namespace norvi::jobtype
