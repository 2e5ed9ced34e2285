// The Troubleshooting plug-in in norvi-print, in process and offscreen, inside a network namespace
// of its own: the fake printer on 127.0.0.1:80 serves the device status page and an SNMP
// responder of the test's own answers on port 161.  Gauges (their pixels), links (placeholders,
// hover and visited styles, clicks through a stand-in opener), the status-monitor box locked by
// job accounting, Save (preferences, launcher started and ended through its own --quit, login
// item, community) and the bound of a silent agent.
#include "host/dialog/PrintDialog.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/Preferences.h"
#include "platform/toolkit/QtBridge.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"
#include "tests/unit/troubleshooting/FakeLauncher.h"
#include "tests/unit/troubleshooting/SNMPResponder.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;
using test::ScopedEnv;

// Builds the ControlID of a Troubleshooting control: the "Ntrb" signature plus the control's
// number, e.g. trb(4010) for the gauge.
constexpr tk::ControlID
trb(std::int32_t number)
{
    return {tk::FourCC("Ntrb"), number};
}

// Wraps supply entries into the device status page the fake printer serves from status.xml.
std::string
supplies(const std::string& entries)
{
    return "<?xml version=\"1.0\"?>\n<device><supplies>" + entries + "</supplies></device>\n";
}

std::string
supply(const std::string& name, const std::string& status)
{
    return "<supply><name>" + name + "</name><status>" + status + "</status></supply>";
}

// The default page has four colour supplies at 0, 5, 100 and 45 percent, which the gauge test
// checks bar by bar and in the tooltip text.
const std::string kColourPage =
    supplies(supply("Cyan Toner", "0%") + supply("Magenta Toner", "5%") +
             supply("Yellow Toner", "100%") + supply("Black Toner", "45%"));

