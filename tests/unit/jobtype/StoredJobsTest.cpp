// The printer's stored jobs: the page's two lists, the query against the fake printer (credentials,
// refusals, garbage, oversized pages), and the print-with list's arrow buttons.
#include "jobtype/StoredJobs.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "pde-common/printer/HTTPFetch.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"

namespace
{

using namespace norvi::jobtype;
using norvi::test::ChildProcess;

// "name#id" words, in list order.
std::string
describe(const JobList& list)
{
    // Entries are joined with single spaces, and an empty list gives "". An entry whose numbered
    // flag is false shows "-" in place of its id.
    std::string out;
    for (const JobEntry& e : list)
        out += (out.empty() ? "" : " ") + e.name + "#" + (e.numbered ? std::to_string(e.id) : "-");
    return out;
}

// The described personal and shared lists of one page.
struct Lists
{
    std::string personal;
    std::string shared;
};

Lists
extract(const std::string& xml)
{
    // EXPECT_TRUE does not stop the test, so a page that fails to parse goes on with a null tree;
    // the last check of the first test shows that a null tree gives empty lists.
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(xml, "");
    EXPECT_TRUE(tree) << "the case's page does not parse: " << xml;
    JobList personal, shared;
    // Each list is found by its own element name, so one page can give both lists, either one, or
    // neither.
    extractStoredJobs(tree.get(), kPersonalJobsElement, personal);
    extractStoredJobs(tree.get(), kSharedJobsElement, shared);
    return {describe(personal), describe(shared)};
}

TEST(StoredJobs, ListsFromThePrintersPage)
{
    // Worked ids: "42abc" gives 42; " -7" gives -7, since a leading space and a sign are taken;
    // 4294967297 is 2^32 + 1 and comes out as 1; 0 counts as unnumbered because 0 is this
    // document's id.
    struct Case
    {
        const char* name;
        const char* xml;
        const char* personal;
        const char* shared;
    } cases[] = {
        {"both lists, page order kept",
         "<nrg><personalJobs><job><name>B</name><id>2</id></job><job><name>A</name><id>1</id>"
         "</job></personalJobs><sharedJobs><x><id>9</id><name>S</name></x></sharedJobs></nrg>",
         "B#2 A#1", "S#9"},
        {"three personal jobs, no shared ones",
         "<r><personalJobs><j><name>c</name><id>3</id></j><j><name>a</name><id>1</id></j>"
         "<j><name>b</name><id>2</id></j></personalJobs><sharedJobs/></r>",
         "c#3 a#1 b#2", ""},
        {"digits followed by letters give the leading number",
         "<r><sharedJobs><j><name>x</name><id>42abc</id></j><j><name>y</name><id> -7</id></j>"
         "</sharedJobs></r>",
         "", "x#42 y#-7"},
        {"an id without leading digits, 0 or empty gives no number (it would be this document)",
         "<r><personalJobs><j><name>a</name><id>abc</id></j><j><name>b</name><id>0</id></j>"
         "<j><name>c</name><id></id></j><j><name>d</name><id>5</id></j><j><name>e</name>"
         "<id/></j></personalJobs></r>",
         "a#- b#- c#- d#5 e#-", ""},
        {"jobs without a name or an id element are skipped; text children too",
         "<r><personalJobs>loose text<j><name>a</name></j><j><id>4</id></j>"
         "<j><deep><name>n</name></deep><id>8</id></j></personalJobs></r>",
         "n#8", ""},
        {"the first list element found depth-first wins",
         "<r><a><personalJobs><j><name>first</name><id>1</id></j></personalJobs></a>"
         "<personalJobs><j><name>second</name><id>2</id></j></personalJobs></r>",
         "first#1", ""},
        {"a page without the lists", "<html><body>login</body></html>", "", ""},
        {"ids beyond 32 bits wrap as atoi does",
         "<r><personalJobs><j><name>w</name><id>4294967297</id></j></personalJobs></r>", "w#1", ""},
    };
    for (const Case& c : cases)
    {
        Lists got = extract(c.xml);
        EXPECT_EQ(got.personal, c.personal) << c.name;
        EXPECT_EQ(got.shared, c.shared) << c.name;
    }
    // Extracting from a null tree leaves the list untouched, and here that means empty.
    JobList none;
    extractStoredJobs(nullptr, kPersonalJobsElement, none);
    EXPECT_TRUE(none.empty()) << "a null tree";
}

TEST(StoredJobs, PrintWithValueAndArrowButtons)
{
    // This document's id is kThisDocumentID, which describe shows as 0. The unnumbered entry
    // reuses that id but sets its numbered flag to false, while a and b are numbered.
    const JobEntry doc{"This Document", kThisDocumentID};
    const JobEntry a{"A", 12}, b{"B", 7};
    const JobEntry unnumbered{"U", kThisDocumentID, false};
    // The selection is an index into the list. A kAdd inserts just after it and selects the new
    // entry: adding B to {doc, A} with 0 selected gives doc B A with 1 selected. An index outside
    // the list, such as 5 in a one-entry list, is left as it is.
    struct Case
    {
        const char* name;
        JobList list;
        std::int32_t selection;
        ArrowButton button;
        const JobEntry* stored;
        bool changed;
        const char* after;
        std::int32_t selectionAfter;
    } cases[] = {
        {"add after the selected entry",
         {doc, a},
         0,
         ArrowButton::kAdd,
         &b,
         true,
         "This Document#0 B#7 A#12",
         1},
        {"add with nothing selected appends (selection n - 1)",
         {doc, a},
         1,
         ArrowButton::kAdd,
         &b,
         true,
         "This Document#0 A#12 B#7",
         2},
        {"the same job twice",
         {doc, a},
         1,
         ArrowButton::kAdd,
         &a,
         true,
         "This Document#0 A#12 A#12",
         2},
        {"an unnumbered stored job is never added",
         {doc, a},
         0,
         ArrowButton::kAdd,
         &unnumbered,
         false,
         "This Document#0 A#12",
         0},
        {"... not even to a list without a valid position",
         {doc},
         5,
         ArrowButton::kAdd,
         &unnumbered,
         false,
         "This Document#0",
         5},
        {"add without a stored job",
         {doc},
         0,
         ArrowButton::kAdd,
         nullptr,
         false,
         "This Document#0",
         0},
        {"remove a stored job",
         {doc, a, b},
         2,
         ArrowButton::kRemove,
         nullptr,
         true,
         "This Document#0 A#12",
         1},
        {"this document stays",
         {a, doc},
         1,
         ArrowButton::kRemove,
         nullptr,
         false,
         "A#12 This Document#0",
         1},
        {"move this document down",
         {doc, a},
         0,
         ArrowButton::kDown,
         nullptr,
         true,
         "A#12 This Document#0",
         1},
        {"not below the end",
         {a, doc},
         1,
         ArrowButton::kDown,
         nullptr,
         false,
         "A#12 This Document#0",
         1},
        {"move up", {doc, a, b}, 2, ArrowButton::kUp, nullptr, true, "This Document#0 B#7 A#12", 1},
        {"not above the top",
         {doc, a},
         0,
         ArrowButton::kUp,
         nullptr,
         false,
         "This Document#0 A#12",
         0},
        {"a position outside the list changes nothing",
         {doc},
         5,
         ArrowButton::kDown,
         nullptr,
         false,
         "This Document#0",
         5},
    };
    // Cases are taken by non-const reference because applyArrowButton edits the list in place. The
    // selection is copied first, so the case keeps its starting value.
    for (Case& c : cases)
    {
        std::int32_t selection = c.selection;
        EXPECT_EQ(applyArrowButton(c.list, &selection, c.button, c.stored), c.changed) << c.name;
        EXPECT_EQ(describe(c.list), c.after) << c.name;
        EXPECT_EQ(selection, c.selectionAfter) << c.name;
    }

    // Ids are joined with spaces in list order, this document as 0. No id is checked, so a
    // negative one such as -3 passes through.
    EXPECT_EQ(printWithValue({doc}), "0");
    EXPECT_EQ(printWithValue({doc, a, b}), "0 12 7");
    EXPECT_EQ(printWithValue({b, doc, JobEntry{"N", -3}}), "7 0 -3");
}

// ArrowState reads add, remove, up, down. A selected stored job enables only add. This document
// can move but never be removed: first of two, it may only go down.
TEST(StoredJobs, ArrowRules)
{
    const JobEntry doc{"This Document", kThisDocumentID};
    const JobEntry a{"A", 12};
    struct Case
    {
        const char* name;
        bool storedSelected;
        const JobEntry* selected;
        std::int32_t selection;
        std::size_t count;
        ArrowState expected;
    } cases[] = {
        {"nothing selected anywhere", false, nullptr, 0, 1, {}},
        {"a stored job selected", true, nullptr, 0, 1, {true, false, false, false}},
        {"this document alone", false, &doc, 0, 1, {}},
        {"this document first of two", false, &doc, 0, 2, {false, false, false, true}},
        {"a job last of three", false, &a, 2, 3, {false, true, true, false}},
        {"a job in the middle", true, &a, 1, 3, {true, true, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arrowState(c.storedSelected, c.selected, c.selection, c.count), c.expected)
            << c.name;
}

// The fake printer (tests/fakes/fake_printer.py) on a free loopback port, logging credentials.
class StoredJobsPrinter : public ::testing::Test
{
  protected:
    // The caller's arguments go after --log-auth. The fake printer reports its port on its READY
    // line; if that line does not parse, a failure is recorded and the URL ends in port 0.
    std::string
    start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {NORVI_PYTHON3, NORVI_TEST_FAKES_DIR "/fake_printer.py",
                                         "--log-auth"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        EXPECT_TRUE(server_.start(argv));
        std::string ready = server_.readLine(std::chrono::seconds(10));
        unsigned port = 0;
        EXPECT_EQ(std::sscanf(ready.c_str(), "READY http=%u", &port), 1)
            << "fake printer: \"" << ready << "\"";
        return "http://127.0.0.1:" + std::to_string(port);
    }

    // Each call writes the same file, so a later call replaces the page an earlier one wrote.
    std::string
    page(const std::string& bytes)
    {
        norvi::test::writeFile(dir_.file("page"), bytes);
        return dir_.file("page");
    }

    ChildProcess server_;
    norvi::test::TempDir dir_;
};

TEST_F(StoredJobsPrinter, JobsWithTheUsersCredentials)
{
    std::string printer = start(
        {"--stored-jobs-file", page("<nrg><personalJobs><j><name>Mine</name><id>3</id></j>"
                                    "</personalJobs><sharedJobs><j><name>Ours</name><id>4</id>"
                                    "</j></sharedJobs></nrg>")});
    // The user name and password are the ones the log line below must show.
    StoredJobs jobs = queryStoredJobs(printer, "ann", "0427", false);
    EXPECT_TRUE(jobs.reachable);
    EXPECT_TRUE(jobs.pageRead);
    EXPECT_EQ(jobs.hostText, "127.0.0.1");
    EXPECT_EQ(describe(jobs.personalJobs), "Mine#3");
    EXPECT_EQ(describe(jobs.sharedJobs), "Ours#4");
    // With --log-auth the fake printer writes one line for each request, with the path and
    // user:password, so the lines can be read back in request order.
    EXPECT_EQ(server_.readLine(std::chrono::seconds(5)), "auth /storedJobs.xml ann:0427");

    (void)queryStoredJobs(printer, "ann", "9999", true);
    EXPECT_EQ(server_.readLine(std::chrono::seconds(5)), "auth /storedJobs.xml ann:9999")
        << "a second query sends the password it is given";
}

TEST_F(StoredJobsPrinter, RefusalsAndGarbageLeaveTheListsEmpty)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
    };
    // A well-formed page with a job, padded past the fetch's size limit: dropped whole.
    std::string big = "<nrg><personalJobs><j><name>Big</name><id>1</id></j></personalJobs><!--";
    // The page opens an XML comment and pads it with 'x' to one byte past the fetch limit, then
    // closes it. The page stays well-formed, so only its size can explain why the Big job is
    // missing.
    big.resize(norvi::printer::kFetchMaxBytes + 1, 'x');
    big += "--></nrg>";
    norvi::test::writeFile(dir_.file("big"), big);
    std::vector<Case> cases = {
        {"401", {"--stored-jobs-status", "401"}},
        {"garbage", {"--stored-jobs-file", page("\x01\x02<personalJobs><j><name>")}},
        {"past the size limit", {"--stored-jobs-file", dir_.file("big")}},
    };
    // In each case the host is reachable but no page is read, and both lists stay empty.
    for (const Case& c : cases)
    {
        std::string printer = start(c.arguments);
        StoredJobs jobs = queryStoredJobs(printer, "ann", "1234", false);
        EXPECT_TRUE(jobs.reachable) << c.name;
        EXPECT_FALSE(jobs.pageRead) << c.name;
        EXPECT_TRUE(jobs.personalJobs.empty() && jobs.sharedJobs.empty()) << c.name;
        // One ChildProcess is reused, so it is stopped before the next case starts a new fake
        // printer.
        server_.stop();
    }
}

TEST(StoredJobs, NoPrinterNoJobs)
{
    // An empty URL names no host, so the host is not reachable and there is no host text.
    StoredJobs jobs = queryStoredJobs("", "ann", "1234", false);
    EXPECT_FALSE(jobs.reachable);
    EXPECT_TRUE(jobs.hostText.empty());
    // Loopback answers, but nothing listens on port 9 (discard) of this host.
    jobs = queryStoredJobs("http://127.0.0.1:9", "ann", "1234", false);
    // Reachable stays true even though the connection is refused, so the flag tells about the
    // host, not about an answer.
    EXPECT_TRUE(jobs.reachable);
    EXPECT_FALSE(jobs.pageRead);
}

} // namespace
