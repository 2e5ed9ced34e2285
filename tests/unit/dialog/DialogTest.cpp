// norvi-print in process: the command line, and a scripted run whose pane asks for a new height.
#include "host/dialog/PrintDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <ostream>
#include <tuple>

#include "platform/toolkit/QtBridge.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;

// Program name goes in as argv[0] so the parser sees a real command line. The vector is taken by
// value, so a.data() gives writable pointers, and they stay valid because args is not resized once
// argv is built.
Status
parse(std::vector<std::string> args, dialog::DialogOptions& o, std::string& error)
{
    args.insert(args.begin(), "norvi-print");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return dialog::parseDialogOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(DialogOptions, ReadsEveryOption)
{
    dialog::DialogOptions o;
    std::string error;
    // The --set value splits at its first '=' only, so NRVJobName keeps "a=b". The --control value
    // is a four-character signature, a number and the text after '='. --no-window and --summary
    // take no value.
    ASSERT_EQ(parse({"--ppd", "a.ppd", "--device-uri", "socket://127.0.0.1", "--set",
                     "NRVJobType=SecurePrint", "--set", "NRVJobName=a=b", "--control",
                     "NPop:5001=Plain paper", "--output", "out.ps", "--no-window", "--summary",
                     "--screenshot", "shots", "--plugin-dir", "p", "job.ps"},
                    o, error),
              kStatusOk)
        << error;
    EXPECT_EQ(o.ppd, "a.ppd");
    EXPECT_EQ(o.presets, (host::PPDPresets{{"NRVJobType", "SecurePrint"}, {"NRVJobName", "a=b"}}));
    ASSERT_EQ(o.controls.size(), 1u);
    // The signature string becomes a FourCC and is paired with the number after the colon; the
    // expected ID is built the same way.
    EXPECT_EQ(o.controls[0].id, (tk::ControlID{tk::FourCC("NPop"), 5001}));
    EXPECT_EQ(o.controls[0].value, "Plain paper");
    EXPECT_TRUE(o.noWindow && o.summary);
    EXPECT_EQ(o.document, "job.ps");
}

// Each malformed command line must fail with kStatusBadInput and this exact message. For example,
// "NP:1=2" is refused because its signature is not four characters, and "-1" is refused as a row.
TEST(DialogOptions, RefusesMalformedCommandLines)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {"value missing", {"--ppd"}, "--ppd needs a value"},
        {"set without equals", {"--set", "NRVJobType"}, "--set needs KEY=VALUE, got 'NRVJobType'"},
        {"control with a short signature",
         {"--control", "NP:1=2"},
         "--control needs SIG:NUMBER=VALUE, got 'NP:1=2'"},
        {"control number not a number",
         {"--control", "NPop:x=2"},
         "--control needs SIG:NUMBER=VALUE, got 'NPop:x=2'"},
        {"two files", {"a.ps", "b.ps"}, "only one file can be printed"},
        {"both printers",
         {"--ppd", "a.ppd", "--printer", "q"},
         "--ppd and --printer exclude each other"},
        {"unknown option", {"--colour"}, "unknown option --colour"},
        {"press without a control",
         {"--press", "NTST"},
         "--press needs SIG:NUMBER, ok or cancel, got 'NTST'"},
        {"press with a value",
         {"--press", "NTST:5=1"},
         "--press needs SIG:NUMBER, ok or cancel, got 'NTST:5=1'"},
        {"row not a number",
         {"--select-row", "NTST:60=two"},
         "--select-row needs SIG:NUMBER=ROW, got 'NTST:60=two'"},
        {"negative row",
         {"--select-row", "NTST:60=-1"},
         "--select-row needs SIG:NUMBER=ROW, got 'NTST:60=-1'"},
        {"type without text", {"--type", "NTST:61"}, "--type needs SIG:NUMBER=TEXT, got 'NTST:61'"},
        {"pane without a name", {"--pane"}, "--pane needs a value"},
    };
    for (const Case& c : cases)
    {
        // Fresh options and error text for each case, so a message left from one case cannot pass
        // for another's.
        dialog::DialogOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), kStatusBadInput) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(DialogOptions, ScriptActionsKeepTheirOrder)
{
    // A --control before any other action waits for its pane; after one, it is an action.
    dialog::DialogOptions o;
    std::string error;
    ASSERT_EQ(parse({"--control", "NTST:11=2", "--pane", "NorviTestPane", "--control", "NTST:30=1",
                     "--select", "NTST:60=Cyan", "--select-row", "NTST:60=2", "--press", "NTST:50",
                     "--type", "NTST:61=a=b", "--press", "ok", "--press", "cancel"},
                    o, error),
              kStatusOk)
        << error;
    // Only the --control given before any other action stays in controls. The later NTST:30
    // becomes an action that runs after the pane is chosen.
    ASSERT_EQ(o.controls.size(), 1u);
    EXPECT_EQ(o.controls[0].value, "2");
    using K = dialog::ScriptActionKind;
    // Kind, control number, value and row are gathered into tuples so the whole sequence is
    // checked in one comparison. Pane, ok and cancel carry number 0 because their ID is left
    // empty.
    std::vector<std::tuple<K, std::int32_t, std::string, int>> got;
    for (const dialog::ScriptAction& a : o.actions)
        got.emplace_back(a.kind, a.id.id, a.value, a.row);
    EXPECT_EQ(got, (std::vector<std::tuple<K, std::int32_t, std::string, int>>{
                       {K::Pane, 0, "NorviTestPane", 0},
                       {K::Control, 30, "1", 0},
                       {K::Select, 60, "Cyan", 0},
                       {K::SelectRow, 60, "2", 2},
                       {K::Press, 50, "", 0},
                       {K::Type, 61, "a=b", 0},
                       {K::PressOK, 0, "", 0},
                       {K::PressCancel, 0, "", 0},
                   }));
    // Each action keeps the exact argument text it came from, which later prefixes its error
    // messages, as in "--pane NorviNone: ..." below.
    EXPECT_EQ(o.actions[4].argument, "--press NTST:50");
}