// A stand-in program: appends its arguments, one a line, to a log.
std::string
recorder(const test::TempDir& dir, const std::string& name)
{
    // The script's own path names its log, so each recorder writes to "<path>.log" next to it.
    std::string path = dir.file(name);
    // printf repeats its format for each argument, so every argument lands on a line of its own
    // and each call appends one line per argument.
    test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + path + ".log'\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Polls a log until it holds at least `lines` newline-terminated lines, for at most 300 rounds of
// 10 ms (about 3 s); on timeout it returns whatever it last read, which is empty if the file never
// appeared.
std::string
waitForLog(const std::string& path, std::size_t lines)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
    {
        if (::access(path.c_str(), R_OK) == 0)
            text = test::readFile(path);
        // Counting '\n' means a partly written last line is not counted until its newline arrives.
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

//
// 'TroublePane' - The dialog with only the Troubleshooting plug-in, on a PPD
// (the sample PPD, or a copy edited by `edit`), the printer at 127.0.0.1,
// stand-in programs and private preferences.  Kept open for inspection.
//
class TroublePane
{
  public:
    // Per-pane options, filled with designated initializers in the tests; every field has a
    // default, so `{}` gives a colour printer with no SNMP agent.
    struct Setup
    {
        std::string page = kColourPage;     // device status page; empty: none
        test::Responder::Answer agent = {}; // null: nothing listens on 161
        std::string deviceURI = "socket://127.0.0.1:9100";
        std::string ppdSed = {}; // sed expression applied to the sample PPD
        bool existingLoginItem = false;
        // Set: the dialog runs with its window (offscreen), and this runs once it is shown;
        // then the dialog is cancelled.
        std::function<void(dialog::PrintDialog&)> shown = {};
    };

    // Order matters here: the environment is set and the preferences cache dropped before anything
    // reads them; the plug-in, PPD, login item, fake printer and agent all exist before the dialog
    // is built; and run() returns before the pane is inspected.
    explicit TroublePane(const Setup& s)
    {
        // Every external path the dialog uses points into the pane's temporary directory; building
        // this array calls launcherStandIn(), which also sets launcher_ for the login item written
        // below.
        const std::pair<const char*, std::string> env[] = {
            {"NORVI_FILTER", NORVI_TEST_FILTER},
            {"NORVI_STATUS_MONITOR_DIR", dir_.file("monitor")},
            {"NORVI_USER_PREFERENCES_DIR", dir_.file("user-prefs")},
            {"NORVI_MACHINE_PREFERENCES_DIR", dir_.file("machine-prefs")},
            {"NORVI_AUTOSTART_DIR", dir_.file("autostart")},
            {"NORVI_URL_OPENER", recorder(dir_, "opener")},
            {"NORVI_STATUS_MONITOR_UI", recorder(dir_, "twk-ui")},
            {"NORVI_STATUS_MONITOR_LAUNCHER", launcherStandIn()},
            {"NORVI_SUPPORT_CENTRE", dir_.file("no-support-centre")},
            {"NORVI_ALERT_ANSWER", "1"}};
        // Kept in env_ so the variables stay set for as long as the pane lives.
        for (const auto& [name, value] : env)
            env_.push_back(std::make_unique<ScopedEnv>(name, value));
        // Cached preference domains from an earlier pane would otherwise hide the private
        // preference directories just set.
        prefs::forgetCachedDomains();
        std::filesystem::create_directories(dir_.file("plugins"));
        // A symlink in a directory of its own, so the dialog loads only the Troubleshooting
        // plug-in.
        std::filesystem::create_directory_symlink(NORVI_TEST_PLUGIN_DIR
                                                  "/NorviTroubleshooting.plugin",
                                                  dir_.file("plugins/NorviTroubleshooting.plugin"));
        std::string ppd = dir_.file("norvi.ppd");
        std::filesystem::copy_file(NORVI_TEST_SAMPLE_PPD, ppd);
        if (!s.ppdSed.empty())
        {
            // Edits the PPD copy in place; a failing sed command fails the test but the pane is
            // still built.
            EXPECT_EQ(std::system(("sed -i -e '" + s.ppdSed + "' '" + ppd + "'").c_str()), 0);
        }
        std::filesystem::create_directories(dir_.file("autostart"));
        if (s.existingLoginItem)
            test::writeFile(dir_.file("autostart/norvi-launcher.desktop"),
                            "[Desktop Entry]\nType=Application\nName=Launcher\nExec=" + launcher_ +
                                "\n");
        if (!s.page.empty())
        {
            test::writeFile(dir_.file("status.xml"), s.page);
            EXPECT_TRUE(printer_.start({NORVI_PYTHON3, NORVI_TEST_FAKES_DIR "/fake_printer.py",
                                        "--address", "127.0.0.1", "--http-port", "80",
                                        "--device-status-file", dir_.file("status.xml")}));
            // Waits up to 10 s for the printer to print READY, so it is listening before the
            // dialog first asks for the status page.
            EXPECT_NE(printer_.readLine(std::chrono::seconds(10)).find("READY"), std::string::npos);
        }
        // The agent binds the SNMP port 161 on loopback and sends its replies from that same
        // socket.
        if (s.agent)
            agent_ = std::make_unique<test::Responder>(s.agent, false, 161);

        dialog::DialogOptions o;
        o.ppd = ppd;
        o.deviceURI = s.deviceURI;
        o.plugInDir = dir_.file("plugins");
        o.document = NORVI_TEST_SAMPLE_JOB;
        o.output = dir_.file("out.ps");
        // Without a `shown` callback the dialog runs with no window and returns from run() by
        // itself, with kExitPrinted in these tests.
        o.noWindow = !s.shown;
        dialog_ = std::make_unique<dialog::PrintDialog>(o);
        if (s.shown)
            QTimer::singleShot(0, [this, shown = s.shown]() {
                shown(*dialog_);
                for (QPushButton* b : dialog_->window()->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Cancel"))
                        b->click();
                // Quit is queued as a further zero timer, after the Cancel click, on the
                // application event loop.
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            });
        auto start = std::chrono::steady_clock::now();
        // The elapsed time covers the whole run, including any SNMP wait; the silent-agent test
        // bounds it.
        status_ = dialog_->run();
        seconds_ = test::elapsedSince(start);
        dialog_->selectPane(0); // open again, callbacks installed
    }
    // The dialog goes before the preferences cache is dropped, so nothing it cached survives into
    // the next pane.
    ~TroublePane()
    {
        dialog_.reset();
        prefs::forgetCachedDomains();
    }

    int
    status() const
    {
        return status_;
    }
    double
    seconds() const
    {
        return seconds_;
    }
    int
    agentRequests() const
    {
        // 0 when the pane was built without an agent.
        return agent_ ? agent_->requests() : 0;
    }
    tk::ControlRef
    control(std::int32_t number) const
    {
        // findControl's status is ignored: c stays null for a control the pane does not have,
        // which tests use to check that a control is absent.
        tk::ControlRef c = nullptr;
        (void)tk::findControl(tk::toWindow(dialog_->window()), trb(number), &c);
        return c;
    }
    QWidget*
    widget(std::int32_t number) const
    {
        return tk::toWidget(control(number));
    }
    bool
    enabled(std::int32_t number) const
    {
        // A missing control counts as disabled instead of being passed on as null.
        return control(number) && tk::isControlEnabled(control(number));
    }
    int
    value(std::int32_t number) const
    {
        return tk::controlValue(control(number));
    }
    void
    click(std::int32_t number) const
    {
        // Null both for a missing widget and for one that is not a button; the assertion then ends
        // only click(), while the test records the failure and goes on.
        auto* b = qobject_cast<QAbstractButton*>(widget(number));
        ASSERT_TRUE(b) << number;
        b->click();
    }
    std::optional<std::string>
    option(const std::string& name) const
    {
        return test::jobOption(*dialog_, name);
    }
    const test::TempDir&
    dir() const
    {
        return dir_;
    }
    const std::string&
    launcher() const
    {
        return launcher_;
    }

  private:
    std::string
    launcherStandIn()
    {
        // The process id goes into the file name, so the launcher path is particular to this test
        // process; the /proc search in the Save test matches on it.
        launcher_ = test::writeFakeLauncher(dir_.file("launcher-" + std::to_string(::getpid())));
        return launcher_;
    }

    // Declared first so it is destroyed last, after the dialog, agent, printer and environment
    // that use files inside it.
    test::TempDir dir_;
    std::string launcher_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    test::ChildProcess printer_;
    std::unique_ptr<test::Responder> agent_;
    std::unique_ptr<dialog::PrintDialog> dialog_;
    int status_ = -1;
    double seconds_ = 0;
};

#define REQUIRE_NETNS()                                                                            \
    if (std::getenv("NORVI_IN_NETNS") == nullptr)                                                  \
    GTEST_SKIP() << "needs a network namespace of its own (run through in-netns.sh as root)"

// An agent that answers every request, whatever its number or content, with one Get-Response
// carrying `value` under the default request id and job accounting OID.
test::Responder::Answer
accounting(std::int32_t value)
{
    return [value](int, const test::Bytes&) {
        return std::vector<test::Bytes>{test::response({value})};
    };
}

// Rows of a bar's body colour in the middle column of the bar at x.
int
barPixels(const QImage& gauge, int x, QRgb body)
{
    // Counts the rows of one column, x + 5, whose RGB equals the body colour; the mask drops the
    // alpha byte, so alpha does not matter.
    int n = 0;
    for (int y = 0; y < gauge.height(); ++y)
        if ((gauge.pixel(x + 5, y) & 0xFFFFFF) == (body & 0xFFFFFF))
            ++n;
    return n;
}

TEST(TroubleshootingPane, ColourGaugesLinksAndTheUnlockedBox)
{
    REQUIRE_NETNS();
    // Job accounting 0 leaves the status-monitor box unlocked; the tests lock it only with 1, 4
    // and 5.
    TroublePane pane({.agent = accounting(0)});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);

    // Gauges: bodies are the bar picture less its dark top row; 0 and 5 percent still show
    // 3 pixels, 100 the whole bar (31), 45 percent 13 rows.
    ASSERT_TRUE(pane.widget(4010) && pane.widget(4009));
    EXPECT_TRUE(tk::isControlVisible(pane.control(4010)));
    EXPECT_EQ(tk::controlText(pane.control(4009)), "Toner levels:");
    tk::Rect title = tk::controlBounds(pane.control(4009));
    tk::Rect gauge = tk::controlBounds(pane.control(4010));
    // The expected rectangle is built from the title's bottom and right edges plus fixed offsets,
    // so the gauge is checked relative to the title rather than at absolute coordinates.
    EXPECT_EQ(gauge,
              (tk::Rect{title.bottom - 37, title.right + 7, title.bottom - 2, title.right + 75}));
    // The grab is also saved as gauge.png in the pane's directory for inspection.
    QImage picture = pane.widget(4010)->grab().toImage();
    picture.save(QString::fromStdString(pane.dir().file("gauge.png")));
    struct Bar
    {
        const char* name;
        int x;
        QRgb body;
        int rows;
    } bars[] = {{"cyan 0%", 7, qRgb(0, 174, 239), 2},
                {"magenta 5%", 22, qRgb(236, 0, 140), 2},
                {"yellow 100%", 37, qRgb(255, 226, 0), 30},
                {"black 45%", 52, qRgb(35, 31, 32), 12}};
    // The bars start 15 apart, so barPixels samples columns 12, 27, 42 and 57; e.g. the yellow bar
    // at x = 37 must show its body colour in 30 rows of column 42.
    for (const Bar& b : bars)
        EXPECT_EQ(barPixels(picture, b.x, b.body), b.rows) << b.name;
    EXPECT_EQ(pane.widget(4010)->toolTip().toStdString(),
              "Cyan 0%, magenta 5%, yellow 100%, black 45%. Click to order supplies.");

    // Links of the sample model's list, placeholders filled.
    EXPECT_EQ(tk::controlTitle(pane.control(4001)), "Printer home page");
    EXPECT_EQ(pane.widget(4001)->toolTip().toStdString(), "Opens the printer's own web pages.");
    EXPECT_EQ(pane.widget(4002)->toolTip().toStdString(),
              "http://127.0.0.1/status.html?model=4500");
    EXPECT_EQ(pane.widget(4004)->toolTip().toStdString(),
              "https://support.norvi.example/english/4500/colour");
    EXPECT_FALSE(pane.widget(4008)->isVisibleTo(pane.widget(4000))) << "seven links: 4008 unused";

    // Hover, click, visited.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(pane.widget(4001), &enter);
    EXPECT_NE(pane.widget(4001)->styleSheet().indexOf("rgb(247, 70, 0)"), -1);
    EXPECT_EQ(pane.widget(4001)->cursor().shape(), Qt::PointingHandCursor);
    QApplication::sendEvent(pane.widget(4001), &leave);
    EXPECT_NE(pane.widget(4001)->styleSheet().indexOf("rgb(0, 0, 255)"), -1);
    pane.click(4001);
    EXPECT_NE(pane.widget(4001)->styleSheet().indexOf("rgb(0, 0, 128)"), -1) << "visited";
    pane.click(4010); // the gauge opens the order-supplies link: its printer page
    // Each link starts the opener on its own, so the two may log in either order.
    std::string opened = waitForLog(pane.dir().file("opener.log"), 2);
    EXPECT_TRUE(opened == "http://127.0.0.1/\nhttp://127.0.0.1/supplies.html\n" ||
                opened == "http://127.0.0.1/supplies.html\nhttp://127.0.0.1/\n")
        << opened;

    // The status-monitor box: unlocked, from the default preferences.
    EXPECT_EQ(pane.agentRequests(), 1) << "the printer is asked once";
    // Both boxes start checked and enabled from the default preferences, since the agent reported
    // accounting off.
    EXPECT_TRUE(pane.enabled(4012) && pane.enabled(4013));
    EXPECT_EQ(pane.value(4012), 1);
    EXPECT_EQ(pane.value(4013), 1);
    EXPECT_EQ(pane.value(4021), 0);
    EXPECT_TRUE(pane.enabled(4021)) << "active while 4012 is checked";
    EXPECT_EQ(tk::controlText(pane.control(4018)), "plinth");
    EXPECT_TRUE(pane.enabled(4018));
    EXPECT_EQ(pane.option("NRVHasTW"), "1");

    pane.click(4014);
    EXPECT_EQ(waitForLog(pane.dir().file("twk-ui.log"), 1), "norvi\n") << "the queue's name";
}

TEST(TroubleshootingPane, SaveStoresTheSettingsAndStartsOrStopsTheLauncher)
{
    REQUIRE_NETNS();
    // Accounting 2 is not among the locking values, so the box stays usable; the existing login
    // item gives Save something to remove later.
    TroublePane pane({.agent = accounting(2), .existingLoginItem = true});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);

    // Detailed errors on, a community of our own, Save, answer yes: the launcher starts.
    pane.click(4021);
    EXPECT_EQ(pane.value(4021), 1);
    // Puts "office" in the community field as a user edit would.
    ASSERT_EQ(tk::simulateUserSetValue(pane.control(4018), "office"), kStatusOk);
    pane.click(4020);
    EXPECT_EQ(waitForLog(pane.launcher() + ".log", 1), "started\n");
    // Save wrote the preferences to disk; dropping the cache makes copyValue read what was stored.
    prefs::forgetCachedDomains();
    std::optional<plist::Value> v = prefs::copyValue("Always display detailed error window",
                                                     "com.norvi.kvt.print.pde.troubleshooting");
    EXPECT_TRUE(v && v->asInteger() == 1);
    v = prefs::copyValue("communityName.127.0.0.1", "com.norvi.kvt.print.pde.troubleshooting",
                         prefs::Scope::AnyUserCurrentHost);
    EXPECT_TRUE(v && v->asString() && *v->asString() == "office");

    // Both main boxes off: no question, the login item goes and the launcher is asked to quit;
    // a program of the same name (as another user's monitor would be) runs on.
    std::filesystem::create_directory(pane.dir().file("elsewhere"));
    // The decoy has the launcher's file name but sits in elsewhere/, so its full path differs from
    // pane.launcher().
    const std::string decoyPath = test::writeFakeLauncher(
        pane.dir().file("elsewhere/" + std::filesystem::path(pane.launcher()).filename().string()));
    norvi::ChildProcess decoy;
    ASSERT_EQ(decoy.start({decoyPath, {decoyPath}, std::nullopt, {}}), kStatusOk);
    pane.click(4012);
    EXPECT_EQ(pane.value(4021), 0) << "unchecking 4012 unchecks 4021";
    EXPECT_FALSE(pane.enabled(4021));
    pane.click(4013);
    pane.click(4020);
    EXPECT_FALSE(std::filesystem::exists(pane.dir().file("autostart/norvi-launcher.desktop")));
    // Polls /proc up to 300 times, 10 ms apart, for a process whose command line starts with the
    // pane's launcher path; the decoy's path does not start with it.
    bool stillRunning = true;
    for (int i = 0; i < 300 && stillRunning; ++i)
    {
        stillRunning = false;
        for (const auto& p : std::filesystem::directory_iterator("/proc"))
            if (std::filesystem::exists(p.path() / "cmdline") &&
                test::readFile((p.path() / "cmdline").string()).find(pane.launcher()) == 0)
                stillRunning = true;
        if (stillRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(stillRunning) << "the launcher was stopped";
    // The launcher log holds one line per invocation: the start from the first Save, then the
    // --quit from the second.
    EXPECT_EQ(test::readFile(pane.launcher() + ".log"), "started\n--quit\n")
        << "ended through the launcher's own --quit";
    EXPECT_TRUE(test::processRunning(decoy.pid())) << "a program of the same name is left alone";
    prefs::forgetCachedDomains();
    // Save with both boxes unchecked leaves all three settings at 0, including detailed errors,
    // which unchecking 4012 cleared.
    for (const char* key :
         {"TW Enabled", "Job Completion Notification", "Always display detailed error window"})
    {
        v = prefs::copyValue(key, "com.norvi.kvt.print.pde.troubleshooting");
        EXPECT_TRUE(v && v->asInteger() == 0) << key;
    }
}

TEST(TroubleshootingPane, JobAccountingLocksTheBox)
{
    REQUIRE_NETNS();
    // Each value builds a fresh pane; each must lock both boxes, leave 4012 unchecked and cost
    // exactly one SNMP request.
    for (std::int32_t on : {1, 4, 5})
    {
        TroublePane pane({.agent = accounting(on)});
        ASSERT_EQ(pane.status(), dialog::kExitPrinted);
        EXPECT_FALSE(pane.enabled(4012)) << on;
        EXPECT_FALSE(pane.enabled(4013)) << on;
        EXPECT_EQ(pane.value(4012), 0) << "the interface file's state";
        EXPECT_FALSE(pane.enabled(4021));
        EXPECT_EQ(pane.agentRequests(), 1);
    }
}

TEST(TroubleshootingPane, ASilentAgentCostsTheBoundOnce)
{
    REQUIRE_NETNS();
    // An agent that receives requests but never replies, so each request runs into the query's
    // time bound.
    TroublePane pane({.agent = [](int, const test::Bytes&) { return std::vector<test::Bytes>{}; }});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    EXPECT_EQ(pane.agentRequests(), 2) << "two attempts";
    EXPECT_TRUE(pane.enabled(4012)) << "no answer counts as accounting off";
    EXPECT_LT(pane.seconds(), 1.0 + 4.0) << "bound 2 x 0.5 s, plus the dialog's own work";
    EXPECT_GE(pane.seconds(), 1.0);
}

// Run the event loop for ms milliseconds.
void
runEvents(int ms)
{
    // Handles events in slices of at most 10 ms until the deadline, so timers and the printer's
    // answer are handled inside the `shown` callback.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The printer's answer comes after the pane is shown (built without gauges, links box raised);
// while the pointer is over the pane the pane is left as it is, and once it leaves, the pane is
// built again with the gauges and the links box in its place.
TEST(TroubleshootingPane, ALateAnswerWaitsForThePointerToLeaveThePane)
{
    REQUIRE_NETNS();
    // Each flag starts at the opposite of its expected value, so a callback that never ran fails
    // every check.
    bool before = true, underPointer = true, after = false;
    int raisedTop = 0, finalTop = 0;
    TroublePane pane(
        {.agent = accounting(0), .shown = [&](dialog::PrintDialog& d) {
             QWidget* box = nullptr;
             // Keeps the last widget named Ntrb_4000, the links box, as the pane holds it now.
             for (QWidget* w : d.window()->findChildren<QWidget*>(QStringLiteral("Ntrb_4000")))
                 box = w;
             before = d.window()->findChild<QWidget*>(QStringLiteral("Ntrb_4010")) != nullptr;
             raisedTop = box ? box->y() : -1;
             // Without a box the pointer goes to the origin, and the later checks fail.
             QCursor::setPos(box ? box->mapToGlobal(box->rect().center()) : QPoint());
             runEvents(1500); // the answer is in by now
             underPointer = d.window()->findChild<QWidget*>(QStringLiteral("Ntrb_4010")) != nullptr;
             // (-500, -500) from the window's corner is well outside the pane, which counts as the
             // pointer leaving.
             QCursor::setPos(d.window()->mapToGlobal(QPoint(-500, -500)));
             runEvents(400);
             after = d.window()->findChild<QWidget*>(QStringLiteral("Ntrb_4010")) != nullptr;
             for (QWidget* w : d.window()->findChildren<QWidget*>(QStringLiteral("Ntrb_4000")))
                 finalTop = w->y();
         }});
    EXPECT_EQ(pane.status(), dialog::kExitCancelled);
    EXPECT_FALSE(before) << "built at once, before the printer's answer";
    EXPECT_FALSE(underPointer) << "nothing moved while the pointer was over the pane";
    EXPECT_TRUE(after) << "the gauges once the pointer left";
    EXPECT_EQ(finalTop, raisedTop + 12) << "the links box in its place beside the gauges";
}

TEST(TroubleshootingPane, MonochromeAndUnreachablePrinters)
{
    REQUIRE_NETNS();
    {
        // A single black supply on a PPD whose ColorDevice line the sed expression turns to False.
        TroublePane mono({.page = supplies(supply("Print Cartridge", "5%")),
                          .agent = accounting(0),
                          .ppdSed = "s/^\\*ColorDevice: True/*ColorDevice: False/"});
        ASSERT_EQ(mono.status(), dialog::kExitPrinted);
        EXPECT_EQ(tk::controlText(mono.control(4009)), "Toner level:");
        tk::Rect title = tk::controlBounds(mono.control(4009));
        // Width 54 for one bar against 68 for four in the colour test.
        EXPECT_EQ(tk::controlBounds(mono.control(4010)).width(), 54);
        EXPECT_EQ(tk::controlBounds(mono.control(4010)).left, title.right + 7);
        QImage picture = mono.widget(4010)->grab().toImage();
        // Samples column 43; at 5 percent the bar shows 2 rows of body colour, as the magenta bar
        // does in the colour test.
        EXPECT_EQ(barPixels(picture, 38, qRgb(35, 31, 32)), 2);
        EXPECT_EQ(mono.widget(4010)->toolTip().toStdString(), "Black 5%. Click to order supplies.");
    }
    // A reachable pane, built only to compare where the links box sits.
    TroublePane reachable({.agent = accounting(0)});
    // An empty page starts no fake printer and no agent is set, and the file: device URI gives no
    // printer address.
    TroublePane unreachable({.page = "", .deviceURI = "file:///dev/null"});
    ASSERT_EQ(unreachable.status(), dialog::kExitPrinted);
    EXPECT_FALSE(unreachable.control(4010)) << "no gauge";
    // Without gauges the links box sits 12 higher, the same step the late-answer test sees when
    // the gauges arrive.
    EXPECT_EQ(tk::controlBounds(unreachable.control(4000)).top,
              tk::controlBounds(reachable.control(4000)).top - 12);
    EXPECT_EQ(unreachable.widget(4001)->toolTip().toStdString(),
              "Opens the printer's own web pages.");
    EXPECT_NE(unreachable.widget(4002)->styleSheet().indexOf("rgb(0, 0, 0)"), -1)
        << "a printer page without a printer: plain black";
    EXPECT_EQ(unreachable.widget(4002)->toolTip().toStdString(),
              "The printer does not answer on the network.");
    // The agent-related controls are disabled when the printer does not answer.
    for (std::int32_t id : {4016, 4017, 4018})
        EXPECT_FALSE(unreachable.enabled(id)) << id;
}

TEST(TroubleshootingPane, NoStatusMonitorBoxWithoutNRVHasTW)
{
    REQUIRE_NETNS();
    // The sed expression deletes every PPD line containing NRVHasTW, so the model reports no
    // status monitor and the job option reads "0".
    TroublePane pane({.page = "", .deviceURI = "file:///dev/null", .ppdSed = "/NRVHasTW/d"});
    ASSERT_EQ(pane.status(), dialog::kExitPrinted);
    EXPECT_FALSE(pane.control(4019));
    EXPECT_FALSE(pane.control(4012));
    EXPECT_TRUE(pane.control(4000));
    EXPECT_EQ(pane.option("NRVHasTW"), "0");
}

} // namespace
