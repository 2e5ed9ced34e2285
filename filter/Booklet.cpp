// Booklet imposition: the rewritten job reordered two pages to a sheet side.
#include "filter/Booklet.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string_view>
#include <unistd.h>

#include "filter/BookletIndex.h"
#include "filter/BookletLines.h"
#include "filter/BookletProcSet.h"
#include "platform/FileUtil.h"
#include "platform/PPDKeywords.h"

namespace norvi::filter
{

namespace
{

constexpr std::string_view kEmbeddedDocument = "%%BeginDocument: Pscript_Win_PassThrough";

// Formatted inserted text, never TBCP-quoted.
template <typename... Args>
void
writeFormat(JobOutput& out, const char* format, Args... args)
{
    char text[512];
    int n = std::snprintf(text, sizeof(text), format, args...);
    if (n > 0)
        out.writeText(std::string_view(text, static_cast<std::size_t>(n) < sizeof(text)
                                                 ? static_cast<std::size_t>(n)
                                                 : sizeof(text) - 1));
}

void
putLine(JobOutput& out, std::string_view line)
{
    out.putBytes(line.data(), line.size());
}

// A "%%Pages:" line says how many sheet sides the booklet has; "(atend)"
// stays as it is.  Other lines are copied.
void
putCountedLine(JobOutput& out, std::string_view line, unsigned sides)
{
    std::string_view t = commentText(line);
    if (!startsWithNoCase(t, "%%Pages:") || isComment(commentText(t.substr(8)), "(atend)"))
    {
        putLine(out, line);
        return;
    }
    std::size_t end = line.find_last_not_of("\r\n");
    std::string_view lineEnd = end == std::string_view::npos ? line : line.substr(end + 1);
    writeFormat(out, "%%%%Pages: %u", sides);
    putLine(out, lineEnd.empty() ? std::string_view("\n") : lineEnd);
}

// Copy the job unchanged: what is done with a job that cannot be imposed.
bool
copyThrough(int fd, JobOutput& out)
{
    SpoolReader reader(fd);
    std::string_view chunk;
    while (reader.nextChunk(chunk))
        out.putBytes(chunk.data(), chunk.size());
    return !reader.failed();
}

//
// 'BookletWriter' - The output pass: the job again, pages in booklet order.
//
class BookletWriter
{
  public:
    BookletWriter(const BookletJob& job, BookletSpacing spacing, const BookletIndex& index, int fd,
                  JobOutput& out)
        : job_(job), spacing_(spacing), index_(index), reader_(fd), out_(out)
    {
    }

    Status
    run(BookletOutcome& outcome)
    {
        unsigned pages = static_cast<unsigned>(index_.pages.size());
        unsigned n = PageletCount(pages);
        sides_ = n / 2;
        writeHead();
        outcome.imposed = true;
        outcome.pages = pages;
        // Each sheet side is reported once both its pagelets are out.
        for (unsigned i = 1; i <= n; i++)
        {
            if (!writePagelet(i, n, pages))
                return kStatusIoError;
            if (i % 2 == 0)
            {
                outcome.sides = i / 2;
                outcome.sheets = i / 4;
                if (job_.onSheet)
                    job_.onSheet(outcome.sides);
            }
        }
        if (index_.trailer)
        {
            out_.writeText("%%Trailer\n");
            reader_.seek(*index_.trailer);
            std::string_view line;
            while (reader_.nextLine(line))
                putCountedLine(out_, line, sides_);
        }
        return reader_.failed() ? kStatusIoError : kStatusOk;
    }

  private:
    // Header and prolog: copy up to the first "%%BeginProlog" (the nested
    // document's when the wrapper page was dropped), put the procedure set
    // after it, then copy the prolog and setup up to the first page.
    void
    writeHead()
    {
        std::string_view line;
        bool skipping = false;
        while (reader_.nextLine(line))
        {
            bool prolog = isComment(commentText(line), "%%BeginProlog");
            if (prolog && index_.wrapperDropped && !skipping)
            {
                skipping = true;
                continue;
            }
            if (!skipping || prolog)
                putCountedLine(out_, line, sides_);
            if (prolog)
                break;
        }
        out_.writeText(kBookletProcSet);
        out_.writeText("\n");

        std::int64_t firstPage = index_.pages.front().lineStart;
        while (reader_.offset() < firstPage && reader_.nextLine(line))
            putLine(out_, line);
    }

    bool
    writePagelet(unsigned i, unsigned n, unsigned pages)
    {
        unsigned source = PageletSource(i, n);
        bool real = source >= 1 && source <= pages;
        // Within the sheet's length, as FitSpacing leaves it.
        auto shift = static_cast<unsigned>(CreepShift(i, pages, spacing_.creep));

        if (i % 2 == 1)
            writeFormat(out_, "%%%%Page: %u %u\n", real ? source : 0u, i / 2 + 1);
        writeFormat(out_, "%%%%NRVPagelet: %u of 2\n", i % 2 == 1 ? 1u : 2u);
        if (i == 1)
            writeSheetSetup(pages);

        if (!real)
        {
            out_.writeText("%%BeginPageSetup\n");
            writeFormat(out_, "%%NRVPageletSetup\n%s %u N3DBMps\n\n",
                        job_.frameBlankPagelets ? "true" : "false", shift);
            out_.writeText("%%EndPageSetup\n\n");
            out_.writeText("showpage\n\n");
            return true;
        }
        return copyPage(source - 1, shift);
    }

