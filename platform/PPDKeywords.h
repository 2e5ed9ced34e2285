// PPD keywords (main keywords of options and attributes) that the filter and the panes share,
// each declared once.  They are C strings because libcups takes them so; compare a keyword
// with std::string_view(keyword) == kName, never pointer with pointer.
#pragma once

#include <cstddef>

namespace norvi
{

// Job type and the secure-print settings.
inline constexpr const char* kNRVJobType = "NRVJobType";
inline constexpr const char* kNRVJobName = "NRVJobName";
inline constexpr const char* kNRVJobPassword = "NRVJobPassword";
inline constexpr const char* kPrintWith = "PrintWith";
inline constexpr const char* kNRVColorAccess = "NRVColorAccess";
inline constexpr const char* kNRVHasTW = "NRVHasTW"; // the status monitor is installed

// The spooler's own job password: a PPD declaring kCupsJobPassword makes the queue take the
// job option kJobPasswordOption (four digits here), which the spooler hides from other users
// and passes to the filters with kJobPasswordEncryptionOption.
inline constexpr const char* kCupsJobPassword = "cupsJobPassword";
inline constexpr const char* kJobPasswordOption = "job-password";
inline constexpr const char* kJobPasswordEncryptionOption = "job-password-encryption";

// The printer's own address, named by the administrator for a queue that forwards to a print
// server that does not show its device URIs: the PPD attribute kNRVPrinterURI, or the queue
// option kPrinterURIQueueOption (lpadmin's "norvi-printer-uri-default"); either holds the
// printer's device URI.
inline constexpr const char* kNRVPrinterURI = "NRVPrinterURI";
inline constexpr const char* kPrinterURIQueueOption = "norvi-printer-uri";

// Digits in a job password and a colour-access PIN (the PPD's passcode parameters and its
// "cupsJobPassword" template say the same).
inline constexpr std::size_t kPinDigits = 4;

// Booklets: the pane writes them, the filter's imposition reads them.
inline constexpr const char* kNRVEnableBooklet = "NRVEnableBooklet";
inline constexpr const char* kNRVRightToLeft = "NRVRightToLeft";
inline constexpr const char* kNRVPrintPageBorders = "NRVPrintPageBorders";
inline constexpr const char* kNRVGutter = "NRVGutter";
inline constexpr const char* kNRVCreep = "NRVCreep";
inline constexpr const char* kNRVTargetPaperSize = "NRVTargetPaperSize";
inline constexpr const char* kNRVHasBooklet = "NRVHasBooklet"; // the PPD supports booklets

// Paper options.
inline constexpr const char* kMediaType = "MediaType";
inline constexpr const char* kNRVMismatch = "NRVMismatch";
inline constexpr const char* kNRVSlipSheetSource = "NRVSlipSheetSource";
inline constexpr const char* kSlipsheet = "Slipsheet";
inline constexpr const char* kNRVLastPageSource = "NRVLastPageSource";
inline constexpr const char* kNRVPrintingOptimization = "NRVPrintingOptimization";
inline constexpr const char* kNRVEdgeToEdge = "NRVEdgeToEdge";

// What marks a PPD as one of this suite's queues.
inline constexpr const char* kNRVImageSmoothing = "NRVImageSmoothing";
inline constexpr const char* kNRVHasNRaster = "NRVHasNRaster";

// The PPD's text encoding.
inline constexpr const char* kLanguageEncoding = "LanguageEncoding";

} // namespace norvi
