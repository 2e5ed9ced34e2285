// The application's "ipp://" and "ipps://" devices: a Print-Job request per job.
#include "printer-app/IppDevice.h"

#include <cups/cups.h>

#include <memory>

#include "platform/CupsHandles.h"

namespace norvi::printerapp
{
namespace
{

constexpr int kDefaultPort = 631;
constexpr int kConnectTimeoutMs = 10000; // one connection attempt

//
// 'IppPrinter' - A device's printer and the request of the job it carries, if any.
//
struct IppPrinter
{
    std::string uri;         // the printer's URI, as the device URI names it
    std::string host;        // its host
    int port = kDefaultPort; // its port
    std::string resource;    // its path
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED; // always for "ipps"
    HttpConnection http;  // the connection, null after a dropped request
    bool sending = false; // a Print-Job request's document is being sent
};

IppPrinter*
printerOf(pappl_device_t* device)
{
    return static_cast<IppPrinter*>(DeviceData(device, DeviceKind::kIpp));
}

// Connect, when not connected; the reason of a failure in *reason.
bool
connect(IppPrinter& p, std::string* reason)
{
    if (p.http)
        return true;
    p.http.reset(httpConnect2(p.host.c_str(), p.port, nullptr, AF_UNSPEC, p.encryption, 1,
                              kConnectTimeoutMs, nullptr));
    if (!p.http)
    {
        *reason = "cannot connect to " + p.host + ":" + std::to_string(p.port) + ": " +
                  cupsLastErrorString();
        return false;
    }
    return true;
}

bool
openDevice(pappl_device_t* device, const char* uri, const char*)
{
    std::optional<DeviceAddress> address = DeviceAddressOf(device, uri, kDefaultPort);
    if (!address)
        return false;
    auto p = std::make_unique<IppPrinter>();
    p->uri = uri;
    p->host = address->host;
    p->port = address->port;
    p->resource = address->resource;
    if (address->scheme == "ipps")
        p->encryption = HTTP_ENCRYPTION_ALWAYS;
    // Connected now, so that PAPPL learns here that the printer is off (and waits for it).
    std::string reason;
    if (!connect(*p, &reason))
    {
        papplDeviceError(device, "%s", reason.c_str());
        return false;
    }
    AdoptDeviceData(device, DeviceKind::kIpp, p.release());
    return true;
}

void
closeDevice(pappl_device_t* device)
{
    // A request still open is dropped with the connection.
    delete static_cast<IppPrinter*>(ReleaseDeviceData(device, DeviceKind::kIpp));
}

ssize_t
readDevice(pappl_device_t*, void*, std::size_t)
{
    return -1; // an IPP printer answers requests only
}

ssize_t
writeDevice(pappl_device_t* device, const void* buffer, std::size_t bytes)
{
    // PAPPL flushes its empty buffer before a large write: nothing to send (for libcups a
    // write of no bytes ends the document).
    if (bytes == 0)
        return 0;
    IppPrinter* p = printerOf(device);
    if (!p || !p->sending || !p->http)
    {
        papplDeviceError(device, "No job is being sent to the printer.");
        return -1;
    }
    if (cupsWriteRequestData(p->http.get(), static_cast<const char*>(buffer), bytes) !=
        HTTP_STATUS_CONTINUE)
    {
        papplDeviceError(device, "Unable to send the job to the printer: %s",
                         cupsLastErrorString());
        return -1;
    }
    return static_cast<ssize_t>(bytes);
}

// A request of the job's operation attributes for the printer.
IppMessage
jobRequest(ipp_op_t operation, const IppPrinter& p, const DeviceJob& job)
{
    IppMessage request(ippNewRequest(operation));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 p.uri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 job.user.empty() ? "anonymous" : job.user.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 job.title.empty() ? "untitled" : job.title.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 job.format.empty() ? "application/octet-stream" : job.format.c_str());
    return request;
}

enum class Attempt
{
    kSent,   // the Print-Job request is sent, its document to follow
    kRetry,  // the printer does not answer or takes no job now (busy, not accepting jobs)
    kRefused // the printer will not take the job (no such queue, format, authentication)
};

// One attempt to start the job: the printer's state first, so that a printer that will not
// take the job now, or never, says so before the document is sent; then the Print-Job
// request.
Attempt
startJob(IppPrinter& p, const DeviceJob& job, std::string* reason)
{
    if (!connect(p, reason))
        return Attempt::kRetry;
    static const char* const kWanted[] = {"printer-is-accepting-jobs", "document-format-supported"};
    IppMessage ask(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    ippAddString(ask.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, p.uri.c_str());
    ippAddStrings(ask.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    IppMessage answer(cupsDoRequest(p.http.get(), ask.release(), p.resource.c_str()));
    ipp_status_t status = cupsLastError();
    if (!answer || status > IPP_STATUS_OK_EVENTS_COMPLETE)
    {
        // Server errors (busy, unavailable, no answer) pass; client errors (no such printer,
        // not allowed) do not.
        *reason = cupsLastErrorString();
        if (status >= IPP_STATUS_ERROR_BAD_REQUEST && status < IPP_STATUS_ERROR_INTERNAL)
            return Attempt::kRefused;
        p.http.reset(); // connected anew for the next attempt
        return Attempt::kRetry;
    }
    ipp_attribute_t* accepting =
        ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting && !ippGetBoolean(accepting, 0))
    {
        *reason = "the printer is not accepting jobs";
        return Attempt::kRetry;
    }
    ipp_attribute_t* formats =
        ippFindAttribute(answer.get(), "document-format-supported", IPP_TAG_MIMETYPE);
    if (formats && !job.format.empty() && !ippContainsString(formats, job.format.c_str()) &&
        !ippContainsString(formats, "application/octet-stream"))
    {
        *reason = "the printer does not take " + job.format;
        return Attempt::kRefused;
    }
    IppMessage request = jobRequest(IPP_OP_PRINT_JOB, p, job);
    if (cupsSendRequest(p.http.get(), request.get(), p.resource.c_str(), CUPS_LENGTH_VARIABLE) ==
        HTTP_STATUS_CONTINUE)
        return Attempt::kSent;
    *reason = cupsLastErrorString();
    p.http.reset();
    return Attempt::kRetry;
}

} // namespace

void
AddIppSchemes()
{
    for (const char* scheme : {"ipp", "ipps"})
        papplDeviceAddScheme2(scheme, PAPPL_DEVTYPE_CUSTOM_NETWORK, nullptr, openDevice,
                              closeDevice, readDevice, writeDevice, nullptr, nullptr, nullptr);
}

Status
IppDeviceBeginJob(pappl_device_t* device, const DeviceJob& job, const DeviceWait& keepWaiting,
                  std::string* reason)
{
    IppPrinter* p = printerOf(device);
    if (!p)
        return kStatusOk;
    std::string why;
    for (int failed = 1;; failed++)
    {
        Attempt attempt = startJob(*p, job, &why);
        if (attempt == Attempt::kSent)
            break;
        if (attempt == Attempt::kRefused || !WaitBeforeRetry(keepWaiting, failed, why))
        {
            if (reason)
                *reason = (attempt == Attempt::kRefused ? "the printer refused the job: "
                                                        : "the printer does not take the job: ") +
                          why;
            return kStatusFailed;
        }
    }
    p->sending = true;
    return kStatusOk;
}

Status
IppDeviceEndJob(pappl_device_t* device, bool complete, std::string* reason)
{
    IppPrinter* p = printerOf(device);
    if (!p || !p->sending)
        return kStatusOk;
    p->sending = false;
    if (!complete || !p->http)
    {
        // The document was not sent whole: ending the request would print the part that was.
        p->http.reset();
        return kStatusOk;
    }
    IppMessage response(cupsGetResponse(p->http.get(), p->resource.c_str()));
    ipp_status_t status = cupsLastError();
    if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE)
    {
        if (reason)
            *reason = std::string("the printer refused the job: ") + cupsLastErrorString();
        p->http.reset();
        return kStatusFailed;
    }
    return kStatusOk;
}

} // namespace norvi::printerapp
