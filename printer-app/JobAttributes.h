// The Printer Application's job attributes: checked as the filter checks the options they
// become, and turned into the option list the filter library reads.
#pragma once

#include <cups/ipp.h>
#include <cups/ppd.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Status.h"

namespace norvi::printerapp
{

// The vendor job attributes; each has a "-default" and a "-supported" printer attribute.
inline constexpr const char* kNorviJobType = "norvi-job-type";
inline constexpr const char* kNorviJobName = "norvi-job-name";
inline constexpr const char* kNorviPrintWith = "norvi-print-with";
inline constexpr const char* kNorviColorPin = "norvi-color-pin";
inline constexpr const char* kNorviBooklet = "norvi-booklet";
inline constexpr const char* kNorviBookletGutter = "norvi-booklet-gutter";
inline constexpr const char* kNorviBookletCreep = "norvi-booklet-creep";
inline constexpr const char* kNorviBookletRightToLeft = "norvi-booklet-right-to-left";
inline constexpr const char* kNorviBookletBorders = "norvi-booklet-borders";
inline constexpr const char* kNorviBookletTargetSize = "norvi-booklet-target-size";
inline constexpr const char* kNorviFaxNumber = "norvi-fax-number";
inline constexpr const char* kNorviFaxRecipientName = "norvi-fax-recipient-name";
inline constexpr const char* kNorviFaxCover = "norvi-fax-cover";
inline constexpr const char* kNorviFaxCoverNotes = "norvi-fax-cover-notes";
inline constexpr const char* kNorviFaxSendSpeed = "norvi-fax-send-speed";
inline constexpr const char* kNorviFaxResolution = "norvi-fax-resolution";
inline constexpr const char* kNorviFaxDialingPrefix = "norvi-fax-dialing-prefix";
inline constexpr const char* kNorviFaxConfirmationSheet = "norvi-fax-confirmation-sheet";
inline constexpr const char* kNorviFaxSenderName = "norvi-fax-sender-name";
inline constexpr const char* kNorviFaxSenderOrganization = "norvi-fax-sender-organization";
inline constexpr const char* kNorviFaxSenderPhone = "norvi-fax-sender-phone";
inline constexpr const char* kNorviFaxSenderFax = "norvi-fax-sender-fax";
inline constexpr const char* kNorviFaxSenderEmail = "norvi-fax-sender-email";

// Job attributes read from the job only, never defaulted by the printer: secrets.
inline constexpr const char* kNorviJobPassword = "norvi-job-password";
inline constexpr const char* kIppJobPassword = "job-password";
inline constexpr const char* kIppJobPasswordEncryption = "job-password-encryption";

// A printer attribute of the application's own: the address of the printer behind it.
inline constexpr const char* kNorviPrinterAddress = "norvi-printer-address";

// The target-size keyword for "the job's own paper size".
inline constexpr std::string_view kTargetSizeNone = "none";

// Largest booklet gutter (points) and creep (tenths of a point per sheet) accepted.
inline constexpr int kMaxBookletGutter = 288;
inline constexpr int kMaxBookletCreep = 100;

// Longest free text accepted in the fax attributes, in bytes.
inline constexpr std::size_t kMaxFaxTextBytes = 256;
// Most fax recipients in one job.
inline constexpr int kMaxFaxRecipients = 50;

// norvi-job-type keywords and the PPD's job-type choice each stands for.
struct JobTypeName
{
    std::string_view keyword; // IPP keyword
    std::string_view choice;  // NRVJobType choice
};
inline constexpr JobTypeName kJobTypeNames[] = {
    {"normal", "Normal"},
    {"secure-print", "SecurePrint"},
    {"proof-print", "ProofPrint"},
    {"saved-print", "SavedPrint"},
    {"personal-print", "PersonalPrint"},
    {"personal-saved-print", "PersonalSavedPrint"},
    {"print-with", "PrintWith"},
    {"fax-print", "FaxPrint"},
};

// Keywords of norvi-fax-send-speed and norvi-fax-resolution, in the order of their numbers
// (the first is 1).
inline constexpr std::string_view kFaxSendSpeeds[] = {"forced-4800", "9600",  "14400",
                                                      "19200",       "28800", "automatic"};
inline constexpr std::string_view kFaxResolutions[] = {"standard", "fine", "super-fine"};

// Every vendor attribute of the printer, in the order the web interface shows them.
inline constexpr const char* kVendorAttributes[] = {
    kNorviJobType,          kNorviJobName,
    kNorviPrintWith,        kNorviColorPin,
    kNorviBooklet,          kNorviBookletGutter,
    kNorviBookletCreep,     kNorviBookletRightToLeft,
    kNorviBookletBorders,   kNorviBookletTargetSize,
    kNorviFaxNumber,        kNorviFaxRecipientName,
    kNorviFaxCover,         kNorviFaxCoverNotes,
    kNorviFaxSendSpeed,     kNorviFaxResolution,
    kNorviFaxDialingPrefix, kNorviFaxConfirmationSheet,
    kNorviFaxSenderName,    kNorviFaxSenderOrganization,
    kNorviFaxSenderPhone,   kNorviFaxSenderFax,
    kNorviFaxSenderEmail,
};

// Options in the order the filter library is given them: name and value.
using JobOptionList = std::vector<std::pair<std::string, std::string>>;

// Finds one attribute by name, or returns null.
using AttributeLookup = std::function<ipp_attribute_t*(const char* name)>;

// Why a job's attributes were refused.
struct AttributeError
{
    std::string attribute; // the attribute at fault
    std::string message;   // what is wrong, for the client
};

//
// 'MapJobAttributes()' - Check a job's vendor attributes and its job password
// and turn them into the filter's options.  job finds the job's attributes;
// defaults finds the printer's ("<name>-default"), used for an attribute the
// job does not carry (it may be empty).  ppd (may be null) gives the booklet
// target sizes.
//
// Returns 0 with options appended to *options, or kStatusBadInput with
// *error saying which attribute is wrong and why; nothing is appended then.
//
[[nodiscard]] Status MapJobAttributes(const AttributeLookup& job, const AttributeLookup& defaults,
                                      ppd_file_t* ppd, JobOptionList* options,
                                      AttributeError* error);

//
// 'EncodeOptionList()' - The options as one text that cupsParseOptions reads
// back into the same names and values.
//
std::string EncodeOptionList(const JobOptionList& options);

//
// 'targetSizeKeywords()' - The norvi-booklet-target-size keywords of a PPD:
// kTargetSizeNone, then the PWG name of each size the filter accepts as a
// target, in the PPD's order.
//
std::vector<std::string> targetSizeKeywords(ppd_file_t* ppd);

//
// 'deviceAddress()' - The host of a device URI ("socket://10.0.0.2:9100" gives
// "10.0.0.2"); empty for URIs without a network host (usb://, file:).
//
std::string deviceAddress(std::string_view uri);

} // namespace norvi::printerapp
