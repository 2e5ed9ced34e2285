// The printer's web address from a queue's device URI, and its model number from the PPD.
#pragma once

#include <cups/ppd.h>
#include <optional>
#include <string>
#include <string_view>

namespace norvi::printer
{

// Host names, and service names sent as queries, are at most this long (bytes).
inline constexpr std::size_t kMaxHostNameBytes = 256;

// Model number when the PPD's model name has none.
inline constexpr const char* kUnknownModelNumber = "0000";

//
// 'GetPrinterURL()' - The printer URL ("http://" and a host name, no port, no
// path) for a queue's device URI.
//
// The URI's host is used as it is, except that a multicast-DNS service name
// (isServiceInstanceName) is asked for its service record and replaced by
// the record's target host name.  An answer without a service record, one
// that cannot be decoded, or a target that is not a plain host name keeps the
// URI's host.  A device URI that forwards to a print server's queue is
// first followed to the printer's own device URI (printerDeviceURI, with
// followPrintServers; a URI the administrator gave as the printer's is used
// as it is); without one there is no printer URL.  The queue is taken to be
// on the print server in use (cupsServer()): when that is another host
// (isLocalPrintServer false), a loopback address in its device URI is that
// host's and gives no printer URL.  Returns nothing for a null or empty URI,
// a URI without a host, or a host version below 0x1020.
// While answers are shared (useSharedAnswers), each device URI is worked out
// once.  The caller owns the result.
//
std::optional<std::string> GetPrinterURL(const char* deviceURI, bool followPrintServers = true);

//
// 'printerURLFor()' - The work of GetPrinterURL, done every time (no host
// version check, nothing shared); nothing for a null or empty URI.
//
std::optional<std::string> printerURLFor(const char* deviceURI, bool followPrintServers = true);

//
// 'isServiceInstanceName()' - True for a multicast-DNS service instance name
// of a TCP service, in any case: one containing "._tcp.local.", or ending in
// "._tcp.local" without the final dot, as the print system writes the names
// of printers it found ("Office Printer._ipp._tcp.local" in a dnssd:// device
// URI; "_ipps", "_pdl-datastream" and "_printer" alike).
//
bool isServiceInstanceName(std::string_view host);

//
// 'isUsableHostName()' - True for a non-empty ASCII host name made of letters,
// digits, "-", "_" and ".", at most 255 bytes: text that can follow "http://".
//
bool isUsableHostName(std::string_view host);

//
// 'MyGetPrinterCupsModelNumber()' - The text of the PPD's model name from its
// first to its last decimal digit ("4820" from "... 4820DN").
//
// Returns "0000" for a null PPD, a model name without digits or one that is
// not ASCII.
//
std::string MyGetPrinterCupsModelNumber(const ppd_file_t* ppd);

//
// 'MyGetPrinterCupsModelNumber()' - The same for the PPD file at path; "0000"
// when it cannot be opened.
//
std::string MyGetPrinterCupsModelNumber(const char* ppdPath);

//
// 'modelNumberFromModelName()' - The rule above on a model name.
//
std::string modelNumberFromModelName(std::string_view modelName);

} // namespace norvi::printer
