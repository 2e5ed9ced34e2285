// The PostScript job rewriter: copies the job line by line and inserts the job settings.
#include "filter/Rewriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "filter/Accounting.h"
#include "filter/CoverSheet.h"
#include "filter/FaxHeader.h"
#include "filter/OptionText.h"
#include "platform/CConv.h"

namespace norvi::filter
{

namespace
{

bool
isLineEnd(std::uint8_t c)
{
    return c == '\r' || c == '\n';
}

bool
equals(const char* value, std::string_view expected)
{
    return value && expected == value;
}

bool
startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kPageComment = "%%Page:";
constexpr std::string_view kBeginDocument = "%%BeginDocument";
constexpr std::string_view kEndDocument = "%%EndDocument";
constexpr std::string_view kCopiesComment = "%RBINumCopies:";
constexpr unsigned kMaxCopies = 9999;

} // namespace

std::optional<bool>
carriesRewrittenMark(std::string_view jobStart)
{
    bool windowFull = jobStart.size() >= kRewrittenMarkWindow;
    std::string_view rest = jobStart.substr(0, kRewrittenMarkWindow);
    bool first = true;
    for (;;)
    {
        std::size_t end = rest.find_first_of("\r\n");
        // A partial line decides nothing yet, unless the window is read whole.
        if (end == std::string_view::npos)
            return windowFull ? std::optional<bool>(false) : std::nullopt;
        std::string_view line = rest.substr(0, end);
        if (first ? !startsWith(line, kDocumentHeaderStart)
                  : !startsWith(line, "%") || startsWith(line, "%%EndComments"))
            return false;
        if (!first && line == kRewrittenMark)
            return true;
        first = false;
        char terminator = rest[end];
        rest.remove_prefix(end + 1);
        if (terminator == '\r' && rest.starts_with('\n'))
            rest.remove_prefix(1);
    }
}

Rewriter::Rewriter(const LineHashTable& table, const RewriteJob& job, JobOutput& out)
    : table_(table), job_(job), out_(out)
{
    const std::string_view texts[kTargetCount] = {
        kLineProofPrint,  kLineSavedPrint, kLinePersonalSavedPrint,
        kLineSecurePrint, kLinePrintWith,  kLineBeginSetup,
        kLineHeader,      kLineEndSetup};
    minTargetLength_ = kLineBufferSize;
    for (int i = 0; i < kTargetCount; i++)
    {
        targets_[i] = {texts[i], pearsonHash(table_, texts[i])};
        minTargetLength_ = std::min(minTargetLength_, texts[i].size());
    }

    const char* type = job_.jobType ? job_.jobType : kJobTypeNormal.data();
    const char* flag = job_.statusMonitorFlag ? job_.statusMonitorFlag : kStatusMonitorOn.data();
    accountingApplies_ = (equals(type, kJobTypeNormal) || equals(type, kJobTypeProofPrint)) &&
                         equals(flag, kStatusMonitorOn);
    isFax_ = equals(type, kJobTypeFaxPrint);
}

//
// The loop looks only at lines that start with "%": every target line, and
// the accounting line, does, so every other byte is copied in bulk.  A
// position is a line start when it begins the input or follows a CR or LF;
// a line is at most kLineBufferSize bytes and ends before the next CR or LF.
// The result is byte for byte what a byte-at-a-time pass gives.
//
void
Rewriter::run(JobInput& in)
{
    bool afterLineEnd = true; // the byte before the window ended a line (or none)

    while (in.fill())
    {
        const std::uint8_t* data = in.data();
        const std::uint8_t* end = data + in.available();
        const std::uint8_t* copied = data; // bytes before this are written
        const std::uint8_t* p = data;

        for (;;)
        {
            auto* q = static_cast<const std::uint8_t*>(std::memchr(p, '%', end - p));
            if (!q)
                break;
            bool lineStart = q == data ? afterLineEnd : isLineEnd(q[-1]);
            if (!lineStart)
            {
                p = q + 1;
                continue;
            }
            lineAtInputStart_ = atInputStart_ && q == data;
            atInputStart_ = false;

            // The line, when it ends (or reaches kLineBufferSize) inside the window.
            std::size_t limit = std::min(static_cast<std::size_t>(end - q), kLineBufferSize);
            std::size_t n = 0;
            while (n < limit && !isLineEnd(q[n]))
                n++;
            if (n == limit && n < kLineBufferSize)
            {
                // It runs past the window: finish it across refills.
                out_.putBytes(copied, static_cast<std::size_t>(q - copied));
                in.consume(static_cast<std::size_t>(q - data));
                if (!gatherLine(in))
                    return;
                afterLineEnd = false;
                goto nextWindow;
            }
            out_.putBytes(copied, static_cast<std::size_t>(q - copied));
            processLine(q, n);
            copied = p = q + n;
        }

        out_.putBytes(copied, static_cast<std::size_t>(end - copied));
        atInputStart_ = false;
        afterLineEnd = isLineEnd(end[-1]);
        in.consume(static_cast<std::size_t>(end - data));
    nextWindow:;
    }
}

//
// 'Rewriter::gatherLine()' - Read a line that starts at the window's first
// byte and continues beyond it, then process it.  Returns false at end of
// input: a last line without a line end is written untested.
//
bool
Rewriter::gatherLine(JobInput& in)
{
    std::uint8_t line[kLineBufferSize];
    std::size_t n = 0;
    while (n < kLineBufferSize)
    {
        if (!in.fill())
        {
            out_.putBytes(line, n);
            return false;
        }
        const std::uint8_t* q = in.data();
        std::size_t room = std::min(in.available(), kLineBufferSize - n);
        std::size_t k = 0;
        while (k < room && !isLineEnd(q[k]))
            k++;
        std::memcpy(line + n, q, k);
        in.consume(k);
        n += k;
        if (k < room)
            break;
    }
    processLine(line, n);
    return true;
}

void
Rewriter::processLine(const std::uint8_t* line, std::size_t n)
{
    std::string_view text(reinterpret_cast<const char*>(line), n);
    if (job_.passThrough)
    {
        out_.putBytes(line, n);
        countPages(text);
        return;
    }

    if (accountingApplies_ && text == kLineEndProlog)
        account();

    // The job's own header is its first line that starts with "%!"; later
    // ones begin concatenated files or embedded documents.
    atJobHeader_ = !seenJobHeader_ && text.starts_with(kDocumentHeaderStart);
    seenJobHeader_ = seenJobHeader_ || atJobHeader_;

    out_.putBytes(line, n);
    // The mark is the job's second line: it follows a header line that begins
    // the input, before anything inserted after that line (a fax header and
    // its cover sheet), which follow it in their own order.
    if (job_.markRewritten && atJobHeader_ && lineAtInputStart_)
        writeMark();
    countPages(text);

    if (n >= minTargetLength_)
    {
        std::uint8_t h = pearsonHash(table_, line, n);
        for (int i = 0; i < kTargetCount; i++)
        {
            if (targets_[i].hash == h && targets_[i].text == text)
            {
                seenTargets_ |= 1u << i;
                insertAfter(i);
                break;
            }
        }
    }
}

void
Rewriter::writeMark()
{
    insert("\n");
    insert(kRewrittenMark);
}

//
// 'Rewriter::countPages()' - Count the job's own pages and read the copies
// the printer makes.  "%%Page:" lines between "%%BeginDocument" and
// "%%EndDocument" belong to an embedded document and are not counted.
//
void
Rewriter::countPages(std::string_view line)
{
    if (startsWith(line, kBeginDocument))
        documentDepth_++;
    else if (startsWith(line, kEndDocument))
        documentDepth_ -= documentDepth_ > 0 ? 1 : 0;
    else if (documentDepth_ == 0 && startsWith(line, kPageComment))
    {
        pages_++;
        if (job_.onPage)
            job_.onPage(pages_);
    }
    else if (pages_ == 0 && documentDepth_ == 0 && startsWith(line, kCopiesComment))
    {
        std::string_view value = line.substr(kCopiesComment.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        std::optional<int> copies = parseInteger(value);
        if (copies && *copies >= 1)
            copies_ = static_cast<unsigned>(std::min<int>(*copies, kMaxCopies));
    }
}

// Inserted text goes through the output byte layer like the job's own
// bytes, so that TBCP quoting covers it too.
void
Rewriter::insert(std::string_view text)
{
    out_.putBytes(text.data(), text.size());
}

void
Rewriter::insertAfter(int target)
{
    switch (target)
    {
    case kTargetProofPrint:
    case kTargetSavedPrint:
    case kTargetPersonalSavedPrint:
    case kTargetSecurePrint:
        if (job_.jobName)
        {
            insert("\n   userdict /norvi$pdejobname (");
            insert(postScriptStringBody(*job_.jobName));
            insert(") put");
        }
        if (job_.jobPassword)
        {
            insert("\n   userdict /norvi$pdejobpassword (");
            insert(postScriptStringBody(*job_.jobPassword));
            insert(") put");
        }
        break;

    case kTargetPrintWith:
        if (job_.printWith)
        {
            insert("\n   userdict /norvi$jobs [");
            insert(*job_.printWith);
            insert("] put");
        }
        break;

    case kTargetBeginSetup:
        // The user-name procedure lives in the printer: guarded, so that an
        // interpreter without it goes on with the job.
        insert("\n   mark { (");
        insert(postScriptStringBody(job_.userName ? job_.userName : ""));
        insert(
            ") /RRCustomProcs /ProcSet findresource /logusername get exec } stopped cleartomark");
        if (job_.colorAccess)
        {
            insert("\n   userdict /norvi$color_pin ");
            insert(*job_.colorAccess);
            insert(" put\n");
        }
        if (job_.booklet)
        {
            insert("\n   userdict /norvi$booklet_job true put");
            if (job_.standardBookletSize)
                insert("\n   userdict /norvi$booklet_pagesize_is_standard true put");
            insert("\n   userdict /norvi$booklet_pagesize [" +
                   std::to_string(job_.bookletSheetWidth) + " " +
                   std::to_string(job_.bookletSheetHeight) + "] put\n");
        }
        break;

    case kTargetHeader:
        if (isFax_ && atJobHeader_)
        {
            WriteFaxHeader(out_, job_.options);
            InsertCoverSheet(out_, job_.options); // right after the fax header's end line
        }
        break;

    case kTargetEndSetup:
        if (isFax_)
            out_.writeText("\n<</NumCopies 1>> setpagedevice");
        break;

    default: break;
    }
}

std::string_view
Rewriter::missingJobTypeLine() const
{
    if (!job_.jobType || job_.passThrough)
        return {};
    std::string_view type = job_.jobType;
    for (int i : {kTargetProofPrint, kTargetSavedPrint, kTargetPersonalSavedPrint,
                  kTargetSecurePrint, kTargetPrintWith})
    {
        std::string_view line = targets_[i].text;
        bool ofType = line.size() > type.size() && line.ends_with(type) &&
                      line[line.size() - type.size() - 1] == ' ';
        if (ofType && (seenTargets_ & (1u << i)) == 0)
            return line;
    }
    return {};
}

void
Rewriter::account()
{
    if (++accountingCount_ != 1)
        return;
    if (!job_.userName || !job_.jobId || !job_.queueName || !job_.title)
        return;

    FileDescriptor fd = openStatusMonitorFile(job_.statusMonitorDir, job_.userName, job_.queueName);
    if (!fd.valid())
        return;

    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::string accounting = accountingString(job_.userName, clientJobId(local));

    // The block holds the user name in a PostScript string.
    insert(accountingBlock(postScriptStringBody(accounting)));
    AccountingRecord record =
        accountingRecord(accounting, cAtoi(job_.jobId), job_.queueName, job_.title, job_.userName);
    writeAll(fd.get(), record.data(), record.size());
}

} // namespace norvi::filter
