// Line reading over the spooled booklet job: positioned reads, line rules shared by both passes.
#include "filter/BookletLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace norvi::filter
{

namespace
{

constexpr std::size_t kWindowSize = 64 * 1024;
constexpr std::int64_t kBlock = 4096;

bool
isWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

unsigned char
lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

SpoolReader::SpoolReader(int fd) : fd_(fd)
{
    for (Window& w : windows_)
        w.buf = std::make_unique<std::uint8_t[]>(kWindowSize);
}

bool
SpoolReader::load(Window& w, std::int64_t start)
{
    w.start = start;
    w.len = 0;
    w.atEof = false;
    while (w.len < kWindowSize)
    {
        ssize_t n = ::pread(fd_, w.buf.get() + w.len, kWindowSize - w.len,
                            static_cast<off_t>(start + static_cast<std::int64_t>(w.len)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            failed_ = true;
            w.start = -1;
            w.len = 0;
            return false;
        }
        if (n == 0)
        {
            w.atEof = true;
            break;
        }
        w.len += static_cast<std::size_t>(n);
    }
    return true;
}

void
SpoolReader::seek(std::int64_t offset)
{
    pos_ = offset < 0 ? 0 : offset;

    // Stay in a window that holds the position; else reuse the older window,
    // loaded around the position so that a front moving backwards finds the
    // page before this one in it too.
    for (int i = 0; i < 2; i++)
    {
        const Window& w = windows_[i];
        if (w.start >= 0 && pos_ >= w.start && pos_ < w.start + static_cast<std::int64_t>(w.len))
        {
            cur_ = i;
            windows_[i].lastUse = ++clock_;
            return;
        }
    }
    cur_ = windows_[0].lastUse <= windows_[1].lastUse ? 0 : 1;
    windows_[cur_].lastUse = ++clock_;
    std::int64_t half = static_cast<std::int64_t>(kWindowSize / 2);
    std::int64_t start = std::max<std::int64_t>(0, pos_ - half);
    (void)load(windows_[cur_], start - start % kBlock);
}

// Make at least need bytes from pos_ available in the current window, or all
// that the file has.  False when nothing is left or a read failed.
bool
SpoolReader::ensure(std::size_t need)
{
    Window& w = windows_[cur_];
    w.lastUse = ++clock_;
    std::int64_t end = w.start + static_cast<std::int64_t>(w.len);
    bool inside = w.start >= 0 && pos_ >= w.start && pos_ <= end;
    if (inside)
    {
        std::size_t have = w.len - static_cast<std::size_t>(pos_ - w.start);
        if (have >= need || (w.atEof && have > 0))
            return true;
        if (w.atEof)
            return false;
    }
    // Reading on past the window: load the window from the position.
    if (!load(w, pos_ - pos_ % kBlock))
        return false;
    std::size_t have = w.len - static_cast<std::size_t>(pos_ - w.start);
    return have > 0;
}

bool
SpoolReader::nextLine(std::string_view& line)
{
    if (failed_ || !ensure(kBookletLineMax + 1))
        return false;
    const Window& w = windows_[cur_];
    std::size_t at = static_cast<std::size_t>(pos_ - w.start);
    const std::uint8_t* p = w.buf.get() + at;
    std::size_t avail = w.len - at;
    std::size_t limit = std::min(avail, kBookletLineMax);

    // The first LF or CR within the limit (memchr runs word-wide); a CR
    // directly followed by LF takes it along.
    std::size_t n = limit;
    if (const void* lf = std::memchr(p, '\n', limit))
        n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) + 1;
    if (const void* cr = std::memchr(p, '\r', n))
    {
        std::size_t i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - p);
        n = (i + 1 < limit && p[i + 1] == '\n') ? i + 2 : i + 1;
    }
    line = std::string_view(reinterpret_cast<const char*>(p), n);
    pos_ += static_cast<std::int64_t>(n);
    return true;
}

bool
SpoolReader::nextChunk(std::string_view& chunk)
{
    if (failed_ || !ensure(1))
        return false;
    const Window& w = windows_[cur_];
    std::size_t at = static_cast<std::size_t>(pos_ - w.start);
    chunk = std::string_view(reinterpret_cast<const char*>(w.buf.get() + at), w.len - at);
    pos_ += static_cast<std::int64_t>(chunk.size());
    return true;
}

std::string_view
commentText(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (isWhite(static_cast<unsigned char>(line[i])) || line[i] == '\x04'))
        i++;
    return line.substr(i);
}

bool
isComment(std::string_view text, std::string_view x)
{
    if (text.substr(0, x.size()) != x)
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(x.size()), text.end(),
                       [](char c) { return isWhite(static_cast<unsigned char>(c)); });
}

bool
startsWithNoCase(std::string_view text, std::string_view x)
{
    if (text.size() < x.size())
        return false;
    for (std::size_t i = 0; i < x.size(); i++)
        if (lower(static_cast<unsigned char>(text[i])) != lower(static_cast<unsigned char>(x[i])))
            return false;
    return true;
}

} // namespace norvi::filter
