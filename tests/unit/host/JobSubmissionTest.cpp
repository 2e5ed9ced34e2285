// Feature code for the marked PPD choices, inserted as the spooler does.
#include "host/JobSubmission.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "host/PrintSystem.h"
#include "platform/CupsHandles.h"
#include "tests/support/TestSupport.h"

namespace
{

using norvi::plist::Dictionary;
using norvi::plist::Value;

// A PPD with one prolog choice and one setup choice, enough to see where each goes.
constexpr const char* kPPD = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TEST.PPD"
*Manufacturer: "Norvi"
*Product: "(Test)"
*ModelName: "Norvi Test"
*ShortNickName: "Norvi Test"
*NickName: "Norvi Test"
*PSVersion: "(3010.000) 0"
*OpenUI *NRVJobType/Job Type: PickOne
*OrderDependency: 30 AnySetup *NRVJobType
*DefaultNRVJobType: Normal
*NRVJobType Normal/Normal: "(normal) pop"
*NRVJobType SecurePrint/Secure: "(secure) pop"
*CloseUI: *NRVJobType
*OpenUI *NRVFont/Font: PickOne
*OrderDependency: 5 Prolog *NRVFont
*DefaultNRVFont: A
*NRVFont A/A: "(prolog A) pop"
*CloseUI: *NRVFont
)PPD";

// Writes kPPD and the given job into a fresh temporary directory, marks the NRVJobType choice,
// runs insertFeatureCode from in.ps to out.ps, and returns the text written. Both files are closed
// before the read so that the output has been flushed.
std::string
featured(const std::string& job, const char* jobType)
{
    norvi::test::TempDir dir;
    norvi::test::writeFile(dir.file("t.ppd"), kPPD);
    norvi::test::writeFile(dir.file("in.ps"), job);
    norvi::PPDFile ppd(ppdOpenFile(dir.file("t.ppd").c_str()));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void, and this helper returns a string.
    EXPECT_TRUE(ppd);
    // The choice sits in a dictionary under kPPDDictKey, nested inside the settings. jobType must
    // name a choice that kPPD defines, "Normal" or "SecurePrint".
    Value settings(Dictionary{{std::string(norvi::host::kPPDDictKey),
                               Value(Dictionary{{"NRVJobType", Value(jobType)}})}});
    // Marking has to come before insertFeatureCode. Without it, the NRVJobType code inserted would
    // be that of the default Normal rather than the requested choice.
    norvi::host::markTicketChoices(ppd.get(), settings);
    std::FILE* in = std::fopen(dir.file("in.ps").c_str(), "rb");
    std::FILE* out = std::fopen(dir.file("out.ps").c_str(), "wb");
    EXPECT_EQ(norvi::host::insertFeatureCode(ppd.get(), in, out), norvi::kStatusOk);
    std::fclose(in);
    std::fclose(out);
    return norvi::test::readFile(dir.file("out.ps"));
}

// NRVFont's OrderDependency is Prolog, so its code must land before %%EndProlog. NRVJobType is
// AnySetup, so its code must land between %%BeginSetup and %%EndSetup.
TEST(FeatureCode, GoesIntoPrologAndSetup)
{
    std::string out =
        featured("%!PS-Adobe-3.0\n%%BeginProlog\n/x 1 def\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n"
                 "%%Page: 1 1\nshowpage\n%%EOF\n",
                 "SecurePrint");
    std::size_t prolog = out.find("%%BeginFeature: *NRVFont A");
    std::size_t endProlog = out.find("%%EndProlog");
    std::size_t beginSetup = out.find("%%BeginSetup");
    std::size_t jobType =
        out.find("%%BeginFeature: *NRVJobType SecurePrint\n(secure) pop\n%%EndFeature");
    std::size_t endSetup = out.find("%%EndSetup");
    // Only the job type's position is asserted. A missing NRVFont block gives npos, the largest
    // size_t, so the EXPECT_LT against endProlog fails on its own.
    ASSERT_NE(jobType, std::string::npos) << out;
    EXPECT_LT(prolog, endProlog) << out;
    EXPECT_LT(beginSetup, jobType) << out;
    EXPECT_LT(jobType, endSetup) << out;
    // rfind with start position 0 returns 0 only when the output begins with the header line.
    EXPECT_EQ(out.rfind("%!PS-Adobe-3.0\n", 0), 0u) << "the first line stays first";
}

// A job with no %%BeginSetup gets one made for it: before the first %%Page comment when there is
// one, otherwise at the end, even after a last line that has no newline.
TEST(FeatureCode, AddsASetupSectionWhenTheJobHasNone)
{
    struct Case
    {
        const char* name;
        std::string job;
    } cases[] = {
        {"before the first page", "%!PS\n%%Page: 1 1\nshowpage\n"},
        {"at the end of a job without pages or final newline", "%!PS\n0 0 moveto"},
    };
    for (const Case& c : cases)
    {
        std::string out = featured(c.job, "Normal");
        std::size_t setup = out.find("%%BeginSetup\n");
        ASSERT_NE(setup, std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find("%%BeginFeature: *NRVJobType Normal", setup), std::string::npos)
            << c.name;
        EXPECT_NE(out.find("%%EndSetup\n", setup), std::string::npos) << c.name;
        // The second case has no %%Page comment, so the ordering check applies only to jobs that
        // have one.
        if (std::size_t page = out.find("%%Page:"); page != std::string::npos)
        {
            EXPECT_LT(setup, page) << c.name;
        }
    }
}

// A 20000-byte comment line and a 30000-byte body line must come out unsplit. The feature code,
// opening with "[{", must follow the complete %%BeginSetup line and not some piece of it.
TEST(FeatureCode, LongLinesPassThroughWhole)
{
    std::string longLine = "%%BeginSetup " + std::string(20000, 'x') + "\n";
    std::string body = "(" + std::string(30000, 'y') + ") pop\n";
    std::string out = featured("%!PS\n" + longLine + body + "%%EndSetup\n", "Normal");
    EXPECT_NE(out.find(longLine + "[{\n%%BeginFeature"), std::string::npos)
        << "code follows the whole comment";
    EXPECT_NE(out.find(body), std::string::npos);
}

} // namespace
