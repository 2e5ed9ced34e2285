// Fax cover insertion: cover elements, the splice rule, the converter pipeline (stand-ins and
// CUPS's own).
#include "filter/CoverSheet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "faxdata/WatermarkStore.h"
#include "filter/FaxHeader.h"
#include "filter/Rewriter.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "tests/support/CoverTestSupport.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::filter;
namespace plist = norvi::plist;
using norvi::test::ScopedEnv;
using norvi::test::TempDir;

// ---- the splice rule ------------------------------------------------------

struct SpliceCase
{
    const char* name;
    std::string output;   // what the converters write
    std::string expected; // the document; empty when none is complete
};

// Each case is fed three ways: whole (a piece one byte longer than the output gives a single
// feed), one byte at a time, and in three-byte pieces. The small pieces split a CR LF pair, a
// header line or an %%EOF line across feed calls, so the reader must carry its line state from one
// call to the next.
TEST(CoverDocumentReader, TakesTheHeaderLineToTheFirstLineStartingWithEof)
{
    // Shared body between the header line and the end line; its %%Creator line starts with %% but
    // must not end the document.
    const std::string body = "%%Creator: test\n/x 1 def\n";
    // The kept text runs from the line holding %!PS-Adobe-3.0 through the first line that begins
    // with %%EOF, including that line's own line end. In the CR case, "junk\r" before the header
    // and "after\r" after the end line are both dropped, leaving "%!PS-Adobe-3.0\ra\r%%EOF\r". In
    // the long-line case, %%EOF follows exactly kCoverLineMax bytes on the same line, so it must
    // still not count as a line start at that length.
    const SpliceCase cases[] = {
        {"plain", "%!PS-Adobe-3.0\n" + body + "%%EOF\n", "%!PS-Adobe-3.0\n" + body + "%%EOF\n"},
        {"messages and a UEL before, trailer after",
         "DEBUG: starting\n\x1b%-12345X@PJL JOB\n@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n" +
             body + "%%EOF\n\x1b%-12345X@PJL EOJ\ntrailing\n",
         "%!PS-Adobe-3.0\n" + body + "%%EOF\n"},
        {"UEL on the header line", "\x1b%-12345X%!PS-Adobe-3.0\n" + body + "%%EOF\n",
         "%!PS-Adobe-3.0\n" + body + "%%EOF\n"},
        {"(%%EOF) inside the prolog does not end it",
         "%!PS-Adobe-3.0\ncurrentfile 1(%%EOF)/SubFileDecode filter\nflushfile\n%%EOF\n",
         "%!PS-Adobe-3.0\ncurrentfile 1(%%EOF)/SubFileDecode filter\nflushfile\n%%EOF\n"},
        {"indented %%EOF does not end it", "%!PS-Adobe-3.0\n  %%EOF\n%%EOF\n",
         "%!PS-Adobe-3.0\n  %%EOF\n%%EOF\n"},
        {"CR line ends", "junk\r%!PS-Adobe-3.0\r" + std::string("a\r%%EOF\rafter\r"),
         "%!PS-Adobe-3.0\ra\r%%EOF\r"},
        {"CR LF line ends", "%!PS-Adobe-3.0\r\na\r\n%%EOF\r\nafter\r\n",
         "%!PS-Adobe-3.0\r\na\r\n%%EOF\r\n"},
        {"last line without a line end", "%!PS-Adobe-3.0\na\n%%EOF", "%!PS-Adobe-3.0\na\n%%EOF"},
        {"%%EOF text inside a long line is no line start",
         "%!PS-Adobe-3.0\n" + std::string(kCoverLineMax, 'x') + "%%EOF\n%%EOF\n",
         "%!PS-Adobe-3.0\n" + std::string(kCoverLineMax, 'x') + "%%EOF\n%%EOF\n"},
        {"no header", "%%EOF\nhello\n", ""},
        {"no end", "%!PS-Adobe-3.0\n" + body, ""},
        {"nothing", "", ""},
    };
    for (const SpliceCase& c : cases)
    {
        // Whole, and byte by byte (line ends split across reads).
        for (std::size_t piece : {c.output.size() + 1, std::size_t{1}, std::size_t{3}})
        {
            // A fresh reader for every piece size, so nothing fed in one pass leaks into the next.
            CoverDocumentReader r;
            for (std::size_t i = 0; i < c.output.size(); i += piece)
                r.feed(c.output.data() + i, std::min(piece, c.output.size() - i));
            // finish() comes after the last feed. In the case whose %%EOF has no line end, the
            // document can only be complete once the input is known to have ended.
            r.finish();
            // complete() must be false exactly for the cases whose expected text is empty, so the
            // empty string marks "no document" in this table.
            EXPECT_EQ(r.complete(), !c.expected.empty()) << c.name << ", pieces of " << piece;
            // The document is compared only when it is complete, so a wrong completion state is
            // reported once and not followed by a second mismatch.
            if (r.complete())
            {
                // Both texts go through printable for the failure message, since the cases hold
                // CR, ESC and other control bytes.
                EXPECT_EQ(r.document(), c.expected)
                    << c.name << ", pieces of " << piece << ": got "
                    << norvi::test::printable(r.document()) << ", expected "
                    << norvi::test::printable(c.expected);
            }
        }
    }
}

