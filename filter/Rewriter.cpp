// The PostScript job rewriter: copies the job line by line and inserts the job settings.
#include "Rewriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "Accounting.h"
#include "CConv.h"
#include "CoverSheet.h"
#include "FaxHeader.h"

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

} // namespace

Rewriter::Rewriter(const LineHashTable& table, const RewriteJob& job, JobOutput& out)
    : table_(table), job_(job), out_(out)
{
    const std::string_view texts[kTargetCount] = {
        kLineProofPrint, kLineSavedPrint, kLinePersonalSavedPrint, kLineSecurePrint,
        kLinePrintWith,  kLineBeginSetup, kLineHeader,             kLineEndSetup};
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

void
Rewriter::run(JobInput& in)
{
    std::uint8_t line[kLineBufferSize];
    bool lineStart = true;

    while (in.fill())
    {
        const std::uint8_t* p = in.data();
        std::size_t avail = in.available();

        if (!lineStart)
        {
            // Inside a line (the rest of a long one): copy up to and including
            // the next line end.
            const std::uint8_t* end = p;
            const std::uint8_t* stop = p + avail;
            while (end < stop && !isLineEnd(*end))
                end++;
            if (end < stop)
            {
                end++;
                lineStart = true;
            }
            std::size_t n = static_cast<std::size_t>(end - p);
            out_.putBytes(p, n);
            in.consume(n);
            continue;
        }

        if (isLineEnd(*p))
        {
            out_.putByte(*p);
            in.consume(1);
            continue;
        }

        // At a line start: take up to kLineBufferSize bytes before a line end.
        // The common case has the whole line in the window already.
        std::size_t limit = std::min(avail, kLineBufferSize);
        std::size_t n = 0;
        while (n < limit && !isLineEnd(p[n]))
            n++;
        if (n < limit || n == kLineBufferSize)
        {
            in.consume(n);
            lineStart = false;
            processLine(p, n);
            continue;
        }

        // The line runs past the window: gather it across refills.
        std::memcpy(line, p, n);
        in.consume(n);
        bool ended = false;
        while (n < kLineBufferSize)
        {
            if (!in.fill())
            {
                ended = true;
                break;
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
        if (ended)
        {
            // A last line without a line end is written and not tested.
            out_.putBytes(line, n);
            break;
        }
        lineStart = false;
        processLine(line, n);
    }
}

void
Rewriter::processLine(const std::uint8_t* line, std::size_t n)
{
    std::string_view text(reinterpret_cast<const char*>(line), n);

    if (accountingApplies_ && text == kLineEndProlog)
        account();

    out_.putBytes(line, n);

    if (n < minTargetLength_)
        return;
    std::uint8_t h = pearsonHash(table_, line, n);
    for (int i = 0; i < kTargetCount; i++)
    {
        if (targets_[i].hash == h && targets_[i].text == text)
        {
            insertAfter(i);
            return;
        }
    }
}

void
Rewriter::insertAfter(int target)
{
    switch (target)
    {
        case kProofPrint:
        case kSavedPrint:
        case kPersonalSavedPrint:
        case kSecurePrint:
            if (job_.jobName)
            {
                out_.writeText("\n   userdict /norvi$pdejobname (");
                out_.writeText(job_.jobName);
                out_.writeText(") put");
            }
            if (job_.jobPassword)
            {
                out_.writeText("\n   userdict /norvi$pdejobpassword (");
                out_.writeText(job_.jobPassword);
                out_.writeText(") put");
            }
            break;

        case kPrintWith:
            if (job_.printWith)
            {
                out_.writeText("\n   userdict /norvi$jobs [");
                out_.writeText(job_.printWith);
                out_.writeText("] put");
            }
            break;

        case kBeginSetup:
            out_.writeText("\n   (");
            out_.writeText(job_.userName ? job_.userName : "");
            out_.writeText(") /RRCustomProcs /ProcSet findresource /logusername get exec");
            if (job_.colorAccess)
            {
                out_.writeText("\n   userdict /norvi$color_pin ");
                out_.writeText(job_.colorAccess);
                out_.writeText(" put\n");
            }
            if (job_.booklet)
            {
                out_.writeText("\n   userdict /norvi$booklet_job true put");
                if (job_.standardBookletSize)
                    out_.writeText("\n   userdict /norvi$booklet_pagesize_is_standard true put");
                out_.writeText("\n   userdict /norvi$booklet_pagesize [");
                out_.writeNumber(job_.bookletSheetWidth);
                out_.writeText(" ");
                out_.writeNumber(job_.bookletSheetHeight);
                out_.writeText("] put\n");
            }
            break;

        case kHeader:
            if (isFax_)
            {
                WriteFaxHeader(out_, job_.options);
                InsertCoverSheet(out_, job_.options);
            }
            break;

        case kEndSetup:
            if (isFax_)
                out_.writeText("\n<</NumCopies 1>> setpagedevice");
            break;

        default: break;
    }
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

    out_.writeText(accountingBlock(accounting));
    AccountingRecord record = accountingRecord(accounting, cAtoi(job_.jobId), job_.queueName,
                                               job_.title, job_.userName);
    writeAll(fd.get(), record.data(), record.size());
}

} // namespace norvi::filter
