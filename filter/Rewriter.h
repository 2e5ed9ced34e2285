// The PostScript job rewriter: copies the job line by line and inserts the job settings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "filter/JobInput.h"
#include "filter/JobOutput.h"
#include "filter/LineHash.h"
#include "platform/PropertyList.h"

namespace norvi::filter
{

// Job types and the values that decide the insertions.
inline constexpr std::string_view kJobTypeNormal = "Normal";
inline constexpr std::string_view kJobTypeProofPrint = "ProofPrint";
inline constexpr std::string_view kJobTypeFaxPrint = "FaxPrint";
inline constexpr std::string_view kJobTypeSecurePrint = "SecurePrint";
inline constexpr std::string_view kJobTypePersonalSavedPrint = "PersonalSavedPrint";
inline constexpr std::string_view kJobTypeSavedPrint = "SavedPrint";
inline constexpr std::string_view kJobTypePrintWith = "PrintWith";
// Every job type the printers know, for queues without a PPD.
inline constexpr std::string_view kJobTypes[] = {kJobTypeNormal,
                                                 "PersonalPrint",
                                                 kJobTypeProofPrint,
                                                 kJobTypeSavedPrint,
                                                 kJobTypePersonalSavedPrint,
                                                 kJobTypeSecurePrint,
                                                 kJobTypePrintWith,
                                                 kJobTypeFaxPrint};

// Every PostScript document's header line starts so; only the job's first
// one (its own) takes the fax header and cover sheet.
inline constexpr std::string_view kDocumentHeaderStart = "%!";
inline constexpr std::string_view kStatusMonitorOn = "1";

// The lines the rewriter reacts to, matched as whole lines.
inline constexpr std::string_view kLineProofPrint = "%%BeginFeature: *NRVJobType ProofPrint";
inline constexpr std::string_view kLineSavedPrint = "%%BeginFeature: *NRVJobType SavedPrint";
inline constexpr std::string_view kLinePersonalSavedPrint =
    "%%BeginFeature: *NRVJobType PersonalSavedPrint";
inline constexpr std::string_view kLineSecurePrint = "%%BeginFeature: *NRVJobType SecurePrint";
inline constexpr std::string_view kLinePrintWith = "%%BeginFeature: *NRVJobType PrintWith";
inline constexpr std::string_view kLineBeginSetup = "%%BeginSetup";
inline constexpr std::string_view kLineHeader = "%!PS-Adobe-3.0";
inline constexpr std::string_view kLineEndSetup = "%%EndSetup";
inline constexpr std::string_view kLineEndProlog = "%%EndProlog";

// The header comment the filter adds as the job's second line, right after
// its own header line: a job that carries it has been rewritten already (by
// the filter of a queue that forwards to another scheduler) and passes
// through a second filter as it is.  CUPS's own PostScript filter keeps
// header comments it does not know.  Older versions wrote it after a fax
// job's fax header, still among the header comments.
inline constexpr std::string_view kRewrittenMark = "%%NorviRewritten: NorviPSFilter";

// How much of a job's start is searched for the mark (bytes); header
// comments beyond it do not count.
inline constexpr std::size_t kRewrittenMarkWindow = 16384;

//
// 'carriesRewrittenMark()' - Whether the job starting with these bytes has
// kRewrittenMark among its header comments: the lines after a first line
// that starts with "%!", up to "%%EndComments" or the first line that is not
// a comment, within kRewrittenMarkWindow bytes.  The filter writes it as the
// second line, so the second line decides a job it rewrote; the mark older
// versions wrote after a fax header is found among the comments that follow.
// A line ending in CR, LF or CR LF matches.  Nothing while the bytes given
// end before that is decided (in a header line inside the window), so a
// caller reads only as much of the job as the decision needs and streaming
// goes on at once.
//
std::optional<bool> carriesRewrittenMark(std::string_view jobStart);

// Longest line tested against the targets; longer lines are tested by their
// first kLineBufferSize bytes and the rest is copied.
inline constexpr std::size_t kLineBufferSize = 256;

//
// 'RewriteJob' - What the rewriter inserts.  Null texts are absent options.
// The option texts are checked already: job name and password are the bytes
// meant (written as PostScript strings), the print-with list and the PIN
// are written as they stand.
//
struct RewriteJob
{
    std::optional<std::string> jobName;      // NRVJobName
    std::optional<std::string> jobPassword;  // NRVJobPassword
    const char* userName = nullptr;          // argument 2
    const char* jobType = nullptr;           // NRVJobType; null counts as "Normal"
    const char* jobId = nullptr;             // argument 1
    const char* queueName = nullptr;         // argument 0
    const char* title = nullptr;             // argument 3
    const char* statusMonitorFlag = nullptr; // NRVHasTW; null counts as "1"
    std::optional<std::string> printWith;    // PrintWith: job ids separated by spaces
    std::optional<std::string> colorAccess;  // NRVColorAccess, written as a number token
    const plist::Value* options = nullptr;   // the decoded option dictionary
    bool booklet = false;                    // booklet imposition follows
    bool standardBookletSize = false;        // the sheet is one of the PPD's sizes
    int bookletSheetWidth = 612;             // points
    int bookletSheetHeight = 792;            // points
    std::string statusMonitorDir;            // folder of the status-monitor files
    // Called with each page's number as the job's top-level "%%Page:" line
    // passes (pages inside embedded documents are not counted); may be empty.
    std::function<void(unsigned page)> onPage;
    bool markRewritten = false; // write kRewrittenMark as the second line, after a header
                                // line that begins the job and before the fax header
    bool passThrough = false;   // copy the job unchanged, only counting its pages
};

//
// 'Rewriter' - One streaming pass over a job.
//
class Rewriter
{
  public:
    Rewriter(const LineHashTable& table, const RewriteJob& job, JobOutput& out);

