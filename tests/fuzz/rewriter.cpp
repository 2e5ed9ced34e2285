// Fuzz target: the streaming rewriter over arbitrary job bytes, with and without TBCP.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "filter/Rewriter.h"
#include "platform/FileUtil.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::filter;
    // An empty input has no flag byte, so there is nothing to drive the rewriter with.
    if (size == 0)
        return 0;
    // The first byte selects the job's settings bit by bit and the rest is the job itself: bit 0
    // makes a FaxPrint job, bit 1 a SecurePrint job only when bit 0 is clear (flags 3 gives
    // FaxPrint), bit 2 sets a colour access PIN, bit 3 booklet, and bit 4 is passed to out.start.
    std::uint8_t flags = data[0];
    // The job bytes go into an in-memory file, rewound afterwards so JobInput reads them from the
    // first byte.
    norvi::FileDescriptor in(::memfd_create("job", MFD_CLOEXEC));
    norvi::writeAll(in.get(), data + 1, size - 1);
    ::lseek(in.get(), 0, SEEK_SET);
    // The output is thrown away; the run matters only for crashes and sanitizer reports.
    norvi::FileDescriptor sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));

    // Built once and shared by every run.
    static const LineHashTable table = buildLineHashTable();
    RewriteJob job;
    job.userName = "fuzz";
    job.jobType = (flags & 1) ? "FaxPrint" : (flags & 2) ? "SecurePrint" : nullptr;
    job.jobName = "N";
    job.jobPassword = "P";
    if (flags & 4)
        job.colorAccess = "1234";
    job.booklet = flags & 8;
    job.statusMonitorDir = "/nonexistent";
    JobOutput out(sink.get());
    // The output is started before the rewriter runs and ended after it, in that order.
    out.start(flags & 16);
    JobInput jobIn(in.get());
    Rewriter r(table, job, out);
    r.run(jobIn);
    out.end();
    return 0;
}
