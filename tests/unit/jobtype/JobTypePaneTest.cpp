// The Job Type plug-in in norvi-print, in process and offscreen, with no printer to ask (the
// device URI names no host): the job type menu's disabled items, the default job name and
// password written for a secure job, and the queues the pane does not apply to.  The printer's
// stored jobs are tested end to end (tests/e2e/jobtype.sh) with the fake printer.
#include "host/dialog/PrintDialog.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>

#include "platform/Preferences.h"
#include "platform/toolkit/QtBridge.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;

// One scripted run of the dialog on a fixture PPD, kept open for inspection.
class JobTypePane
{
  public:
    JobTypePane(const char* ppd, host::PPDPresets presets, const std::string& document = {},
                std::vector<dialog::ControlSetting> controls = {},
                std::vector<dialog::ScriptAction> actions = {})
        : filter_("NORVI_FILTER", NORVI_TEST_FILTER),
          monitor_("NORVI_STATUS_MONITOR_DIR", dir_.file("none")),
          prefs_("NORVI_USER_PREFERENCES_DIR", dir_.file("prefs"))
    {
        prefs::forgetCachedDomains();
        dialog::DialogOptions o;
        o.ppd = std::string(NORVI_TEST_FIXTURES) + "/" + ppd;
        o.deviceURI = "file:///dev/null";
        o.plugInDir = NORVI_TEST_PLUGIN_DIR;
        o.document = NORVI_TEST_SAMPLE_JOB;
        if (!document.empty())
        {
            o.document = dir_.file(document);
            std::filesystem::copy_file(NORVI_TEST_SAMPLE_JOB, o.document);
        }
        o.presets = std::move(presets);
        o.output = dir_.file("out.ps");
        o.noWindow = true;
        o.controls = std::move(controls);
        o.actions = std::move(actions);
        dialog_ = std::make_unique<dialog::PrintDialog>(o);
        testing::internal::CaptureStderr();
        status_ = dialog_->run();
        err_ = testing::internal::GetCapturedStderr();
    }
    ~JobTypePane() { prefs::forgetCachedDomains(); }

    int
    status() const
    {
        return status_;
    }
    const std::string&
    err() const // what the run wrote on standard error
    {
        return err_;
    }

    tk::ControlRef
    control(std::int32_t number) const
    {
        tk::ControlRef c = nullptr;
        (void)tk::findControl(tk::toWindow(dialog_->window()), {tk::FourCC("NJOB"), number}, &c);
        return c;
    }

    // The items of the job type menu, "-" in front of a disabled one.
    std::vector<std::string>
    jobTypeMenu() const
    {
        return test::popUpItems(control(4001), true);
    }

    std::optional<std::string>
    option(const std::string& name) const
    {
        return test::jobOption(*dialog_, name);
    }

    std::string
    output() const
    {
        return test::readFile(dir_.file("out.ps"));
    }

    const test::TempDir&
    dir() const
    {
        return dir_;
    }

  private:
    test::TempDir dir_;
    test::ScopedEnv filter_;
    test::ScopedEnv monitor_;
    test::ScopedEnv prefs_;
    std::unique_ptr<dialog::PrintDialog> dialog_;
    int status_ = -1;
    std::string err_;
};

TEST(JobTypePane, LanFaxNeedsFaxPaperAndPrintWithAPrinter)
{
    struct Case
    {
        const char* pageSize;
        bool fax;
    } cases[] = {{"Letter", true}, {"Legal", true}, {"A4", true}, {"A4Landscape", false}};
    for (const Case& c : cases)
    {
        JobTypePane pane("jobtype.ppd", {{"PageSize", c.pageSize}});
        ASSERT_EQ(pane.status(), dialog::kExitPrinted) << c.pageSize;
        std::string fax = c.fax ? "LAN Fax" : "-LAN Fax";
        EXPECT_EQ(pane.jobTypeMenu(),
                  (std::vector<std::string>{"Normal", "Secure Print", "Personal Print",
                                            "-Print With", fax}))
            << c.pageSize;
        EXPECT_FALSE(pane.control(4050)) << "no print-with group without a printer";
        EXPECT_FALSE(pane.control(4077)) << "no refresh button without a printer";
        EXPECT_TRUE(pane.control(5020)) << "the fax setup button exists while LAN Fax is offered";
        EXPECT_EQ(pane.option("NRVJobType"), "Normal");
    }
}

