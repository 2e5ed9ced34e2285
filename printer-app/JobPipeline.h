// One job through the Printer Application: the document converted to PostScript, the
// printer's feature code for the job's options added, the filter library's rewrite, and
// the result sent to the printer.
#pragma once

#include <cups/ppd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/Status.h"
#include "printer-app/JobAttributes.h"

namespace norvi::printerapp
{

// The longest a converter may run for one document.
inline constexpr std::chrono::seconds kConverterTimeout{120};

// Document formats the application prints, and the one its driver takes.
inline constexpr const char* kFormatPDF = "application/pdf";
inline constexpr const char* kFormatPostScript = "application/postscript";
inline constexpr const char* kFormatText = "text/plain";
inline constexpr const char* kFormatJPEG = "image/jpeg";
inline constexpr const char* kFormatPNG = "image/png";
inline constexpr const char* kFormatPWGRaster = "image/pwg-raster";
inline constexpr const char* kFormatDriver = "application/vnd.norvi-postscript";
inline constexpr const char* kDocumentFormats[] = {
    kFormatPDF, kFormatPostScript, kFormatText, kFormatJPEG, kFormatPNG, kFormatPWGRaster};

// What the pipeline needs to know about one job.
struct PipelineJob
{
    std::string documentPath; // the spooled document
    std::string format;       // its MIME type
    std::string ppdPath;      // the printer's PPD
    std::string deviceUri;    // the printer's device URI (TBCP on usb://)
    std::string printerName;  // queue name in accounting
    std::string jobId;        // decimal
    std::string userName;
    std::string title;
    std::string tempDir;   // where the intermediate files go; all removed at the end
    JobOptionList options; // the job's options (standard ones and the mapped vendor ones)
    int copies = 1;        // copies of the whole job the printer makes
    // Sends rewritten bytes to the printer; false stops the job.
    std::function<bool(const char* data, std::size_t size)> write;
    // Asked between stages and while sending: true once the job is cancelled.
    std::function<bool()> cancelled;
    // Told every page (or sheet) the filter sends, with its copies.
    std::function<void(unsigned page, unsigned copies)> onPage;
};

//
// 'RunPipeline()' - Convert, mark, rewrite and send one job.  Returns 0 when
// the printer got the whole job, else a status with *reason saying why in
// words for the job's message: kStatusBadInput when the document is not what
// its format says or cannot be converted, kStatusFailed for the rest.  No
// intermediate file outlives the call.
//
[[nodiscard]] Status RunPipeline(const PipelineJob& job, std::string* reason);

//
// 'InsertFeatureCode()' - Copy the PostScript job from inFd to outFd with the
// PPD's feature code for the marked options (document-setup and any-setup
// order), then extraCode, right after the first "%%BeginSetup" line; a job without one gets a
// setup section of its own before its first page.  Streams; returns 0, or
// kStatusFailed when reading or writing fails.
//
[[nodiscard]] Status InsertFeatureCode(ppd_file_t* ppd, std::string_view extraCode, int inFd,
                                       int outFd);

//
// 'looksLike()' - Whether the first bytes of a document match its format:
// "%PDF-" for PDF, "%!" (after a UEL or Ctrl-D) for PostScript, the JPEG and
// PNG signatures, "RaS2" for PWG raster, and no NUL byte in text.
//
bool looksLike(const std::string& format, std::string_view head);

//
// 'looksComplete()' - Whether the last bytes of a document hold the end its format requires:
// "%%EOF" for PDF, the IEND chunk for PNG, the end-of-image marker for JPEG.  PAPPL 1.3 takes
// a client that goes away in the middle of its document for the document's end, so a
// cut-off document is told by its missing end.  PostScript, text and raster have no end to
// check and are always complete.
//
bool looksComplete(const std::string& format, std::string_view tail);

} // namespace norvi::printerapp