    // Copy the input to the output with the insertions; returns at end of input.
    void run(JobInput& in);

    // Write the accounting block and the status-monitor record (first call only).
    void account();

    // Top-level pages seen so far, and the copies the printer makes of each
    // (the job header's "%RBINumCopies:" comment, 1 without one).
    unsigned
    pages() const
    {
        return pages_;
    }
    unsigned
    copies() const
    {
        return copies_;
    }

    // The feature line that places the job's type ("%%BeginFeature:
    // *NRVJobType SecurePrint", and likewise for the other types that carry a
    // name, password or print-with list) when the job has such a type and the
    // pass has not met that line; empty otherwise.
    std::string_view missingJobTypeLine() const;

  private:
    struct Target
    {
        std::string_view text;
        std::uint8_t hash;
    };
    enum TargetIndex
    {
        kTargetProofPrint,
        kTargetSavedPrint,
        kTargetPersonalSavedPrint,
        kTargetSecurePrint,
        kTargetPrintWith,
        kTargetBeginSetup,
        kTargetHeader,
        kTargetEndSetup,
        kTargetCount
    };

    bool gatherLine(JobInput& in);
    void processLine(const std::uint8_t* line, std::size_t n);
    void insertAfter(int target);
    void insert(std::string_view text);
    void countPages(std::string_view line);
    void writeMark();

    const LineHashTable& table_;
    const RewriteJob& job_;
    JobOutput& out_;
    Target targets_[kTargetCount];
    std::size_t minTargetLength_;
    bool accountingApplies_;
    bool isFax_;
    int accountingCount_ = 0;
    unsigned seenTargets_ = 0;   // bit i: target i was met
    bool seenJobHeader_ = false; // a line starting with "%!" has been read
    bool atJobHeader_ = false;   // the line being processed is the job's own header
    unsigned pages_ = 0;
    unsigned copies_ = 1;
    unsigned documentDepth_ = 0;    // embedded documents open at this line
    bool atInputStart_ = true;      // nothing of the input has been looked at yet
    bool lineAtInputStart_ = false; // the line being processed begins the input
};

} // namespace norvi::filter
