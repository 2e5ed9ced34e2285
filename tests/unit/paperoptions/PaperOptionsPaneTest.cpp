// The Paper Options plug-in in norvi-print, in process and offscreen: its menus, the rows that
// move up over a missing option, and the queues it does not apply to.  The printer is not asked
// here (the device URI names no host); the end-to-end script tests that part.
#include "host/dialog/PrintDialog.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/toolkit/QtBridge.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;

// A pane control's ID is the "NPop" signature plus a number. In these tests a number ending in 0
// is a row's title and one ending in 1 is its pop-up (5000 "Paper Type:", 5001 its menu), and the
// tens digit picks the row.
constexpr tk::ControlID
paperControl(std::int32_t number)
{
    return {tk::FourCC("NPop"), number};
}

// One scripted run of the dialog on a fixture PPD, kept open for inspection.
class PaperPane
{
  public:
    // dir_ is declared before filter_ and monitor_, so it already exists when monitor_'s
    // initializer names a path inside it.
    explicit PaperPane(const char* ppd)
        : filter_("NORVI_FILTER", NORVI_TEST_FILTER),
          monitor_("NORVI_STATUS_MONITOR_DIR", dir_.file("none"))
    {
        dialog::DialogOptions o;
        o.ppd = std::string(NORVI_TEST_FIXTURES) + "/" + ppd;
        // The device URI names no host, so the pane never asks a printer and shows the PPD's
        // generic choices.
        o.deviceURI = "file:///dev/null";
        o.plugInDir = NORVI_TEST_PLUGIN_DIR;
        o.document = NORVI_TEST_SAMPLE_JOB;
        o.output = dir_.file("out.ps");
        o.noWindow = true;
        dialog_ = std::make_unique<dialog::PrintDialog>(o);
        // The whole run happens in the constructor; the status is kept for the tests to check
        // first.
        status_ = dialog_->run();
    }

    int
    status() const
    {
        return status_;
    }

    // The control in the dialog (moved there from the pane's interface window), or null.
    tk::ControlRef
    control(std::int32_t number) const
    {
        // c starts out null, and null is what the caller gets when nothing is found; findControl's
        // own result is not used.
        tk::ControlRef c = nullptr;
        (void)tk::findControl(tk::toWindow(dialog_->window()), paperControl(number), &c);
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

  private:
    test::TempDir dir_;
    test::ScopedEnv filter_;
    test::ScopedEnv monitor_;
    std::unique_ptr<dialog::PrintDialog> dialog_;
    int status_ = -1;
};

TEST(PaperOptionsPane, ShowsThePPDsOptionsWithTheGenericCustomTypes)
{
    PaperPane pane("paper-options.ppd");
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);

    // The menu still reads "Custom Type 1" to "Custom Type 5", because no printer was asked for
    // its types.
    EXPECT_EQ(pane.menu(5001), (std::vector<std::string>{
                                   "Plain Paper", "Custom Type 1", "Custom Type 2", "Custom Type 3",
                                   "Custom Type 4", "Custom Type 5", "Labels"}));
    EXPECT_EQ(pane.menu(5061), (std::vector<std::string>{"Off", "On"}));
    ASSERT_TRUE(pane.control(5000) && pane.control(5060));
    EXPECT_EQ(tk::controlText(pane.control(5000)), "Paper Type:");
    EXPECT_EQ(tk::controlText(pane.control(5060)), "Edge-to-Edge Printing:");

    // Every key writes its default choice to the ticket.
    EXPECT_EQ(pane.option("MediaType"), "Plain");
    EXPECT_EQ(pane.option("Slipsheet"), "None");
    EXPECT_EQ(pane.option("NRVSlipSheetSource"), "Tray1");
    EXPECT_EQ(pane.option("NRVEdgeToEdge"), "Off");
}

TEST(PaperOptionsPane, RowsBelowAMissingSlipSheetOptionMoveUpOneRow)
{
    PaperPane full("paper-options.ppd");
    PaperPane gap("paper-no-slipsheet.ppd");
    ASSERT_EQ(full.status(), dialog::kExitPrinted);
    ASSERT_EQ(gap.status(), dialog::kExitPrinted);

    ASSERT_TRUE(full.control(5000) && full.control(5010));
    // One row's height is the distance between the tops of the row-1 and row-2 titles in the full
    // pane.
    int row = tk::controlBounds(full.control(5010)).top - tk::controlBounds(full.control(5000)).top;
    ASSERT_GT(row, 0);

    EXPECT_FALSE(gap.control(5010)) << "the missing option's title is not in the pane";
    EXPECT_FALSE(gap.control(5011)) << "the missing option's pop-up is not in the pane";
    // The paper-type row, above the missing option, stays exactly where it was.
    for (std::int32_t number : {5000, 5001})
    {
        ASSERT_TRUE(gap.control(number)) << number;
        EXPECT_EQ(tk::controlBounds(gap.control(number)), tk::controlBounds(full.control(number)))
            << "row 1 stays: " << number;
    }
    // The step alternates +1 and +9, so the loop visits 5020, 5021, 5030, 5031 and so on up to
    // 5060, 5061: the title and pop-up of each row below the gap. Each must move up by exactly one
    // row, keeping its left edge and height.
    for (std::int32_t number = 5020; number <= 5061; number += (number % 10 == 0 ? 1 : 9))
    {
        ASSERT_TRUE(gap.control(number) && full.control(number)) << number;
        tk::Rect moved = tk::controlBounds(gap.control(number));
        tk::Rect was = tk::controlBounds(full.control(number));
        EXPECT_EQ(moved.top, was.top - row)
            << "control " << number << " got " << moved.top << ", expected " << was.top - row;
        EXPECT_EQ(moved.left, was.left) << number;
        EXPECT_EQ(moved.height(), was.height()) << number;
    }
    // The missing option writes nothing to the ticket, but the slip sheet source row still writes
    // its default.
    EXPECT_EQ(gap.option("Slipsheet"), std::nullopt);
    EXPECT_EQ(gap.option("NRVSlipSheetSource"), "Tray1");
}

TEST(PaperOptionsPane, NoPaneWithoutSlipSheetSource)
{
    PaperPane pane("paper-no-slipsheet-source.ppd");
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    // Without NRVSlipSheetSource the pane is not shown at all, so neither its paper type nor its
    // edge-to-edge controls are there.
    for (std::int32_t number : {5000, 5001, 5011, 5061})
        EXPECT_FALSE(pane.control(number)) << number;
    EXPECT_EQ(pane.option("MediaType"), std::nullopt) << "no pane wrote the paper type";
}

} // namespace