// ---- cover elements -------------------------------------------------------

// An option dictionary as the decoder builds it from fax job options.
plist::Value
faxOptions(plist::Dictionary fax, plist::Array recipients)
{
    // Top-level options carrying the fax dictionary and the recipient array under their two keys;
    // later tests show that both entries must be present for a cover.
    return plist::Value(plist::Dictionary{
        {"com.norvi.print.FaxOptions", plist::Value(std::move(fax))},
        {"FaxRecipientList", plist::Value(std::move(recipients))},
    });
}

// Builds one recipient dictionary whose values are all texts; a key that is not listed is simply
// absent.
plist::Value
recipient(std::initializer_list<std::pair<const char*, const char*>> fields)
{
    plist::Dictionary d;
    // Structured binding copies each pair of pointers; emplace keeps the first value if a key is
    // repeated.
    for (auto [k, v] : fields)
        d.emplace(k, plist::Value(v));
    return plist::Value(std::move(d));
}

// Ann Ito has both names, the second recipient has only a number, and Berg has only a last name.
// Joined as display names this gives "Ann Ito, , Berg": the number-only recipient adds an empty
// name between the commas.
plist::Array
threeRecipients()
{
    return {recipient({{"FirstName", "Ann"}, {"LastName", "Ito"}, {"FaxNumber", "1"}}),
            recipient({{"FaxNumber", "2"}}), recipient({{"LastName", "Berg"}, {"FaxNumber", "3"}})};
}