// The test pane's state in the ticket after a run: the ink chosen in its list,
// the options dialog's outcome and the note field's digits.
struct PaneState
{
    std::string ink, dialog, note;
    // The defaulted equality and the stream operator below let EXPECT_EQ compare whole states and
    // print both sides readably on a mismatch.
    bool operator==(const PaneState&) const = default;
};

std::ostream&
operator<<(std::ostream& out, const PaneState& s)
{
    return out << "{ink '" << s.ink << "', dialog '" << s.dialog << "', note '" << s.note << "'}";
}

TEST(PrintDialog, ScriptsDriveListsButtonsFieldsAndModalWindows)
{
    using K = dialog::ScriptActionKind;
    // Builds an action on control NTST:number. Its argument text is "action", which is why the
    // unknown-control case expects a message starting "action: ".
    auto at = [](K kind, std::int32_t number, std::string value = "", int row = 0) {
        return dialog::ScriptAction{
            kind, {tk::FourCC("NTST"), number}, std::move(value), row, "action"};
    };
    // In the first case, typing "1a2" yields "OK:12" and then "77" followed by "3x4" yields "34".
    // So the non-digit keys are dropped and the expected note holds only the last Type's digits.
    // The row cases imply three list rows: row 2 is "Yellow" and row 3 is past the end.
    struct Case
    {
        const char* name;
        std::vector<dialog::ScriptAction> actions;
        int exit;
        PaneState state;   // when printed
        const char* error; // part of the message on standard error, when the exit is 2
    } cases[] = {
        {"a modal window driven and closed by its buttons; a refused key dropped",
         {{K::Pane, {}, "NorviTestPane", 0, "--pane"},
          at(K::Select, 60, "Magenta"),
          at(K::Press, 50),
          at(K::Type, 61, "1a2"),
          {K::PressOK, {}, "", 0, "ok"},
          at(K::Type, 40, "77"),
          at(K::Type, 40, "3x4")},
         dialog::kExitPrinted,
         {"Magenta", "OK:12", "34"},
         ""},
        {"select by row; the modal's own cancel button",
         {at(K::SelectRow, 60, "", 2),
          at(K::Press, 50),
          at(K::Type, 61, "9"),
          {K::PressCancel, {}, "", 0, "cancel"}},
         dialog::kExitPrinted,
         {"Yellow", "Cancel", ""},
         ""},
        {"a modal window left open is cancelled when the actions run out",
         {at(K::Press, 50), at(K::Type, 61, "5")},
         dialog::kExitPrinted,
         {"", "Cancel", ""},
         ""},
        {"the dialog's own Cancel", {{K::PressCancel, {}, "", 0, "cancel"}}, 1, {}, ""},
        {"an unknown control inside the modal window",
         {at(K::Press, 50), at(K::Press, 99)},
         dialog::kExitUsage,
         {},
         "action: no control NTST:99 in the window \"Options\""},
        {"an unknown pane",
         {{K::Pane, {}, "NorviNone", 0, "--pane NorviNone"}},
         dialog::kExitUsage,
         {},
         "--pane NorviNone: no pane named NorviNone (loaded: "},
        {"a row past the end",
         {at(K::SelectRow, 60, "", 3)},
         dialog::kExitUsage,
         {},
         "no such row"},
        {"no row of that text",
         {at(K::Select, 60, "Black")},
         dialog::kExitUsage,
         {},
         "no such row"},
        {"a button is not a list", {at(K::Select, 50, "x")}, dialog::kExitUsage, {}, "not a list"},
        {"a list is not a button", {at(K::Press, 60)}, dialog::kExitUsage, {}, "not a button"},
    };
    // Each case gets its own temporary directory, environment and dialog, so no state carries over
    // between cases.
    for (const Case& c : cases)
    {
        test::TempDir dir;
        test::ScopedEnv filter("NORVI_FILTER", NORVI_TEST_FILTER);
        // The status monitor directory points at a path inside the temporary directory that
        // nothing here creates.
        test::ScopedEnv monitor("NORVI_STATUS_MONITOR_DIR", dir.file("none"));
        dialog::DialogOptions o;
        o.ppd = std::string(NORVI_TEST_FIXTURES) + "/norvi-test.ppd";
        // The test plug-in alone: the product's panes (Job Type) apply to this PPD too.
        std::filesystem::create_directory(dir.file("plugins"));
        // The test pane's bundle is linked into a private plug-in folder, so only that plug-in is
        // loaded for this run.
        std::filesystem::create_directory_symlink(std::string(NORVI_TEST_PLUGIN_DIR) +
                                                      "/NorviTestPane.plugin",
                                                  dir.file("plugins") + "/NorviTestPane.plugin");
        o.plugInDir = dir.file("plugins");
        o.document = NORVI_TEST_SAMPLE_JOB;
        o.output = dir.file("out.ps");
        o.noWindow = true;
        // The test pane's tab first: other plug-ins of the build may apply to the PPD too.
        o.actions = c.actions;
        o.actions.insert(o.actions.begin(),
                         {K::Pane, {}, "NorviTestPane", 0, "--pane NorviTestPane"});
        dialog::PrintDialog d(o);
        // Standard error is captured around run() to check its messages. Cases with error "" still
        // pass the find below, because finding an empty string returns 0, not npos.
        testing::internal::CaptureStderr();
        int exit = d.run();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(exit, c.exit) << c.name << ": " << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": got " << err;
        // A run that did not print must leave no output file behind.
        if (exit != dialog::kExitPrinted)
        {
            EXPECT_FALSE(std::filesystem::exists(o.output)) << c.name << ": nothing printed";
            continue;
        }
        // After a print, the test pane's settings sit as a dictionary under this key in the
        // session's print settings. Its three strings are read and compared as one PaneState.
        const plist::Value* state = d.session()->printSettings().find("com.norvi.test.PaneState");
        ASSERT_TRUE(state) << c.name;
        PaneState got{*plist::findString(state, "Ink"), *plist::findString(state, "Dialog"),
                      *plist::findString(state, "Note")};
        EXPECT_EQ(got, c.state) << c.name;
    }
}

