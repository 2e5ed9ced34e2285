// The Printer Application's job attributes: the checks and the options they become.
#include "printer-app/JobAttributes.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/CupsHandles.h"
#include "printer-app/JobPipeline.h"

namespace norvi::printerapp
{
namespace
{

using IppPtr = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// Returns an owned, empty IPP message that ippDelete frees when the pointer goes.
IppPtr
newIpp()
{
    return IppPtr(ippNew(), &ippDelete);
}

// Adapts an IPP message to an AttributeLookup that matches a name under any tag. A null message
// gives a lookup that answers null for every name, which stands for a job or printer with no
// attributes at all.
AttributeLookup
lookupIn(ipp_t* ipp)
{
    return [ipp](const char* name) {
        return ipp ? ippFindAttribute(ipp, name, IPP_TAG_ZERO) : nullptr;
    };
}

// The value of one option in the list, or "<none>".
std::string
optionValue(const JobOptionList& options, const std::string& name)
{
    for (const auto& [n, v] : options)
        if (n == name)
            return v;
    return "<none>";
}

std::string
ppdPath()
{
    // The PPD is read from the source tree given by NORVI_SOURCE_DIR, so these tests need that
    // macro defined when built.
    return std::string(NORVI_SOURCE_DIR) + "/ppd/norvi-c4500.ppd";
}

// One job's attributes as a builder: a keyword, text, integer or boolean each.
struct Attr
{
    const char* name;
    ipp_tag_t tag;
    std::string text;
    int number = 0;
};

// The tag picks the adder. Integer and boolean attributes take number, and a boolean casts it to
// char, so 1 is true. An octet string takes text with its explicit size so an embedded NUL
// survives, and every other tag adds text as a string with no language.
IppPtr
jobWith(std::initializer_list<Attr> attrs)
{
    IppPtr ipp = newIpp();
    for (const Attr& a : attrs)
    {
        if (a.tag == IPP_TAG_INTEGER)
            ippAddInteger(ipp.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, a.name, a.number);
        else if (a.tag == IPP_TAG_BOOLEAN)
            ippAddBoolean(ipp.get(), IPP_TAG_JOB, a.name, static_cast<char>(a.number));
        else if (a.tag == IPP_TAG_STRING)
            ippAddOctetString(ipp.get(), IPP_TAG_JOB, a.name, a.text.data(),
                              static_cast<int>(a.text.size()));
        else
            ippAddString(ipp.get(), IPP_TAG_JOB, a.tag, a.name, nullptr, a.text.c_str());
    }
    return ipp;
}

// Holding an IppPtr makes each case move-only, so the cases are moved into the vector as
// temporaries.
struct RejectCase
{
    const char* what;
    IppPtr job;
    const char* attribute; // the attribute named in the error
};

TEST(JobAttributes, RefusesWhatTheFilterWouldNotTake)
{
    std::vector<RejectCase> cases;
    cases.push_back({"unknown job type", jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "stapled"}}),
                     kNorviJobType});
    cases.push_back({"secure without password",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "secure-print"}}),
                     kNorviJobPassword});
    cases.push_back({"personal saved without password",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "personal-saved-print"}}),
                     kNorviJobPassword});
    // A three-digit password is refused, while the four-digit "0042" and "9876" in the mapping
    // test pass.
    cases.push_back({"saved with a 3-digit password",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "saved-print"},
                              {kNorviJobPassword, IPP_TAG_TEXT, "123"}}),
                     kNorviJobPassword});
    // The standard job-password is checked as well and must be digits; the error then names
    // job-password, not the vendor password attribute.
    cases.push_back({"proof with a job-password of letters",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "proof-print"},
                              {kIppJobPassword, IPP_TAG_STRING, "abcd"}}),
                     kIppJobPassword});
    // An encrypted job-password is refused, and the error names the encryption attribute, not the
    // password.
    cases.push_back({"encrypted job-password",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "secure-print"},
                              {kIppJobPassword, IPP_TAG_STRING, "1234"},
                              {kIppJobPasswordEncryption, IPP_TAG_KEYWORD, "sha2-256"}}),
                     kIppJobPasswordEncryption});
    cases.push_back(
        {"PIN of five digits", jobWith({{kNorviColorPin, IPP_TAG_TEXT, "12345"}}), kNorviColorPin});
    cases.push_back({"job name with a control character",
                     jobWith({{kNorviJobName, IPP_TAG_NAME, "Q3\x07report"}}), kNorviJobName});
    // jobWith keeps the NUL because octet strings are added with their explicit length.
    cases.push_back({"cover notes as an octet string holding a NUL",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "fax-print"},
                              {kNorviFaxNumber, IPP_TAG_TEXT, "5551234"},
                              {kNorviFaxCoverNotes, IPP_TAG_STRING, std::string("a\0b", 3)}}),
                     kNorviFaxCoverNotes});
    cases.push_back({"job name of 129 bytes",
                     jobWith({{kNorviJobName, IPP_TAG_NAME, std::string(129, 'n')}}),
                     kNorviJobName});
    cases.push_back({"print-with of words", jobWith({{kNorviPrintWith, IPP_TAG_TEXT, "twelve"}}),
                     kNorviPrintWith});
    cases.push_back({"negative print-with id",
                     jobWith({{kNorviPrintWith, IPP_TAG_INTEGER, "", -3}}), kNorviPrintWith});
    // One past kMaxBookletGutter, so the bound itself is exclusive of this value.
    cases.push_back({"booklet gutter too wide",
                     jobWith({{kNorviBooklet, IPP_TAG_BOOLEAN, "", 1},
                              {kNorviBookletGutter, IPP_TAG_INTEGER, "", kMaxBookletGutter + 1}}),
                     kNorviBookletGutter});
    // Booklet and fax are mutually exclusive even when the fax is otherwise complete.
    cases.push_back({"booklet of a fax",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "fax-print"},
                              {kNorviFaxNumber, IPP_TAG_TEXT, "5551234"},
                              {kNorviBooklet, IPP_TAG_BOOLEAN, "", 1}}),
                     kNorviBooklet});
    // A0 is not among the sizes targetSizeKeywords takes from this PPD.
    cases.push_back({"booklet target not a size of the printer",
                     jobWith({{kNorviBooklet, IPP_TAG_BOOLEAN, "", 1},
                              {kNorviBookletTargetSize, IPP_TAG_KEYWORD, "iso_a0_841x1189mm"}}),
                     kNorviBookletTargetSize});
    cases.push_back({"fax without a number",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "fax-print"}}), kNorviFaxNumber});
    cases.push_back({"fax number with letters",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "fax-print"},
                              {kNorviFaxNumber, IPP_TAG_TEXT, "call-me"}}),
                     kNorviFaxNumber});
    // A fax number is refused on any job that is not fax-print.
    cases.push_back({"fax number on a normal job",
                     jobWith({{kNorviFaxNumber, IPP_TAG_TEXT, "5551234"}}), kNorviFaxNumber});
    cases.push_back({"dialling prefix of five",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "fax-print"},
                              {kNorviFaxNumber, IPP_TAG_TEXT, "5551234"},
                              {kNorviFaxDialingPrefix, IPP_TAG_TEXT, "90000"}}),
                     kNorviFaxDialingPrefix});
    cases.push_back({"unknown send speed",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "fax-print"},
                              {kNorviFaxNumber, IPP_TAG_TEXT, "5551234"},
                              {kNorviFaxSendSpeed, IPP_TAG_KEYWORD, "warp"}}),
                     kNorviFaxSendSpeed});
    // The type is checked: a text "yes" is refused even though a boolean true is accepted.
    cases.push_back(
        {"booklet as a text", jobWith({{kNorviBooklet, IPP_TAG_TEXT, "yes"}}), kNorviBooklet});

    PPDFile ppd(ppdOpenFile(ppdPath().c_str()));
    ASSERT_TRUE(ppd) << ppdPath();
    for (RejectCase& c : cases)
    {
        // The list starts with one option, and the size check below requires a refusal to leave it
        // as it was, with nothing appended.
        JobOptionList options{{"media", "na_letter_8.5x11in"}};
        AttributeError error;
        // Null defaults mean the printer supplies none, so only the job's own attributes decide.
        EXPECT_EQ(MapJobAttributes(lookupIn(c.job.get()), nullptr, ppd.get(), &options, &error),
                  kStatusBadInput)
            << c.what;
        EXPECT_EQ(error.attribute, c.attribute) << c.what << ": got " << error.attribute;
        EXPECT_FALSE(error.message.empty()) << c.what;
        EXPECT_EQ(options.size(), 1u) << c.what << ": options appended on failure";
    }
}

