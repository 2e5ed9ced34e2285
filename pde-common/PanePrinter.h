// The printer behind a pane's print session: its web address and its model number.
#pragma once

#include <optional>
#include <string>

#include "host/PrintSystem.h"

namespace norvi::pde
{

//
// 'GetPrinterURL()' - The printer URL ("http://" and a host name) of the
// session's current printer, from its device URI (a multicast-DNS service
// name is resolved to its target host).
//
// Returns nothing without a session, current printer or device URI, for a
// URI without a host, or on a host older than 0x1020.  The caller owns the
// result.
//
std::optional<std::string> GetPrinterURL(host::PMPrintSession session);

//
// 'GetPrinterDeviceURI()' - The device URI of the session's current printer,
// read at once (no look-up), for printer::GetPrinterURL on another thread;
// nothing without a session, current printer or device URI.
//
std::optional<std::string> GetPrinterDeviceURI(host::PMPrintSession session);

//
// 'MyGetPrinterCupsModelNumber()' - The model number in the model name of
// the PPD of the session's current printer (its description URL as a file),
// "0000" when there is none or the PPD cannot be read.
//
std::string MyGetPrinterCupsModelNumber(host::PMPrintSession session);

} // namespace norvi::pde
