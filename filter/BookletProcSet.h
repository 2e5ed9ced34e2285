// The booklet procedure set: PostScript in the job's prolog that puts two pages on a sheet side.
#pragma once

#include <string_view>

namespace norvi::filter
{

//
// 'kBookletProcSet' - The procedure set, from "%%NRV N3DBMIncluded" to
// "%%EndResource", its lines separated by CR bytes.
//
// In global VM it keeps the dictionary N3DBMd (source page size SPX/SPY, the
// sheet settings, the pagelet counter CurPglet and the sheet matrix N3DBMm),
// so a page's save/restore cannot undo them.  It redefines showpage (eject
// only after the last pagelet of a side; otherwise move to the next pagelet)
// and setpagedevice (page sizes only tell the source page size once
// imposition runs); setmatrix, currentmatrix, initmatrix, initclip,
// initgraphics, erasepage, copypage and currentpagedevice answer for the
// pagelet instead of the sheet, each for the kinds of job named beside it.
// It defines N3DBMi (sheet set-up, once) and N3DBMps (place the next
// pagelet: creep shift, gutter, margins, rotation, scale, border, clip).
//
extern const std::string_view kBookletProcSet;

} // namespace norvi::filter
