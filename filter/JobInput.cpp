// Buffered reader for the job: the rewriter scans its window instead of reading byte by byte.
#include "filter/JobInput.h"

#include <cerrno>
#include <unistd.h>

namespace norvi::filter
{

// Refills the window only once every buffered byte is consumed; false means the input ended or a
// read failed, the failure kept in error_.
bool
JobInput::fill()
{
    if (pos_ < len_)
        return true;
    pos_ = len_ = 0;
    for (;;)
    {
        ssize_t n = ::read(fd_, buf_, sizeof(buf_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error_ = errno;
        if (n <= 0)
            return false;
        len_ = static_cast<std::size_t>(n);
        return true;
    }
}

std::size_t
JobInput::fillPrefix(std::size_t n)
{
    // Once any bytes are consumed the prefix cannot grow in place, so only the unread count is
    // returned.
    if (pos_ != 0)
        return available();
    // Capped at the buffer size; each read may bring more than asked, so asking for 5 bytes can
    // leave far more buffered.
    n = n < sizeof(buf_) ? n : sizeof(buf_);
    while (len_ < n)
    {
        ssize_t got = ::read(fd_, buf_ + len_, sizeof(buf_) - len_);
        // An interrupted read is retried rather than taken as the end.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error_ = errno;
        if (got <= 0)
            break;
        len_ += static_cast<std::size_t>(got);
    }
    return len_;
}

} // namespace norvi::filter
