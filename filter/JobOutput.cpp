// The filter's output byte layer: a buffered writer with optional TBCP quoting.
#include "filter/JobOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/FileUtil.h"

namespace norvi::filter
{

// The destructor flushes what is still buffered; a failure there is only kept in error_, since a
// destructor cannot report it.
JobOutput::JobOutput(int fd) : fd_(fd) {}

JobOutput::~JobOutput()
{
    (void)flush();
}

void
JobOutput::writeOut(const void* data, std::size_t size)
{
    // Only the first failure is kept: once error_ is set every later write is skipped, and EIO is
    // recorded when writeAll leaves errno at 0, so failed() still turns true.
    if (error_ == 0 && !writeAll(fd_, data, size))
        error_ = errno != 0 ? errno : EIO;
}

void
JobOutput::start(bool on)
{
    tbcp_ = on;
    if (on)
        writeText(kTbcpStart);
}

void
JobOutput::end()
{
    if (tbcp_)
    {
        writeText(kUniversalExitLanguage);
        tbcp_ = false;
    }
}

std::size_t
JobOutput::putBytes(const void* data, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (tbcp_)
    {
        for (std::size_t i = 0; i < count; i++)
            putByte(p[i]);
        return count;
    }
    writeText(std::string_view(reinterpret_cast<const char*>(p), count));
    return count;
}

void
JobOutput::writeText(std::string_view text)
{
    // Text as large as the buffer or larger goes straight out, after the buffered bytes, so the
    // byte order is kept.
    if (text.size() >= sizeof(buf_))
    {
        (void)flush();
        writeOut(text.data(), text.size());
        return;
    }
    if (used_ + text.size() > sizeof(buf_))
        (void)flush();
    std::memcpy(buf_ + used_, text.data(), text.size());
    used_ += text.size();
}

void
JobOutput::writeNumber(long long n)
{
    char text[32];
    int len = std::snprintf(text, sizeof(text), "%lld", n);
    writeText(std::string_view(text, static_cast<std::size_t>(len)));
}

bool
JobOutput::flush()
{
    if (used_ > 0)
        writeOut(buf_, used_);
    // used_ is cleared even after a failed write, so the unsent bytes are dropped.
    used_ = 0;
    return error_ == 0;
}

} // namespace norvi::filter