TEST(JobAttributes, MapsEveryFeatureToTheFilterOptions)
{
    PPDFile ppd(ppdOpenFile(ppdPath().c_str()));
    ASSERT_TRUE(ppd);
    struct Case
    {
        const char* what;
        IppPtr job;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    std::vector<Case> cases;
    // The backslash in the name is written as the octal escape \134 while the digits after it pass
    // unchanged. The job-password keeps its leading zeros because it is taken as text.
    cases.push_back({"secure print with job-password and a backslash in the name",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "secure-print"},
                              {kNorviJobName, IPP_TAG_NAME, "Q3\\101"},
                              {kIppJobPassword, IPP_TAG_STRING, "0042"},
                              {kNorviColorPin, IPP_TAG_TEXT, "9876"}}),
                     {{"NRVJobType", "SecurePrint"},
                      {"NRVJobName", "Q3\\134101"},
                      {"NRVJobPassword", "0042"},
                      {"NRVColorAccess", "9876"}}});
    // Personal, proof and saved print are accepted without a password, and then no NRVJobPassword
    // option is emitted at all.
    cases.push_back({"personal print needs no password",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "personal-print"}}),
                     {{"NRVJobType", "PersonalPrint"}, {"NRVJobPassword", "<none>"}}});
    cases.push_back({"proof print without a password",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "proof-print"}}),
                     {{"NRVJobType", "ProofPrint"}, {"NRVJobPassword", "<none>"}}});
    cases.push_back({"saved print without a password",
                     jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "saved-print"}}),
                     {{"NRVJobType", "SavedPrint"}, {"NRVJobPassword", "<none>"}}});
    IppPtr printWith = jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "print-with"}});
    // Three ids in one attribute become one option joined by commas in the given order. An id of 0
    // is accepted, although a negative one is refused.
    ippAddIntegers(printWith.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, kNorviPrintWith, 3,
                   std::array<int, 3>{0, 12, 7}.data());
    cases.push_back({"print-with ids",
                     std::move(printWith),
                     {{"NRVJobType", "PrintWith"}, {"PrintWith", "0,12,7"}}});
    // Booleans map to "true", integers to their decimal text, and the page-border option is
    // emitted as "false" though the job does not mention it. The A4 target becomes "4".
    cases.push_back({"booklet with A4 target",
                     jobWith({{kNorviBooklet, IPP_TAG_BOOLEAN, "", 1},
                              {kNorviBookletGutter, IPP_TAG_INTEGER, "", 36},
                              {kNorviBookletCreep, IPP_TAG_INTEGER, "", 5},
                              {kNorviBookletRightToLeft, IPP_TAG_BOOLEAN, "", 1},
                              {kNorviBookletTargetSize, IPP_TAG_KEYWORD, "iso_a4_210x297mm"}}),
                     {{"NRVEnableBooklet", "true"},
                      {"NRVGutter", "36"},
                      {"NRVCreep", "5"},
                      {"NRVRightToLeft", "true"},
                      {"NRVPrintPageBorders", "false"},
                      {"NRVTargetPaperSize", "4"}}});
    // Two numbers in one attribute become recipients 0 and 1. The single recipient name pairs only
    // with index 0. SendSpeed "automatic" maps to 6, and ShowSender comes out true although the
    // job gives no such attribute.
    IppPtr fax = jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "fax-print"},
                          {kNorviFaxCover, IPP_TAG_BOOLEAN, "", 1},
                          {kNorviFaxSendSpeed, IPP_TAG_KEYWORD, "automatic"},
                          {kNorviFaxSenderName, IPP_TAG_NAME, "Front desk"}});
    const char* numbers[] = {"5551234", "9,5556789"};
    ippAddStrings(fax.get(), IPP_TAG_JOB, IPP_TAG_TEXT, kNorviFaxNumber, 2, nullptr, numbers);
    ippAddString(fax.get(), IPP_TAG_JOB, IPP_TAG_NAME, kNorviFaxRecipientName, nullptr, "Ann");
    cases.push_back({"fax with two recipients and a cover",
                     std::move(fax),
                     {{"NRVJobType", "FaxPrint"},
                      {"FaxRecipientList..a.0..d.FaxNumber..s.", "5551234"},
                      {"FaxRecipientList..a.0..d.LastName..s.", "Ann"},
                      {"FaxRecipientList..a.1..d.FaxNumber..s.", "9,5556789"},
                      {"com.norvi.print.FaxOptions..d.CoverSheet..b.", "true"},
                      {"com.norvi.print.FaxOptions..d.SendSpeed..n.", "6"},
                      {"com.norvi.print.FaxOptions..d.SenderName..s.", "Front desk"},
                      {"com.norvi.print.FaxOptions..d.ShowSender..b.", "true"}}});

    for (Case& c : cases)
    {
        JobOptionList options;
        AttributeError error;
        ASSERT_EQ(MapJobAttributes(lookupIn(c.job.get()), nullptr, ppd.get(), &options, &error),
                  kStatusOk)
            << c.what << ": " << error.message;
        // Only the listed options are checked; the mapping may emit others as well.
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(optionValue(options, name), value) << c.what << ": option " << name;
    }
}

