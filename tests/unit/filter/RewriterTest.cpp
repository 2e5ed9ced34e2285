// The streaming rewriter: insertions at the target lines, line rules, accounting.
#include "filter/Rewriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

#include "faxdata/OptionDecoding.h"
#include "filter/Accounting.h"
#include "filter/FaxHeader.h"
#include "platform/FileUtil.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::filter;

// This is the user-name call inserted after "%%BeginSetup" for "ann", the user that rewrite()
// fills in. It begins with a line feed and goes before the target line's own line end.
const std::string kUserCall = "\n   mark { (ann) /RRCustomProcs /ProcSet findresource /logusername "
                              "get exec } stopped cleartomark";

// Run the rewriter over the input with the job's settings; returns the output.
std::string
rewrite(std::string_view input, RewriteJob job, bool tbcp = false)
{
    norvi::test::TempDir dir;
    norvi::test::writeFile(dir.file("in"), input);
    // Cases that name no user get "ann", which is why kUserCall says (ann). The control-byte test
    // sets its own user and sees that name in the call instead.
    if (!job.userName)
        job.userName = "ann";
    // The status-monitor directory points at a path in the temp dir that is never created, so no
    // case accounts unless it names a real directory, as the accounting test does.
    if (job.statusMonitorDir.empty())
        job.statusMonitorDir = dir.file("no-status-monitor");
    {
        norvi::FileDescriptor in(::open(dir.file("in").c_str(), O_RDONLY));
        norvi::FileDescriptor outFd(::open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0600));
        JobOutput out(outFd.get());
        // start() comes before any byte and end() after run(). With tbcp set, job bytes are quoted
        // and the output is framed.
        out.start(tbcp);
        JobInput jobIn(in.get());
        LineHashTable table = buildLineHashTable();
        Rewriter r(table, job, out);
        r.run(jobIn);
        out.end();
    }
    return norvi::test::readFile(dir.file("out"));
}

// One rewrite case: a name for failure messages, the input, the job settings, and the exact bytes
// expected out.
struct Case
{
    const char* name;
    std::string input;
    RewriteJob job;
    std::string expected;
};

// Name and password follow the job-type feature line, and colorAccess follows the user call after
// setup as norvi$color_pin 4711.
RewriteJob
secureJob()
{
    RewriteJob j;
    j.jobType = "SecurePrint";
    j.jobName = "Q3";
    j.jobPassword = "1234";
    j.colorAccess = "4711";
    return j;
}

RewriteJob
withType(const char* type)
{
    RewriteJob j;
    j.jobType = type;
    return j;
}

