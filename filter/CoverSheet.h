// The fax cover sheet spliced into a fax job after its header.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "faxdata/CoverPage.h"
#include "faxdata/WatermarkRecord.h"
#include "filter/CoverRenderer.h"
#include "filter/JobOutput.h"
#include "platform/PropertyList.h"

namespace norvi::filter
{

// Arguments of the converters, as the spooler gives them to a filter: job id,
// user, title, copies, options; the PDF-to-PostScript converter also gets
// the file.  Every cover size is converted with the same option text.
inline constexpr std::string_view kCoverJobId = "1";
inline constexpr std::string_view kCoverUser = "Norvi";
inline constexpr std::string_view kCoverTitle = "FaxCover";
inline constexpr std::string_view kCoverCopies = "1";
inline constexpr std::string_view kCoverConverterOptions = "media=Letter";
inline constexpr std::string_view kPdfToPsConverter = "pdftops";
inline constexpr std::string_view kPsConverter = "pstops";

// The cover document runs from the line holding kCoverDocumentStart to the
// first later line that starts with kCoverDocumentEnd.
inline constexpr std::string_view kCoverDocumentStart = "%!PS-Adobe-3.0";
inline constexpr std::string_view kCoverDocumentEnd = "%%EOF";

// Converter output is read in lines of at most this many bytes; longer lines
// are read in pieces of this size.
inline constexpr std::size_t kCoverLineMax = 8191;

// A cover document larger than this is not inserted.
inline constexpr std::size_t kMaxCoverDocumentBytes = 256u << 20;

// How long the converters may take before they are stopped.
inline constexpr std::chrono::seconds kCoverPipelineTimeout{120};

// How long drawing the cover page may take before it is stopped.
inline constexpr std::chrono::seconds kCoverDrawTimeout{60};

//
// 'CoverSheetElements' - What the fax options put on the cover page.
//
struct CoverSheetElements
{
    std::optional<std::string> fromLabel;  // "LocalizedFromLabel" when the sender is shown
    std::string senderText;                // sender block; empty when not shown
    std::optional<std::string> toLabel;    // "LocalizedToLabel" when recipients are shown
    std::string recipientText;             // display names or the custom text
    std::optional<std::string> notesLabel; // "LocalizedNotesLabel" when there are notes
    std::string notesText;                 // "CoverSheetNotes"
    std::unique_ptr<faxdata::WatermarkRecord> watermark =
        std::make_unique<faxdata::WatermarkRecord>(); // the cover image; all zero for none
    faxdata::Rect page;                               // page rectangle for "Size"
};

//
// 'coverSheetElements()' - The cover elements of an option dictionary.
//
// Returns nothing unless the dictionary holds both the fax options and the
// recipient array and "CoverSheet" is boolean true.  The cover image is
// loaded from the cover image store when "ShowWatermark" is true and
// "WatermarkName" names it; otherwise the record stays all zero.
//
std::optional<CoverSheetElements> coverSheetElements(const plist::Value* options);

//
// 'CoverDocumentReader' - Picks the cover document out of the converters'
// output, fed in pieces of any size.  Lines end with LF, CR or CR LF (kept in
// the line).  Output before the line holding "%!PS-Adobe-3.0" is dropped, and
// so is anything before that text on its line; the document ends with the
// first later line that starts with "%%EOF" (a "(%%EOF)" inside the prolog
// does not end it); output after it is dropped.
//
class CoverDocumentReader
{
  public:
    void feed(const void* data, std::size_t count);
    // End of output: a last line without a line end is taken as it is.
    void finish();

    // True once the end line has been read.
    bool
    complete() const
    {
        return state_ == State::kDone;
    }
    // True when the document grew past kMaxCoverDocumentBytes.
    bool
    overflowed() const
    {
        return overflowed_;
    }
    // The document so far (the whole document once complete).
    const std::string&
    document() const
    {
        return document_;
    }

  private:
    enum class State
    {
        kSeeking,
        kCopying,
        kDone
    };
    void endLine();
    void takeLine(std::string_view line, bool lineStart);

    State state_ = State::kSeeking;
    std::string line_;       // the line being gathered
    bool pendingCR_ = false; // line_ ends with CR: an LF next still belongs to it
    bool lineStart_ = true;  // line_ begins a line (not a piece of a long one)
    bool overflowed_ = false;
    std::string document_;
};

//
// 'convertCoverPdf()' - Run the PDF-to-PostScript converter on a PDF file and
// the PostScript converter on its output, both from filterDir, as two child
// processes joined by a pipe (no shell: the path is passed as one argument),
// and read the cover document from their output.  The children's standard
// input and error are /dev/null, so their status lines do not reach the
// spooler as this job's.
//
// A non-empty tempDir is the converters' TMPDIR (the caller removes it).
//
// Returns the complete document; nothing when a converter cannot be started,
// fails, takes longer than the timeout (then it is killed), or writes no complete
// document.
//
std::optional<std::string>
convertCoverPdf(const std::string& filterDir, const std::string& pdfPath,
                std::chrono::milliseconds timeout = kCoverPipelineTimeout,
                const std::string& tempDir = {});

//
// 'drawCoverWithin()' - Draw the cover page into the request's PDF descriptor
// in a child process, stopped (killed) when it takes longer than the timeout,
// as the converters are: a picture or text that is slow to draw cannot hold
// up the job, and the drawing libraries are loaded only in the child.
//
// Returns kStatusOk when the child drew the whole cover; kStatusFailed when
// it could not start, failed or was stopped (the PDF is then incomplete).
//
[[nodiscard]] Status drawCoverWithin(const CoverRenderRequest& request,
                                     std::chrono::milliseconds timeout = kCoverDrawTimeout);

//
// 'InsertCoverSheet()' - Draw, convert and splice the cover sheet when the fax
// options ask for one: the cover document, on a line of its own, through the
// output byte layer.  The temporary PDF lives in the temporary folder only
// during the call.  Failures are silent: the job goes on without a cover.
//
void InsertCoverSheet(JobOutput& out, const plist::Value* options);

} // namespace norvi::filter
