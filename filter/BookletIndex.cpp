// Booklet page index: where each page of the spooled job starts, the order of pages on sheets.
#include "filter/BookletIndex.h"

#include <string_view>

#include "filter/BookletLines.h"

namespace norvi::filter
{

namespace
{

enum class ScanState
{
    WaitHeader, // waiting for a "%!" line
    WaitProlog, // waiting for "%%BeginProlog"
    Prolog,     // inside the prolog
    Body,       // setup done, between pages
    AfterPage,  // just after a "%%Page:" line, waiting for its page setup
    Embedded,   // inside an embedded pass-through document
};

constexpr std::string_view kEmbeddedDocument = "%%BeginDocument: Pscript_Win_PassThrough";

// Read lines up to and including the comment endComment.  False when the
// file (or a read) ends first.
bool
readOnTo(SpoolReader& reader, std::string_view endComment)
{
    std::string_view line;
    while (reader.nextLine(line))
        if (isComment(commentText(line), endComment))
            return true;
    return false;
}

// Packing of a page: line length and flag in the low bits, offset above.
constexpr unsigned kLengthBits = 10; // lines hold at most kBookletLineMax bytes
constexpr std::uint64_t kLengthMask = (1u << kLengthBits) - 1;
constexpr std::uint64_t kSetupFlag = std::uint64_t{1} << kLengthBits;
constexpr unsigned kOffsetShift = kLengthBits + 1;
static_assert(kBookletLineMax <= kLengthMask);

} // namespace

void
BookletPageList::push(std::int64_t lineStart, std::int64_t position)
{
    auto length = static_cast<std::uint64_t>(position - lineStart);
    words_.push_back((static_cast<std::uint64_t>(lineStart) << kOffsetShift) | length);
}

void
BookletPageList::markPageSetup()
{
    words_.back() |= kSetupFlag;
}

BookletPage
BookletPageList::operator[](std::size_t k) const
{
    std::uint64_t w = words_[k];
    auto lineStart = static_cast<std::int64_t>(w >> kOffsetShift);
    return {lineStart, lineStart + static_cast<std::int64_t>(w & kLengthMask),
            (w & kSetupFlag) != 0};
}

Status
ScanBookletPages(int fd, BookletIndex& index)
{
    index = BookletIndex{};
    SpoolReader reader(fd);
    ScanState state = ScanState::WaitHeader;
    int trailers = 0;
    std::string_view line;

    for (;;)
    {
        std::int64_t lineStart = reader.offset();
        if (!reader.nextLine(line))
            break;
        std::string_view t = commentText(line);
        if (t.empty() || t[0] != '%')
            continue;

        switch (state)
        {
        case ScanState::WaitHeader:
            if (startsWithNoCase(t, "%!"))
                state = ScanState::WaitProlog;
            continue;
        case ScanState::WaitProlog:
            if (isComment(t, "%%BeginProlog"))
                state = ScanState::Prolog;
            continue;
        case ScanState::AfterPage:
            // Page header comments are passed over until the page setup.  A
            // new page, the trailer or an embedded document before it means
            // this page has none: go on with the body tests.
            if (isComment(t, "%%BeginPageSetup"))
            {
                if (!readOnTo(reader, "%%EndPageSetup"))
                    return reader.failed() ? kStatusIoError : kStatusBadInput;
                index.pages.markPageSetup();
                state = ScanState::Body;
                continue;
            }
            if (startsWithNoCase(t, "%%Page:") || isComment(t, "%%Trailer") ||
                isComment(t, kEmbeddedDocument))
                break;
            continue;
        case ScanState::Embedded:
            if (isComment(t, "%%EndDocument"))
                state = ScanState::Body;
            else if (startsWithNoCase(t, "%!PS-Adobe-"))
            {
                // A nested document.  When it sits inside the first page, that
                // page is only its wrapper: drop it.  Otherwise skip the
                // nested prolog and setup; its pages count as the job's.
                if (index.pages.size() == 1 && !index.wrapperDropped)
                {
                    index.pages.clear();
                    index.wrapperDropped = true;
                }
                else if (!readOnTo(reader, "%%EndSetup"))
                    return reader.failed() ? kStatusIoError : kStatusBadInput;
                state = ScanState::Body;
            }
            continue;
        case ScanState::Prolog:
            if (isComment(t, "%%NRV N3DBMIncluded"))
                return kStatusAlreadyImposed;
            if (isComment(t, "%%BeginSetup"))
            {
                if (!readOnTo(reader, "%%EndSetup"))
                    return reader.failed() ? kStatusIoError : kStatusBadInput;
                state = ScanState::Body;
                continue;
            }
            break;
        case ScanState::Body: break;
        }

        // Body tests, in the prolog, between pages and after a page
        // without page setup.
        if (startsWithNoCase(t, "%%Page:"))
        {
            if (index.pages.size() >= kMaxBookletPages)
                return kStatusBadInput;
            index.pages.push(lineStart, reader.offset());
            index.trailer.reset(); // a trailer counts only after the last page
            state = ScanState::AfterPage;
        }
        else if (isComment(t, "%%Trailer"))
        {
            // One trailer is kept; a second one means no trailer is known.
            if (trailers < 2)
                trailers++;
            if (trailers == 1)
                index.trailer = reader.offset();
            else
                index.trailer.reset();
            if (state == ScanState::AfterPage)
                state = ScanState::Body;
        }
        else if (isComment(t, kEmbeddedDocument))
            state = ScanState::Embedded;
    }
    return reader.failed() ? kStatusIoError : kStatusOk;
}

} // namespace norvi::filter
