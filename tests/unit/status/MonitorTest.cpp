// Jobs and what the person is told about them; the state as JSON.
#include "status/core/Monitor.h"

#include <cups/ipp.h>
#include <gtest/gtest.h>

namespace
{

using namespace norvi::status;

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
    EXPECT_NE(j.find("\"history\":[{\"jobId\":4"), std::string::npos) << j;
    EXPECT_NE(j.find("\"state\":\"stopped\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"kind\":\"jam\""), std::string::npos) << j;
}

} // namespace
