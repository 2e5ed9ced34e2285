// Line reading over the spooled booklet job: positioned reads, line rules shared by both passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace norvi::filter
{

inline constexpr std::size_t kBookletLineMax = 1023; // bytes per line, line end included

//
// 'SpoolReader' - Reads lines of the spooled job from any position.  A line
// ends after LF, after CR, or after CR LF (two bytes, one line), and holds at
// most kBookletLineMax bytes; a longer line continues as the next line.  So a
// line's extent depends only on the bytes from its start, and both passes
// split the file alike from any recorded position.
//
// Two read windows are kept: the booklet order reads pages from two fronts
// (one moving down from the middle of the job, one moving up), and each keeps
// its own window, so pages are not read twice.  The descriptor is not owned.
//
class SpoolReader
{
  public:
    explicit SpoolReader(int fd);
    SpoolReader(const SpoolReader&) = delete;
    SpoolReader& operator=(const SpoolReader&) = delete;

    // Read from offset on.
    void seek(std::int64_t offset);
    // Offset of the next byte to read (the start of the next line).
    std::int64_t
    offset() const
    {
        return pos_;
    }

    // The next line with its line end; false at end of file or on a read error.
    bool nextLine(std::string_view& line);
    // The next run of bytes as they are, for copying the rest of the file.
    bool nextChunk(std::string_view& chunk);

    // A read failed (not just end of file).
    bool
    failed() const
    {
        return failed_;
    }

  private:
    struct Window
    {
        std::unique_ptr<std::uint8_t[]> buf;
        std::int64_t start = -1;   // file offset of buf[0]; -1 when empty
        std::size_t len = 0;       // bytes held
        bool atEof = false;        // the file ends at start + len
        std::uint64_t lastUse = 0; // for choosing the window to reuse
    };

    bool ensure(std::size_t need);
    bool load(Window& w, std::int64_t start);

    int fd_;
    Window windows_[2];
    int cur_ = 0;
    std::uint64_t clock_ = 0;
    std::int64_t pos_ = 0;
    bool failed_ = false;
};

//
// 'commentText()' - The line with leading white space and Ctrl-D bytes
// skipped: what the comment tests look at.
//
std::string_view commentText(std::string_view line);

//
// 'isComment()' - The text is the comment x: it starts with x and the rest is
// white space (the line end included).
//
bool isComment(std::string_view text, std::string_view x);

//
// 'startsWithNoCase()' - The text starts with x, ignoring ASCII case.
//
bool startsWithNoCase(std::string_view text, std::string_view x);

} // namespace norvi::filter
