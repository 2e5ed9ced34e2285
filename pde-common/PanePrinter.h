// The printer behind a pane's print session: its web address and its model number.
#pragma once

#include <optional>
#include <string>

#include "host/PrintSystem.h"

namespace norvi::pde
{

//
// 'PrinterAddressSource' - Where the printer's address comes from: the
// printer's device URI named by the administrator (a queue option, else the
// PPD's NRVPrinterURI attribute), used as it is, or the queue's device URI,
// followed through print servers.
//
struct PrinterAddressSource
{
    std::string uri;    // empty when there is neither
    bool named = false; // the administrator named it: no print server is asked
};

//
// 'printerAddressSource()' - The source above for the session's current
// printer (empty without a session or printer).
//
PrinterAddressSource printerAddressSource(host::PMPrintSession session);

//
// 'GetPrinterURL()' - The printer URL ("http://" and a host name) of the
// session's current printer: from the address its administrator named, or
// from its device URI, through print servers to the printer's own (a
// multicast-DNS service name is resolved to its target host).
//
// Returns nothing without a session, current printer or device URI, for a
// URI without a host, for a queue whose print servers do not lead to a
// printer, or on a host older than 0x1020.  The caller owns the result.
//
std::optional<std::string> GetPrinterURL(host::PMPrintSession session);

//
// 'GetPrinterURL()' - The same for a source taken earlier (printerAddressSource).
//
std::optional<std::string> GetPrinterURL(const PrinterAddressSource& source);

//
// 'MyGetPrinterCupsModelNumber()' - The model number in the model name of
// the PPD of the session's current printer (its description URL as a file),
// "0000" when there is none or the PPD cannot be read.
//
std::string MyGetPrinterCupsModelNumber(host::PMPrintSession session);

} // namespace norvi::pde
