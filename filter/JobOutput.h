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
// while TBCP is active; inserted text goes through writeText unquoted.  Write
// errors are ignored: the spooler notices a broken pipe itself.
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

    void flush();
    int
    fd() const
    {
        return fd_;
    }

  private:
    void
    raw(std::uint8_t b)
    {
        if (used_ == sizeof(buf_))
            flush();
        buf_[used_++] = b;
    }

    int fd_;
    bool tbcp_ = false;
    std::size_t used_ = 0;
    std::uint8_t buf_[65536];
};

} // namespace norvi::filter
