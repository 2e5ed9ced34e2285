// The Finishing plug-in in norvi-print, in process and offscreen: its rows and booklet group,
// stapling and folding excluding each other, the picture following the choice, N-up, the
// booklet values in the job options, and the queues without stapling or without a booklet.
#include "host/dialog/PrintDialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <QImage>
#include <QWidget>

#include "platform/toolkit/QtBridge.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;

// Every control in the pane uses the signature "NFin" with its own number.
constexpr tk::ControlID
finishingControl(std::int32_t number)
{
    return {tk::FourCC("NFin"), number};
}

// One scripted step: a control number and the value or menu text the run applies to it.
struct Setting
{
    std::int32_t number;
    const char* value;
};

// One scripted run of the dialog, kept open for inspection.
class FinishingPane
{
  public:
    // dir_ is declared before the two environment guards, so it exists when monitor_'s initializer
    // calls dir_.file. In reverse order, the dialog is destroyed before the variables are restored
    // and the directory removed.
    explicit FinishingPane(const std::string& ppd, std::vector<Setting> settings = {},
                           int numberUp = 1, host::PPDPresets presets = {})
        : filter_("NORVI_FILTER", NORVI_TEST_FILTER),
          monitor_("NORVI_STATUS_MONITOR_DIR", dir_.file("none"))
    {
        dialog::DialogOptions o;
        // A name without a slash is a fixture file; anything else is used as a path as it stands.
        o.ppd =
            ppd.find('/') == std::string::npos ? std::string(NORVI_TEST_FIXTURES) + "/" + ppd : ppd;
        o.deviceURI = "file:///dev/null";
        o.plugInDir = NORVI_TEST_PLUGIN_DIR;
        o.document = NORVI_TEST_SAMPLE_JOB;
        o.output = dir_.file("out.ps");
        // The dialog runs offscreen, without a window; numberUp and presets seed the ticket before
        // the pane reads it.
        o.noWindow = true;
        o.numberUp = numberUp;
        o.presets = std::move(presets);
        for (const Setting& s : settings)
            o.controls.push_back({finishingControl(s.number), s.value});
        // summary makes the run print its summary lines to standard output, which is captured
        // around run() for summary() to parse.
        o.summary = true;
        dialog_ = std::make_unique<dialog::PrintDialog>(o);
        testing::internal::CaptureStdout();
        status_ = dialog_->run();
        out_ = testing::internal::GetCapturedStdout();
    }

    int
    status() const
    {
        return status_;
    }

    tk::ControlRef
    control(std::int32_t number) const
    {
        tk::ControlRef c = nullptr;
        (void)tk::findControl(tk::toWindow(dialog_->window()), finishingControl(number), &c);
        return c;
    }

    std::vector<std::string>
    menu(std::int32_t number) const
    {
        return test::popUpItems(control(number));
    }

    std::optional<std::string>
    option(const std::string& name) const
    {
        return test::jobOption(*dialog_, name);
    }

