// The fax cover sheet spliced into a fax job after its header.
#pragma once

#include "JobOutput.h"
#include "PropertyList.h"

namespace norvi::filter
{

//
// 'InsertCoverSheet()' - Draw, convert and splice the cover sheet when the fax
// options ask for one.  Failures are silent: the job goes on without it.
//
void InsertCoverSheet(JobOutput& out, const plist::Value* options);

} // namespace norvi::filter
