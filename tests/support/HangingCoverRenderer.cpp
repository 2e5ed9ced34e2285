// A cover renderer module that never finishes drawing: it writes its process id into the
// PDF descriptor and waits for ever, standing in for a picture that takes too long.
#include <unistd.h>

#include <string>

#include "filter/CoverRenderer.h"

extern "C" __attribute__((visibility("default"))) int
NorviRenderFaxCover(const norvi::filter::CoverRenderRequest* r) noexcept
{
    std::string pid = std::to_string(::getpid());
    if (r && ::write(r->fd, pid.data(), pid.size()) < 0)
        return -1;
    for (;;)
        ::pause();
}
