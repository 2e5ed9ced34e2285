// The printer behind print-server queues: a queue that forwards to a CUPS server's queue is
// followed, by asking each server for its queue's device URI, until a URI names the printer.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvi::printer
{

// At most this many print servers are asked for one queue, in at most this
// much time between them; a chain longer or slower has no printer address.
inline constexpr int kPrintServerMaxHops = 4;
inline constexpr std::chrono::milliseconds kPrintServerTimeLimit{3000};

//
// 'QueueAnswer' - What a print server said about one of its queues
// (Get-Printer-Attributes).
//
struct QueueAnswer
{
    bool answered = false;                // an IPP answer with status successful-ok came
    bool printServer = false;             // the answer is a scheduler's (it has printer-type)
    std::optional<std::string> deviceURI; // the queue's device-uri, when the server shows it
    // The address of the printer behind a Printer Application of ours (its
    // norvi-printer-address-default, else norvi-printer-address); empty when it
    // names none, nothing when the answer has neither attribute.
    std::optional<std::string> printerAddress;
};

//
// 'QueueAsker' - Asks the queue at an ipp, ipps, http or https URI (or its
// dnssd form) what it is, within the time given.
//
using QueueAsker =
    std::function<QueueAnswer(const std::string& queueURI, std::chrono::milliseconds timeLimit)>;

//
// 'isPrintServerQueueURI()' - True for the URI of a print server's queue:
// scheme ipp, ipps, http or https with a resource "/printers/NAME" or
// "/classes/NAME", or a dnssd URI whose resource starts with "/cups" (the
// form a CUPS server's shared queue is found under).
//
bool isPrintServerQueueURI(std::string_view uri);

//
// 'isPrinterApplicationURI()' - True for the URI of a printer of a Printer
// Application: scheme ipp, ipps, http or https with a resource
// "/ipp/print/NAME" or "/ipp/print" (IPP Everywhere printers use the latter
// too; they answer without the application's address).
//
bool isPrinterApplicationURI(std::string_view uri);

//
// 'isLoopbackURI()' - True when the URI's host is this host's own: "localhost"
// (any case, with or without a final dot, or a name under it), a loopback
// address (127.0.0.0/8 in any numeric form the resolver takes, such as
// "127.1"; ::1; ::ffff:127.x.x.x), or a "this host" address that connects
// to it (0.0.0.0/8, ::).
//
bool isLoopbackURI(std::string_view uri);

//
// 'isLocalPrintServer()' - True when the print server in use, named as
// cupsServer() gives it, is this host: a domain socket path (starting with
// "/"), or a loopback name or address as for isLoopbackURI ("localhost",
// "127.0.0.1", "::1", "[::1]"), with or without ":PORT" and "/version=..."
// after it.
//
// Returns false for null, an empty name and every other host.
//
bool isLocalPrintServer(const char* server);

//
// 'isNetworkPrinterURI()' - True for a URI that reaches a printer over the
// network from any host (socket, ipp, ipps, http, https, lpd, dnssd, with a
// host); usb, file, parallel, serial and the like only make sense on the
// host that has the device.
//
bool isNetworkPrinterURI(std::string_view uri);

//
// 'printerDeviceURI()' - The URI of the printer behind a queue's device URI.
//
// queueOnThisHost says whether the queue itself is on this host
// (isLocalPrintServer of the server in use); a queue on another host had its
// device URI from that host, so a loopback address in it is that host's.
//
// A device URI that is not a print server's queue (isPrintServerQueueURI)
// names the printer itself and is returned as it is, without a look-up.
// A Printer Application's printer (isPrinterApplicationURI) is asked for
// the address of the printer behind it, which is returned as
// "socket://ADDRESS"; a printer that answers without it is the printer and
// is returned as it is.  That address is used only from an application
// that cannot have been given it by anyone on the network: one reached over
// TLS (ipps, https), or over the loopback while the queue and every server
// on the way were on this host; an application reached over plain ipp or http from elsewhere
// gives no printer address (nothing is returned), nor does one naming none.
// Otherwise the server's queue is asked (ask) for its device URI, and that
// URI is followed in turn, up to kPrintServerMaxHops servers within
// kPrintServerTimeLimit.  A queue that answers without being a scheduler's
// (no printer-type) is the printer.  There is no printer address (nothing
// is returned) when a server does not answer, hides its device URI, the
// chain is too long or too slow, or a URI only makes sense on another host:
// a server's device (isNetworkPrinterURI false), or a loopback address
// (isLoopbackURI) once a queue, server or application on the way was on
// another host, the queue's own device URI included.
//
std::optional<std::string> printerDeviceURI(const std::string& deviceURI, const QueueAsker& ask,
                                            bool queueOnThisHost = true);

//
// 'printerDeviceURI()' - The same, asking CUPS servers with askPrintServerQueue.
//
std::optional<std::string> printerDeviceURI(const std::string& deviceURI,
                                            bool queueOnThisHost = true);

//
// 'askPrintServerQueue()' - Get-Printer-Attributes (device-uri,
// printer-type, the application's printer address) of a print server's
// queue or a Printer Application's printer over IPP, within timeLimit (a
// dnssd URI is resolved first, in the same time).  Failures give an
// unanswered QueueAnswer.
//
QueueAnswer askPrintServerQueue(const std::string& queueURI, std::chrono::milliseconds timeLimit);

//
// 'printServerQueue()' - The server's address and the queue's name of a
// print server's queue URI (dnssd URIs resolved, within timeLimit): the
// scheme to talk to it with ("ipp" or "ipps"), host, port and queue name;
// nothing for another URI.
//
struct ServerQueue
{
    bool encrypted = false; // ipps or https
    std::string host;       // server host name or address
    int port = 631;         // server port
    std::string resource;   // "/printers/NAME" or "/classes/NAME"
    std::string name;       // NAME
};
std::optional<ServerQueue> printServerQueue(const std::string& queueURI,
                                            std::chrono::milliseconds timeLimit);

} // namespace norvi::printer
