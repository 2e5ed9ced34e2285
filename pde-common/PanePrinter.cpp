// The printer behind a pane's print session: its web address and its model number.
#include "pde-common/PanePrinter.h"

#include "pde-common/printer/PrinterAddress.h"
#include "platform/FileURL.h"

namespace norvi::pde
{

std::optional<std::string>
GetPrinterDeviceURI(host::PMPrintSession session)
{
    host::PMPrinter printer = nullptr;
    if (host::PMSessionGetCurrentPrinter(session, &printer) != kStatusOk || !printer)
        return std::nullopt;
    std::string uri;
    if (host::PMPrinterGetDeviceURI(printer, &uri) != kStatusOk)
        return std::nullopt;
    return uri;
}

std::optional<std::string>
GetPrinterURL(host::PMPrintSession session)
{
    std::optional<std::string> uri = GetPrinterDeviceURI(session);
    return uri ? printer::GetPrinterURL(uri->c_str()) : std::nullopt;
}

std::string
MyGetPrinterCupsModelNumber(host::PMPrintSession session)
{
    host::PMPrinter printer = nullptr;
    std::string url;
    if (host::PMSessionGetCurrentPrinter(session, &printer) != kStatusOk || !printer ||
        host::PMPrinterGetDescriptionURL(printer, host::kPMPPDDescriptionType, &url) != kStatusOk)
        return printer::kUnknownModelNumber;
    std::optional<std::string> path = pathFromFileURL(url);
    return path ? printer::MyGetPrinterCupsModelNumber(path->c_str())
                : printer::kUnknownModelNumber;
}

} // namespace norvi::pde