TEST(CoverSheetElements, FollowTheFaxOptions)
{
    using V = plist::Value;
    // CoverSheet must be a true boolean; the text "true" gives no cover. ShowRecipients 2 gives
    // the display names under the To: label; 3 gives CustomRecipientText with no label; 1 or
    // absent gives no recipient text and no label, even when LocalizedToLabel is set. SenderName
    // is used only with ShowSender. Empty notes get no notes label.
    struct Case
    {
        const char* name;
        plist::Dictionary fax;
        bool wanted;
        std::string sender, recipients, notes;
        const char* toLabel;    // null: absent
        const char* notesLabel; // null: absent
        // Expected page width in points: 612 when no Size is given, 595 for Size 2 and, in the
        // last case, also for Size 9.
        double pageWidth;
    } cases[] = {
        {"cover off", {{"CoverSheet", V(false)}}, false, "", "", "", nullptr, nullptr, 0},
        {"cover absent", {{"ShowSender", V(true)}}, false, "", "", "", nullptr, nullptr, 0},
        {"cover as text", {{"CoverSheet", V("true")}}, false, "", "", "", nullptr, nullptr, 0},
        {"defaults: no recipient block, Letter",
         {{"CoverSheet", V(true)}, {"LocalizedToLabel", V("To:")}},
         true,
         "",
         "",
         "",
         nullptr,
         nullptr,
         612},
        {"display names, one without names",
         {{"CoverSheet", V(true)}, {"ShowRecipients", V::int32(2)}, {"LocalizedToLabel", V("To:")}},
         true,
         "",
         "Ann Ito, , Berg",
         "",
         "To:",
         nullptr,
         612},
        {"custom text on A4",
         {{"CoverSheet", V(true)},
          {"ShowRecipients", V::int32(3)},
          {"CustomRecipientText", V("All staff")},
          {"Size", V::int32(2)}},
         true,
         "",
         "All staff",
         "",
         nullptr,
         nullptr,
         595},
        {"sender and notes",
         {{"CoverSheet", V(true)},
          {"ShowSender", V(true)},
          {"SenderName", V("Ann")},
          {"SenderPhoneNumber", V("555")},
          {"LocalizedPhoneLabel", V("Phone")},
          {"CoverSheetNotes", V("Call me")},
          {"LocalizedNotesLabel", V("Notes:")},
          {"ShowRecipients", V::int32(1)}},
         true,
         "Ann\nPhone : 555\n",
         "",
         "Call me",
         nullptr,
         "Notes:",
         612},
        {"sender not shown, empty notes keep no label",
         {{"CoverSheet", V(true)},
          {"SenderName", V("Ann")},
          {"CoverSheetNotes", V("")},
          {"LocalizedNotesLabel", V("Notes:")},
          {"Size", V::int32(9)}},
         true,
         "",
         "",
         "",
         nullptr,
         nullptr,
         595},
    };
    // Every case gets the same three recipients, so only the fax dictionary differs from case to
    // case.
    for (const Case& c : cases)
    {
        plist::Value options = faxOptions(c.fax, threeRecipients());
        std::optional<CoverSheetElements> e = coverSheetElements(&options);
        // ASSERT stops the whole test on the first case whose presence is wrong; the checks below
        // dereference e and need it to hold a value.
        ASSERT_EQ(e.has_value(), c.wanted) << c.name;
        if (!e)
            continue;
        EXPECT_EQ(e->senderText, c.sender) << c.name;
        EXPECT_EQ(e->recipientText, c.recipients) << c.name;
        EXPECT_EQ(e->notesText, c.notes) << c.name;
        EXPECT_EQ(e->toLabel.has_value(), c.toLabel != nullptr) << c.name;
        // The label text is compared only when a label is both expected and present; a mismatch in
        // presence was already reported on the line above.
        if (c.toLabel && e->toLabel)
        {
            EXPECT_EQ(*e->toLabel, c.toLabel);
        }
        // Only the presence of the notes label is checked, not its text.
        EXPECT_EQ(e->notesLabel.has_value(), c.notesLabel != nullptr) << c.name;
        EXPECT_EQ(e->page.width, c.pageWidth) << c.name;
        // Each cover here has its watermark pointer dereferenced. With no ShowWatermark and no
        // saved store, its text must be empty.
        EXPECT_EQ(e->watermark->text[0], '\0') << c.name;
    }

    // Either fax entry missing: no cover.
    plist::Value noList(plist::Dictionary{
        {"com.norvi.print.FaxOptions", plist::Value(plist::Dictionary{{"CoverSheet", V(true)}})}});
    // A FaxRecipientList entry is missing here, so CoverSheet true alone still gives no cover.
    EXPECT_FALSE(coverSheetElements(&noList));
    EXPECT_FALSE(coverSheetElements(nullptr));
}

