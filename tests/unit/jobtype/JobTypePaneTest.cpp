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
    JobTypePane(const char* ppd, host::PPDPresets presets, const std::string& document = {})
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
        dialog_ = std::make_unique<dialog::PrintDialog>(o);
        status_ = dialog_->run();
    }
    ~JobTypePane() { prefs::forgetCachedDomains(); }

    int
    status() const
    {
        return status_;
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

TEST(JobTypePane, NoPaneWithoutJobTypeOption)
{
    JobTypePane pane("paper-options.ppd", {});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    EXPECT_FALSE(pane.control(4001));
    EXPECT_EQ(pane.option("NRVJobType"), std::nullopt);
}

} // namespace
