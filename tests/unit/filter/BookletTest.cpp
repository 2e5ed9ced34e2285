// Booklet imposition: pagelet order, creep, the page index scan and the output pass.
#include "filter/Booklet.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "filter/BookletIndex.h"
#include "filter/BookletProcSet.h"
#include "platform/FileUtil.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::filter;

// ---------------------------------------------------------------- order

TEST(BookletOrder, SourcePagePerPagelet)
{
    // The expected orders imply the pagelet count is the page count rounded up to a multiple of 4.
    // They also imply pagelets go four per sheet, innermost sheet first. For 8 pagelets that gives
    // 4 5 6 3 | 2 7 8 1.
    struct Case
    {
        const char* name;
        unsigned pages;
        std::vector<unsigned> expected; // source page of pagelets 1..N; > pages is blank
    };
    const Case cases[] = {
        {"one page: three blanks, page 1 last", 1, {2, 3, 4, 1}},
        {"four pages: one sheet", 4, {2, 3, 4, 1}},
        {"five pages", 5, {4, 5, 6, 3, 2, 7, 8, 1}},
        {"eight pages", 8, {4, 5, 6, 3, 2, 7, 8, 1}},
        {"twelve pages", 12, {6, 7, 8, 5, 4, 9, 10, 3, 2, 11, 12, 1}},
    };
    for (const Case& c : cases)
    {
        // A source number above the page count is a blank pagelet, as with 2, 3 and 4 for a
        // one-page job.
        unsigned n = PageletCount(c.pages);
        std::vector<unsigned> got;
        for (unsigned i = 1; i <= n; i++)
            got.push_back(PageletSource(i, n));
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // No pages means no pagelets and no sheets.
    EXPECT_EQ(PageletCount(0), 0u);
}

// For 1 to 64 pages, the sources form a permutation of 1..n, so no page is lost or repeated and
// blanks fill the rest.
TEST(BookletOrder, EveryPageExactlyOnce)
{
    for (unsigned pages = 1; pages <= 64; pages++)
    {
        unsigned n = PageletCount(pages);
        std::vector<int> seen(n + 1, 0);
        for (unsigned i = 1; i <= n; i++)
        {
            unsigned s = PageletSource(i, n);
            ASSERT_GE(s, 1u);
            ASSERT_LE(s, n);
            seen[s]++;
        }
        for (unsigned s = 1; s <= n; s++)
            EXPECT_EQ(seen[s], 1) << "page " << s << " of " << pages;
    }
}

// The totals fit creep in tenths of a point times the number of sheets minus one, divided by 10.
// 40 tenths over 3 sheets gives 8 points, and 10 over 2 sheets gives 1. The innermost sheet shifts
// most and the outermost not at all.
TEST(BookletOrder, CreepShiftPerSheet)
{
    struct Case
    {
        const char* name;
        unsigned pages;
        unsigned creep;                    // tenths of a point per sheet
        std::uint64_t total;               // points
        std::vector<std::uint64_t> shifts; // per sheet, innermost (first emitted) first
    };
    const Case cases[] = {
        {"no creep", 12, 0, 0, {0, 0, 0}},
        {"creep 10, two sheets: rounds to nothing", 8, 10, 1, {0, 0}},
        {"creep 40, three sheets", 12, 40, 8, {4, 2, 0}},
        {"creep 400, three sheets", 12, 400, 80, {40, 20, 0}},
        {"one sheet has no creep", 3, 400, 0, {0}},
        // 4e9 x 2 tenths does not fit 32 bits: the total must not wrap around.
        {"creep 4e9, three sheets", 12, 4000000000u, 800000000, {400000000, 200000000, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TotalCreep(c.pages, c.creep), c.total) << c.name;
        std::vector<std::uint64_t> got;
        for (unsigned i = 1; i <= PageletCount(c.pages); i++)
        {
            std::uint64_t s = CreepShift(i, c.pages, c.creep);
            // The first pagelet of each sheet of four records the sheet's shift, and the other
            // three must match it.
            if ((i - 1) % 4 == 0)
                got.push_back(s);
            else
                EXPECT_EQ(s, got.back()) << c.name << ": pagelet " << i << " off its sheet's shift";
        }
        EXPECT_EQ(got, c.shifts) << c.name;
    }
}

// The length between margins is length minus twice the margin, 762 on Letter. The expectations
// keep the creep at the largest value whose floored total still fits after the gutter. Gutter 742
// leaves 19 points, and 99 tenths over 2 sheet gaps gives 19.8, floored to 19, while 100 would
// give 20. A4's 787 points after gutter 24 allow 3939, since 3940 gives 788.
TEST(BookletOrder, SpacingLimitedToTheSheet)
{
    // The pagelets lie side by side along the sheet between its margins, so
    // gutter plus total creep may use that length up to its last point:
    // 761 points on Letter (792 long), 811 on A4 (842), with margins of 15.
    struct Case
    {
        const char* name;
        unsigned pages;
        int length;      // points
        unsigned margin; // points, at each end
        unsigned gutter, creep;
        BookletSpacing fitted;
    };
    const Case cases[] = {
        {"Letter: creep 40 over 12 pages fits", 12, 792, 15, 24, 40, {24, 40}},
        {"Letter: gutter 500 leaves pagelets of 131", 8, 792, 15, 500, 0, {500, 0}},
        {"Letter: gutter plus total creep 761 fits", 12, 792, 15, 741, 100, {741, 100}},
        // 742 + 20 = 762 uses the length up: the creep gives way to 99
        // tenths a sheet (a total of 19 points).
        {"Letter: one point more, the creep limited", 12, 792, 15, 742, 100, {742, 99}},
        {"Letter: gutter of the whole length between margins", 8, 792, 15, 762, 0, {761, 0}},
        {"Letter: gutter beyond the sheet, creep dropped", 8, 792, 15, 5000, 30, {761, 9}},
        {"Letter: one sheet, any creep", 4, 792, 15, 24, 4000000000u, {24, 4000000000u}},
        {"Letter: a million pages, the largest creep", 1000000, 792, 15, 24, 4000000000u, {24, 0}},
        {"A4: gutter 800 fits", 8, 842, 15, 800, 0, {800, 0}},
        {"A4: gutter 812 limited", 8, 842, 15, 812, 0, {811, 0}},
        {"A4: creep 4000 over 3 sheets limited", 12, 842, 15, 24, 4000, {24, 3939}},
        {"A4: margins of 30 leave 781", 8, 842, 30, 790, 0, {781, 0}},
        {"a sheet without length", 8, 0, 15, 24, 40, {0, 9}},
        {"margins longer than the sheet", 8, 20, 15, 24, 0, {0, 0}},
    };
    for (const Case& c : cases)
    {
        // The fitted gutter and creep are compared as a pair; the failure message prints both.
        BookletSpacing got = FitSpacing(c.pages, c.length, c.margin, c.gutter, c.creep);
        EXPECT_EQ(got, c.fitted) << c.name << ": got " << got.gutter << ", " << got.creep;
        // A sheet with length between its margins keeps a pagelet of at least
        // half a point on each side of the gutter.
        std::int64_t between = c.length - 2 * static_cast<std::int64_t>(c.margin);
        // Lengths of 1 or less between margins leave nothing to check, as in the zero-length and
        // 20-point rows.
        if (between > 1)
        {
            EXPECT_LT(static_cast<std::int64_t>(got.gutter + TotalCreep(c.pages, got.creep)),
                      between)
                << c.name;
        }
    }
}

// ---------------------------------------------------------------- scan

const std::string kHead = "%!PS-Adobe-3.0\n%%BeginProlog\n/p {} def\n%%EndProlog\n"
                          "%%BeginSetup\n%%EndSetup\n";

// A page with a page setup section; label makes its "%%Page:" line unique.
std::string
page(const std::string& label)
{
    // The label also becomes page content "(label) p", so tests can find where each source page
    // landed in the output.
    return "%%Page: " + label + "\n%%BeginPageSetup\n%%EndPageSetup\n(" + label + ") p\nshowpage\n";
}

// Holds the scanner's status together with the index it filled.
struct ScanResult
{
    norvi::Status status;
    BookletIndex index;
};

ScanResult
scan(std::string_view job)
{
    // The job goes through a real file because ScanBookletPages reads from a descriptor.
    norvi::test::TempDir dir;
    norvi::test::writeFile(dir.file("job"), job);
    norvi::FileDescriptor fd(::open(dir.file("job").c_str(), O_RDONLY));
    ScanResult r;
    r.status = ScanBookletPages(fd.get(), r.index);
    return r;
}

TEST(BookletScan, IndexTable)
{
    // Each case lists the indexed "%%Page:" lines and where the recorded trailer begins. It also
    // says whether a wrapper page was dropped and, optionally, which pages had a page setup.
    struct Case
    {
        const char* name;
        std::string job;
        norvi::Status status;
        std::vector<std::string> pages; // text of each indexed "%%Page:" line, without its line end
        const char* trailerBefore;      // text that follows the recorded trailer; null: none
        bool wrapperDropped;
        std::string setups = {}; // per page: '+' with page setup, '-' without; empty: not checked
    };
    // The outer page "w 1" holds a whole nested document. The expected index drops it, lists only
    // the nested pages, and records no trailer.
    const std::string wrapped =
        kHead +
        "%%Page: w 1\n%%BeginPageSetup\n%%EndPageSetup\n"
        "%%BeginDocument: Pscript_Win_PassThrough\n"
        "%!PS-Adobe-3.0\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n" +
        page("n1") + page("n2") +
        "%%Trailer\nnested\n%%EOF\n%%EndDocument\nshowpage\n%%Trailer\n%%EOF\n";
    // A nested document starting inside page "b": the comments up to its %%EndSetup, including
    // "%%Page: skipped", are expected to be passed over, while pages b, c and d are all indexed.
    const std::string nestedLater = kHead + page("a") +
                                    "%%Page: b 2\n%%BeginPageSetup\n%%EndPageSetup\n"
                                    "%%BeginDocument: Pscript_Win_PassThrough\n%!PS-Adobe-3.0\n"
                                    "%%Page: skipped\n%%BeginSetup\n%%EndSetup\n" +
                                    page("c") + "%%EndDocument\n" + page("d");
    const Case cases[] = {
        {"three pages and a trailer",
         kHead + page("1 1") + page("2 2") + page("3 3") + "%%Trailer\nT\n%%EOF\n",
         norvi::kStatusOk,
         {"%%Page: 1 1", "%%Page: 2 2", "%%Page: 3 3"},
         "T\n%%EOF\n",
         false},
        {"no trailer", kHead + page("1 1"), norvi::kStatusOk, {"%%Page: 1 1"}, nullptr, false},
        {"two trailers: none kept",
         kHead + page("1 1") + "%%Trailer\n%%Trailer\n%%EOF\n",
         norvi::kStatusOk,
         {"%%Page: 1 1"},
         nullptr,
         false},
        {"a page after the trailer drops it",
         kHead + page("1 1") + "%%Trailer\n" + page("2 2"),
         norvi::kStatusOk,
         {"%%Page: 1 1", "%%Page: 2 2"},
         nullptr,
         false},
        {"page without page setup is a page of its own",
         kHead + "%%Page: 1 1\n%%PageOrientation: Portrait\nshowpage\n" + page("2 2") + page("3 3"),
         norvi::kStatusOk,
         {"%%Page: 1 1", "%%Page: 2 2", "%%Page: 3 3"},
         nullptr,
         false,
         "-++"},
        {"last page without page setup keeps the trailer",
         kHead + page("1 1") + "%%Page: 2 2\nshowpage\n%%Trailer\nT\n",
         norvi::kStatusOk,
         {"%%Page: 1 1", "%%Page: 2 2"},
         "T\n",
         false,
         "+-"},
        {"pages in the prolog without setup count",
         "%!PS\n%%BeginProlog\n" + page("x"),
         norvi::kStatusOk,
         {"%%Page: x"},
         nullptr,
         false},
        {"setup's own comments are skipped",
         "%!PS\n%%BeginProlog\n%%BeginSetup\n%%Page: in-setup\n%%EndSetup\n" + page("1"),
         norvi::kStatusOk,
         {"%%Page: 1"},
         nullptr,
         false},
        {"no %%BeginProlog: no pages",
         "%!PS-Adobe-3.0\n" + page("1 1"),
         norvi::kStatusOk,
         {},
         nullptr,
         false},
        {"no %! header: no pages",
         "%%BeginProlog\n" + page("1 1"),
         norvi::kStatusOk,
         {},
         nullptr,
         false},
        {"empty job", "", norvi::kStatusOk, {}, nullptr, false},
        {"one byte", "%", norvi::kStatusOk, {}, nullptr, false},
        {"missing %%EndSetup",
         "%!PS\n%%BeginProlog\n%%BeginSetup\n" + page("1"),
         norvi::kStatusBadInput,
         {},
         nullptr,
         false},
        {"missing %%EndPageSetup",
         kHead + "%%Page: 1 1\n%%BeginPageSetup\nshowpage\n",
         norvi::kStatusBadInput,
         {},
         nullptr,
         false},
        {"already imposed",
         "%!PS\n%%BeginProlog\n%%NRV N3DBMIncluded\r%%BeginResource: x\n" + page("1"),
         norvi::kStatusAlreadyImposed,
         {},
         nullptr,
         false},
        {"marker after setup is page content",
         kHead + page("1") + "%%NRV N3DBMIncluded\n",
         norvi::kStatusOk,
         {"%%Page: 1"},
         nullptr,
         false},
        {"white space, Ctrl-D and case",
         "\x04%!ps\n  %%BeginProlog  \n%%BeginSetup\n%%EndSetup \r\n\t%%page: 1 1\r\n"
         "%%BeginPageSetup\r%%EndPageSetup\r%%PAGE: 2 2\n%%BeginPageSetup\n%%EndPageSetup\n",
         norvi::kStatusOk,
         {"\t%%page: 1 1", "%%PAGE: 2 2"},
         nullptr,
         false},
        {"comment with trailing text is not the comment",
         "%!PS\n%%BeginProlog x\n%%BeginProlog\n" + page("1"),
         norvi::kStatusOk,
         {"%%Page: 1"},
         nullptr,
         false},
        {"a line over 1023 bytes continues as the next line",
         kHead + "%" + std::string(1022, 'x') + "%%Page: cut\n%%BeginPageSetup\n%%EndPageSetup\n",
         norvi::kStatusOk,
         {"%%Page: cut"},
         nullptr,
         false},
        {"wrapper page around a nested document is dropped",
         wrapped,
         norvi::kStatusOk,
         {"%%Page: n1", "%%Page: n2"},
         nullptr,
         true},
        {"a later nested document: setup skipped, pages counted",
         nestedLater,
         norvi::kStatusOk,
         {"%%Page: a", "%%Page: b 2", "%%Page: c", "%%Page: d"},
         nullptr,
         false},
        {"nested document without setup end fails",
         kHead + page("a") + page("b") +
             "%%BeginDocument: Pscript_Win_PassThrough\n%!PS-Adobe-3.0\n",
         norvi::kStatusBadInput,
         {},
         nullptr,
         false},
    };

    // Index fields are checked only when the scan succeeded.
    for (const Case& c : cases)
    {
        ScanResult r = scan(c.job);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status != norvi::kStatusOk)
            continue;
        std::vector<std::string> got;
        std::string setups;
        for (const BookletPage& p : r.index.pages)
        {
            setups += p.hasPageSetup ? '+' : '-';
            // lineStart to position spans the "%%Page:" line with its line end, and position never
            // runs past the job.
            ASSERT_LT(p.lineStart, p.position) << c.name;
            ASSERT_LE(p.position, static_cast<std::int64_t>(c.job.size())) << c.name;
            std::string line = c.job.substr(static_cast<std::size_t>(p.lineStart),
                                            static_cast<std::size_t>(p.position - p.lineStart));
            // CR and LF are stripped so the comparison ignores the job's line-end style.
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            got.push_back(line);
        }
        EXPECT_EQ(got, c.pages) << c.name;
        if (!c.setups.empty())
        {
            EXPECT_EQ(setups, c.setups) << c.name;
        }
        if (c.trailerBefore)
        {
            ASSERT_TRUE(r.index.trailer.has_value()) << c.name;
            // The recorded trailer offset is the first byte after the "%%Trailer" line.
            EXPECT_EQ(c.job.substr(static_cast<std::size_t>(*r.index.trailer)), c.trailerBefore)
                << c.name;
        }
        else
            EXPECT_FALSE(r.index.trailer.has_value()) << c.name;
        EXPECT_EQ(r.index.wrapperDropped, c.wrapperDropped) << c.name;
    }
}

// ---------------------------------------------------------------- output

std::string
impose(std::string_view job, const BookletJob& settings, bool tbcp = false,
       BookletOutcome* result = nullptr)
{
    norvi::test::TempDir dir;
    norvi::test::writeFile(dir.file("job"), job);
    // The settings are copied so the caller's BookletJob is left as given; only the path is set.
    BookletJob b = settings;
    b.path = dir.file("job");
    {
        // Scoped so the output descriptor is closed before the file is read back.
        norvi::FileDescriptor outFd(::open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0600));
        JobOutput out(outFd.get());
        // Passing true to start makes JobOutput quote job bytes as shown in
        // JobBytesQuotedInsertedTextNot.
        out.start(tbcp);
        BookletOutcome outcome;
        EXPECT_EQ(ImposeBooklet(b, out, outcome), norvi::kStatusOk);
        if (result)
            *result = outcome;
        out.end();
    }
    return norvi::test::readFile(dir.file("out"));
}