TEST(JobAttributes, PrinterDefaultsFillWhatTheJobLeavesOutButNeverThePassword)
{
    IppPtr defaults = newIpp();
    ippAddString(defaults.get(), IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-job-type-default",
                 nullptr, "secure-print");
    ippAddString(defaults.get(), IPP_TAG_PRINTER, IPP_TAG_TEXT, "norvi-job-password-default",
                 nullptr, "1111");
    ippAddOutOfBand(defaults.get(), IPP_TAG_PRINTER, IPP_TAG_NOVALUE, "norvi-color-pin-default");

    // The default job type needs a password, and a default password is never used.
    JobOptionList options;
    AttributeError error;
    // With no job attributes the default type secure-print applies, and the default password
    // "1111" is not taken, so the job is refused for lacking a password.
    EXPECT_EQ(
        MapJobAttributes(lookupIn(nullptr), lookupIn(defaults.get()), nullptr, &options, &error),
        kStatusBadInput);
    EXPECT_EQ(error.attribute, kNorviJobPassword);

    // The job's own type wins over the default.
    IppPtr job = jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "normal"}});
    // The options list is reused; the refused call above appended nothing to it. The job's
    // "normal" wins over the default type, and the no-value pin default emits no NRVColorAccess.
    EXPECT_EQ(
        MapJobAttributes(lookupIn(job.get()), lookupIn(defaults.get()), nullptr, &options, &error),
        kStatusOk);
    EXPECT_EQ(optionValue(options, "NRVJobType"), "Normal");
    EXPECT_EQ(optionValue(options, "NRVColorAccess"), "<none>");
}

