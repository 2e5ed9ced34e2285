// Buffered reader for the job: the rewriter scans its window instead of reading byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvi::filter
{

//
// 'JobInput' - Reads a file descriptor through a 128 KiB window.  The
// descriptor is not owned.
//
class JobInput
{
  public:
    explicit JobInput(int fd) : fd_(fd) {}
    JobInput(const JobInput&) = delete;
    JobInput& operator=(const JobInput&) = delete;

    // Bytes not yet consumed in the window.
    const std::uint8_t*
    data() const
    {
        return buf_ + pos_;
    }
    std::size_t
    available() const
    {
        return len_ - pos_;
    }
    void
    consume(std::size_t n)
    {
        pos_ += n;
    }

    // Refill an empty window; false at end of input or on a read error.
    bool fill();
    // Read on until the unread part of the window holds at least n bytes (at
    // most the window's size), the input ends or a read fails; returns the
    // bytes then available.  Only at the start of the input (nothing consumed).
    std::size_t fillPrefix(std::size_t n);
    // The system error number of a failed read, 0 when none failed.
    int
    error() const
    {
        return error_;
    }

  private:
    int fd_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    int error_ = 0;
    std::uint8_t buf_[131072];
};

} // namespace norvi::filter
