// norvi-print in process: the command line, and a scripted run whose pane asks for a new height.
#include "host/dialog/PrintDialog.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/toolkit/QtBridge.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;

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
    EXPECT_EQ(o.controls[0].id, (tk::ControlID{tk::FourCC("NPop"), 5001}));
    EXPECT_EQ(o.controls[0].value, "Plain paper");
    EXPECT_TRUE(o.noWindow && o.summary);
    EXPECT_EQ(o.document, "job.ps");
}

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
    };
    for (const Case& c : cases)
    {
        dialog::DialogOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), kStatusBadInput) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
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
    o.controls.push_back({{tk::FourCC("NTST"), 11}, "2"});
    dialog::PrintDialog d(o);
    ASSERT_EQ(d.run(), dialog::kExitPrinted);

    const auto& options = d.lastJob().flattened.options;
    EXPECT_NE(std::find(options.begin(), options.end(), host::JobOption{"NRVColor", "Gray"}),
              options.end());
    EXPECT_NE(test::readFile(o.output).find("%%BeginFeature: *NRVColor Gray"), std::string::npos);

    // The pane asks for a new height with the resize request.
    tk::ControlRef popUp = nullptr;
    ASSERT_EQ(tk::findControl(tk::toWindow(d.window()), {tk::FourCC("NTST"), 11}, &popUp),
              kStatusOk);
    QWidget* pane = tk::toWidget(popUp)->parentWidget();
    tk::EventRef request = tk::createEvent(tk::kEventClassPrinting, tk::kEventPrintingResizePane);
    tk::setEventParameter(request, tk::kEventParamDirectObject, tk::toControl(pane));
    tk::setEventParameter(request, tk::kEventParamPaneHeight, std::uint32_t{90});
    EXPECT_EQ(tk::sendEventToTarget(tk::windowEventTarget(tk::windowOfControl(popUp)), request),
              kStatusOk);
    tk::releaseEvent(request);
    EXPECT_EQ(pane->height(), 90);
}

} // namespace
