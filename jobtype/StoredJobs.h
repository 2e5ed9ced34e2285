// The printer's stored jobs and the print-with list: the stored-jobs page, the query, and the
// list edits behind the pane's arrow buttons.
//
// Nothing here draws, so the tests and the fuzz target run without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pde-common/printer/XMLTree.h"

namespace norvi::jobtype
{

// The printer's page of stored jobs, appended to "http://" and its address.
inline constexpr const char* kStoredJobsPath = "/storedJobs.xml";

// Element names of that page: two lists, one child element per job holding
// its name and its number.
inline constexpr const char* kPersonalJobsElement = "personalJobs";
inline constexpr const char* kSharedJobsElement = "sharedJobs";
inline constexpr const char* kJobNameElement = "name";
inline constexpr const char* kJobIdElement = "id";

// The id of the document being printed in the print-with list.
inline constexpr std::int32_t kThisDocumentID = 0;

//
// 'JobEntry' - One job of the lists: the name shown and the printer's number
// for it (kThisDocumentID for the document being printed).  A stored job the
// printer gave no number is listed too, so that the person sees every job
// the printer holds, but it can never join the print-with list.
//
struct JobEntry
{
    std::string name;     // shown in the lists
    std::int32_t id = 0;  // the printer's job number; kThisDocumentID when it has none
    bool numbered = true; // false: a stored job without a number, shown disabled
    bool operator==(const JobEntry&) const = default;
};

using JobList = std::vector<JobEntry>;

//
// 'storedJobID()' - The job number an "id" text gives: its leading decimal
// integer (blanks and a sign allowed before the digits, anything after them
// ignored, cut to 32 bits as atoi does).
//
// Returns nothing when the text has no leading digits or the number is 0:
// such a job would stand for the document being printed (which can never be
// removed from the print-with list, and would be printed twice), so it has
// no number of its own.
//
std::optional<std::int32_t> storedJobID(std::string_view text);

//
// 'AddJobSpecifier()' - Append the job {name, id} to list.
//
void AddJobSpecifier(JobList& list, std::int32_t id, std::string name);

//
// 'extractStoredJobs()' - Append the jobs of one list of a parsed page to out.
//
// listElement is found depth-first; each of its child nodes, in order, is a
// job when it holds (at any depth) an element "name" whose first child node
// carries its text and an element "id".  A job whose id gives a job number
// (storedJobID) is appended with it; one whose id is empty or gives none is
// appended unnumbered (numbered false, id kThisDocumentID).  Other children
// are skipped.  A null tree or a page without the list appends nothing.
//
void extractStoredJobs(const printer::XMLNode* tree, const char* listElement, JobList& out);

//
// 'StoredJobs' - What one query learnt.
//
struct StoredJobs
{
    bool reachable = false; // the printer answered the reachability test
    bool pageRead = false;  // a page came back and parsed as XML
    std::string hostText;   // the printer's IPv4 address as text; empty when not resolved
    JobList personalJobs;   // in page order
    JobList sharedJobs;     // in page order
};

//
// 'queryStoredJobs()' - Ask the printer at printerURL ("http://" and a host)
// for its stored jobs: resolve the host to its address; unless
// knownReachable, test that it answers (once, within the reachability
// bound); then fetch "http://<address>/storedJobs.xml" with user and
// password (basic authentication) and extract both lists.
//
// A printer that does not answer, a failed fetch (401, time-out, a page
// over the fetch's size limit) or a reply that is not XML leaves the lists
// empty.  Blocks for at most the reachability bound and the fetch's idle
// limit; safe to run on a worker thread (it touches nothing shared).
//
StoredJobs queryStoredJobs(std::string_view printerURL, const std::string& user,
                           const std::string& password, bool knownReachable);

//
// 'currentUserName()' - The login name of the user running this process;
// empty when it has none.
//
std::string currentUserName();

// --- The print-with list -------------------------------------------------------------

//
// 'printWithValue()' - The ticket's "PrintWith" value: the ids in list order,
// in decimal, separated by single spaces ("0 12 7").
//
std::string printWithValue(const JobList& list);

enum class ArrowButton
{
    kAdd,    // copy the selected stored job in after the selected entry
    kRemove, // remove the selected entry (never the document being printed)
    kUp,     // move the selected entry one place towards the front
    kDown,   // move it one place towards the end
};

//
// 'applyArrowButton()' - One arrow button on the print-with list.
// *selection is the selected position (the last one when nothing is
// selected) and follows the entry that moved or was added.  storedJob is the
// selected job of the last clicked stored-job list (null when none is, or
// when the last click was in the print-with list); an unnumbered job is
// never added.
//
// Returns true when the list changed.
//
bool applyArrowButton(JobList& list, std::int32_t* selection, ArrowButton button,
                      const JobEntry* storedJob);

//
// 'ArrowState' - Which arrow buttons are enabled.
//
struct ArrowState
{
    bool add = false;
    bool remove = false;
    bool up = false;
    bool down = false;
    bool operator==(const ArrowState&) const = default;
};

//
// 'arrowState()' - The arrow rules: Add needs a selected job in the last
// clicked stored-job list; Remove a selected print-with entry that is not
// the document being printed; Up and Down a selected print-with entry with
// room to move.  printWithSelected is the selected print-with entry (null
// when none), selection its position, count the list's length.
//
ArrowState arrowState(bool storedJobSelected, const JobEntry* printWithSelected,
                      std::int32_t selection, std::size_t count);

} // namespace norvi::jobtype
