// The booklet procedure set: PostScript in the job's prolog that puts two pages on a sheet side.
#include "filter/BookletProcSet.h"

namespace norvi::filter
{

// Lines are separated by CR bytes; the text ends without a line end.
//
// A page sees a virtual device of its own page size: while imposition runs,
// every operator that sets or reads the transform, the clip or the page
// device answers as a device whose default matrix is the sheet's default,
// mapped into the pagelet.  So a page that resets its matrix, clip or page
// device, or restores a state saved in another pagelet, still lands in its
// own half of the sheet.  Each operator is replaced only because a kind of
// job needs it (said beside it); without it that job's pages leave their
// pagelets or erase the other half (tests/e2e/booklet.sh renders each).
const std::string_view kBookletProcSet =
    "%%NRV N3DBMIncluded\r"
    "%%BeginResource: procset NRV_3DAKR_PSBookletMaker 2.0\r"
    // State in global VM, out of reach of the pages' save and restore: the
    // source page size (US Letter until the job says otherwise) and the
    // built-in operators the procedure set replaces.
    "currentglobal true setglobal\r"
    "globaldict /N3DBMd 33 dict put\r"
    "N3DBMd begin\r"
    "/SPX 612 def\r"
    "/SPY 792 def\r"
    "/seplw 0.5 def\r"
    "/PgOpen false def\r"
    "/N3DBMrlshpg systemdict /showpage get def\r"
    "/N3DBMrlspgd systemdict /setpagedevice get def\r"
    "/N3DBMrlcpgd systemdict /currentpagedevice get def\r"
    "/N3DBMrlsmat systemdict /setmatrix get def\r"
    "/N3DBMrlcmat systemdict /currentmatrix get def\r"
    "/N3DBMrlinim systemdict /initmatrix get def\r"
    "/N3DBMrlinic systemdict /initclip get def\r"
    "/N3DBMrlinig systemdict /initgraphics get def\r"
    "/N3DBMrlerase systemdict /erasepage get def\r"
    "/N3DBMrlcopy systemdict /copypage get def\r"
    "end\r"
    "setglobal\r"
    "userdict begin\r"
    // key matrix N3DBMgput: a copy of the matrix in N3DBMd, in global VM.
    "/N3DBMgput {\r"
    "currentglobal true setglobal 3 1 roll 6 array copy N3DBMd 3 1 roll put setglobal\r"
    "} bind def\r"
    "/N3DBMputmat { /N3DBMm exch N3DBMgput } bind def\r"
    "/N3DBMgetmat { N3DBMd /N3DBMm get } bind def\r"
    // matrix N3DBMtag: the matrix that stands for the page's default matrix
    // in the current graphics state's pagelet.  Kept in local VM, so that a
    // restore brings back the tag together with the state it describes.
    "/N3DBMtag {\r"
    "currentglobal false setglobal exch 6 array copy userdict /N3DBMsp 3 -1 roll put setglobal\r"
    "} bind def\r"
    // pagesize N3DBMsize: two positive numbers become the source page size;
    // anything else is ignored.
    "/N3DBMsize {\r"
    "mark exch {\r"
    "dup 0 get exch 1 get 2 copy 0 gt exch 0 gt and\r"
    "{ N3DBMd /SPY 3 -1 roll put N3DBMd /SPX 3 -1 roll put } { pop pop } ifelse\r"
    "} stopped { $error /newerror false put } if cleartomark\r"
    "} bind def\r"
    // draw N3DBMplace: set the sheet matrix and place pagelet CurPglet with
    // the creep shift CC: sheet rotation, middle line (style 1), pagelet
    // box, creep and gutter shift, margins, pagelet rotation, uniform scale
    // about the box centre, frame (style 2 with bOOK), clip.  Lines and
    // frame are drawn only when draw is true.  Remembers the pagelet matrix
    // PM and the map VM from the sheet's default matrix to it (VI inverse).
    "/N3DBMplace {\r"
    "N3DBMd begin\r"
    "/Drw exch def\r"
    "N3DBMm N3DBMrlsmat N3DBMrlinic\r"
    "Rot180 { DPX DPY translate 180 rotate } if\r"
    "Drw OStyle 1 eq and {\r"
    "gsave 0 setgray seplw setlinewidth newpath\r"
    "0 DPY 2 div moveto DPX DPY 2 div lineto stroke grestore\r"
    "} if\r"
    "/DPPX DPY 2 div DPYMarg Cgmax 2 div add sub def\r"
    "/DPPY DPX DPXMarg 2 mul sub def\r"
    "270 rotate DPY neg 0 translate\r"
    "CurPglet 1 eq { CC 0 translate } { DPPX Cgmax add CC sub 0 translate } ifelse\r"
    "DPXMarg DPYMarg translate\r"
    "RP180 { DPPX DPPY translate 180 rotate } if\r"
    "DPPX 2 div DPPY 2 div translate\r"
    "DPPX SPX div DPPY SPY div 2 copy gt { exch } if pop dup scale\r"
    "SPX 2 div neg SPY 2 div neg translate\r"
    "Drw bOOK and OStyle 2 eq and {\r"
    "gsave 0 setgray seplw setlinewidth 0 0 SPX SPY rectstroke grestore\r"
    "} if\r"
    "seplw 2 div dup SPX seplw sub SPY seplw sub rectclip\r"
    "/PM matrix N3DBMrlcmat N3DBMgput\r"
    "/VM N3DBMm matrix invertmatrix PM matrix concatmatrix N3DBMgput\r"
    "/VI VM matrix invertmatrix N3DBMgput\r"
    "PM N3DBMtag\r"
    "end\r"
    "} bind def\r"
    // N3DBMi: copies, collate, duplex, sheet size, margins, gutter plus
    // creep, border style, sheet and pagelet rotation, pagelets per side.
    // Sets up the sheet and re-applies the driver's own transform on it.
    "/N3DBMi {\r"
    "N3DBMd begin\r"
    "/PgletsPerPg exch def /RP180 exch def /Rot180 exch def /OStyle exch def\r"
    "/Cgmax exch def /DPYMarg exch def /DPXMarg exch def /DPY exch def /DPX exch def\r"
    "/FDp exch def /FCol exch def /OvC exch def\r"
    "/CC 0 def /bOOK false def\r"
    "userdict /N3DBMdrvm matrix N3DBMrlcmat put\r"
    "userdict /N3DBMdrvcs currentcolorspace put\r"
    "userdict /N3DBMdrvcr currentcolorrendering put\r"
    "userdict /N3DBMdrvht currenthalftone put\r"
    "PgletsPerPg 0 gt FCol 1 eq and\r"
    "{ << /Collate true >> N3DBMrlspgd }\r"
    "{ /PgletsPerPg PgletsPerPg abs def } ifelse\r"
    "FDp 1 eq { << /Duplex false >> N3DBMrlspgd } if\r"
    "FDp 2 eq { << /Duplex true /Tumble true >> N3DBMrlspgd } if\r"
    "FDp 3 eq { << /Duplex true /Tumble false >> N3DBMrlspgd } if\r"
    "userdict /N3DBMorigdefm matrix defaultmatrix put\r"
    "<< /PageSize [DPX DPY] >> N3DBMrlspgd\r"
    "OvC 0 ne { << /NumCopies OvC >> N3DBMrlspgd } if\r"
    "matrix N3DBMrlcmat N3DBMputmat\r"
    "/PM N3DBMm N3DBMgput /VM matrix N3DBMgput /VI matrix N3DBMgput\r"
    "N3DBMm N3DBMtag\r"
    "/CurPglet 1 def\r"
    "userdict /N3DBMdrvm get userdict /N3DBMorigdefm get matrix invertmatrix\r"
    "matrix concatmatrix concat\r"
    "userdict /N3DBMdrvcs get setcolorspace\r"
    "userdict /N3DBMdrvcr get setcolorrendering\r"
    "userdict /N3DBMdrvht get sethalftone\r"
    "end\r"
    "} bind def\r"
    // bOOK CC N3DBMps: place the next pagelet.  The document's transform,
    // taken relative to the pagelet its graphics state belongs to, is kept
    // as N3DBMdrvXforms and applied inside the new pagelet.
    "/N3DBMps {\r"
    "N3DBMd begin\r"
    "/CC exch def /bOOK exch def\r"
    "mark {\r"
    "matrix N3DBMrlcmat\r"
    "userdict /N3DBMsp known { userdict /N3DBMsp get } { N3DBMm } ifelse\r"
    "matrix invertmatrix matrix concatmatrix\r"
    "} stopped { cleartomark matrix $error /newerror false put } { exch pop } ifelse\r"
    "userdict /N3DBMdrvXforms 3 -1 roll put\r"
    "true N3DBMplace\r"
    "userdict /N3DBMdrvXforms get concat\r"
    "/PgOpen true def\r"
    "end\r"
    "} bind def\r"
    // showpage ejects only after the last pagelet of a side; either way the
    // next pagelet is placed at once with a fresh graphics state, so that
    // drawing before its own placement stays inside it.  Before N3DBMi it
    // reports and ejects.
    "/showpage {\r"
    "N3DBMd /CurPglet known {\r"
    "N3DBMd begin\r"
    "CurPglet PgletsPerPg ge {\r"
    "N3DBMrlshpg\r"
    "matrix N3DBMrlcmat N3DBMputmat\r"
    "/CurPglet 1 def\r"
    "} {\r"
    "/CurPglet CurPglet 1 add def\r"
    "} ifelse\r"
    "/PgOpen false def\r"
    "false N3DBMplace\r"
    "newpath 1 setlinewidth 0 setlinecap 0 setlinejoin\r"
    "[] 0 setdash 0 setgray 10 setmiterlimit\r"
    "end\r"
    "} {\r"
    "(N3DBM sp: Failed.) ==\r"
    "N3DBMd /N3DBMrlshpg get exec\r"
    "} ifelse\r"
    "} bind def\r"
    // The transform as the page sees it: matrices are taken relative to the
    // sheet's default matrix and mapped into the pagelet.  setmatrix and
    // currentmatrix: PDF and text jobs through CUPS's chains keep the matrix
    // at the start of a text object (currentmatrix) and set it back for each
    // text position (setmatrix); plain jobs set "matrix defaultmatrix" or a
    // matrix they read and scaled.  The real operators put that text, or the
    // page, at the sheet's corner.
    "/setmatrix {\r"
    "N3DBMd /CurPglet known { N3DBMd /VM get matrix concatmatrix } if\r"
    "N3DBMd /N3DBMrlsmat get exec\r"
    "} bind def\r"
    "/currentmatrix {\r"
    "N3DBMd /CurPglet known {\r"
    "matrix N3DBMd /N3DBMrlcmat get exec N3DBMd /VI get 3 -1 roll concatmatrix\r"
    "} { N3DBMd /N3DBMrlcmat get exec } ifelse\r"
    "} bind def\r"
    // initmatrix: plain jobs that reset the transform before drawing; the
    // real one gives the whole sheet's matrix.
    "/initmatrix {\r"
    "N3DBMd /CurPglet known { N3DBMd /PM get N3DBMd /N3DBMrlsmat get exec }\r"
    "{ N3DBMd /N3DBMrlinim get exec } ifelse\r"
    "} bind def\r"
    // initclip: the pagelet's clip; the current path is kept.  Plain jobs
    // that reset the clip would otherwise draw over the other half.
    "/initclip {\r"
    "N3DBMd /CurPglet known {\r"
    "matrix N3DBMd /N3DBMrlcmat get exec\r"
    "{ currentpoint } stopped { $error /newerror false put null } { pop pop false upath } ifelse\r"
    "N3DBMd /PM get N3DBMd /N3DBMrlsmat get exec N3DBMd /N3DBMrlinic get exec\r"
    "N3DBMd begin seplw 2 div dup SPX seplw sub SPY seplw sub end rectclip\r"
    "exch N3DBMd /N3DBMrlsmat get exec\r"
    "dup null eq { pop } { uappend } ifelse\r"
    "} { N3DBMd /N3DBMrlinic get exec } ifelse\r"
    "} bind def\r"
    // initgraphics: plain jobs that reset the graphics state at the start of
    // a page (and the error handler of Ghostscript's PDF-to-PostScript
    // output); the real one puts the page on the whole sheet.
    "/initgraphics {\r"
    "N3DBMd /CurPglet known {\r"
    "initmatrix newpath initclip 1 setlinewidth 0 setlinecap 0 setlinejoin\r"
    "[] 0 setdash 0 setgray 10 setmiterlimit\r"
    "} { N3DBMd /N3DBMrlinig get exec } ifelse\r"
    "} def\r"
    // erasepage clears the pagelet only: a plain job that erases its page
    // first would otherwise erase the other half.  copypage does nothing:
    // jobs that make their own copies with it (plain jobs, and Ghostscript's
    // PDF-to-PostScript output for a page's copies) would otherwise print
    // the half-filled sheet as a sheet side of its own.
    "/erasepage {\r"
    "N3DBMd /CurPglet known { gsave initgraphics 1 setgray clippath fill grestore }\r"
    "{ N3DBMd /N3DBMrlerase get exec } ifelse\r"
    "} def\r"
    "/copypage { N3DBMd /CurPglet known not { N3DBMd /N3DBMrlcopy get exec } if } bind def\r"
    // setpagedevice: a page size only tells the source page size; once
    // imposition runs the request goes no further.  Inside a placed pagelet
    // it places the pagelet again for the new size and resets the graphics
    // state, as a device would.
    "/setpagedevice {\r"
    "dup /PageSize known { dup /PageSize get N3DBMsize } if\r"
    "N3DBMd /CurPglet known {\r"
    "pop N3DBMd /PgOpen get { false N3DBMplace initgraphics } if\r"
    "} { N3DBMd /N3DBMrlspgd get exec } ifelse\r"
    "} def\r"
    // currentpagedevice: the page size is the source page's.  Plain jobs
    // that lay their page out from the device's page size would otherwise
    // lay it out for the sheet, partly outside the pagelet, on a sheet of
    // another size than the page.
    "/currentpagedevice {\r"
    "N3DBMd /N3DBMrlcpgd get exec\r"
    "N3DBMd /CurPglet known {\r"
    "currentglobal false setglobal exch dup length 1 add dict copy\r"
    "dup /PageSize [N3DBMd /SPX get N3DBMd /SPY get] put exch setglobal\r"
    "} if\r"
    "} bind def\r"
    "end\r"
    "%%EndResource";

} // namespace norvi::filter
