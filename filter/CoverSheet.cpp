// The fax cover sheet spliced into a fax job after its header.
#include "CoverSheet.h"

namespace norvi::filter
{

void
InsertCoverSheet(JobOutput& /*out*/, const plist::Value* /*options*/)
{
    // Cover sheets are not drawn yet: fax jobs go without one.
}

} // namespace norvi::filter