std::string
procSet()
{
    // The output is expected to have a newline after the procset.
    return std::string(kBookletProcSet) + "\n";
}

// A4 pagelets are placed on an 842 by 1191 sheet. One page gives 4 pagelets in the order 2 3 4 1.
// Side 1 holds two blanks and side 2 holds blank 4 and then page 1. Each side is labelled with its
// first pagelet's source page, 0 when that is blank.
TEST(BookletOutput, OnePageJobExactly)
{
    BookletJob b;
    b.mediaWidth = 595;
    b.mediaHeight = 842;
    b.sheetWidth = 842;
    b.sheetHeight = 1191;
    b.rotatePagelet = false;
    b.borderStyle = 2;
    std::string job = "%!PS-Adobe-3.0\r\n%%BeginProlog\r\n/p {} def\r\n%%EndProlog\r\n"
                      "%%BeginSetup\r\n%%EndSetup\r\n%%Page: 1 1\r\n%%BeginPageSetup\r\n"
                      "save\r\n%%EndPageSetup\r\nA p showpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n";
    BookletOutcome result;
    std::string got = impose(job, b, false, &result);
    // Blank pagelets get a page setup with "false" and shift 0 but no page size request.
    const std::string blank = "%%BeginPageSetup\n%NRVPageletSetup\nfalse 0 N3DBMps\n\n"
                              "%%EndPageSetup\n\nshowpage\n\n";
    // The procset follows the job's %%BeginProlog line. Page 1's own setup gains the media size
    // request and "true 0 N3DBMps", and the job's CRLF line ends are kept except on the
    // "%%Trailer" line that is written anew.
    std::string expected =
        "%!PS-Adobe-3.0\r\n%%BeginProlog\r\n" + procSet() +
        "/p {} def\r\n%%EndProlog\r\n%%BeginSetup\r\n%%EndSetup\r\n"
        "%%Page: 0 1\n%%NRVPagelet: 1 of 2\n"
        "0 1 2 842 1191 15 15 24 2 false false 2 N3DBMi\n\n" +
        blank + "%%NRVPagelet: 2 of 2\n" + blank + "%%Page: 0 2\n%%NRVPagelet: 1 of 2\n" + blank +
        "%%NRVPagelet: 2 of 2\n%%BeginPageSetup\r\n"
        "%NRVPageletSetup\n<< /PageSize [595 842] >> setpagedevice\ntrue 0 N3DBMps\n\n"
        "save\r\n%%EndPageSetup\r\nA p showpage\r\n"
        "%%Trailer\nend\r\n%%EOF\r\n";
    EXPECT_EQ(got, expected) << norvi::test::printable(got);
    EXPECT_TRUE(result.imposed);
    EXPECT_EQ(result.pages, 1u);
    EXPECT_EQ(result.sheets, 1u);
}

