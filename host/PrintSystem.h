// The print system as plug-ins see it: print session, printers and tickets.
//
// The print dialog owns the session and its tickets; plug-ins reach them only
// through these calls.  A session and a printer are host objects behind an
// abstract interface (the calls dispatch into the host's code); a ticket is a
// property-list dictionary held by the host, which plug-ins read and edit in
// place.  Every plug-in is built from the same sources as the host, in the
// same build, so these C++ types are one layout on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/SharedAnswers.h"
#include "platform/Status.h"

namespace norvi::host
{

// Session data names of the three tickets.
inline constexpr std::string_view kPMPrintSettingsTicket = "PMPrintSettingsTicket";
inline constexpr std::string_view kPMPageFormatTicket = "PMPageFormatTicket";
inline constexpr std::string_view kPMPrinterInfoTicket = "PMPrinterInfoTicket";

// Description type of a printer's PPD.
inline constexpr std::string_view kPMPPDDescriptionType = "PMPPDDescriptionType";

// Ticket keys.
inline constexpr std::string_view kPPDDictKey = "PPDDict"; // print settings: PPD keyword -> choice
inline constexpr std::string_view kPMJobNameKey = "com.apple.print.JobInfo.PMJobName";
inline constexpr std::string_view kPMPaperInfoTicketKey = "com.apple.print.PaperInfoTicket";
inline constexpr std::string_view kPMUnadjustedPaperRectKey =
    "com.apple.print.PaperInfo.PMUnadjustedPaperRect";
inline constexpr std::string_view kPMLayoutNUpKey = "com.apple.print.PrintSettings.PMLayoutNUp";
inline constexpr std::string_view kPMPrimaryPaperFeedKey =
    "com.apple.print.PrintSettings.PMPrimaryPaperFeed";
inline constexpr std::string_view kPMSecondaryPaperFeedKey =
    "com.apple.print.PrintSettings.PMSecondaryPaperFeed";
inline constexpr std::string_view kPMPrinterNameKey = "com.norvi.print.PrinterInfo.Name";
inline constexpr std::string_view kPMDeviceURIKey = "com.norvi.print.PrinterInfo.DeviceURI";

// Session data: the title of the document being printed (a string), as the
// calling application's window shows it.
inline constexpr std::string_view kDocumentTitleKey = "com.norvi.print.DocumentTitle";

//
// 'Printer' - One print queue as the session knows it.
//
class Printer
{
  public:
    virtual const std::string& name() const noexcept = 0; // the queue name
    virtual Status descriptionURL(std::string_view type, std::string& url) const noexcept = 0;
    virtual Status deviceURI(std::string& uri) const noexcept = 0;
    // The printer's device URI as the queue's administrator named it (a queue option), for
    // queues that forward to a print server; kStatusKeyNotFound when none is named.
    virtual Status
    namedPrinterURI(std::string& uri) const noexcept
    {
        uri.clear();
        return kStatusKeyNotFound;
    }

  protected:
    ~Printer() = default;
};

//
// 'PrintSession' - What the dialog's session answers.
//
class PrintSession
{
  public:
    virtual Status data(std::string_view key, plist::Value& out) const noexcept = 0;
    virtual Printer* currentPrinter() noexcept = 0; // null when none
    virtual Status printerNames(std::vector<std::string>& names,
                                std::int32_t& current) const noexcept = 0;
    virtual plist::Value*
    ticketForReference(std::int32_t reference) noexcept = 0; // null when unknown
    // What every pane may ask about the session's printers (address, reachability), looked up
    // once for the session's life; null when the session keeps no such answers.
    virtual SharedAnswers*
    sharedAnswers() noexcept
    {
        return nullptr;
    }
    // A pane has begun (+1) or finished (-1) filling itself in with its printer's answers, which
    // come after it is built; the dialog waits for none left before a scripted run goes on.
    virtual void
    notePrinterAnswers(int /*delta*/) noexcept
    {
    }

  protected:
    ~PrintSession() = default;
};

using PMPrintSession = PrintSession*;
using PMPrinter = Printer*;
using PMTicketRef = plist::Value*; // a dictionary inside the host's ticket storage

struct PMRect // a rectangle in points
{
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const PMRect&) const = default;
};

