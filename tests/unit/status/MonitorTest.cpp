// Jobs and what the person is told about them; the state as JSON and as the person's summary.
#include "status/core/Monitor.h"

#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

using namespace norvi::status;

// User and queue default to ann and Office, the user and suite queue the trackers below are set up
// for.
JobInfo
job(int id, int state, std::string user = "ann", std::string queue = "Office")
{
    JobInfo j;
    j.id = id;
    j.state = state;
    j.user = std::move(user);
    j.queue = std::move(queue);
    j.title = "Report";
    return j;
}

// Events come with an empty user. A job the tracker already knows still gets its notice (job 2
// shows this), but a new job needs job.user set by the caller.
CupsEvent
event(int id, int state, std::vector<std::string> reasons = {}, std::string text = {})
{
    CupsEvent e;
    e.jobId = id;
    e.job = job(id, state, "", "Office");
    e.job.reasons = std::move(reasons);
    e.text = std::move(text);
    e.event = "job-state-changed";
    return e;
}

TEST(JobTracker, TellsCompletionWhenAskedAndTroubleAlways)
{
    JobTracker t("ann");
    t.setSuiteQueues({"Office"});
    // What happened before the monitor started is not told.
    EXPECT_TRUE(t.update({job(1, IPP_JSTATE_COMPLETED), job(2, IPP_JSTATE_PROCESSING),
                          job(3, IPP_JSTATE_PROCESSING), job(4, IPP_JSTATE_PENDING, "bob"),
                          job(5, IPP_JSTATE_PENDING, "ann", "Elsewhere")},
                         true)
                    .empty());
    EXPECT_TRUE(t.hasActiveJobs());
    EXPECT_FALSE(t.known(4)) << "another user's job";
    EXPECT_FALSE(t.known(5)) << "a queue not of the suite";

    // The second argument switches completion notices on. A completion comes with urgency 0, and a
    // second identical event finds the job already told.
    std::vector<Notice> n = t.apply(event(2, IPP_JSTATE_COMPLETED), true);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].kind, "completed");
    EXPECT_EQ(n[0].jobId, 2);
    EXPECT_EQ(n[0].urgency, 0);
    EXPECT_TRUE(t.apply(event(2, IPP_JSTATE_COMPLETED), true).empty()) << "told once";

    // Completion switched off: nothing; a stop: always, with CUPS's reason.
    JobTracker quiet("ann");
    quiet.setSuiteQueues({"Office"});
    (void)quiet.update({job(3, IPP_JSTATE_PROCESSING)}, false);
    EXPECT_TRUE(quiet.apply(event(3, IPP_JSTATE_COMPLETED), false).empty());
    // This goes to t, not quiet, where job 3 was seeded as processing. A stop is told even with
    // completion off, with urgency 2, and its body holds both the reason keyword and CUPS's text.
    n = t.apply(event(3, IPP_JSTATE_STOPPED, {"media-jam-error"}, "Paper jam in tray 2"), false);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].kind, "stopped");
    EXPECT_EQ(n[0].urgency, 2);
    EXPECT_NE(n[0].body.find("media-jam-error"), std::string::npos) << n[0].body;
    EXPECT_NE(n[0].body.find("Paper jam in tray 2"), std::string::npos) << n[0].body;

    // A job first heard of in an event (its user filled in by the caller).
    CupsEvent held = event(7, IPP_JSTATE_HELD, {"job-hold-until-specified"});
    held.job.user = "ann";
    n = t.apply(held, false);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].kind, "held");
    CupsEvent theirs = event(8, IPP_JSTATE_ABORTED);
    theirs.job.user = "bob";
    // Another user's job gives nothing, even with completion notices on.
    EXPECT_TRUE(t.apply(theirs, true).empty());

    // A later list that shows a job aborted meanwhile.
    n = t.update({job(9, IPP_JSTATE_ABORTED)}, true);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].kind, "aborted");
}