TEST(JobAttributes, DefaultsAsTheStateFileGivesThemBackAreNoDefaults)
{
    // After a restart PAPPL 1.3 reads an empty text default back as an empty text and a
    // "no-value" print-with default as the number 0: neither may change or refuse a job.
    IppPtr defaults = newIpp();
    // Empty text defaults and a print-with default of 0 must behave as if no default were set:
    // nothing is emitted and nothing is refused.
    for (const char* name : {"norvi-job-name-default", "norvi-color-pin-default",
                             "norvi-fax-sender-name-default", "norvi-fax-number-default"})
        ippAddString(defaults.get(), IPP_TAG_PRINTER, IPP_TAG_TEXT, name, nullptr, "");
    ippAddInteger(defaults.get(), IPP_TAG_PRINTER, IPP_TAG_INTEGER, "norvi-print-with-default", 0);

    JobOptionList options;
    AttributeError error;
    IppPtr job = jobWith({{kNorviJobType, IPP_TAG_KEYWORD, "normal"}});
    ASSERT_EQ(
        MapJobAttributes(lookupIn(job.get()), lookupIn(defaults.get()), nullptr, &options, &error),
        kStatusOk)
        << error.message;
    EXPECT_EQ(optionValue(options, "PrintWith"), "<none>");
    EXPECT_EQ(optionValue(options, "NRVJobName"), "<none>");
    EXPECT_EQ(optionValue(options, "NRVColorAccess"), "<none>");
}

TEST(JobAttributes, EncodedOptionListReadsBackTheSame)
{
    JobOptionList options{{"NRVJobName", "it's a \"test\" \\ with blanks"},
                          {"PrintWith", "0,12,7"},
                          {"empty", ""},
                          {"bad name", "dropped"}};
    // The encoded text must parse back with cupsParseOptions-style parsing. The apostrophe, the
    // quotes, the backslash and the blanks must survive, the empty value must be kept, and the
    // name with a blank must be dropped. That gives three options, and because the dropped entry
    // is last, the first three entries can be checked by index.
    std::string text = EncodeOptionList(options);
    CupsOptions parsed(text.c_str());
    EXPECT_EQ(parsed.count(), 3);
    for (std::size_t i = 0; i < 3; i++)
    {
        const char* value = parsed.get(options[i].first.c_str());
        ASSERT_NE(value, nullptr) << options[i].first;
        EXPECT_EQ(std::string(value), options[i].second) << "got " << value;
    }
}

