// The fax header written after the PostScript header line of a fax job.
#pragma once

#include "JobOutput.h"
#include "PropertyList.h"

namespace norvi::filter
{

//
// 'WriteFaxHeader()' - Write the fax header comments for the fax options and
// recipients in the option dictionary.  Writes nothing when either is missing.
//
void WriteFaxHeader(JobOutput& out, const plist::Value* options);

} // namespace norvi::filter