//
// 'PMSessionGetDataFromSession()' - A copy of the session data stored under
// key.  Returns kStatusInvalidSession for a null session, kStatusKeyNotFound
// when there is no such data.
//
[[nodiscard]] Status PMSessionGetDataFromSession(PMPrintSession session, std::string_view key,
                                                 plist::Value* out);

//
// 'PMSessionGetCurrentPrinter()' - The queue the dialog prints to.
//
[[nodiscard]] Status PMSessionGetCurrentPrinter(PMPrintSession session, PMPrinter* out);

//
// 'PMSessionCreatePrinterList()' - The queue names and the index of the
// current one (-1 when it is not in the list).
//
[[nodiscard]] Status PMSessionCreatePrinterList(PMPrintSession session,
                                                std::vector<std::string>* names,
                                                std::int32_t* currentIndex);

//
// 'sessionTicketForReference()' - The ticket behind a reference number read
// from session data.  Returns kStatusInvalidTicket when there is none.
//
[[nodiscard]] Status sessionTicketForReference(PMPrintSession session, std::int32_t reference,
                                               PMTicketRef* out);

//
// 'sessionSharedAnswers()' - The answers about printers that the session
// keeps for every pane (see SharedAnswers); null for a null session or one
// that keeps none.
//
SharedAnswers* sessionSharedAnswers(PMPrintSession session);

[[nodiscard]] Status PMPrinterGetDescriptionURL(PMPrinter printer, std::string_view descriptionType,
                                                std::string* url);
[[nodiscard]] Status PMPrinterGetDeviceURI(PMPrinter printer, std::string* uri);

//
// 'printerNamedPrinterURI()' - The printer's device URI named by the queue's
// administrator (Printer::namedPrinterURI); kStatusKeyNotFound when none.
//
[[nodiscard]] Status printerNamedPrinterURI(PMPrinter printer, std::string* uri);
const std::string* PMPrinterGetName(PMPrinter printer); // null for a null printer

//
// 'PMTicketGetPPDDict()' - The ticket's PPD dictionary, made empty on first
// use; the pointer stays valid while the ticket lives and is edited in place.
//
[[nodiscard]] Status PMTicketGetPPDDict(PMTicketRef ticket, plist::Dictionary** out);

// Typed reads: kStatusKeyNotFound when absent, kStatusTicketValueUnreadable
// (-30889) when of another type.  Out values are cleared first.
[[nodiscard]] Status PMTicketGetCFString(PMTicketRef ticket, std::string_view key,
                                         std::string* out);
[[nodiscard]] Status PMTicketGetBoolean(PMTicketRef ticket, std::string_view key, bool* out);
[[nodiscard]] Status PMTicketGetCFDictionary(PMTicketRef ticket, std::string_view key,
                                             plist::Value* out);
[[nodiscard]] Status PMTicketGetCFArray(PMTicketRef ticket, std::string_view key,
                                        plist::Value* out);
[[nodiscard]] Status PMTicketGetPMRect(PMTicketRef ticket, std::string_view key, PMRect* out);

//
// 'PMTicketGetTicket()' - The nested ticket (a dictionary) under key.
//
[[nodiscard]] Status PMTicketGetTicket(PMTicketRef ticket, std::string_view key, PMTicketRef* out);

// Writes.  The creator and the lock flag are accepted for the record; the
// stand-in keeps neither.
[[nodiscard]] Status PMTicketSetCFDictionary(PMTicketRef ticket, std::string_view creator,
                                             std::string_view key, const plist::Value& dictionary,
                                             bool locked);
[[nodiscard]] Status PMTicketSetCFArray(PMTicketRef ticket, std::string_view creator,
                                        std::string_view key, const plist::Value& array,
                                        bool locked);
[[nodiscard]] Status PMTicketSetPMRect(PMTicketRef ticket, std::string_view key,
                                       const PMRect& rect);

bool PMTicketContainsItem(PMTicketRef ticket, std::string_view key);

} // namespace norvi::host