TEST(JobAttributes, TargetSizesAndAddresses)
{
    PPDFile ppd(ppdOpenFile(ppdPath().c_str()));
    // The list always starts with "none", then the PPD's sizes, leaving out its custom size.
    // Without a PPD only "none" remains.
    std::vector<std::string> sizes = targetSizeKeywords(ppd.get());
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], "none");
    EXPECT_EQ(sizes[1], "na_letter_8.5x11in");
    // Every real size, the last one (A5) too; the PPD's custom size is no target.
    EXPECT_EQ(sizes.size(), 7u);
    EXPECT_EQ(sizes.back(), "iso_a5_148x210mm");
    EXPECT_EQ(targetSizeKeywords(nullptr).size(), 1u);

    struct
    {
        const char* uri;
        const char* address;
    } cases[] = {{"socket://10.0.0.2:9100", "10.0.0.2"},
                 {"ipp://printer.example.com/ipp/print", "printer.example.com"},
                 {"usb://Norvi/C4500?serial=1", ""},
                 {"not a uri", ""}};
    // The host is taken from network URIs; a usb URI and unparsable text both give an empty
    // address.
    for (const auto& c : cases)
        EXPECT_EQ(deviceAddress(c.uri), c.address) << c.uri;
}

TEST(JobPipeline, DocumentsMustBeWhatTheirFormatSays)
{
    struct
    {
        const char* format;
        std::string head;
        bool matches;
    } cases[] = {
        {kFormatPDF, "%PDF-1.7\n", true},
        {kFormatPDF, "%!PS-Adobe-3.0\n", false},
        {kFormatPostScript, "%!PS-Adobe-3.0\n", true},
        {kFormatPostScript, "\x04%!PS\n", true},
        {kFormatPostScript, "\x1b%-12345X@PJL\n%!PS\n", true},
        {kFormatPostScript, "%PDF-1.4", false},
        {kFormatJPEG, "\xff\xd8\xff\xe0", true},
        {kFormatPNG, "\x89PNG\r\n\x1a\n", true},
        {kFormatPNG, "GIF89a", false},
        {kFormatText, "hello\n", true},
        {kFormatText, std::string("a\0b", 3), false},
        {"application/x-unknown", "hello", false},
    };
    // Only the head bytes are checked. PostScript is accepted after a leading Ctrl-D or a PJL
    // prefix, text is refused if it holds a NUL byte, and an unknown format never matches.
    for (const auto& c : cases)
        EXPECT_EQ(looksLike(c.format, c.head), c.matches) << c.format << " " << c.head;

    // The end a format requires, which a document cut off in transfer lacks.
    struct
    {
        const char* format;
        std::string tail;
        bool complete;
    } ends[] = {
        {kFormatPDF, "startxref\n1234\n%%EOF\n", true},
        {kFormatPDF, "endobj\n12 0 obj\n<< /Len", false},
        {kFormatPNG, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12), true},
        {kFormatPNG, "IDATxxxx", false},
        {kFormatJPEG, "\x12\x34\xff\xd9", true},
        {kFormatJPEG, "\x12\x34\x56", false},
        {kFormatPostScript, "% no end to check", true},
        {kFormatText, "cut in the mid", true},
    };
    // PDF needs its %%EOF trailer, and PNG and JPEG need the closing bytes their complete cases
    // show. PostScript and text have no required end, so any tail counts as complete.
    for (const auto& c : ends)
        EXPECT_EQ(looksComplete(c.format, c.tail), c.complete) << c.format << " " << c.tail;
}

