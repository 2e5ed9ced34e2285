// The fax header written after the PostScript header line of a fax job.
#include "FaxHeader.h"

namespace norvi::filter
{

void
WriteFaxHeader(JobOutput& /*out*/, const plist::Value* /*options*/)
{
    // The fax header comments are not written yet: fax jobs pass unchanged.
}

} // namespace norvi::filter