TEST(Rewriter, InsertionsAndLineRules)
{
    // The booklet settings come out as three lines after the user call: the booklet flag, the
    // standard-size flag, and the sheet width and height as [842 1191].
    RewriteJob booklet;
    booklet.booklet = true;
    booklet.standardBookletSize = true;
    booklet.bookletSheetWidth = 842;
    booklet.bookletSheetHeight = 1191;
    RewriteJob printWith = withType("PrintWith");
    printWith.printWith = "(a) (b)";
    // Flag "0" turns accounting off for proof print, as the accounting test shows, but the job
    // name is still written.
    RewriteJob proofNoMonitor = withType("ProofPrint");
    proofNoMonitor.jobName = "N";
    proofNoMonitor.statusMonitorFlag = "0";

    // A target matches only as a whole line, from its line start to CR, LF or CR LF. A trailing
    // space, a longer line, text past 256 bytes of one line, or a last line with no line end all
    // fail to match. Each occurrence gets its insertion after the line's content and before its
    // own line end. When PIN or booklet lines follow the user call, an extra line feed leaves an
    // empty line.
    const Case cases[] = {
        {"secure print: name and password after the feature, user and PIN after setup",
         "%!PS-Adobe-3.0\n%%BeginSetup\n%%BeginFeature: *NRVJobType "
         "SecurePrint\ncode\n%%EndSetup\n",
         secureJob(),
         "%!PS-Adobe-3.0\n%%BeginSetup" + kUserCall +
             "\n   userdict /norvi$color_pin 4711 put\n\n"
             "%%BeginFeature: *NRVJobType SecurePrint"
             "\n   userdict /norvi$pdejobname (Q3) put\n   userdict /norvi$pdejobpassword (1234) "
             "put\n"
             "code\n%%EndSetup\n"},
        {"every job-type feature takes the name",
         "%%BeginFeature: *NRVJobType ProofPrint\n%%BeginFeature: *NRVJobType SavedPrint\n"
         "%%BeginFeature: *NRVJobType PersonalSavedPrint\n",
         [] {
             RewriteJob j;
             j.jobName = "J";
             return j;
         }(),
         "%%BeginFeature: *NRVJobType ProofPrint\n   userdict /norvi$pdejobname (J) put\n"
         "%%BeginFeature: *NRVJobType SavedPrint\n   userdict /norvi$pdejobname (J) put\n"
         "%%BeginFeature: *NRVJobType PersonalSavedPrint\n   userdict /norvi$pdejobname (J) put\n"},
        {"proof print without status monitor still gets its name",
         "%%EndProlog\n%%BeginFeature: *NRVJobType ProofPrint\n", proofNoMonitor,
         "%%EndProlog\n%%BeginFeature: *NRVJobType ProofPrint\n   userdict /norvi$pdejobname (N) "
         "put\n"},
        {"print-with list", "%%BeginFeature: *NRVJobType PrintWith\n", printWith,
         "%%BeginFeature: *NRVJobType PrintWith\n   userdict /norvi$jobs [(a) (b)] put\n"},
        {"print-with feature without a list", "%%BeginFeature: *NRVJobType PrintWith\n",
         withType("PrintWith"), "%%BeginFeature: *NRVJobType PrintWith\n"},
        {"booklet settings in table order", "%%BeginSetup\n", booklet,
         "%%BeginSetup" + kUserCall +
             "\n   userdict /norvi$booklet_job true put"
             "\n   userdict /norvi$booklet_pagesize_is_standard true put"
             "\n   userdict /norvi$booklet_pagesize [842 1191] put\n\n"},
        {"fax: page count forced after setup", "%%EndSetup\n", withType("FaxPrint"),
         "%%EndSetup\n<</NumCopies 1>> setpagedevice\n"},
        {"not fax: end of setup unchanged", "%%EndSetup\n", RewriteJob{}, "%%EndSetup\n"},
        {"trailing space defeats a match", "%%BeginSetup \n", RewriteJob{}, "%%BeginSetup \n"},
        {"prefix of a longer line does not match", "%!PS-Adobe-3.0 EPSF-3.0\n%%BeginSetupX\n",
         withType("FaxPrint"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BeginSetupX\n"},
        {"CR LF line ends", "%%BeginSetup\r\n%%EndSetup\r\n", withType("FaxPrint"),
         "%%BeginSetup" + kUserCall + "\r\n%%EndSetup\n<</NumCopies 1>> setpagedevice\r\n"},
        {"CR-only line ends", "x\r%%BeginSetup\rq", RewriteJob{},
         "x\r%%BeginSetup" + kUserCall + "\rq"},
        {"last line without line end is not tested", "a\n%%BeginSetup", RewriteJob{},
         "a\n%%BeginSetup"},
        {"every occurrence inserts", "%%BeginSetup\n%%BeginSetup\n", RewriteJob{},
         "%%BeginSetup" + kUserCall + "\n%%BeginSetup" + kUserCall + "\n"},
        {"a target after a 300-byte line", std::string(300, 'z') + "\n%%BeginSetup\n", RewriteJob{},
         std::string(300, 'z') + "\n%%BeginSetup" + kUserCall + "\n"},
        {"the tail of a long line is not a line start", std::string(256, 'z') + "%%BeginSetup\n",
         RewriteJob{}, std::string(256, 'z') + "%%BeginSetup\n"},
        {"empty input", "", RewriteJob{}, ""},
        {"one byte", "%", RewriteJob{}, "%"},
        {"NUL and binary bytes pass", std::string("\0\xff\x04\n%%BeginSetup\n\0", 18), RewriteJob{},
         std::string("\0\xff\x04\n%%BeginSetup", 16) + kUserCall + std::string("\n\0", 2)},
    };
    for (const Case& c : cases)
    {
        std::string got = rewrite(c.input, c.job);
        EXPECT_EQ(got, c.expected) << c.name << "\n  got      " << norvi::test::printable(got)
                                   << "\n  expected " << norvi::test::printable(c.expected);
    }
}

TEST(Rewriter, OnlyTheJobsOwnHeaderTakesTheFaxHeader)
{
    // Send speed and one recipient's number are decoded into the option tree the fax header is
    // built from. The job holds only its address.
    std::vector<norvi::faxdata::OptionPair> pairs = {
        {"com.norvi.print.FaxOptions..d.SendSpeed..n.", "6"},
        {"FaxRecipientList..a.0..d.FaxNumber..s.", "555-0100"}};
    norvi::plist::Value options = norvi::faxdata::decodeOptionList(pairs);
    RewriteJob fax = withType("FaxPrint");
    fax.options = &options;
    const std::string doc = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EOF\n";
    const std::string embedded = "%%BeginDocument: inner.ps\n" + doc + "%%EndDocument\n";
    // The header follows only the job's own header line. "%!PS-Adobe-3.0" is 14 bytes, so the line
    // feed before "%%NRVbegin" sits at offset 14; after the 31-byte PJL line it sits at 31 + 14 =
    // 45. Later concatenated or embedded documents get no header. An EPSF job gets none at all,
    // not even for the plain header embedded in it.
    struct HeaderCase
    {
        const char* name;
        std::string input;
        std::size_t headers;      // fax headers written
        std::size_t afterLineOne; // the first one follows this many bytes (the job's header)
    } cases[] = {
        {"one document", doc, 1, 14},
        {"fifty concatenated documents",
         [&] {
             std::string s;
             for (int i = 0; i < 50; i++)
                 s += doc;
             return s;
         }(),
         1, 14},
        {"an embedded document", doc + embedded, 1, 14},
        {"a printer-language line before the header", "@PJL ENTER LANGUAGE=POSTSCRIPT\n" + doc, 1,
         45},
        {"an encapsulated job's header is its own: an embedded one gets nothing",
         "%!PS-Adobe-3.0 EPSF-3.0\n" + embedded, 0, 0},
    };
    for (const HeaderCase& c : cases)
    {
        std::string got = rewrite(c.input, fax);
        std::size_t count = 0;
        // The search steps one byte past each find, so every "%%NRVbegin" is counted.
        for (std::size_t at = got.find("%%NRVbegin"); at != std::string::npos;
             at = got.find("%%NRVbegin", at + 1))
            count++;
        EXPECT_EQ(count, c.headers) << c.name << ": " << norvi::test::printable(got);
        if (c.headers)
        {
            EXPECT_EQ(got.find("\n%%NRVbegin"), c.afterLineOne) << c.name;
        }
    }
}

// Text from the job's options and arguments reaches the printer as
// printable ASCII inside PostScript strings: no control byte of it is sent,
// so none can act on the printer's TBCP or PJL layer.
TEST(Rewriter, OptionTextSendsNoControlBytes)
{
    // The names carry raw 0x04, 0x1B and parentheses, but reach the output only as octal escapes
    // (\004, \033) and as \( \). The input's own 0x04 is job bytes and is quoted as 0x01 0x44.
    RewriteJob job = secureJob();
    job.userName = "a\x04\x1b";
    job.jobName = "\x1b%-12345X@PJL (x)";
    std::string got =
        rewrite("\x04\n%%BeginSetup\n%%BeginFeature: *NRVJobType SecurePrint\n", job, true);
    EXPECT_EQ(got,
              "\x01\x4D\x01\x44\n%%BeginSetup\n   mark { (a\\004\\033) /RRCustomProcs /ProcSet "
              "findresource /logusername get exec } stopped cleartomark"
              "\n   userdict /norvi$color_pin 4711 put\n\n"
              "%%BeginFeature: *NRVJobType SecurePrint"
              "\n   userdict /norvi$pdejobname (\\033%-12345X@PJL \\(x\\)) put"
              "\n   userdict /norvi$pdejobpassword (1234) put\n\x1b%-12345X")
        << norvi::test::printable(got);
}

// Pages are the job's own "%%Page:" lines, not an embedded document's; the
// copies the printer makes come from the header's "%RBINumCopies:".
TEST(Rewriter, PagesAndCopies)
{
    struct PageCase
    {
        const char* name;
        std::string input;
        std::vector<unsigned> pages; // numbers reported, in order
        unsigned copies;
    };
    // Nesting of "%%BeginDocument" is tracked. In the second case the "%%Page: 2 2" after b ends
    // is still inside a.eps and is skipped. "(iii) 3" is reported as 3. Copies come only from
    // "%RBINumCopies:" before the first page; "many" and "0" leave the count at 1.
    const PageCase cases[] = {
        {"three pages", "%!PS\n%%Page: 1 1\nx\n%%Page: 2 2\n%%Page: (iii) 3\n", {1, 2, 3}, 1},
        {"embedded document's pages not counted",
         "%%Page: 1 1\n%%BeginDocument: a.eps\n%%Page: 1 1\n%%BeginDocument: b\n%%Page: 1 1\n"
         "%%EndDocument\n%%Page: 2 2\n%%EndDocument\n%%Page: 2 2\n",
         {1, 2},
         1},
        {"printer copies from the header", "%!PS\n%RBINumCopies: 3\r\n%%Page: 1 1\n", {1}, 3},
        {"copies after the first page ignored", "%%Page: 1 1\n%RBINumCopies: 3\n", {1}, 1},
        {"copies not a number", "%RBINumCopies: many\n%RBINumCopies: 0\n", {}, 1},
        {"page line inside a line is no page", "x %%Page: 1 1\n  %%Page: 1 1\n", {}, 1},
    };
    for (const PageCase& c : cases)
    {
        norvi::test::TempDir dir;
        norvi::test::writeFile(dir.file("in"), c.input);
        std::vector<unsigned> pages;
        RewriteJob job;
        job.userName = "ann";
        job.statusMonitorDir = dir.file("none");
        job.onPage = [&pages](unsigned page) { pages.push_back(page); };
        norvi::FileDescriptor in(::open(dir.file("in").c_str(), O_RDONLY));
        // The output is thrown away; only the page callback and the counters are checked.
        norvi::FileDescriptor sink(::open("/dev/null", O_WRONLY));
        JobOutput out(sink.get());
        JobInput jobIn(in.get());
        LineHashTable table = buildLineHashTable();
        Rewriter r(table, job, out);
        r.run(jobIn);
        EXPECT_EQ(pages, c.pages) << c.name;
        EXPECT_EQ(r.pages(), c.pages.size()) << c.name;
        EXPECT_EQ(r.copies(), c.copies) << c.name;
    }
}

// Random jobs of line fragments, targets, binary junk and every kind of line
// end, long enough that lines straddle the read window: with the known
// insertions taken out, the output equals the input byte for byte.
TEST(Rewriter, BytesOutsideInsertionsAreUnchanged)
{
    // Long pieces and binary bytes give lines of many lengths, and the empty line end joins
    // pieces, so targets that do not start a line must stay unmatched. The fixed seed repeats the
    // same input. With no colour PIN and no monitor directory, the user call, name and password
    // are the only insertions.
    const std::string pieces[] = {"%%BeginSetup",
                                  "%%EndSetup",
                                  "%!PS-Adobe-3.0",
                                  "%%EndProlog",
                                  "%%BeginFeature: *NRVJobType SecurePrint",
                                  "0 0 moveto",
                                  std::string(255, 'l'),
                                  std::string(1000, 'm'),
                                  std::string("\0\x04\x1b\xff", 4),
                                  "%%Page: 1 1"};
    const std::string ends[] = {"\n", "\r", "\r\n", "\n\n", ""};
    std::mt19937 rng(1234);
    RewriteJob job;
    job.jobType = "SecurePrint";
    job.jobName = "NAME";
    job.jobPassword = "PW";

    for (int round = 0; round < 4; round++)
    {
        std::string input;
        while (input.size() < 200000)
            input += pieces[rng() % std::size(pieces)] + ends[rng() % std::size(ends)];
        std::string got = rewrite(input, job);
        for (const std::string& insertion :
             {kUserCall, std::string("\n   userdict /norvi$pdejobname (NAME) put"),
              std::string("\n   userdict /norvi$pdejobpassword (PW) put")})
        {
            // Every copy of each insertion is removed. No piece contains "userdict" or
            // "RRCustomProcs", so only inserted text goes.
            for (std::size_t at; (at = got.find(insertion)) != std::string::npos;)
                got.erase(at, insertion.size());
        }
        // Sizes are asserted first so a mismatch stops the round. Equality is checked as a bool so
        // a failure does not print two 200 KB strings.
        ASSERT_EQ(got.size(), input.size()) << "round " << round;
        EXPECT_TRUE(got == input) << "round " << round;
    }
}

TEST(Rewriter, AccountingBlockAndRecord)
{
    norvi::test::TempDir dir;
    // The file name carries the user "ann" and the queue "Office"; without this file no accounting
    // happens.
    std::string monitor = dir.file("TWKPrint_ann_Office.txt");
    const std::string job = "%!PS-Adobe-3.0\n%%BeginProlog\n%%EndProlog\n%%EndProlog\n";

    // A block is expected for a job with no type and no flag, and for proof print with flag "1".
    // Flag "0", secure print, or a missing monitor file give none, even for a Normal job with flag
    // "1".
    struct AcctCase
    {
        const char* name;
        const char* jobType;
        const char* flag;
        bool monitorExists;
        bool expectBlock;
    } cases[] = {
        {"normal job (type absent), flag absent", nullptr, nullptr, true, true},
        {"proof print, flag 1", "ProofPrint", "1", true, true},
        {"proof print, flag 0", "ProofPrint", "0", true, false},
        {"secure print never accounts", "SecurePrint", "1", true, false},
        {"no status-monitor file", "Normal", "1", false, false},
    };
    for (const AcctCase& c : cases)
    {
        ::unlink(monitor.c_str());
        if (c.monitorExists)
            norvi::test::writeFile(monitor, "");
        RewriteJob j;
        j.jobType = c.jobType;
        j.statusMonitorFlag = c.flag;
        j.jobId = "42";
        j.queueName = "Office";
        j.title = "Report";
        j.statusMonitorDir = dir.path();
        std::string got = rewrite(job, j);

        // A line break follows "mark {" in the accounting block, which sets it apart from the
        // one-line user-name call.
        std::size_t block = got.find("mark {\n/RRCustomProcs");
        EXPECT_EQ(block != std::string::npos, c.expectBlock) << c.name;
        if (!c.expectBlock)
        {
            if (c.monitorExists)
            {
                EXPECT_EQ(norvi::test::readFile(monitor).size(), 0u) << c.name;
            }
            continue;
        }
        // Directly before the first "%%EndProlog", once.
        std::size_t end = got.find("} stopped cleartomark\n%%EndProlog\n");
        EXPECT_NE(end, std::string::npos) << c.name;
        EXPECT_EQ(got.find("mark {", block + 1), std::string::npos) << c.name << ": written once";
        EXPECT_NE(got.find("(8ann" + std::string(36, ' ')), std::string::npos) << c.name;

        std::string record = norvi::test::readFile(monitor);
        // The user field fills bytes 0 to 39. Job id "42" is stored as the byte value 42 at offset
        // 64. The queue starts at 68 and the title at 196, each NUL-ended, and the user name again
        // at 324.
        ASSERT_EQ(record.size(), kAccountingRecordSize) << c.name;
        EXPECT_EQ(record.substr(0, 40), "8ann" + std::string(36, ' '));
        EXPECT_EQ(record[64], 42);
        EXPECT_EQ(record.substr(68, 7), std::string("Office\0", 7));
        EXPECT_EQ(record.substr(196, 7), std::string("Report\0", 7));
        EXPECT_EQ(record.substr(324, 4), std::string("ann\0", 4));
    }
}

// A user name of "../q/x" with monitor directory q writes no block and leaves the file in q empty.
// The job passes unchanged.
TEST(Rewriter, UnsafeNamesOpenNothing)
{
    norvi::test::TempDir dir;
    ::mkdir(dir.file("q").c_str(), 0755);
    norvi::test::writeFile(dir.file("q/TWK_x.txt"), "");
    RewriteJob j;
    j.userName = "../q/x";
    j.jobId = "1";
    j.queueName = "Office";
    j.title = "T";
    j.statusMonitorDir = dir.file("q");
    std::string got = rewrite("%%EndProlog\n", j);
    EXPECT_EQ(got, "%%EndProlog\n");
    EXPECT_EQ(norvi::test::readFile(dir.file("q/TWK_x.txt")), "");
}

} // namespace

namespace
{

// The mark goes after the job's own header line only, and a job start is recognised by it
// only among its header comments.
TEST(Rewriter, RewriteMark)
{
    RewriteJob marked;
    marked.markRewritten = true;
    // The mark is written once: a line feed and the mark after the first line's content, then that
    // line's own line end, so CR LF input gives "%!PS\n", the mark, "\r\n". The second
    // "%!PS-Adobe-3.0" gets nothing. No mark appears without markRewritten, or when any byte
    // precedes the header.
    const std::string mark(kRewrittenMark);
    EXPECT_EQ(rewrite("%!PS-Adobe-3.0\n%%Title: x\n%!PS-Adobe-3.0\n", marked),
              "%!PS-Adobe-3.0\n" + mark + "\n%%Title: x\n%!PS-Adobe-3.0\n");
    EXPECT_EQ(rewrite("%!PS\r\nshowpage\r\n", marked), "%!PS\n" + mark + "\r\nshowpage\r\n");
    EXPECT_EQ(rewrite("%!PS-Adobe-3.0\n%%Title: x\n", RewriteJob{}),
              "%!PS-Adobe-3.0\n%%Title: x\n");
    // A header that does not begin the input (binary data, a prefix) takes no mark.
    EXPECT_EQ(rewrite("\x1b%-12345X\n%!PS-Adobe-3.0\n", marked), "\x1b%-12345X\n%!PS-Adobe-3.0\n");
    EXPECT_EQ(rewrite("x%!PS\n", marked), "x%!PS\n");
    // Passing through: nothing inserted, not even the user-name call; pages still counted.
    RewriteJob through = secureJob();
    through.passThrough = true;
    through.markRewritten = true;
    unsigned pages = 0;
    through.onPage = [&pages](unsigned) { pages++; };
    const std::string job = "%!PS-Adobe-3.0\n" + mark +
                            "\n%%BeginSetup\n%%EndSetup\n"
                            "%%BeginFeature: *NRVJobType SecurePrint\n%%Page: 1 1\n%%Page: 2 2\n";
    EXPECT_EQ(rewrite(job, through), job);
    EXPECT_EQ(pages, 2u);
    // What the filter writes, it recognises.
    EXPECT_EQ(carriesRewrittenMark(rewrite("%!PS-Adobe-3.0\n%%Pages: 1\n", marked)), true);

    // A fax job: the mark is the second line, before the fax header, whose bytes and place
    // after the header line are those of a job without the mark.
    std::vector<norvi::faxdata::OptionPair> pairs = {
        {"com.norvi.print.FaxOptions..d.SendSpeed..n.", "6"},
        {"FaxRecipientList..a.0..d.FaxNumber..s.", "555-0100"}};
    // The mark goes between the header line and the fax header. Removing the line feed and the
    // mark leaves exactly the unmarked fax output. With CR LF input, the inserted parts use LF and
    // the original "\r\n" follows them.
    norvi::plist::Value options = norvi::faxdata::decodeOptionList(pairs);
    RewriteJob fax = withType("FaxPrint");
    fax.options = &options;
    RewriteJob faxMarked = fax;
    faxMarked.markRewritten = true;
    const std::string faxJob = "%!PS-Adobe-3.0\n%%EndComments\n%%EndSetup\n";
    const std::string faxHeader = faxHeaderText(&options, 0);
    std::string got = rewrite(faxJob, faxMarked);
    EXPECT_EQ(got, "%!PS-Adobe-3.0\n" + mark + faxHeader +
                       "\n%%EndComments\n%%EndSetup\n<</NumCopies 1>> setpagedevice\n")
        << norvi::test::printable(got);
    std::string unmarked = got;
    unmarked.erase(unmarked.find("\n" + mark), mark.size() + 1);
    EXPECT_EQ(unmarked, rewrite(faxJob, fax)) << "everything else as without the mark";
    EXPECT_EQ(carriesRewrittenMark(got), true);
    EXPECT_EQ(rewrite("%!PS-Adobe-3.0\r\n%%EndComments\r\n", faxMarked),
              "%!PS-Adobe-3.0\n" + mark + faxHeader + "\r\n%%EndComments\r\n")
        << "CR LF: the header line's own line end follows the insertions, as before";

    // The answer is true only for the mark on its own line among header comments after a "%!PS"
    // first line, a fax header included. It is false after "%%EndComments", after a non-comment
    // line, when the first line is not such a header, or past kRewrittenMarkWindow bytes. It stays
    // nullopt while the last line is partial or the comments may go on.
    struct Start
    {
        const char* name;
        std::string text;
        std::optional<bool> marked; // nothing: undecided, more of the job is needed
    } starts[] = {
        {"after the header line", "%!PS-Adobe-3.0\n" + mark + "\n", true},
        {"among other header comments (as CUPS's PostScript filter leaves it)",
         "%!PS-Adobe-3.0\n%%Title: x\n%%For: (ann)\n" + mark + "\n%%EndComments\n", true},
        {"CR LF line ends", "%!PS-Adobe-3.0\r\n%%Title: x\r\n" + mark + "\r\n", true},
        {"CR line ends", "%!PS-Adobe-3.0\r" + mark + "\r", true},
        {"the second line, before a fax header",
         "%!PS-Adobe-3.0\n" + mark +
             "\n%%NRVbegin\n%%OID_ATT_FAX_RESOLUTION 1;\n%%NRVend\n"
             "%!PS-Adobe-3.0\n",
         true},
        {"after a fax header and before the cover, where older versions wrote it",
         "%!PS-Adobe-3.0\n%%NRVbegin\n%%OID_ATT_FAX_RESOLUTION 1;\n"
         "%%OID_ATT_FAX_DESTINATION_PHONE \"5550100\";\n%%NRVend\n" +
             mark + "\n%!PS-Adobe-3.0\n%%Pages: 1\n",
         true},
        {"no mark", "%!PS-Adobe-3.0\n%%Title: x\n%%EndComments\n", false},
        {"after the header comments", "%!PS-Adobe-3.0\n%%EndComments\n" + mark + "\n", false},
        {"after the first line that is no comment", "%!PS-Adobe-3.0\n/x 1 def\n" + mark + "\n",
         false},
        {"not a PostScript job", "%%Title: x\n" + mark + "\n", false},
        {"as the job's first line", mark + "\n", false},
        {"a partial last line", "%!PS-Adobe-3.0\n" + mark, std::nullopt},
        {"a partial first line", "%!PS-Ado", std::nullopt},
        {"decided before the header comments end", "%!PS-Adobe-3.0\n/x 1 def\n%%Tit", false},
        {"a longer line, then the comments end", "%!PS-Adobe-3.0\n" + mark + "X\n%%EndComments\n",
         false},
        {"a longer line, the comments going on", "%!PS-Adobe-3.0\n" + mark + "X\n", std::nullopt},
        {"beyond the searched window",
         "%!PS-Adobe-3.0\n" + std::string(kRewrittenMarkWindow, '%') + "\n" + mark + "\n", false},
        {"a partial line that fills the window",
         "%!PS-Adobe-3.0\n%" + std::string(kRewrittenMarkWindow, 'x'), false},
        {"empty", "", std::nullopt},
    };
    for (const Start& s : starts)
        EXPECT_EQ(carriesRewrittenMark(s.text), s.marked) << s.name;
}

} // namespace
