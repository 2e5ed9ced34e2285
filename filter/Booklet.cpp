// Booklet imposition: the rewritten job reordered two pages to a sheet side.
#include "Booklet.h"

#include <fcntl.h>
#include <unistd.h>

#include "FileUtil.h"
#include "JobInput.h"

namespace norvi::filter
{

int
ImposeBooklet(const BookletJob& job, JobOutput& out)
{
    // Until pages are reordered, the rewritten job is copied as it is.
    FileDescriptor fd(::open(job.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return -1;
    JobInput in(fd.get());
    while (in.fill())
    {
        out.putBytes(in.data(), in.available());
        in.consume(in.available());
    }
    return 0;
}

} // namespace norvi::filter