    // The pane's summary lines as printed, "title<TAB>value" each.
    std::vector<std::string>
    summary() const
    {
        std::vector<std::string> lines;
        std::istringstream in(out_);
        // rfind with position 0 is a prefix test. For example, "summary\tFinishing\tBooklet
        // paper\tA5" becomes "Booklet paper\tA5".
        const std::string prefix = "summary\tFinishing\t";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line.substr(prefix.size()));
        return lines;
    }

    QImage
    picture() const
    {
        // Control 4001 is the stapling picture. A null QImage stands for no picture, and equal
        // grabs mean equal pictures.
        tk::ControlRef c = control(4001);
        return c ? tk::toWidget(c)->grab().toImage() : QImage();
    }

    std::string
    output() const
    {
        // Reads back the file the run printed to, including anything the filter added.
        std::ifstream in(dir_.file("out.ps"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    test::TempDir dir_;
    test::ScopedEnv filter_;
    test::ScopedEnv monitor_;
    std::unique_ptr<dialog::PrintDialog> dialog_;
    // Stays -1 only if run() never returned.
    int status_ = -1;
    std::string out_; // standard output of the run
};

const std::string kSamplePPD = std::string(NORVI_TEST_FIXTURES) + "/../../ppd/norvi-c4500.ppd";

TEST(FinishingPane, RowsBookletGroupAndDefaults)
{
    FinishingPane pane(kSamplePPD);
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    // Each of these controls must exist on a queue with stapling and booklet support.
    for (std::int32_t number :
         {4001, 4002, 4008, 4005, 4003, 4004, 4006, 4020, 4007, 4009, 4030, 4031, 4040, 4041, 4050})
        EXPECT_TRUE(pane.control(number)) << number;
    EXPECT_EQ(pane.menu(4002), (std::vector<std::string>{"None", "Upper Left", "Upper Right",
                                                         "Two on the Left", "Two at the Top"}));
    EXPECT_EQ(tk::controlText(pane.control(4102)), "Stapling:");
    // The menu puts "Same as the document" first, so an item's index is its PageSize choice plus
    // one. For example, A4 is choice 3 and is written as "4".
    EXPECT_EQ(pane.menu(4050), (std::vector<std::string>{"Same as the document", "US Letter",
                                                         "US Legal", "Tabloid", "A4", "A3", "A5"}))
        << "every real size, the custom size left out";
    // 4030 is the gutter control, allowing up to 216, and 4031 shows its default of 24 as text;
    // 4040 is creep, up to 10.
    EXPECT_EQ(tk::controlMaximum(pane.control(4030)), 216);
    EXPECT_EQ(tk::controlMaximum(pane.control(4040)), 10);
    EXPECT_EQ(tk::controlText(pane.control(4031)), "24");

    // Defaults as written to the job with nothing scripted.
    EXPECT_EQ(pane.option("NRVStapling"), "None");
    EXPECT_EQ(pane.option("OutputBin"), "Upper");
    EXPECT_EQ(pane.option("NRVJog"), "False");
    EXPECT_EQ(pane.option("NRVEnableBooklet"), "False");
    EXPECT_EQ(pane.option("NRVGutter"), "24");
    EXPECT_EQ(pane.option("NRVTargetPaperSize"), "0");
}

TEST(FinishingPane, StaplingAndFoldingExcludeEachOtherAndThePictureFollows)
{
    FinishingPane none(kSamplePPD);
    FinishingPane staple(kSamplePPD, {{4002, "Upper Left"}});
    FinishingPane saddle(kSamplePPD, {{4002, "Upper Left"}, {4008, "Saddle Stitch"}});
    // The steps run in order: here folding is chosen first and then cleared by the stapling
    // choice, the reverse of saddle above.
    FinishingPane back(kSamplePPD, {{4008, "Half Fold"}, {4002, "Two at the Top"}});
    for (const FinishingPane* p : {&none, &staple, &saddle, &back})
        ASSERT_EQ(p->status(), dialog::kExitPrinted);

    EXPECT_EQ(staple.option("NRVStapling"), "UpperLeft");
    EXPECT_EQ(saddle.option("NRVStapling"), "None") << "folding resets stapling";
    EXPECT_EQ(saddle.option("NRVFolding"), "Saddle");
    EXPECT_EQ(back.option("NRVFolding"), "None") << "stapling resets folding";
    EXPECT_EQ(back.option("NRVStapling"), "DualTop");

    ASSERT_FALSE(none.picture().isNull());
    EXPECT_NE(none.picture(), staple.picture());
    EXPECT_NE(staple.picture(), saddle.picture());
    EXPECT_NE(saddle.picture(), back.picture());
    // The same end state reached without a stapling step draws the same picture, so the picture
    // depends only on the final choices.
    FinishingPane saddleOnly(kSamplePPD, {{4008, "Saddle Stitch"}});
    EXPECT_EQ(saddleOnly.picture(), saddle.picture());
}

TEST(FinishingPane, BookletSettingsReachTheJobAndTheFilter)
{
    // 4006, 4007 and 4009 turn on the booklet, right-to-left and page borders; 4030 and 4040 set
    // gutter and creep; A4 becomes target 4.
    FinishingPane pane(
        kSamplePPD,
        {{4006, "1"}, {4007, "1"}, {4009, "1"}, {4030, "30"}, {4040, "10"}, {4050, "A4"}});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    EXPECT_EQ(pane.option("NRVEnableBooklet"), "True");
    EXPECT_EQ(pane.option("NRVRightToLeft"), "True");
    EXPECT_EQ(pane.option("NRVPrintPageBorders"), "True");
    EXPECT_EQ(pane.option("NRVGutter"), "30");
    EXPECT_EQ(pane.option("NRVCreep"), "10");
    EXPECT_EQ(pane.option("NRVTargetPaperSize"), "4");
    // This marker appears in the output only when the filter imposed the booklet.
    EXPECT_NE(pane.output().find("%%NRV N3DBMIncluded"), std::string::npos)
        << "the filter imposed the job";
}

// The sample PPD with its custom size declared before its sizes, so that libcups makes "Custom"
// the first PageSize choice and the first paper size: the target values then count it.
std::string
customSizeFirstPPD(const test::TempDir& dir)
{
    // The block is cut from "*VariablePaperSize: True" through the end of the
    // "*ParamCustomPageSize Orientation" line, then inserted before the PageSize group.
    std::ifstream in(kSamplePPD);
    std::string ppd(std::istreambuf_iterator<char>(in), {});
    std::size_t from = ppd.find("*VariablePaperSize: True");
    std::size_t to = ppd.find('\n', ppd.find("*ParamCustomPageSize Orientation")) + 1;
    std::size_t sizes = ppd.find("*OpenUI *PageSize/");
    // to is 0 when either search fails, because npos + 1 wraps to 0. If the sizes already come
    // before the block, there is nothing to move.
    if (from == std::string::npos || to == 0 || sizes == std::string::npos || sizes > from)
        return {};
    std::string custom = ppd.substr(from, to - from);
    // The erase comes before the insert, and sizes lies before from, so removing the later block
    // leaves the offset sizes still valid.
    ppd.erase(from, to - from);
    ppd.insert(sizes, custom + "\n");
    test::writeFile(dir.file("custom-first.ppd"), ppd);
    return dir.file("custom-first.ppd");
}

// Every real size can be the booklet's paper, the last one (A5) too, whether the custom size
// comes after the sizes or before them; the value names the PageSize choice, which the filter
// imposes onto.  The custom size is no menu item, so a script cannot pick it.
TEST(FinishingPane, EveryRealSizeIsATargetAndTheCustomSizeNone)
{
    test::TempDir dir;
    const std::string customFirst = customSizeFirstPPD(dir);
    ASSERT_FALSE(customFirst.empty()) << "the sample PPD's custom size block moved";
    const std::vector<std::string> menu{
        "Same as the document", "US Letter", "US Legal", "Tabloid", "A4", "A3", "A5"};
    // ppd refers to kSamplePPD or customFirst, both of which outlive the array.
    struct Case
    {
        const std::string& ppd;
        const char* size;
        const char* written; // NRVTargetPaperSize
        const char* sheet;   // the sheet the filter imposes onto, in points
    } cases[] = {{kSamplePPD, "A5", "6", " 420 595 "},
                 {customFirst, "A5", "7", " 420 595 "},
                 {customFirst, "US Letter", "2", " 612 792 "},
                 {customFirst, "A3", "6", " 842 1191 "}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ppd + " " + c.size);
        FinishingPane pane(c.ppd, {{4006, "1"}, {4050, c.size}});
        ASSERT_EQ(pane.status(), dialog::kExitPrinted);
        EXPECT_EQ(pane.menu(4050), menu);
        EXPECT_EQ(pane.option("NRVTargetPaperSize"), c.written);
        EXPECT_EQ(pane.summary().back(), std::string("Booklet paper\t") + c.size);
        std::string out = pane.output();
        // The filter's setup line ends in the N3DBMi operator, with the sheet's width and height
        // among its operands.
        std::size_t setup = out.find(" N3DBMi\n");
        ASSERT_NE(setup, std::string::npos) << "the filter imposed the job";
        // The substring starts after the previous newline and keeps the blank before N3DBMi. A
        // line ending "420 595 N3DBMi" therefore still contains " 420 595 ".
        std::string line = out.substr(out.rfind('\n', setup) + 1, setup - out.rfind('\n', setup));
        EXPECT_NE(line.find(c.sheet), std::string::npos) << line;
    }
    // "Custom" is no menu item, so scripting it ends the run with a usage error for either PPD.
    for (const std::string* ppd : {&kSamplePPD, &customFirst})
        EXPECT_EQ(FinishingPane(*ppd, {{4050, "Custom"}}).status(), dialog::kExitUsage) << *ppd;
}

TEST(FinishingPane, TicketValuesOutOfRangeAreClampedAndSummaryTitlesAreAlike)
{
    // The sample PPD has six sizes and then its custom size: a target past the sizes (the
    // custom size too) is the last size, one below 0 fits the job.
    struct Case
    {
        const char* target;
        const char* written;
        const char* line;
    } cases[] = {{"99", "6", "Booklet paper\tA5"},
                 {"7", "6", "Booklet paper\tA5"},
                 {"-3", "0", "Booklet paper\tSame as the document"},
                 {"2", "2", "Booklet paper\tUS Legal"}};
    for (const Case& c : cases)
    {
        FinishingPane pane(kSamplePPD, {}, 1, {{"NRVTargetPaperSize", c.target}});
        ASSERT_EQ(pane.status(), dialog::kExitPrinted) << c.target;
        EXPECT_EQ(pane.option("NRVTargetPaperSize"), c.written) << c.target;
        std::vector<std::string> summary = pane.summary();
        ASSERT_FALSE(summary.empty()) << c.target;
        EXPECT_EQ(summary.back(), c.line) << c.target;
        // No summary title ends in a colon, as none of the other panes' do.
        for (const std::string& line : summary)
            EXPECT_NE(line.substr(0, line.find('\t')).back(), ':') << line;
    }
}

TEST(FinishingPane, NUpDisablesTheBooklet)
{
    // Two-up with the booklet preset on must leave the box disabled and unchecked, write False and
    // skip imposition.
    FinishingPane pane(kSamplePPD, {}, 2, {{"NRVEnableBooklet", "True"}});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    ASSERT_TRUE(pane.control(4006));
    EXPECT_FALSE(tk::isControlEnabled(pane.control(4006)));
    EXPECT_EQ(tk::controlValue(pane.control(4006)), 0);
    EXPECT_EQ(pane.option("NRVEnableBooklet"), "False");
    EXPECT_EQ(pane.output().find("%%NRV N3DBMIncluded"), std::string::npos);

    // The disabled box takes no scripted click either: the run ends, nothing printed.
    FinishingPane clicked(kSamplePPD, {{4006, "1"}}, 2, {{"NRVEnableBooklet", "True"}});
    EXPECT_EQ(clicked.status(), dialog::kExitUsage);
    EXPECT_EQ(clicked.option("NRVEnableBooklet"), std::nullopt);
}

TEST(FinishingPane, QueuesWithoutStaplingOrWithoutBooklet)
{
    FinishingPane full(kSamplePPD);
    FinishingPane noStapling("finishing-no-stapling.ppd");
    FinishingPane noBooklet("finishing-no-booklet.ppd");
    for (const FinishingPane* p : {&full, &noStapling, &noBooklet})
        ASSERT_EQ(p->status(), dialog::kExitPrinted);

    // Without stapling: no picture, every row one row higher.
    EXPECT_FALSE(noStapling.control(4001));
    EXPECT_FALSE(noStapling.control(4002));
    // One row's height, taken from the full layout as the distance from the stapling row down to
    // the folding row.
    int row = tk::controlBounds(full.control(4008)).top - tk::controlBounds(full.control(4002)).top;
    ASSERT_GT(row, 0);
    // Without stapling, each later row must sit exactly one row higher than in the full layout.
    for (std::int32_t number : {4008, 4005, 4003, 4004, 4006, 4020})
    {
        ASSERT_TRUE(noStapling.control(number)) << number;
        EXPECT_EQ(tk::controlBounds(noStapling.control(number)).top,
                  tk::controlBounds(full.control(number)).top - row)
            << number;
    }
    EXPECT_EQ(noStapling.option("NRVEnableBooklet"), "False");

    // Without the booklet attribute: the five options, no group, no booklet values.
    EXPECT_TRUE(noBooklet.control(4002));
    EXPECT_FALSE(noBooklet.control(4006));
    EXPECT_FALSE(noBooklet.control(4020));
    EXPECT_EQ(noBooklet.option("NRVGutter"), std::nullopt);
}

TEST(FinishingPane, JapanesePaperSizeNames)
{
    FinishingPane pane("finishing-jis.ppd");
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    // Seven items: "Same as the document" plus the six sizes. Index 4 is therefore choice 3 and
    // index 6 is the last size.
    std::vector<std::string> menu = pane.menu(4050);
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu[1], "レター");
    EXPECT_EQ(menu[4], "A4 用紙");
    EXPECT_EQ(menu[6], "A5 用紙");
}

} // namespace