TEST(JobTypePane, SecureJobCarriesDefaultNameAndPassword)
{
    // A 33-character document name: the job name is its first 20 characters.
    JobTypePane pane("jobtype.ppd", {{"NRVJobType", "SecurePrint"}},
                     "Quarterly-results-for-board-7.ps");
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    EXPECT_EQ(pane.option("NRVJobType"), "SecurePrint");
    EXPECT_EQ(pane.option("NRVJobName"), "Quarterly-results-fo");
    std::optional<std::string> password = pane.option("NRVJobPassword");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->size(), 4u) << *password;
    EXPECT_EQ(password->find_first_not_of("0123456789"), std::string::npos) << *password;
    std::string out = pane.output();
    EXPECT_NE(out.find("userdict /norvi$pdejobname (Quarterly-results-fo) put"), std::string::npos);
    EXPECT_NE(out.find("userdict /norvi$pdejobpassword (" + *password + ") put"),
              std::string::npos);

    // The fields are enabled for a secure job; the job name is not for a normal one.
    ASSERT_TRUE(pane.control(4002) && pane.control(4003));
    EXPECT_TRUE(tk::isControlEnabled(pane.control(4002)));
    EXPECT_TRUE(tk::isControlEnabled(pane.control(4003)));
    EXPECT_EQ(tk::controlText(pane.control(4002)), "Quarterly-results-fo");

    JobTypePane normal("jobtype.ppd", {});
    ASSERT_TRUE(normal.control(4002) && normal.control(4003));
    EXPECT_FALSE(tk::isControlEnabled(normal.control(4002)));
    EXPECT_FALSE(tk::isControlEnabled(normal.control(4003)));
}

TEST(JobTypePane, FaxWithoutRecipientIsNotSent)
{
    // Print opens the fax setup; it closes (cancelled: no action answers it) with the list
    // still empty, so the job is not sent: the dialog stays on the Job Type pane and says why,
    // and without a window it ends as a cancel.
    JobTypePane fax("jobtype.ppd", {{"NRVJobType", "FaxPrint"}, {"PageSize", "Letter"}});
    EXPECT_EQ(fax.status(), dialog::kExitCancelled) << fax.err();
    EXPECT_FALSE(std::filesystem::exists(fax.dir().file("out.ps"))) << "no job was made";
    EXPECT_NE(fax.err().find("it has no recipient"), std::string::npos) << fax.err();
    ASSERT_TRUE(fax.control(4001));
    EXPECT_TRUE(tk::toWidget(fax.control(4001))
                    ->isVisibleTo(tk::toWidget(tk::windowOfControl(fax.control(4001)))))
        << "the Job Type pane is the one shown";

    // A normal job prints without a word about the empty fax entries of its ticket.
    JobTypePane normal("jobtype.ppd", {});
    EXPECT_EQ(normal.status(), dialog::kExitPrinted) << normal.err();
    EXPECT_EQ(normal.err().find("not sent"), std::string::npos) << normal.err();
}

TEST(JobTypePane, ScriptedSettingsRefuseWhatAClickCannotDo)
{
    struct Case
    {
        const char* value;
        const char* error; // on standard error; empty when the setting is taken
    } cases[] = {
        {"Print With", "--control NJOB:4001=Print With: the item 'Print With' is disabled"},
        {"4", "--control NJOB:4001=4: the item 'Print With' is disabled"},
        {"Secure Print", ""},
    };
    for (const Case& c : cases)
    {
        // No printer answers, so "Print With" is disabled.
        JobTypePane pane("jobtype.ppd", {{"PageSize", "A4Landscape"}}, {},
                         {{{tk::FourCC("NJOB"), 4001}, c.value}});
        if (*c.error)
        {
            EXPECT_EQ(pane.status(), dialog::kExitUsage) << c.value;
            EXPECT_NE(pane.err().find(c.error), std::string::npos) << c.value << ": " << pane.err();
            EXPECT_FALSE(std::filesystem::exists(pane.dir().file("out.ps"))) << c.value;
        }
        else
        {
            EXPECT_EQ(pane.status(), dialog::kExitPrinted) << c.value << ": " << pane.err();
            EXPECT_EQ(pane.option("NRVJobType"), "SecurePrint");
        }
    }

    // A scripted action after others refuses the same way.
    JobTypePane later(
        "jobtype.ppd", {}, {}, {},
        {{dialog::ScriptActionKind::Pane, {}, "NorviJobType", 0, "--pane NorviJobType"},
         {dialog::ScriptActionKind::Control,
          {tk::FourCC("NJOB"), 4001},
          "Print With",
          0,
          "--control NJOB:4001=Print With"}});
    EXPECT_EQ(later.status(), dialog::kExitUsage);
    EXPECT_NE(later.err().find("--control NJOB:4001=Print With: the item 'Print With' is disabled"),
              std::string::npos)
        << later.err();

    // A disabled control refuses too: the job name field of a normal job.
    JobTypePane name("jobtype.ppd", {}, {}, {{{tk::FourCC("NJOB"), 4002}, "Report"}});
    EXPECT_EQ(name.status(), dialog::kExitUsage);
    EXPECT_NE(name.err().find("--control NJOB:4002=Report: the control is disabled"),
              std::string::npos)
        << name.err();
}

TEST(JobTypePane, NoPaneWithoutJobTypeOption)
{
    JobTypePane pane("paper-options.ppd", {});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    EXPECT_FALSE(pane.control(4001));
    EXPECT_EQ(pane.option("NRVJobType"), std::nullopt);
}

} // namespace