// The "%%Pages:" comments count the sheet sides written (a header count is
// replaced, "(atend)" kept, the trailer's replaced), and every sheet side
// is reported once its second pagelet is out, as many as "%%Pages:" says.
TEST(BookletOutput, PageCountsAreSheetSides)
{
    // 5 pages give 8 pagelets, so 2 sheets and 4 sides.
    std::string body;
    for (int i = 1; i <= 5; i++)
        body += page(std::to_string(i) + " " + std::to_string(i));
    struct Case
    {
        const char* name;
        std::string job;
        std::vector<std::string> counts; // the output's "%%Pages:" lines, in order
    };
    const Case cases[] = {
        {"count in the header",
         "%!PS-Adobe-3.0\n%%Pages: 5\n%%EndComments\n" + kHead.substr(15) + body +
             "%%Trailer\n%%EOF\n",
         {"%%Pages: 4\n"}},
        {"count at the end",
         "%!PS-Adobe-3.0\n%%Pages: (atend)\r\n" + kHead.substr(15) + body +
             "%%Trailer\n%%Pages: 5\r\n%%EOF\n",
         {"%%Pages: (atend)\r\n", "%%Pages: 4\r\n"}},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned> sides;
        BookletJob b;
        // onSheet is called once per sheet side, with side numbers 1 to 4 here.
        b.onSheet = [&sides](unsigned side) { sides.push_back(side); };
        BookletOutcome outcome;
        std::string got = impose(c.job, b, false, &outcome);
        std::vector<std::string> counts;
        for (auto at = got.find("%%Pages:"); at != std::string::npos;
             at = got.find("%%Pages:", at + 1))
            counts.push_back(got.substr(at, got.find('\n', at) - at + 1));
        EXPECT_EQ(counts, c.counts) << c.name << ": " << norvi::test::printable(got);
        EXPECT_EQ(sides, (std::vector<unsigned>{1, 2, 3, 4})) << c.name;
        EXPECT_EQ(outcome.sides, 4u) << c.name;
        EXPECT_EQ(outcome.sheets, 2u) << c.name;
    }
}