TEST(PrintDialog, ScriptedRunPrintsAndHonoursResizeRequests)
{
    test::TempDir dir;
    test::ScopedEnv filter("NORVI_FILTER", NORVI_TEST_FILTER);
    test::ScopedEnv monitor("NORVI_STATUS_MONITOR_DIR", dir.file("none"));
    dialog::DialogOptions o;
    o.ppd = std::string(NORVI_TEST_FIXTURES) + "/norvi-test.ppd";
    o.plugInDir = NORVI_TEST_PLUGIN_DIR;
    o.document = NORVI_TEST_SAMPLE_JOB;
    o.output = dir.file("out.ps");
    o.noWindow = true;
    // Control NTST:11 is set to "2" before any pane action. The checks below show it ends up as
    // the NRVColor=Gray option, both in the flattened job and in the PostScript written.
    o.controls.push_back({{tk::FourCC("NTST"), 11}, "2"});
    dialog::PrintDialog d(o);
    ASSERT_EQ(d.run(), dialog::kExitPrinted);

    const auto& options = d.lastJob().flattened.options;
    EXPECT_NE(std::find(options.begin(), options.end(), host::JobOption{"NRVColor", "Gray"}),
              options.end());
    EXPECT_NE(test::readFile(o.output).find("%%BeginFeature: *NRVColor Gray"), std::string::npos);

    // The pane asks for a new height with the resize request.
    tk::ControlRef popUp = nullptr;
    // The pop-up is located through the toolkit bridge, and its parent widget is taken to be the
    // pane that holds it.
    ASSERT_EQ(tk::findControl(tk::toWindow(d.window()), {tk::FourCC("NTST"), 11}, &popUp),
              kStatusOk);
    QWidget* pane = tk::toWidget(popUp)->parentWidget();
    // A printing resize event names the pane as its direct object and asks for height 90. It is
    // sent to the window's event target and then released, and the pane's actual height must
    // follow.
    tk::EventRef request = tk::createEvent(tk::kEventClassPrinting, tk::kEventPrintingResizePane);
    tk::setEventParameter(request, tk::kEventParamDirectObject, tk::toControl(pane));
    tk::setEventParameter(request, tk::kEventParamPaneHeight, std::uint32_t{90});
    EXPECT_EQ(tk::sendEventToTarget(tk::windowEventTarget(tk::windowOfControl(popUp)), request),
              kStatusOk);
    tk::releaseEvent(request);
    EXPECT_EQ(pane->height(), 90);
}

