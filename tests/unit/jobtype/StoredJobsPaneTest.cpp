// The Job Type plug-in's stored-job lists in norvi-print, in process and offscreen, inside a
// network namespace of its own so that the fake printer can serve its stored jobs on
// 127.0.0.1:80 (tests/fixtures/jobtype-stored-jobs.xml).  Jobs the printer gave no number are
// listed but disabled, with a tooltip that says why.
#include "host/dialog/PrintDialog.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/toolkit/QtBridge.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;

// Skips the test unless the environment variable is set. GTEST_SKIP returns from the test
// function, so the macro must stand as a whole statement at the top of a test body, before any
// fixture is built.
#define REQUIRE_NETNS()                                                                            \
    if (std::getenv("NORVI_IN_NETNS") == nullptr)                                                  \
    GTEST_SKIP() << "needs a network namespace of its own (run through in-netns.sh as root)"

// One row of a stored-job list as the person sees it.
struct Row
{
    // The text of the item's first column.
    std::string name;
    bool enabled;        // shown normally, not greyed
    bool selectable;     // a click can select it
    std::string toolTip; // what hovering shows
    // Defaulted equality compares all four fields, so comparing two vectors of rows also checks
    // their order.
    bool operator==(const Row&) const = default;
};

// Lets gtest print a row readably in failure messages, with the tooltip in quotes so an empty one
// shows as "".
std::ostream&
operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.name << (r.enabled ? " enabled" : " disabled")
               << (r.selectable ? " selectable" : "") << " \"" << r.toolTip << "\"}";
}

// Reads top-level items only, in the order the tree shows them. A null tree gives an empty vector,
// so a missing or non-tree control fails the comparison instead of crashing.
std::vector<Row>
rows(QTreeWidget* tree)
{
    std::vector<Row> out;
    for (int i = 0; tree && i < tree->topLevelItemCount(); i++)
    {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // Enabled and selectable are read from separate item flags, so a row could differ in one
        // and not the other; the expected disabled rows clear both.
        out.push_back(Row{item->text(0).toStdString(), (item->flags() & Qt::ItemIsEnabled) != 0,
                          (item->flags() & Qt::ItemIsSelectable) != 0,
                          item->toolTip(0).toStdString()});
    }
    return out;
}

TEST(StoredJobsPane, JobsWithoutANumberAreListedDisabledWithTheReason)
{
    REQUIRE_NETNS();
    test::TempDir dir;
    test::ScopedEnv filter("NORVI_FILTER", NORVI_TEST_FILTER);
    test::ScopedEnv monitor("NORVI_STATUS_MONITOR_DIR", dir.file("monitor"));
    test::ScopedEnv prefs("NORVI_USER_PREFERENCES_DIR", dir.file("prefs"));
    std::filesystem::create_directories(dir.file("plugins"));
    // The plug-in directory holds only a link to the built Job Type plug-in, so this is the only
    // plug-in the dialog loads.
    std::filesystem::create_directory_symlink(NORVI_TEST_PLUGIN_DIR "/NorviJobType.plugin",
                                              dir.file("plugins/NorviJobType.plugin"));
    test::ChildProcess printer;
    // Port 80 on the loopback address is why the test needs a network namespace of its own; the
    // fixture file is what the fake printer serves as its stored jobs.
    ASSERT_TRUE(printer.start({NORVI_PYTHON3, NORVI_TEST_FAKES_DIR "/fake_printer.py", "--address",
                               "127.0.0.1", "--http-port", "80", "--stored-jobs-file",
                               NORVI_TEST_FIXTURES "/jobtype-stored-jobs.xml"}));
    // Waits up to ten seconds for the READY line, so the dialog never asks before the printer
    // listens.
    ASSERT_NE(printer.readLine(std::chrono::seconds(10)).find("READY"), std::string::npos);

    dialog::DialogOptions o;
    o.ppd = NORVI_TEST_SAMPLE_PPD;
    // Names the loopback host, so the plug-in has a printer to ask, unlike the file URI the Job
    // Type pane tests use.
    o.deviceURI = "socket://127.0.0.1:9100";
    o.plugInDir = dir.file("plugins");
    o.document = NORVI_TEST_SAMPLE_JOB;
    o.output = dir.file("out.ps");
    o.noWindow = true;
    // Choosing Print With by script brings up the print-with group and its two lists. This item is
    // only enabled because a printer answered.
    o.controls.push_back({tk::ControlID{tk::FourCC("NJOB"), 4001}, "Print With"});
    dialog::PrintDialog dialog(o);
    ASSERT_EQ(dialog.run(), dialog::kExitPrinted);

    // Finds a control of the Job Type plug-in by number in the dialog's window. The cast gives
    // null when the control is missing or is not a tree, and rows then returns an empty list.
    auto list = [&dialog](std::int32_t number) {
        tk::ControlRef c = nullptr;
        (void)tk::findControl(tk::toWindow(dialog.window()), {tk::FourCC("NJOB"), number}, &c);
        return qobject_cast<QTreeWidget*>(tk::toWidget(c));
    };
    const std::string why =
        "This stored job has no job number, so it cannot be printed with this document.";
    // The unnumbered job keeps its place in the list, but it is neither enabled nor selectable,
    // and its tooltip gives the reason. Numbered jobs have no tooltip.
    EXPECT_EQ(rows(list(4051)), (std::vector<Row>{{"Agenda", true, true, ""},
                                                  {"Broken", false, false, why},
                                                  {"Minutes", true, true, ""},
                                                  {"Quarterly", true, true, ""}}));
    EXPECT_EQ(rows(list(4052)), (std::vector<Row>{{"Handbook", true, true, ""},
                                                  {"Price List", true, true, ""},
                                                  {"Template", false, false, why}}));
}

} // namespace