TEST(BookletOutput, SettingsLineAndShifts)
{
    std::string job = kHead;
    for (int i = 1; i <= 12; i++)
        job += page(std::to_string(i) + " " + std::to_string(i));
    BookletJob b;
    b.creep = 40;
    b.gutter = 30;
    b.rightToLeft = true; // turns the sheet and the (landscape) pagelets back
    std::string got = impose(job, b);
    // The gutter field is 38, the gutter of 30 plus the 8 points of total creep from 40 tenths
    // over 3 sheets.
    EXPECT_NE(got.find("0 1 2 612 792 15 15 38 0 true false 2 N3DBMi\n\n"), std::string::npos);
    // Innermost sheet first (6 7 | 8 5, shifted 4), then 4 9 | 10 3 (2), then
    // the outer sheet 2 11 | 12 1 (0).  Source "%%Page:" lines are replaced.
    std::string pages;
    std::string sides;
    std::string shifts;
    // Collects each "(label)" that begins a line, giving the order in which the source pages were
    // written.
    for (std::size_t at = got.find("\n("); at != std::string::npos; at = got.find("\n(", at + 1))
        pages += got.substr(at + 1, got.find(')', at) - at);
    for (auto at = got.find("%%Page: "); at != std::string::npos; at = got.find("%%Page: ", at + 1))
        sides += got.substr(at, got.find('\n', at) - at + 1);
    // The character before " N3DBMps" is each pagelet's shift, a single digit in this job.
    for (auto at = got.find(" N3DBMps"); at != std::string::npos; at = got.find(" N3DBMps", at + 1))
        shifts += got[at - 1];
    EXPECT_EQ(pages, "(6 6)(7 7)(8 8)(5 5)(4 4)(9 9)(10 10)(3 3)(2 2)(11 11)(12 12)(1 1)");
    EXPECT_EQ(sides, "%%Page: 6 1\n%%Page: 8 2\n%%Page: 4 3\n"
                     "%%Page: 10 4\n%%Page: 2 5\n%%Page: 12 6\n");
    // The innermost sheet's four pagelets shift 4, the middle 2 and the outer 0.
    EXPECT_EQ(shifts, "444422220000");
}

