// The printer behind a pane's print session: its web address and its model number.
#include "pde-common/PanePrinter.h"

#include "pde-common/printer/PrinterAddress.h"
#include "platform/CupsHandles.h"
#include "platform/FileURL.h"
#include "platform/PPDKeywords.h"

namespace norvi::pde
{

namespace
{

// The PPD's NRVPrinterURI attribute, or empty.
std::string
ppdPrinterURI(host::PMPrinter printer)
{
    std::string url;
    // Any failure (no description URL, a URL that is not a file, an unreadable PPD, or no
    // attribute or value) gives an empty string.
    if (host::PMPrinterGetDescriptionURL(printer, host::kPMPPDDescriptionType, &url) != kStatusOk)
        return {};
    std::optional<std::string> path = pathFromFileURL(url);
    PPDFile ppd(path ? ppdOpenFile(path->c_str()) : nullptr);
    ppd_attr_t* attr = ppd ? ppdFindAttr(ppd.get(), kNRVPrinterURI, nullptr) : nullptr;
    return attr && attr->value ? std::string(attr->value) : std::string();
}

} // namespace

PrinterAddressSource
printerAddressSource(host::PMPrintSession session)
{
    PrinterAddressSource source;
    host::PMPrinter printer = nullptr;
    // Without a session or current printer the source stays empty and unnamed.
    if (host::PMSessionGetCurrentPrinter(session, &printer) != kStatusOk || !printer)
        return source;
    // What the administrator named comes first, before anything is looked up.
    if (host::printerNamedPrinterURI(printer, &source.uri) == kStatusOk && !source.uri.empty())
    {
        source.named = true;
        return source;
    }
    // The PPD attribute is the second choice; like the queue option it marks the address as named.
    source.uri = ppdPrinterURI(printer);
    if (!source.uri.empty())
    {
        source.named = true;
        return source;
    }
    // The device URI is left unnamed. The uri is cleared after a failed read so that no partial
    // value is reported.
    if (host::PMPrinterGetDeviceURI(printer, &source.uri) != kStatusOk)
        source.uri.clear();
    return source;
}

std::optional<std::string>
GetPrinterURL(const PrinterAddressSource& source)
{
    if (source.uri.empty())
        return std::nullopt;
    // !named is passed on, so only an unnamed device URI is followed through print servers.
    return printer::GetPrinterURL(source.uri.c_str(), !source.named);
}

std::optional<std::string>
GetPrinterURL(host::PMPrintSession session)
{
    return GetPrinterURL(printerAddressSource(session));
}

std::string
MyGetPrinterCupsModelNumber(host::PMPrintSession session)
{
    host::PMPrinter printer = nullptr;
    std::string url;
    // A missing printer or description URL, or a URL that is not a file path, gives the unknown
    // model number.
    if (host::PMSessionGetCurrentPrinter(session, &printer) != kStatusOk || !printer ||
        host::PMPrinterGetDescriptionURL(printer, host::kPMPPDDescriptionType, &url) != kStatusOk)
        return printer::kUnknownModelNumber;
    std::optional<std::string> path = pathFromFileURL(url);
    return path ? printer::MyGetPrinterCupsModelNumber(path->c_str())
                : printer::kUnknownModelNumber;
}

} // namespace norvi::pde