TEST(CoverSheetElements, CoverImageComesFromTheStoreByName)
{
    // The environment variable sends the watermark store to this private folder, so the record
    // saved below and the one the cover reads come from the same place.
    TempDir dir;
    ScopedEnv support("NORVI_MACHINE_SUPPORT_DIR", dir.path().c_str());
    // The record is value-initialised, so every field that is not set below is zero.
    norvi::faxdata::WatermarkRecord r{};
    norvi::faxdata::copyWatermarkText(r.text, "URGENT");
    r.isText = 1;
    r.density = 40;
    // Saved under the fax image store's file name. The cover looks the record up by WatermarkName.
    ASSERT_EQ(norvi::faxdata::saveWatermarkData(norvi::faxdata::kFaxImageStoreFileName, r),
              norvi::kStatusOk);

    // The stored record's text is URGENT. Only a cover with ShowWatermark true and the name URGENT
    // gets that text; a false flag, an unknown name or no name all give empty text.
    struct Case
    {
        const char* name;
        bool show;
        const char* watermarkName;
        const char* expectedText;
    } cases[] = {{"shown", true, "URGENT", "URGENT"},
                 {"not shown", false, "URGENT", ""},
                 {"not in the store", true, "Missing", ""},
                 {"no name", true, nullptr, ""}};
    for (const Case& c : cases)
    {
        plist::Dictionary fax{{"CoverSheet", plist::Value(true)},
                              {"ShowWatermark", plist::Value(c.show)}};
        if (c.watermarkName)
            fax.emplace("WatermarkName", plist::Value(c.watermarkName));
        // An empty recipient array still counts as present, so the cover is built (checked by the
        // ASSERT below).
        plist::Value options = faxOptions(fax, {});
        std::optional<CoverSheetElements> e = coverSheetElements(&options);
        ASSERT_TRUE(e) << c.name;
        // EXPECT_STREQ because the watermark text is a character array ending in a zero byte.
        EXPECT_STREQ(e->watermark->text, c.expectedText) << c.name;
    }
}

// ---- insertion with stand-in converters -----------------------------------

//
// 'FakeConverters' - Stand-ins for pdftops and pstops in a private filter
// folder.  pdftops records its arguments and the first bytes of its file and
// writes the prepared output; pstops records its arguments and copies its
// input.  A private TMPDIR shows which temporary files are left behind.
//
class FakeConverters : public ::testing::Test
{
  public:
    // Declaration order matters: dir_ is built first so that filters_ and tmp_ can be derived from
    // it, and both strings exist before the ScopedEnv members take their c_str().
    TempDir dir_;
    std::string filters_ = dir_.file("filters");
    std::string tmp_ = dir_.file("tmp");
    // Converters are looked up in filters_ for the fixture's lifetime, so only the two scripts
    // below are run.
    ScopedEnv filterDir_{"NORVI_CUPS_FILTER_DIR", filters_.c_str()};
    // The temporary PDF is made under tmp_, which tempFiles() counts.
    ScopedEnv tmpDir_{"TMPDIR", tmp_.c_str()};

    // Also called again for each case in FailuresInsertNothingAndRemoveThePdf, where it restores
    // both scripts and the default output.
    void
    SetUp() override
    {
        std::filesystem::create_directories(filters_);
        std::filesystem::create_directories(tmp_);
        // $6 is the sixth argument: the file that follows the five spooler-style arguments. The
        // script exits with the number in pdftops.status, or 0 when that file is absent.
        writeScript("pdftops",
                    "printf '%s\\n' \"$@\" > \"$d/pdftops.args\"\n"
                    "head -c 5 \"$6\" > \"$d/pdftops.head\"\n"
                    "cat \"$d/output\"\nexit $(cat \"$d/pdftops.status\" 2>/dev/null || echo 0)\n");
        // pstops copies stdin to stdout, so what reaches the splice is exactly what pdftops
        // printed.
        writeScript("pstops", "printf '%s\\n' \"$@\" > \"$d/pstops.args\"\ncat\n");
        // A message line before the header and a line after %%EOF, both of which the splice must
        // drop.
        setOutput("DEBUG: hello\n%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n%%EOF\nafter\n");
    }

    void
    writeScript(const char* name, const std::string& body)
    {
        std::string path = filters_ + "/" + name;
        // Every script sets d to its own folder, where it finds output and pdftops.status and
        // writes its .args file; mode 0755 makes it runnable.
        norvi::test::writeFile(path, "#!/bin/sh\nd=$(dirname \"$0\")\n" + body);
        ::chmod(path.c_str(), 0755);
    }
    void
    setOutput(std::string_view text)
    {
        norvi::test::writeFile(filters_ + "/output", text);
    }
    bool
    ran(const char* name) const
    {
        // A script counts as run once it has written its .args file.
        return std::filesystem::exists(filters_ + "/" + name + ".args");
    }
    std::size_t
    tempFiles() const
    {
        // directory_iterator throws when tmp_ does not exist, which is why one failure case checks
        // that the folder exists before counting.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp_),
                                                      std::filesystem::directory_iterator()));
    }

    // InsertCoverSheet's output for the options.
    std::string
    insert(const plist::Value* options)
    {
        // The inner scope destroys JobOutput and the descriptor before the file is read back.
        std::string path = dir_.file("out");
        {
            norvi::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
            JobOutput out(fd.get());
            InsertCoverSheet(out, options);
        }
        return norvi::test::readFile(path);
    }
};