TEST(BookletOutput, SpacingWithoutRoomIsLimited)
{
    // Gutter 742 and creep 100 over 3 sheets use up the Letter sheet's 762
    // points between its margins: imposed with creep 99 (total 19, gutter
    // plus creep 761), the shifts following the creep imposed; the outcome
    // says what was imposed.
    std::string job = kHead;
    for (int i = 1; i <= 12; i++)
        job += page(std::to_string(i) + " " + std::to_string(i));
    BookletJob b;
    b.gutter = 742;
    b.creep = 100;
    BookletOutcome outcome;
    std::string got = impose(job, b, false, &outcome);
    // The line's gutter field is 761, the gutter of 742 plus 19 points of fitted creep.
    EXPECT_NE(got.find(" 15 15 761 0 false true 2 N3DBMi\n"), std::string::npos);
    std::string shifts;
    // Takes the number between "true " and " N3DBMps", which is the shift for each pagelet that
    // carries source content.
    for (auto at = got.find("true "); at != std::string::npos; at = got.find("true ", at + 1))
        if (got.compare(got.find(' ', at + 5), 8, " N3DBMps") == 0)
            shifts += got.substr(at + 5, got.find(' ', at + 5) - at - 5) + ",";
    EXPECT_EQ(shifts, "9,9,9,9,5,5,5,5,0,0,0,0,");
    // The outcome reports the gutter and the fitted creep separately, not their sum.
    EXPECT_EQ(outcome.gutter, 742u);
    EXPECT_EQ(outcome.creep, 99u);
}

