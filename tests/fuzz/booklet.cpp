// Fuzz target: the booklet page index scan and the imposer over arbitrary spooled jobs.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "filter/Booklet.h"
#include "filter/BookletIndex.h"
#include "platform/FileUtil.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::filter;
    if (size == 0)
        return 0;
    std::uint8_t flags = data[0];
    norvi::FileDescriptor job(::memfd_create("booklet", MFD_CLOEXEC));
    norvi::writeAll(job.get(), data + 1, size - 1);

    // The scan alone: positions must lie inside the job and in order.
    BookletIndex index;
    if (ScanBookletPages(job.get(), index) == norvi::kStatusOk)
    {
        std::int64_t last = -1;
        for (const BookletPage& p : index.pages)
        {
            if (p.lineStart <= last || p.position <= p.lineStart ||
                p.position > static_cast<std::int64_t>(size - 1))
                __builtin_trap();
            last = p.lineStart;
        }
    }

    // The whole imposition, through the file name as the filter does it.
    BookletJob b;
    b.path = "/proc/self/fd/" + std::to_string(job.get());
    // Any creep and gutter the options can carry: what is imposed leaves the pagelets room
    // between the sheet's margins.
    b.creep = (flags & 1) ? ((flags & 32) ? 0xffffffffu : 400) : 0;
    b.gutter = (flags & 64) ? 0x7fffffffu : 24;
    b.rightToLeft = flags & 2;
    b.borderStyle = (flags & 4) ? 2 : 0;
    b.mediaWidth = (flags & 8) ? 612 : 0;
    b.mediaHeight = (flags & 8) ? 792 : 0;
    norvi::FileDescriptor sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    JobOutput out(sink.get());
    out.start(flags & 16);
    BookletOutcome outcome;
    (void)ImposeBooklet(b, out, outcome);
    if (outcome.imposed && outcome.sheets * 4 < outcome.pages)
        __builtin_trap();
    if (outcome.imposed && outcome.gutter + TotalCreep(outcome.pages, outcome.creep) >
                               SpacingRoom(b.sheetHeight, b.yMargin))
        __builtin_trap();
    out.end();
    return 0;
}