TEST(JobPipeline, FeatureCodeGoesIntoTheSetupOrBeforeTheFirstPage)
{
    PPDFile ppd(ppdOpenFile(ppdPath().c_str()));
    ASSERT_TRUE(ppd);
    ppdMarkDefaults(ppd.get());
    // Defaults plus NRVJobType are marked, so the feature code must carry at least that option.
    ppdMarkOption(ppd.get(), "NRVJobType", "SecurePrint");
    struct
    {
        const char* what;
        std::string input;
        std::string before; // the line the feature code follows
    } cases[] = {
        {"setup section", "%!PS-Adobe-3.0\n%%BeginSetup\n%%EndSetup\n%%Page: 1 1\nshowpage\n",
         "%%BeginSetup\n"},
        {"no setup section", "%!PS-Adobe-3.0\n%%EndProlog\n%%Page: 1 1\nshowpage\n",
         "%%EndProlog\n%%BeginSetup\n"},
    };
    for (const auto& c : cases)
    {
        int in[2], out[2];
        // All input is written and its write end closed before the call, so the function sees end
        // of file. The small input fits the pipe buffer, so the write does not block.
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(write(in[1], c.input.data(), c.input.size()),
                  static_cast<ssize_t>(c.input.size()));
        close(in[1]);
        ASSERT_EQ(InsertFeatureCode(ppd.get(), "% extra\n", in[0], out[1]), kStatusOk);
        close(in[0]);
        // The output write end is closed after the call so the read loop below ends at end of
        // file. The whole output must fit the pipe buffer, because it is read only after the call
        // returns.
        close(out[1]);
        std::string result;
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof(buf))) > 0)
            result.append(buf, static_cast<std::size_t>(n));
        close(out[0]);
        // Feature code must open directly after the expected line. When there is no setup section,
        // a %%BeginSetup is inserted right after %%EndProlog.
        std::size_t at = result.find(c.before + "[{\n%%BeginFeature: *");
        EXPECT_NE(at, std::string::npos) << c.what << ":\n" << result;
        EXPECT_NE(result.find("%%BeginFeature: *NRVJobType SecurePrint"), std::string::npos)
            << c.what;
        EXPECT_NE(result.find("% extra\n"), std::string::npos) << c.what;
        EXPECT_NE(result.find("%%Page: 1 1\nshowpage\n"), std::string::npos) << c.what;
    }
}

// A PostScript job through the whole pipeline: on USB the printer gets it framed for TBCP;
// on a raw socket unframed, ending with the end-of-job character; over IPP neither.
TEST(JobPipeline, FramingFollowsTheDeviceURI)
{
    char folder[] = "/tmp/norvi-pipeline-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string document = std::string(folder) + "/job.ps";
    {
        // The scope closes the file before the pipeline reads it, so the written text is flushed.
        std::unique_ptr<FILE, decltype(&fclose)> f(fopen(document.c_str(), "w"), &fclose);
        ASSERT_TRUE(f);
        fputs("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n", f.get());
    }
    struct
    {
        const char* uri;
        bool framed;   // TBCP
        bool endOfJob; // ends with Ctrl-D
    } cases[] = {
        {"usb://Norvi/C4500?serial=1", true, false},
        {"socket://10.0.0.5:9100", false, true},
        {"ipp://10.0.0.5/ipp/print", false, false},
    };
    for (const auto& c : cases)
    {
        std::string printed;
        PipelineJob p;
        p.documentPath = document;
        p.format = kFormatPostScript;
        p.ppdPath = ppdPath();
        p.deviceUri = c.uri;
        p.printerName = "c4500";
        p.jobId = "7";
        p.userName = "ann";
        p.title = "framing";
        p.tempDir = folder;
        // Collects every byte sent to the device; returning true lets the pipeline go on.
        p.write = [&printed](const char* data, std::size_t size) {
            printed.append(data, size);
            return true;
        };
        p.cancelled = [] { return false; };
        p.onPage = [](unsigned, unsigned) {};
        std::string reason;
        ASSERT_EQ(RunPipeline(p, &reason), kStatusOk) << c.uri << ": " << reason;
        // The framing byte pair must appear only for USB, and the last byte must be Ctrl-D only
        // for the raw socket.
        EXPECT_EQ(printed.find("\x01\x4d") != std::string::npos, c.framed) << c.uri;
        EXPECT_EQ(!printed.empty() && printed.back() == '\x04', c.endOfJob) << c.uri;
        EXPECT_NE(printed.find("showpage"), std::string::npos) << c.uri;
    }
    unlink(document.c_str());
    // rmdir succeeds only on an empty folder, so after the document is removed the pipeline must
    // have deleted everything it made in tempDir.
    EXPECT_EQ(rmdir(folder), 0) << "the pipeline left files behind in " << folder;
}

} // namespace
} // namespace norvi::printerapp