plist::Value
coverOptions(bool cover)
{
    // With cover true these options give a cover listing the recipients' display names under To:.
    return faxOptions({{"CoverSheet", plist::Value(cover)},
                       {"ShowRecipients", plist::Value::int32(2)},
                       {"LocalizedToLabel", plist::Value("To:")}},
                      threeRecipients());
}

TEST_F(FakeConverters, NoCoverStartsNothingAndLeavesNoFile)
{
    plist::Value off = coverOptions(false);
    // Cover requested but no FaxRecipientList, so no cover is made.
    plist::Value noRecipients(
        plist::Dictionary{{"com.norvi.print.FaxOptions",
                           plist::Value(plist::Dictionary{{"CoverSheet", plist::Value(true)}})}});
    for (const plist::Value* options :
         std::initializer_list<const plist::Value*>{&off, &noRecipients, nullptr})
    {
        // For each option set: nothing is written, neither script ran, and no temporary file was
        // made.
        EXPECT_EQ(insert(options), "");
        EXPECT_FALSE(ran("pdftops"));
        EXPECT_FALSE(ran("pstops"));
        EXPECT_EQ(tempFiles(), 0u);
    }
}

TEST_F(FakeConverters, CoverIsConvertedWithTheSpoolerArgumentsAndSpliced)
{
    plist::Value options = coverOptions(true);
    // The prepared output without its DEBUG line and its trailing "after" line, preceded by one
    // line end written before the spliced document.
    EXPECT_EQ(insert(&options), "\n%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n%%EOF\n");

    std::string pdfArgs = norvi::test::readFile(filters_ + "/pdftops.args");
    // rfind(prefix, 0) == 0 tests that the arguments start with the prefix: the five arguments,
    // then a path inside tmp_ whose file name begins with norvi-cover-.
    std::string prefix = "1\nNorvi\nFaxCover\n1\nmedia=Letter\n" + tmp_ + "/norvi-cover-";
    EXPECT_EQ(pdfArgs.rfind(prefix, 0), 0u) << pdfArgs;
    EXPECT_TRUE(pdfArgs.ends_with(".pdf\n")) << pdfArgs;
    // The file's first five bytes were %PDF- when pdftops read it, so the PDF was complete before
    // the converter started.
    EXPECT_EQ(norvi::test::readFile(filters_ + "/pdftops.head"), "%PDF-");
    // pstops receives the same five arguments but no file, so it reads its input from the pipe.
    EXPECT_EQ(norvi::test::readFile(filters_ + "/pstops.args"),
              "1\nNorvi\nFaxCover\n1\nmedia=Letter\n");
    EXPECT_EQ(tempFiles(), 0u) << "the temporary PDF is removed";
}

TEST_F(FakeConverters, TemporaryFolderNamesReachTheConverterAsOneArgument)
{
    // A folder name that a shell would split, expand and run.
    std::string odd = dir_.file("t m p $(touch pwned) `touch pwned2`; '\"");
    std::filesystem::create_directories(odd);
    ScopedEnv tmp("TMPDIR", odd.c_str());
    plist::Value options = coverOptions(true);
    EXPECT_EQ(insert(&options), "\n%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n%%EOF\n");
    std::string pdfArgs = norvi::test::readFile(filters_ + "/pdftops.args");
    // The path is found exactly at the length of the five argument lines, so the whole folder name
    // arrived as the sixth argument, in one piece.
    EXPECT_EQ(pdfArgs.find(odd + "/norvi-cover-"),
              std::string("1\nNorvi\nFaxCover\n1\nmedia=Letter\n").size());
    EXPECT_EQ(norvi::test::readFile(filters_ + "/pdftops.head"), "%PDF-");
    // The name holds blanks, $(...), backticks, a semicolon and quotes. Neither file exists, so no
    // part of the name was run as a command, in the working folder or in the odd folder.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(odd + "/pwned"));
    // The odd folder is empty again: the temporary PDF was removed and nothing else was created in
    // it.
    EXPECT_TRUE(std::filesystem::is_empty(odd));
}

