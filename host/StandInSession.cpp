// The stand-in print session: printers from CUPS or a given PPD, and the three tickets.
#include "host/StandInSession.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "pde-common/printer/PrintServer.h"
#include "platform/CupsHandles.h"
#include "platform/FileURL.h"
#include "platform/PPDKeywords.h"

namespace norvi::host
{

namespace
{

} // namespace

PMRect
paperRectForPPD(const std::string& ppdPath, const PPDPresets& presets)
{
    // This rectangle is returned both when the PPD cannot be opened and when its marked size is
    // missing or not positive.
    PMRect letter{0, 0, 792, 612};
    PPDFile ppd(ppdOpenFile(ppdPath.c_str()));
    if (!ppd)
        return letter;
    // Defaults are marked first, so without a PageSize preset ppdPageSize with a null name yields
    // the PPD's default size. Other presets cannot change the paper.
    ppdMarkDefaults(ppd.get());
    for (const auto& [keyword, choice] : presets)
        if (keyword == "PageSize")
            ppdMarkOption(ppd.get(), keyword.c_str(), choice.c_str());
    ppd_size_t* size = ppdPageSize(ppd.get(), nullptr);
    if (!size || size->width <= 0 || size->length <= 0)
        return letter;
    // Length becomes bottom and width becomes right. For example, width 612 and length 792 give
    // {0, 0, 792, 612}.
    return PMRect{0, 0, size->length, size->width};
}

// An out-of-range current is clamped to 0. current_ is declared before printer_, so it is set
// before printer_ uses it. An empty list gives printer_ a null spec.
StandInSession::StandInSession(std::vector<PrinterSpec> printers, std::size_t current)
    : printers_(std::move(printers)), current_(current < printers_.size() ? current : 0),
      printer_(printers_.empty() ? nullptr : &printers_[current_])
{
}

bool
StandInSession::selectPrinter(std::size_t index)
{
    if (index >= printers_.size())
        return false;
    // printer_ is repointed rather than rebuilt, so a Printer pointer handed out earlier by
    // currentPrinter() now answers for the new queue.
    current_ = index;
    printer_.setSpec(&printers_[current_]);
    return true;
}

void
StandInSession::resetTickets(const std::string& jobName, const PPDPresets& presets)
{
    plist::Dictionary ppd;
    // A keyword repeated in presets keeps its last choice, because each assignment overwrites the
    // one before.
    for (const auto& [keyword, choice] : presets)
        ppd[keyword] = plist::Value(choice);
    // The job name also becomes the session's document title, replacing any title set earlier with
    // setData().
    data_[std::string(kDocumentTitleKey)] = plist::Value(jobName);
    printSettings_ = plist::Value(plist::Dictionary{
        {std::string(kPMJobNameKey), plist::Value(jobName)},
        {std::string(kPPDDictKey), plist::Value(std::move(ppd))},
    });
    // Only the flag is written; the page count itself is not put in the ticket.
    if (numberUp_ > 1)
        (*printSettings_.asDictionary())[std::string(kPMLayoutNUpKey)] = plist::Value(true);

    const PrinterSpec* spec = printers_.empty() ? nullptr : &printers_[current_];
    // The paper uses the same presets, so a PageSize preset also picks the page format's paper.
    // With no printers it is the same rectangle paperRectForPPD falls back to.
    PMRect paper = spec ? paperRectForPPD(spec->ppdPath, presets) : PMRect{0, 0, 792, 612};
    plist::Value paperInfo = plist::Value::dictionary();
    (void)PMTicketSetPMRect(&paperInfo, kPMUnadjustedPaperRectKey, paper);
    pageFormat_ =
        plist::Value(plist::Dictionary{{std::string(kPMPaperInfoTicketKey), std::move(paperInfo)}});

    printerInfo_ = plist::Value::dictionary();
    if (spec)
        printerInfo_ = plist::Value(plist::Dictionary{
            {std::string(kPMPrinterNameKey), plist::Value(spec->name)},
            {std::string(kPMDeviceURIKey), plist::Value(spec->deviceURI)},
        });
}

void
StandInSession::setData(const std::string& key, plist::Value value)
{
    data_[key] = std::move(value);
}

void
StandInSession::removeData(const std::string& key)
{
    data_.erase(key);
}

Status
StandInSession::data(std::string_view key, plist::Value& out) const noexcept
{
    try
    {
        // The three ticket names answer with reference numbers, not ticket contents;
        // sessionTicketForReference turns those numbers into tickets. These names take precedence
        // over any data_ entry with the same key.
        if (key == kPMPrintSettingsTicket)
            out = plist::Value::int32(kPrintSettingsReference);
        else if (key == kPMPageFormatTicket)
            out = plist::Value::int32(kPageFormatReference);
        else if (key == kPMPrinterInfoTicket)
            out = plist::Value::int32(kPrinterInfoReference);
        else if (auto it = data_.find(key); it != data_.end())
            out = it->second;
        else
            return kStatusKeyNotFound;
        return kStatusOk;
    }
    catch (...)
    {
        // An exception from copying a value cannot leave this noexcept function, so it is reported
        // as kStatusOutOfMemory.
        return kStatusOutOfMemory;
    }
}

Printer*
StandInSession::currentPrinter() noexcept
{
    return printers_.empty() ? nullptr : &printer_;
}

Status
StandInSession::printerNames(std::vector<std::string>& names, std::int32_t& current) const noexcept
{
    try
    {
        // Names are appended to whatever the vector holds; PMSessionCreatePrinterList clears it
        // first.
        for (const PrinterSpec& p : printers_)
            names.push_back(p.name);
        current = printers_.empty() ? -1 : static_cast<std::int32_t>(current_);
        return kStatusOk;
    }
    catch (...)
    {
        return kStatusOutOfMemory;
    }
}

plist::Value*
StandInSession::ticketForReference(std::int32_t reference) noexcept
{
    switch (reference)
    {
    // Each pointer is to a member, so a ticket lives as long as the session. resetTickets()
    // replaces a ticket's contents but not its address.
    case kPrintSettingsReference: return &printSettings_;
    case kPageFormatReference: return &pageFormat_;
    case kPrinterInfoReference: return &printerInfo_;
    default: return nullptr;
    }
}

Status
StandInSession::QueuePrinter::descriptionURL(std::string_view type, std::string& url) const noexcept
{
    try
    {
        // An unknown description type gives kStatusKeyNotFound. A queue whose PPD is not fetched
        // yet gives kStatusNotFound. A relative path is made absolute against the current
        // directory.
        if (type != kPMPPDDescriptionType || !spec_)
            return kStatusKeyNotFound;
        if (spec_->ppdPath.empty())
            return kStatusNotFound;
        // File URLs hold absolute paths.
        url = fileURLFromPath(std::filesystem::absolute(spec_->ppdPath).string());
        return kStatusOk;
    }
    catch (...)
    {
        return kStatusOutOfMemory;
    }
}

Status
StandInSession::QueuePrinter::deviceURI(std::string& uri) const noexcept
{
    try
    {
        if (!spec_)
            return kStatusInvalidSession;
        uri = spec_->deviceURI;
        return kStatusOk;
    }
    catch (...)
    {
        return kStatusOutOfMemory;
    }
}

Status
StandInSession::QueuePrinter::namedPrinterURI(std::string& uri) const noexcept
{
    try
    {
        // Clearing first leaves uri empty when no URI was named by the administrator.
        uri.clear();
        if (!spec_ || spec_->printerURI.empty())
            return kStatusKeyNotFound;
        uri = spec_->printerURI;
        return kStatusOk;
    }
    catch (...)
    {
        return kStatusOutOfMemory;
    }
}

Status
cupsPrinters(std::vector<PrinterSpec>& out, std::size_t& defaultIndex)
{
    // Both outputs are reset first, so a failure leaves out empty and no default.
    out.clear();
    defaultIndex = kNoDefaultPrinter;
    CupsDestinations dests = CupsDestinations::fetch();
    // No queues at all is an answer; no scheduler to ask is not.
    if (dests.all().empty() && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return kStatusFailed;
    for (const cups_dest_t& d : dests.all())
    {
        // Only base destinations are listed, not their instances. defaultIndex is taken before
        // push_back, so it is the index the default entry receives.
        if (d.instance)
            continue;
        const char* uri = cupsGetOption("device-uri", d.num_options, d.options);
        if (d.is_default)
            defaultIndex = out.size();
        const char* named = cupsGetOption(kPrinterURIQueueOption, d.num_options, d.options);
        // Each CUPS queue starts with no PPD path and cupsQueue true; options that are absent
        // become empty strings.
        out.push_back({d.name, {}, uri ? uri : "", true, named ? named : "", {}});
    }
    return kStatusOk;
}

bool
isNorviPPD(const std::string& path)
{
    // The unique_ptr closes the PPD on every return. A PPD without a manufacturer is not counted.
    std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd(ppdOpenFile(path.c_str()), &ppdClose);
    return ppd && ppd->manufacturer && std::string_view(ppd->manufacturer) == "Norvi";
}

bool
isSuitePPD(const std::string& path)
{
    PPDFile ppd(ppdOpenFile(path.c_str()));
    if (!ppd || !ppd->manufacturer || std::string_view(ppd->manufacturer) != "Norvi")
        return false;
    // The walk returns at the first option keyword that begins with NRV.
    for (ppd_option_t* o = ppdFirstOption(ppd.get()); o; o = ppdNextOption(ppd.get()))
        if (std::string_view(o->keyword).starts_with("NRV"))
            return true;
    return false;
}

namespace
{

// httpSetTimeout's callback: give up once the deadline has passed.
int
withinDeadline(http_t*, void* deadline)
{
    // Returning nonzero tells CUPS to keep waiting and zero to give up, so each HTTP wait ends at
    // the fetch's own deadline.
    return std::chrono::steady_clock::now() <
                   *static_cast<std::chrono::steady_clock::time_point*>(deadline)
               ? 1
               : 0;
}

//
// 'fetchPrintServerPPD()' - Download the PPD of the print server's queue at
// queueURI into a temporary file (its path in path).  Returns kStatusOk,
// kStatusNotFound when the server has none for the queue, or kStatusFailed
// when the server cannot be reached in time.
//
Status
fetchPrintServerPPD(const std::string& queueURI, std::string& path, std::string& why)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the lookup, the connect and the download, and each later step gets only
    // what is left. If the lookup takes 1200 ms, the connect gets 3800 ms.
    Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kPrintServerPPDTimeLimitMs);
    std::optional<printer::ServerQueue> queue =
        printer::printServerQueue(queueURI, std::chrono::milliseconds(kPrintServerPPDTimeLimitMs));
    if (!queue)
    {
        why = "its print server's queue " + queueURI + " cannot be found";
        return kStatusFailed;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // When the lookup has used up the whole limit, no connection is tried and the fetch fails as
    // unreachable.
    HttpConnection http(
        left.count() > 0
            ? httpConnect2(queue->host.c_str(), queue->port, nullptr, AF_UNSPEC,
                           queue->encrypted ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED,
                           1, static_cast<int>(left.count()), nullptr)
            : nullptr);
    if (!http)
    {
        why = "its print server " + queue->host + " cannot be reached";
        return kStatusFailed;
    }
    left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The floor of 0.1 second keeps the timeout positive when the deadline is nearly spent;
    // withinDeadline still stops the wait at the deadline itself.
    httpSetTimeout(http.get(), std::max(0.1, static_cast<double>(left.count()) / 1000.0),
                   withinDeadline, &deadline);
    time_t modified = 0;
    char file[1024] = "";
    http_status_t status =
        cupsGetPPD3(http.get(), queue->name.c_str(), &modified, file, sizeof file);
    if (status != HTTP_STATUS_OK)
    {
        // A temporary file left behind by a failed download is removed here, so only a successful
        // path reaches the caller.
        if (file[0])
            std::filesystem::remove(file);
        why = "its print server " + queue->host + " gave no PPD for its queue " + queue->name;
        return kStatusNotFound;
    }
    path = file;
    return kStatusOk;
}

} // namespace

bool
findSuitePPD(PrinterSpec& spec, std::vector<std::string>& fetched, std::string& reason)
{
    reason.clear();
    // A queue printed through the local filter keeps its given PPD. It may have none, only a
    // non-Norvi PPD is refused, and the suite-options check is skipped.
    if (!spec.cupsQueue)
    {
        if (spec.ppdPath.empty() || isNorviPPD(spec.ppdPath))
            return true;
        reason = spec.name + " is not a Norvi printer";
        return false;
    }
    // A CUPS queue without a PPD fetches its own first, and fetched records the file for removal.
    // A failed fetch just leaves hasPPD false.
    if (spec.ppdPath.empty() && fetchCupsPPD(spec) == kStatusOk)
        fetched.push_back(spec.ppdPath);
    bool hasPPD = !spec.ppdPath.empty();
    if (hasPPD && isSuitePPD(spec.ppdPath))
        return true;
    // A Norvi PPD without the suite's options is a driverless queue's.
    if (hasPPD && !isNorviPPD(spec.ppdPath) && !printer::isPrintServerQueueURI(spec.deviceURI))
    {
        reason = spec.name + " is not a Norvi printer";
        return false;
    }
    // Reached by a Norvi PPD without suite options, or by a foreign or missing PPD on a forwarding
    // queue. kind only words the reason.
    const char* kind = hasPPD ? "a PPD without the Norvi options" : "no PPD";
    if (!printer::isPrintServerQueueURI(spec.deviceURI))
    {
        reason = spec.name + " has " + kind + " and does not forward to a print server's queue";
        return false;
    }
    std::string path, why;
    // A failed fetch has already removed any file it made, so nothing is added to fetched.
    if (fetchPrintServerPPD(spec.deviceURI, path, why) != kStatusOk)
    {
        reason = spec.name + " has " + kind + " and " + why;
        return false;
    }
    // The server's file is recorded before it is checked, so the caller removes it even when it is
    // rejected.
    fetched.push_back(path);
    if (!isSuitePPD(path))
    {
        reason = spec.name + " has " + kind + " and its print server's queue " + spec.deviceURI +
                 " is not a Norvi printer";
        return false;
    }
    // Only an accepted server PPD replaces ppdPath. ppdSource then names the server queue it came
    // from.
    spec.ppdPath = path;
    spec.ppdSource = spec.deviceURI;
    return true;
}

Status
fetchCupsPPD(PrinterSpec& spec)
{
    // A null result, such as when the queue has no PPD or the scheduler fails, becomes
    // kStatusNotFound.
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, spec.name.c_str());
    if (!file)
        return kStatusNotFound;
    spec.ppdPath = file;
    return kStatusOk;
}

} // namespace norvi::host