TEST(BookletOutput, SpacingWarningsSayWhyAndWhatIsUsed)
{
    struct Case
    {
        const char* name;
        int pages;
        int sheetHeight; // points
        unsigned gutter, creep;
        std::vector<std::string> warnings;
    };
    // The creep warning gives the unfitted total, 4000 over 3 sheets being 800 points, next to the
    // gutter actually used.
    const Case cases[] = {
        {"Letter, gutter 500: pagelets of 131, no warning", 8, 792, 500, 0, {}},
        {"Letter, gutter 800",
         8,
         792,
         800,
         0,
         {"NRVGutter 800 leaves the pages no room on the sheet (792 points long, 762 between its "
          "margins of 15); using 761"}},
        {"A4, creep 4000 over 3 sheets",
         12,
         842,
         24,
         4000,
         {"NRVCreep 4000 over 3 sheets (800 points) with a gutter of 24 leaves the pages no room "
          "on the sheet (842 points long, 812 between its margins of 15); using 3939"}},
        {"Letter, both",
         8,
         792,
         5000,
         30,
         {"NRVGutter 5000 leaves the pages no room on the sheet (792 points long, 762 between its "
          "margins of 15); using 761",
          "NRVCreep 30 over 2 sheets (3 points) with a gutter of 761 leaves the pages no room on "
          "the sheet (792 points long, 762 between its margins of 15); using 9"}},
    };
    for (const Case& c : cases)
    {
        std::string job = kHead;
        for (int i = 1; i <= c.pages; i++)
            job += page(std::to_string(i));
        BookletJob b;
        b.sheetHeight = c.sheetHeight;
        b.gutter = c.gutter;
        b.creep = c.creep;
        BookletOutcome outcome;
        impose(job, b, false, &outcome);
        EXPECT_EQ(spacingWarnings(b, outcome), c.warnings) << c.name;
    }
    // A job printed unimposed was given no spacing at all.
    BookletJob b;
    b.gutter = 5000;
    BookletOutcome outcome;
    // Without %%BeginProlog the job is not imposed, so no warning is given even for gutter 5000.
    impose("%!PS-Adobe-3.0\n" + page("1"), b, false, &outcome);
    EXPECT_TRUE(spacingWarnings(b, outcome).empty());
}

