// Booklet page index: where each page of the spooled job starts, the order of pages on sheets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/Status.h"

namespace norvi::filter
{

//
// 'BookletPage' - One indexed source page.
//
struct BookletPage
{
    std::int64_t lineStart = 0; // offset of its "%%Page:" line
    std::int64_t position = 0;  // offset just after that line
    bool hasPageSetup = false;  // a "%%BeginPageSetup" section follows its "%%Page:" line
};

// Most source pages a booklet is imposed from; a longer job prints unimposed.
inline constexpr std::size_t kMaxBookletPages = 1000000;

//
// 'BookletPageList' - The indexed pages, eight bytes each: the offset of
// the "%%Page:" line, its length (at most 1023 bytes) and the page-setup
// flag packed in one word, in blocks that never move, so memory stays
// proportional to the pages without the peaks of a growing array.
//
class BookletPageList
{
  public:
    void push(std::int64_t lineStart, std::int64_t position);
    void markPageSetup(); // the last page has a page setup section
    void
    clear()
    {
        words_.clear();
    }
    std::size_t
    size() const
    {
        return words_.size();
    }
    bool
    empty() const
    {
        return words_.empty();
    }
    BookletPage operator[](std::size_t k) const;
    BookletPage
    front() const
    {
        return (*this)[0];
    }

    class Iterator
    {
      public:
        Iterator(const BookletPageList& list, std::size_t k) : list_(&list), k_(k) {}
        BookletPage
        operator*() const
        {
            return (*list_)[k_];
        }
        Iterator&
        operator++()
        {
            k_++;
            return *this;
        }
        bool
        operator!=(const Iterator& o) const
        {
            return k_ != o.k_;
        }

      private:
        const BookletPageList* list_;
        std::size_t k_;
    };
    Iterator
    begin() const
    {
        return Iterator(*this, 0);
    }
    Iterator
    end() const
    {
        return Iterator(*this, size());
    }

  private:
    std::deque<std::uint64_t> words_;
};

//
// 'BookletIndex' - The result of the page index scan.
//
struct BookletIndex
{
    BookletPageList pages;               // source pages in job order
    std::optional<std::int64_t> trailer; // offset just after the one "%%Trailer" line
    bool wrapperDropped = false;         // a wrapper page around a nested document was dropped
};

//
// 'ScanBookletPages()' - Index the pages of the spooled job read from fd.
//
// Returns kStatusOk (the index may hold no pages: no "%!" line or no
// "%%BeginProlog"), kStatusAlreadyImposed, kStatusBadInput (a setup or page
// setup section without its end comment, or more than kMaxBookletPages
// pages) or kStatusIoError (a read failed).
// A page without a page setup section is indexed as a page of its own (not
// merged into the next one), so that it gets its own pagelet.
//
[[nodiscard]] Status ScanBookletPages(int fd, BookletIndex& index);

//
// 'PageletCount()' - Pagelets for a job of pages source pages: four per sheet.
//
constexpr unsigned
PageletCount(unsigned pages)
{
    return 4 * ((pages + 3) / 4);
}

//
// 'PageletSource()' - The source page (1-based) of pagelet i (1 .. n) of a
// booklet of n pagelets; a result above the job's page count is a blank
// pagelet.  The innermost sheet comes first, the outermost last.
//
constexpr unsigned
PageletSource(unsigned i, unsigned n)
{
    switch (i % 4)
    {
    case 1: return (n - i + 1) / 2;
    case 2: return (n + i) / 2;
    case 3: return (n + i + 1) / 2;
    default: return (n - i + 2) / 2;
    }
}

//
// 'TotalCreep()' - Creep of the innermost sheet against the outermost, in
// points: creep is in tenths of a point per sheet.  Computed in 64 bits, so
// a large creep over many sheets does not wrap around.
//
constexpr std::uint64_t
TotalCreep(unsigned pages, unsigned creep)
{
    std::uint64_t sheets = (static_cast<std::uint64_t>(pages) + 3) / 4;
    return sheets == 0 ? 0 : (creep * (sheets - 1)) / 10;
}

//
// 'CreepShift()' - Shift towards the fold for pagelet i, in points: half the
// sheet's creep against the outermost sheet.
//
constexpr std::uint64_t
CreepShift(unsigned i, unsigned pages, unsigned creep)
{
    std::uint64_t sheet = (static_cast<std::uint64_t>(i) + 3) / 4;
    return (TotalCreep(pages, creep) - (creep * (sheet - 1)) / 10) / 2;
}

//
// 'BookletSpacing' - The gutter (points) and creep (tenths of a point per
// sheet) a booklet is imposed with.
//
struct BookletSpacing
{
    unsigned gutter = 0;
    unsigned creep = 0;
    bool operator==(const BookletSpacing&) const = default;
};

//
// 'SpacingRoom()' - The most gutter plus total creep, in whole points, that
// still leaves the pagelets room on a sheet sheetLength long with margin at
// each end: the two pagelets lie side by side along the sheet between its
// margins, each half of what the gutter and creep leave, so they have room
// until gutter and creep use up the length between the margins.  0 when the
// margins leave no length.
//
constexpr std::uint64_t
SpacingRoom(int sheetLength, unsigned margin)
{
    const std::int64_t between = static_cast<std::int64_t>(sheetLength) - 2 * std::int64_t{margin};
    return between > 1 ? static_cast<std::uint64_t>(between - 1) : 0;
}

//
// 'FitSpacing()' - gutter and creep limited so that the gutter plus the
// total creep of pages pages stays within SpacingRoom(): beyond it the
// pagelets would have no room.  The gutter is limited first, then the creep
// to the most that still fits.  Values that fit come back unchanged; with
// one sheet any creep fits (there is nothing to creep against).
//
constexpr BookletSpacing
FitSpacing(unsigned pages, int sheetLength, unsigned margin, unsigned gutter, unsigned creep)
{
    const std::uint64_t room = SpacingRoom(sheetLength, margin);
    BookletSpacing fitted{gutter, creep};
    if (fitted.gutter > room)
        fitted.gutter = static_cast<unsigned>(room);
    const std::uint64_t sheets = (static_cast<std::uint64_t>(pages) + 3) / 4;
    if (sheets > 1)
    {
        // creep x (sheets - 1) / 10 <= room - gutter, in whole points as TotalCreep counts.
        const std::uint64_t most = ((room - fitted.gutter) * 10 + 9) / (sheets - 1);
        if (fitted.creep > most)
            fitted.creep = static_cast<unsigned>(most);
    }
    return fitted;
}

} // namespace norvi::filter
