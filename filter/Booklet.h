// Booklet imposition: the rewritten job reordered two pages to a sheet side.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "filter/JobOutput.h"
#include "platform/Status.h"

namespace norvi::filter
{

//
// 'BookletJob' - The settings of one booklet job.
//
struct BookletJob
{
    std::string path;            // temporary file holding the rewritten job
    unsigned copiesOverride = 0; // 0: no copies override
    unsigned collate = 1;        // collated
    unsigned duplexMode = 2;     // duplex with tumble (short-edge)
    int sheetWidth = 612;        // booklet sheet, points
    int sheetHeight = 792;       // booklet sheet, points
    int mediaWidth = 0;          // job media, points; 0 when unknown
    int mediaHeight = 0;         // job media, points; 0 when unknown
    unsigned xMargin = 15;       // points, across the sheet
    unsigned yMargin = 15;       // points, at each end of the sheet's length
    unsigned gutter = 24;        // points
    unsigned creep = 0;          // tenths of a point per sheet
    bool rightToLeft = false;    // pages read right to left: sheet and pagelets turned
    unsigned borderStyle = 0;    // 2: frame around each page, 0: none
    bool frameBlankPagelets = false;
    bool rotatePagelet = true; // false for portrait jobs (before the right-to-left turn)
    int pageletsPerSide = 2;
    // Called with each sheet side's number (1-based, as its "%%Page:" entry)
    // once both its pagelets are written: the spooler counts printed sides,
    // as "%%Pages:" does.  May be empty.
    std::function<void(unsigned side)> onSheet;
};

//
// 'BookletOutcome' - What imposition did.
//
struct BookletOutcome
{
    bool imposed = false;      // false: the job was copied through as it is
    Status reason = kStatusOk; // why it was not imposed
    unsigned pages = 0;        // source pages imposed
    unsigned sheets = 0;       // sheets written (four pagelets each)
    unsigned sides = 0;        // sheet sides written (two pagelets each), as "%%Pages:" says
    unsigned gutter = 0;       // gutter imposed, points (less than the job's: no room)
    unsigned creep = 0;        // creep imposed, tenths of a point per sheet (likewise)
};

//
// 'ImposeBooklet()' - Impose the job in job.path onto out: the procedure set
// after the prolog's first line, then the pages in booklet order, two to a
// sheet side.  The "%%Pages:" comments say how many sheet sides follow.
//
// A job that cannot be imposed (already imposed, a setup or page setup
// section without its end, no pages found, more than kMaxBookletPages
// pages) is copied through unchanged, so the user's document still prints;
// outcome says so.  A gutter and creep that would leave the pagelets no
// room are limited (FitSpacing); outcome holds the values imposed, and
// spacingWarnings() says why.
// Returns kStatusOk when the job was written, imposed or not;
// kStatusNotFound when the spool file does not open; kStatusIoError
// when reading it failed (the output then holds what was written before).
// Write errors are kept by out.
//
[[nodiscard]] Status ImposeBooklet(const BookletJob& job, JobOutput& out, BookletOutcome& outcome);

//
// 'spacingWarnings()' - The warnings for the user when the booklet's gutter
// or creep had to be limited: each names the option, its value, why the
// sheet has no room for it (its length and what its margins leave) and the
// value imposed.  Empty when the job's values were imposed, or the job was
// not imposed.
//
std::vector<std::string> spacingWarnings(const BookletJob& job, const BookletOutcome& outcome);

} // namespace norvi::filter