    // The N3DBMi call that sets up the sheet, once, in the first pagelet.
    void
    writeSheetSetup(unsigned pages)
    {
        bool rotateSheet = job_.rightToLeft;
        bool rotatePagelet = job_.rotatePagelet != job_.rightToLeft;
        writeFormat(out_, "%u %u %u %u %u %u %u %u %u %s %s %d N3DBMi\n\n", job_.copiesOverride,
                    job_.collate, job_.duplexMode, static_cast<unsigned>(job_.sheetWidth),
                    static_cast<unsigned>(job_.sheetHeight), job_.xMargin, job_.yMargin,
                    static_cast<unsigned>(TotalCreep(pages, spacing_.creep)) + spacing_.gutter,
                    job_.borderStyle, rotateSheet ? "true" : "false",
                    rotatePagelet ? "true" : "false", job_.pageletsPerSide);
    }

    // Copy source page k (0-based): from its "%%Page:" line up to the next
    // indexed page (any other "%%Page:" line on the way is the page's
    // content); a "%%Trailer" or "%%EOF" line outside an embedded document
    // ends it as well.  The pagelet set-up follows the page's first
    // "%%BeginPageSetup" line; a page without page setup gets one of its own
    // before its content.
    bool
    copyPage(unsigned k, unsigned shift)
    {
        const auto& pages = index_.pages;
        std::int64_t end = k + 1 < pages.size() ? pages[k + 1].lineStart
                                                : std::numeric_limits<std::int64_t>::max();
        reader_.seek(pages[k].position);
        bool embedded = false;
        bool placed = !pages[k].hasPageSetup;
        if (placed)
        {
            out_.writeText("%%BeginPageSetup\n");
            writePlacement(shift);
            out_.writeText("%%EndPageSetup\n");
        }
        std::string_view line;
        char last = '\n';
        while (reader_.offset() < end && reader_.nextLine(line))
        {
            last = line.back();
            std::string_view t = commentText(line);
            if (!t.empty() && t[0] == '%')
            {
                if (embedded)
                    embedded = !isComment(t, "%%EndDocument");
                else if (isComment(t, "%%Trailer") || isComment(t, "%%EOF"))
                    break;
                else
                    embedded = isComment(t, kEmbeddedDocument);
            }
            putLine(out_, line);
            if (!placed && isComment(t, "%%BeginPageSetup"))
            {
                placed = true;
                writePlacement(shift);
            }
        }
        // A job cut off inside a line: end it, so the next pagelet's
        // comments start a line of their own.
        if (last != '\n' && last != '\r')
            out_.writeText("\n");
        return !reader_.failed();
    }

    // The source page size (when the media size is known) and the call that
    // places a source page in its pagelet.
    void
    writePlacement(unsigned shift)
    {
        if (job_.mediaWidth > 0 && job_.mediaHeight > 0)
            writeFormat(out_, "%%NRVPageletSetup\n<< /PageSize [%u %u] >> setpagedevice\n",
                        static_cast<unsigned>(job_.mediaWidth),
                        static_cast<unsigned>(job_.mediaHeight));
        writeFormat(out_, "true %u N3DBMps\n\n", shift);
    }

    const BookletJob& job_;
    const BookletSpacing spacing_; // the job's gutter and creep, as the sheet has room for them
    const BookletIndex& index_;
    SpoolReader reader_;
    JobOutput& out_;
    unsigned sides_ = 0; // sheet sides written: "%%Page:" entries of the output
};

} // namespace

Status
ImposeBooklet(const BookletJob& job, JobOutput& out, BookletOutcome& outcome)
{
    outcome = BookletOutcome{};
    FileDescriptor fd(::open(job.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return kStatusNotFound;

    // Index the pages.  Running out of memory counts as a failed scan.
    BookletIndex index;
    Status status;
    try
    {
        status = ScanBookletPages(fd.get(), index);
    }
    catch (const std::bad_alloc&)
    {
        status = kStatusFailed;
    }
    if (status == kStatusIoError)
        return status;
    if (status != kStatusOk || index.pages.empty())
    {
        index = BookletIndex{};
        outcome.reason = status != kStatusOk ? status : kStatusNotFound;
        return copyThrough(fd.get(), out) ? kStatusOk : kStatusIoError;
    }

    const BookletSpacing spacing = FitSpacing(static_cast<unsigned>(index.pages.size()),
                                              job.sheetHeight, job.yMargin, job.gutter, job.creep);
    outcome.gutter = spacing.gutter;
    outcome.creep = spacing.creep;
    BookletWriter writer(job, spacing, index, fd.get(), out);
    return writer.run(outcome);
}

std::vector<std::string>
spacingWarnings(const BookletJob& job, const BookletOutcome& outcome)
{
    std::vector<std::string> warnings;
    if (!outcome.imposed)
        return warnings;

    // What the sheet has: its length and the length its margins leave.
    const std::int64_t between =
        std::max<std::int64_t>(0, std::int64_t{job.sheetHeight} - 2 * std::int64_t{job.yMargin});
    const std::string sheet = "the sheet (" + std::to_string(job.sheetHeight) + " points long, " +
                              std::to_string(between) + " between its margins of " +
                              std::to_string(job.yMargin) + ")";
    if (outcome.gutter != job.gutter)
        warnings.push_back(std::string(kNRVGutter) + " " + std::to_string(job.gutter) +
                           " leaves the pages no room on " + sheet + "; using " +
                           std::to_string(outcome.gutter));
    if (outcome.creep != job.creep)
        warnings.push_back(std::string(kNRVCreep) + " " + std::to_string(job.creep) + " over " +
                           std::to_string(outcome.sheets) + " sheets (" +
                           std::to_string(TotalCreep(outcome.pages, job.creep)) +
                           " points) with a gutter of " + std::to_string(outcome.gutter) +
                           " leaves the pages no room on " + sheet + "; using " +
                           std::to_string(outcome.creep));
    return warnings;
}

} // namespace norvi::filter