TEST(BookletOutput, PageWithoutSetupGetsItsOwnPagelet)
{
    // Page 2 has no page setup: it is placed in a pagelet of its own, before
    // its content, and written once, whole.
    std::string job = kHead + page("1 1") + "%%Page: 2 2\n(second) p\nshowpage\n" + page("3 3") +
                      "%%Trailer\n%%EOF\n";
    // 3 pages give 4 pagelets in the order 2 3 4 1, so page 2 opens side 1, hence "%%Page: 2 1".
    BookletJob b;
    b.mediaWidth = 612;
    b.mediaHeight = 792;
    std::string got = impose(job, b);
    for (const char* text :
         {"(1 1) p\n",
          "%%Page: 2 1\n%%NRVPagelet: 1 of 2\n0 1 2 612 792 15 15 24 0 false true 2 N3DBMi\n\n"
          "%%BeginPageSetup\n%NRVPageletSetup\n<< /PageSize [612 792] >> setpagedevice\n"
          "true 0 N3DBMps\n\n%%EndPageSetup\n(second) p\nshowpage\n%%NRVPagelet: 2 of 2\n",
          "(3 3) p\n"})
    {
        // Each text must occur exactly once: present, and not also after its first occurrence.
        std::size_t at = got.find(text);
        EXPECT_NE(at, std::string::npos) << text << " missing";
        EXPECT_EQ(got.find(text, at + 1), std::string::npos) << text << " written twice";
    }
    EXPECT_EQ(got.substr(got.size() - 16), "%%Trailer\n%%EOF\n");
}