TEST(MonitorState, JsonEscapesWhatTheRecordsAndPrintersBring)
{
    EXPECT_EQ(jsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
    EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
    // Valid UTF-8 passes through raw. A stray 0xff and a 0xc3 lead byte with nothing after it each
    // become one U+FFFD escape.
    EXPECT_EQ(jsonString("bad\xff\xc3"), "\"bad\\ufffd\\ufffd\"");

    MonitorState s;
    s.user = "ann";
    AccountingEntry e;
    e.jobId = 4;
    e.title = "t\"";
    s.history.push_back(e);
    s.jobs.push_back(job(4, IPP_JSTATE_STOPPED));
    PrinterStatus p;
    p.queue.name = "Office";
    p.conditions = conditionsFromReasons({"media-jam-error"});
    s.printers.push_back(p);
    std::string j = toJson(s);
    // The quote in the title must not break the JSON. The checks find the history array opening
    // with jobId, the state by name and the condition by its kind name.
    EXPECT_NE(j.find("\"history\":[{\"jobId\":4"), std::string::npos) << j;
    EXPECT_NE(j.find("\"state\":\"stopped\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"kind\":\"jam\""), std::string::npos) << j;
}

// The summary says whether the monitor runs, why accounting is off, the jobs, only the newest
// history records and the printers; text that came from outside cannot steer a terminal.
TEST(MonitorState, SummaryForThePerson)
{
    MonitorState s;
    s.user = "ann";
    s.enabled = true;
    s.jobCompletion = false;
    // Each entry holds a path, a state, an owner name (set for the squatted file) and the text the
    // summary repeats.
    s.files.push_back({"/m/TWK_ann.txt", FileState::Absent, "",
                       "no status monitor runs, so there is no pipe /m/TWK_ann.txt"});
    s.files.push_back({"/m/TWKPrint_ann_Office.txt", FileState::Squatted, "nobody",
                       "/m/TWKPrint_ann_Office.txt belongs to nobody"});
    // Seven records, of which the summary lists only the five newest, 7 down to 3.
    for (int id = 1; id <= 7; ++id)
    {
        AccountingEntry e;
        e.jobId = id;
        e.queue = "Office";
        e.title = "Report " + std::to_string(id);
        s.history.push_back(e);
    }
    JobInfo held = job(12, IPP_JSTATE_HELD);
    // The ESC and the BEL must each come out as '?', so the title cannot drive a terminal.
    held.title = "Plan\x1b]0;owned\x07";
    held.reasons = {"job-hold-until-specified"};
    s.jobs.push_back(held);
    s.cupsError = "connection refused";
    PrinterStatus p;
    p.queue.name = "Office";
    p.address = "192.0.2.9";
    p.conditions = conditionsFromReasons({"media-jam-error"});
    // Only the fourth value is checked, and it must show as K 45%.
    p.toner = {10, 20, 30, 45};
    s.printers.push_back(p);
    // A printer with no conditions and no address shows as ready, with no brackets.
    PrinterStatus quiet;
    quiet.queue.name = "Annex";
    s.printers.push_back(quiet);

    std::string text = summaryText(s);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    auto has = [&](const std::string& wanted) {
        for (const std::string& l : lines)
            if (l.find(wanted) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_FALSE(lines.empty());
    // running is left false, so the first line says not running while the settings lines still
    // describe the monitor as enabled.
    EXPECT_EQ(lines[0], "Status monitor for ann: not running");
    for (const char* wanted :
         {"watch jobs and the printer on", "tell when a job has printed off",
          "Job accounting is off: no status monitor runs",
          "TWKPrint_ann_Office.txt belongs to nobody",
          "Print system not reachable: connection refused",
          "  12 Office \"Plan?]0;owned?\" held (job-hold-until-specified)", "History: 7 records",
          "  7 Office \"Report 7\"", "  3 Office \"Report 3\"",
          "Printer Office (192.0.2.9): ", "K 45%", "Printer Annex: ready"})
        EXPECT_TRUE(has(wanted)) << "no line with \"" << wanted << "\" in:\n" << text;
    EXPECT_FALSE(has("Report 2")) << "only the five newest records:\n" << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no control characters";
    EXPECT_EQ(text.back(), '\n');

    s.running = true;
    s.cupsConnected = true;
    s.recordsRead = 7;
    // Replacing the files with a ready pipe turns accounting on; the line names the pipe and
    // recordsRead.
    s.files = {{"/m/TWK_ann.txt", FileState::Ready, "", ""}};
    text = summaryText(s);
    // rfind from position 0 can only match at the start, so this checks the first line exactly.
    EXPECT_EQ(text.rfind("Status monitor for ann: running\n", 0), 0u) << text;
    EXPECT_NE(text.find("Job accounting: on (/m/TWK_ann.txt, 7 records read)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Print system: connected"), std::string::npos) << text;
    EXPECT_NE(toJson(s).find("\"running\":true"), std::string::npos);
}

} // namespace