TEST_F(FakeConverters, FailuresInsertNothingAndRemoveThePdf)
{
    struct Case
    {
        const char* name;
        // Each case breaks one thing in a fixture that has otherwise just been set up.
        void (*setUp)(FakeConverters&);
    } cases[] = {
        {"converter fails",
         [](FakeConverters& f) { norvi::test::writeFile(f.filters_ + "/pdftops.status", "3"); }},
        {"no end line", [](FakeConverters& f) { f.setOutput("%!PS-Adobe-3.0\nshowpage\n"); }},
        {"no header", [](FakeConverters& f) { f.setOutput("Error: cannot convert\n"); }},
        {"second converter missing",
         [](FakeConverters& f) { std::filesystem::remove(f.filters_ + "/pstops"); }},
        {"first converter not executable",
         [](FakeConverters& f) { ::chmod((f.filters_ + "/pdftops").c_str(), 0644); }},
        {"temporary folder missing",
         [](FakeConverters& f) { std::filesystem::remove_all(f.tmp_); }},
    };
    for (const Case& c : cases)
    {
        // SetUp rewrites both scripts and the output, undoing the previous case's output change,
        // pstops removal or chmod. It does not touch pdftops.status, which is removed below
        // instead.
        SetUp();
        c.setUp(*this);
        plist::Value options = coverOptions(true);
        EXPECT_EQ(insert(&options), "") << c.name;
        // With the folder removed, tempFiles() would throw.
        if (std::filesystem::exists(tmp_))
        {
            EXPECT_EQ(tempFiles(), 0u) << c.name;
        }
        // Removing the status file makes the next case's pdftops exit 0 again; removing its .args
        // file clears ran().
        std::filesystem::remove(filters_ + "/pdftops.status");
        std::filesystem::remove(filters_ + "/pdftops.args");
        // Recreates tmp_ after the case that removed it.
        std::filesystem::create_directories(tmp_);
    }
}

// In a fax job the rewrite mark is the second line; the fax header follows it and the cover
// follows the header's end line, so the two insertions the printer's fax firmware reads stay
// together right after the PostScript header line.
TEST_F(FakeConverters, CoverFollowsTheFaxHeaderAfterTheMark)
{
    plist::Value options = coverOptions(true);
    RewriteJob job;
    job.jobType = "FaxPrint";
    job.userName = "ann";
    job.options = &options;
    job.markRewritten = true;
    // statusMonitorDir names a folder that is never created.
    job.statusMonitorDir = dir_.file("none");
    std::string in = dir_.file("in"), path = dir_.file("job");
    norvi::test::writeFile(in, "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n");
    {
        norvi::FileDescriptor input(::open(in.c_str(), O_RDONLY));
        norvi::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        JobOutput out(fd.get());
        JobInput jobIn(input.get());
        LineHashTable table = buildLineHashTable();
        Rewriter r(table, job, out);
        r.run(jobIn);
    }
    // The fax header text ends without a line end and the cover begins with one; one more line end
    // separates the cover's %%EOF line from the rest of the input. Passing 0 as the clock relies
    // on the header text not depending on the clock when the options hold no SendTime.
    EXPECT_EQ(norvi::test::readFile(path), "%!PS-Adobe-3.0\n" + std::string(kRewrittenMark) +
                                               faxHeaderText(&options, 0) +
                                               "\n%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n%%EOF\n"
                                               "\n%%Pages: 1\n%%EndComments\n");
}

