// Compiled into the Job Type plug-in: loading the plug-in makes the LAN fax setup dialog the one
// its pane's fax setup seam opens.
#include "jobtype/lanfax/LANFax.h"

namespace
{

// Runs when the plug-in is loaded, before any hook is called.
const bool kLANFaxSetupInstalled = (norvi::lanfax::installLANFaxSetup(), true);

} // namespace
