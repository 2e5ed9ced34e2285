// Booklet imposition: the rewritten job reordered two pages to a sheet side.
#pragma once

#include <string>

#include "filter/JobOutput.h"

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
    unsigned xMargin = 15;       // points
    unsigned yMargin = 15;       // points
    unsigned gutter = 24;        // points
    unsigned creep = 0;          // tenths of a point per sheet
    bool rightToLeft = false;    // pages read right to left: sheet and pagelets turned
    unsigned borderStyle = 0;    // 2: frame around each page, 0: none
    bool frameBlankPagelets = false;
    bool rotatePagelet = true; // false for portrait jobs (before the right-to-left turn)
    int pageletsPerSide = 2;
};

//
// 'ImposeBooklet()' - Impose the job in job.path onto out: the procedure set
// after the prolog's first line, then the pages in booklet order, two to a
// sheet side.
//
// Returns the number of source pages, or a negative status; failures are
// silent.  A job that cannot be imposed (already imposed, a setup or page
// setup section without its end, no pages found, a read error while
// indexing) is copied through unchanged, so the user's document still
// prints.  A read error while writing leaves the output written so far.
//
int ImposeBooklet(const BookletJob& job, JobOutput& out);

} // namespace norvi::filter