TEST_F(FakeConverters, ConvertersThatHangAreStopped)
{
    // exec keeps the shell's process id, so the recorded pid is the sleeping process itself.
    writeScript("pdftops", "echo $$ > \"$d/pid\"\nexec sleep 30\n");
    norvi::test::writeFile(dir_.file("cover.pdf"), "%PDF-1.4\n");
    auto start = std::chrono::steady_clock::now();
    // A 300 ms limit against a 30 s sleep; the conversion must give up and return no document.
    EXPECT_FALSE(convertCoverPdf(filters_, dir_.file("cover.pdf"), std::chrono::milliseconds(300)));
    // A loose bound that is still far below the 30 s the script would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    pid_t pid = static_cast<pid_t>(std::stol(norvi::test::readFile(filters_ + "/pid")));
    // kill with signal 0 only tests for the process; ESRCH means it no longer exists, not even as
    // an unreaped child.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the converter was stopped and reaped";
}

TEST_F(FakeConverters, DrawingThatTakesTooLongIsStopped)
{
    ScopedEnv modules("NORVI_MODULE_DIR", NORVI_HANGING_RENDERER_DIR);
    norvi::TempFile pdf;
    ASSERT_TRUE(pdf.create(tmp_, "cover-", ".pdf"));
    // The rectangle 0, 0, 612, 792 uses the same 612 width that the Letter cases above expect; the
    // remaining entries are left null or empty.
    CoverRenderRequest request{kCoverRequestVersion,
                               pdf.fd(),
                               {0, 0, 612, 792},
                               nullptr,
                               "",
                               nullptr,
                               "",
                               nullptr,
                               "",
                               nullptr};
    auto start = std::chrono::steady_clock::now();
    // Drawing that outlasts the 300 ms limit must end with kStatusFailed.
    EXPECT_EQ(drawCoverWithin(request, std::chrono::milliseconds(300)), norvi::kStatusFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The pid is read back from the PDF file that the request's descriptor refers to.
    pid_t pid = static_cast<pid_t>(std::stol(norvi::test::readFile(pdf.path())));
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the drawing child was stopped and reaped";
}

// ---- CUPS's own converters ------------------------------------------------

TEST(CupsConverters, CoverDocumentEndsAtItsOwnEofLine)
{
    std::string filterDir = norvi::paths::path(norvi::paths::PathId::CupsFilterDir);
    // Skipped unless both of CUPS's converters exist and are executable in that folder.
    if (::access((filterDir + "/pdftops").c_str(), X_OK) != 0 ||
        ::access((filterDir + "/pstops").c_str(), X_OK) != 0)
        GTEST_SKIP() << "CUPS's pdftops and pstops are not installed in " << filterDir;

    TempDir dir;
    norvi::test::CoverTexts t;
    t.fromLabel = "From:";
    t.sender = "Ann Example\n";
    ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("cover.pdf"), norvi::faxdata::coverPageRect(1),
                                           t, nullptr),
              norvi::kStatusOk);
    // Uses the real converters with the default time limit.
    std::optional<std::string> doc = convertCoverPdf(filterDir, dir.file("cover.pdf"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rfind("%!PS-Adobe-3.0", 0), 0u);
    // On failure, the last 200 bytes (or fewer) are shown.
    EXPECT_TRUE(doc->ends_with("\n%%EOF\n"))
        << doc->substr(doc->size() - std::min<std::size_t>(200, doc->size()));
    // "\n%%EOF\n" is 7 bytes, so finding the first "\n%%EOF" at size - 7 means the only line that
    // begins with %%EOF is the last one.
    EXPECT_EQ(doc->find("\n%%EOF"), doc->size() - 7) << "one end line, the last";

    // This machine's converter writes "(%%EOF)" in its prolog: cutting at the
    // first line that merely contains "%%EOF" would lose the page.
    std::size_t inner = doc->find("%%EOF");
    // "%%EOF\n" is 6 bytes: when the first %%EOF is the last line's, this converter wrote no inner
    // one and there is nothing more to check.
    if (inner + 6 == doc->size())
        GTEST_SKIP() << "this converter writes no inner %%EOF";
    std::size_t page = doc->find("\n%%Page: 1 1");
    ASSERT_NE(page, std::string::npos);
    // The page must come after the inner %%EOF text, so a cut at that text would lose it.
    EXPECT_LT(inner, page) << "an inner %%EOF precedes the page";
}

} // namespace
