// The filter's output byte layer: a buffered writer with optional TBCP quoting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvi::filter
{

// TBCP: these bytes are sent as 0x01 followed by the byte XOR 0x40.
inline constexpr std::uint8_t kTbcpQuotedBytes[] = {0x01, 0x03, 0x04, 0x05, 0x11,
                                                    0x13, 0x14, 0x1B, 0x1C};
namespace detail
{
constexpr std::array<bool, 256>
makeTbcpQuoteTable()
{
    std::array<bool, 256> t{};
    for (std::uint8_t b : kTbcpQuotedBytes)
        t[b] = true;
    return t;
}
} // namespace detail
inline constexpr std::array<bool, 256> kTbcpNeedsQuote = detail::makeTbcpQuoteTable();

inline constexpr std::string_view kTbcpStart = "\x01\x4D"; // switch TBCP on
inline constexpr std::string_view kUniversalExitLanguage = "\x1b%-12345X";

//
// 'JobOutput' - Writes the job to a file descriptor through a 64 KiB buffer.
// Bytes copied from the job go through putByte/putBytes and are TBCP-quoted
// while TBCP is active; writeText writes the filter's own fixed text
// unquoted.  The first write error is kept (failed(), error()) and every
// later byte is dropped, so a job cut short is never taken for a whole one.
//
class JobOutput
{
  public:
    explicit JobOutput(int fd);
    JobOutput(const JobOutput&) = delete;
    JobOutput& operator=(const JobOutput&) = delete;
    ~JobOutput();

    // TBCP framing: start writes the switch-on bytes when on; end writes the
    // Universal Exit Language string when TBCP was active and clears it.
    void start(bool on);
    void end();
    bool
    tbcpActive() const
    {
        return tbcp_;
    }

    void
    putByte(std::uint8_t b)
    {
        if (tbcp_ && kTbcpNeedsQuote[b])
        {
            raw(0x01);
            raw(static_cast<std::uint8_t>(b ^ 0x40));
        }
        else
            raw(b);
    }
    std::size_t putBytes(const void* data, std::size_t count);

    // Text inserted by the filter: never quoted.
    void writeText(std::string_view text);
    void writeNumber(long long n);

    // Write out the buffer; false when a write failed (now or before).
    bool flush();
    int
    fd() const
    {
        return fd_;
    }
    bool
    failed() const
    {
        return error_ != 0;
    }
    // The system error number of the first failed write, 0 when none failed.
    int
    error() const
    {
        return error_;
    }

  private:
    void
    raw(std::uint8_t b)
    {
        if (used_ == sizeof(buf_))
            (void)flush();
        buf_[used_++] = b;
    }
    void writeOut(const void* data, std::size_t size);

    int fd_;
    int error_ = 0;
    bool tbcp_ = false;
    std::size_t used_ = 0;
    std::uint8_t buf_[65536];
};

} // namespace norvi::filter