TEST(BookletOutput, WrapperDroppedNestedPrologWritten)
{
    std::string job = "%!PS-Adobe-3.0\n%%BeginProlog\n(outer) p\n%%EndProlog\n"
                      "%%BeginSetup\n%%EndSetup\n"
                      "%%Page: w 1\n%%BeginPageSetup\n%%EndPageSetup\n"
                      "%%BeginDocument: Pscript_Win_PassThrough\n%!PS-Adobe-3.0\n%%BeginProlog\n"
                      "(inner) p\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n" +
                      page("1 1") + "%%EndDocument\nshowpage\n";
    // Output is expected to begin with the nested document's header and prolog with the procset
    // inserted, and to contain nothing of the outer prolog.
    std::string got = impose(job, BookletJob{});
    EXPECT_EQ(got.rfind("%!PS-Adobe-3.0\n%%BeginProlog\n" + procSet() + "(inner) p\n", 0), 0u)
        << norvi::test::printable(got.substr(0, 80));
    EXPECT_EQ(got.find("(outer)"), std::string::npos);
    // With default settings, page 1's pagelet setup has no page size request.
    EXPECT_NE(got.find("%%NRVPagelet: 2 of 2\n%%BeginPageSetup\ntrue 0 N3DBMps\n\n"
                       "%%EndPageSetup\n(1 1) p"),
              std::string::npos);
}

TEST(BookletOutput, JobsThatCannotBeImposedPassThrough)
{
    // The output of a successful imposition contains the procset marker, so imposing it again must
    // pass it through.
    const std::string imposed = impose(kHead + page("1 1"), BookletJob{});
    const std::string cases[] = {
        imposed,                                           // already imposed
        "%!PS-Adobe-3.0\n" + page("1 1"),                  // no %%BeginProlog
        "%!PS\n%%BeginProlog\n%%BeginSetup\n" + page("1"), // no %%EndSetup
        kHead + "%%Page: 1 1\n%%BeginPageSetup\n",         // truncated in the page setup
        "%",                                               // one byte
        "",                                                // empty
    };
    for (const std::string& job : cases)
    {
        BookletOutcome result;
        // Each of these jobs is expected back byte for byte, with imposed false.
        EXPECT_EQ(impose(job, BookletJob{}, false, &result), job) << norvi::test::printable(job);
        EXPECT_FALSE(result.imposed);
    }
    BookletJob missing;
    missing.path = "/nonexistent/spool";
    norvi::FileDescriptor sink(::open("/dev/null", O_WRONLY));
    JobOutput out(sink.get());
    BookletOutcome outcome;
    // An unreadable spool path is reported as kStatusNotFound.
    EXPECT_EQ(ImposeBooklet(missing, out, outcome), norvi::kStatusNotFound);
}

TEST(BookletOutput, JobBytesQuotedInsertedTextNot)
{
    std::string job = kHead + "%%Page: 1 1\n%%BeginPageSetup\n%%EndPageSetup\n\x04\x1b p\n";
    // The job carries the raw bytes 0x04 and 0x1B; with quoting on, each is expected as a two-byte
    // sequence starting 0x01, while the inserted procset is expected unchanged.
    std::string got = impose(job, BookletJob{}, true);
    EXPECT_EQ(got.rfind("\x01\x4d%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(got.find("\x01\x44\x01\x5b p\n"), std::string::npos);
    EXPECT_NE(got.find(procSet()), std::string::npos);
    // The output is expected to end with the 9-byte sequence that end() writes.
    EXPECT_EQ(got.substr(got.size() - 9), "\x1b%-12345X");
}

TEST(BookletProcSet, FramedAndCrSeparated)
{
    std::string_view p = kBookletProcSet;
    // The procset opens with the "%%NRV N3DBMIncluded" line followed by CR, the marker the scan
    // reports as already imposed.
    EXPECT_EQ(p.rfind("%%NRV N3DBMIncluded\r"
                      "%%BeginResource: procset NRV_3DAKR_PSBookletMaker 2.0\r",
                      0),
              0u);
    EXPECT_TRUE(p.ends_with("\r%%EndResource"));
    // Lines are separated by CR only, with no LF anywhere in the procset.
    EXPECT_EQ(p.find('\n'), std::string_view::npos);
    // Each definition and the failure message the procset is expected to carry must be present.
    for (const char* name :
         {"/N3DBMi", "/N3DBMps", "/N3DBMputmat", "/N3DBMgetmat", "/showpage", "/setpagedevice",
          "/N3DBMrlshpg", "/N3DBMrlspgd", "(N3DBM sp: Failed.)"})
        EXPECT_NE(p.find(name), std::string_view::npos) << name;
}

} // namespace