// The summary at the window's smallest width: every setting name whole, with a gap of two
// spaces before its value (the longest, the booklet's right-to-left binding, once touched it).
TEST(PrintDialog, SummaryNamesKeepClearOfTheirValues)
{
    test::TempDir dir;
    test::ScopedEnv filter("NORVI_FILTER", NORVI_TEST_FILTER);
    test::ScopedEnv monitor("NORVI_STATUS_MONITOR_DIR", dir.file("none"));
    dialog::DialogOptions o;
    o.ppd = NORVI_TEST_SAMPLE_PPD;
    o.deviceURI = "file:///dev/null";
    o.plugInDir = NORVI_TEST_PLUGIN_DIR;
    o.document = NORVI_TEST_SAMPLE_JOB;
    o.output = dir.file("out.ps");
    o.noWindow = true;
    o.screenshotDir = dir.file("shots"); // the window is laid out, off the screen
    dialog::PrintDialog d(o);
    ASSERT_EQ(d.run(), dialog::kExitPrinted);
    // The window is shrunk to its minimum size hint and pending events are processed, so the
    // layout settles before anything is measured.
    d.window()->resize(d.window()->minimumSizeHint());
    QApplication::processEvents();
    auto* summary = d.window()->findChild<QTreeWidget*>();
    ASSERT_TRUE(summary);
    // The summary's container is made visible so its items get real geometry to measure.
    summary->parentWidget()->setVisible(true);
    // The required gap is two space widths, and the margins are the focus-frame margin plus one
    // pixel on each side. For example, with a 4-pixel space and a margin of 2, a 100-pixel name
    // needs a cell of at least 100 + 6 + 8 = 114.
    const int gap = 2 * summary->fontMetrics().horizontalAdvance(' ');
    const int margins = 2 * (summary->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    int names = 0;
    // Only child rows are measured; the top-level items are the groups that contain them.
    for (int p = 0; p < summary->topLevelItemCount(); p++)
        for (int i = 0; i < summary->topLevelItem(p)->childCount(); i++)
        {
            QTreeWidgetItem* line = summary->topLevelItem(p)->child(i);
            // The name's cell: from its indented start to the Value column; the text sits
            // in it between the style's margins.
            int cell = summary->columnWidth(0) - summary->visualItemRect(line).left();
            int text = summary->fontMetrics().horizontalAdvance(line->text(0)) + margins;
            EXPECT_GE(cell, text + gap) << line->text(0).toStdString();
            EXPECT_FALSE(line->text(0).endsWith(':')) << line->text(0).toStdString();
            names++;
        }
    // More than twenty names must have been checked, so the loop cannot pass by finding nothing.
    EXPECT_GT(names, 20);
}

} // namespace
