// The booklet procedure set: PostScript in the job's prolog that puts two pages on a sheet side.
#include "filter/BookletProcSet.h"

namespace norvi::filter
{

// Lines are separated by CR bytes; the text ends without a line end.
const std::string_view kBookletProcSet =
    "%%NRV N3DBMIncluded\r"
    "%%BeginResource: procset NRV_3DAKR_PSBookletMaker 2.0\r"
    // State in global VM, out of reach of the pages' save and restore: the
    // source page size (US Letter until the job says otherwise) and the
    // built-in showpage and setpagedevice.
    "currentglobal true setglobal\r"
    "globaldict /N3DBMd 33 dict put\r"
    "N3DBMd begin\r"
    "/SPX 612 def\r"
    "/SPY 792 def\r"
    "/N3DBMrlshpg systemdict /showpage get def\r"
    "/N3DBMrlspgd systemdict /setpagedevice get def\r"
    "end\r"
    "setglobal\r"
    // The sheet matrix, kept as a copy in global VM.
    "userdict begin\r"
    "/N3DBMputmat {\r"
    "currentglobal true setglobal exch 6 array copy\r"
    "N3DBMd /N3DBMm 3 -1 roll put setglobal\r"
    "} bind def\r"
    "/N3DBMgetmat { N3DBMd /N3DBMm get } bind def\r"
    // showpage ejects only after the last pagelet of a side; otherwise it
    // moves on to the next pagelet with the sheet matrix and a clean
    // graphics state.  Before N3DBMi it reports and ejects.
    "/showpage {\r"
    "N3DBMd /CurPglet known {\r"
    "N3DBMd /CurPglet get N3DBMd /PgletsPerPg get eq {\r"
    "N3DBMd /N3DBMrlshpg get exec\r"
    "matrix currentmatrix N3DBMputmat\r"
    "N3DBMd /CurPglet 1 put\r"
    "} {\r"
    "N3DBMd /CurPglet 2 copy get 1 add put\r"
    "N3DBMgetmat setmatrix\r"
    "newpath initclip 1 setlinewidth 0 setlinecap 0 setlinejoin\r"
    "[] 0 setdash 0 setgray 10 setmiterlimit\r"
    "} ifelse\r"
    "} {\r"
    "(N3DBM sp: Failed.) ==\r"
    "N3DBMd /N3DBMrlshpg get exec\r"
    "} ifelse\r"
    "} bind def\r"
    // setpagedevice: a page size only tells the source page size; once
    // imposition runs the request goes no further.
    "/setpagedevice {\r"
    "dup /PageSize known {\r"
    "dup /PageSize get dup 0 get exch 1 get\r"
    "N3DBMd /SPY 3 -1 roll put N3DBMd /SPX 3 -1 roll put\r"
    "} if\r"
    "N3DBMd /CurPglet known { pop } { N3DBMd /N3DBMrlspgd get exec } ifelse\r"
    "} bind def\r"
    // N3DBMi: copies, collate, duplex, sheet size, margins, gutter plus
    // creep, border style, sheet and pagelet rotation, pagelets per side.
    // Sets up the sheet and re-applies the driver's own transform on it.
    "/N3DBMi {\r"
    "N3DBMd begin\r"
    "/PgletsPerPg exch def /RP180 exch def /Rot180 exch def /OStyle exch def\r"
    "/Cgmax exch def /DPYMarg exch def /DPXMarg exch def /DPY exch def /DPX exch def\r"
    "/FDp exch def /FCol exch def /OvC exch def\r"
    "/CurPglet 1 def\r"
    "userdict /N3DBMdrvm matrix currentmatrix put\r"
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
    "matrix currentmatrix N3DBMputmat\r"
    "userdict /N3DBMdrvm get userdict /N3DBMorigdefm get matrix invertmatrix\r"
    "matrix concatmatrix concat\r"
    "userdict /N3DBMdrvcs get setcolorspace\r"
    "userdict /N3DBMdrvcr get setcolorrendering\r"
    "userdict /N3DBMdrvht get sethalftone\r"
    "end\r"
    "} bind def\r"
    // N3DBMps: frame flag and creep shift.  Places the next pagelet: sheet
    // rotation, middle line (style 1), pagelet box, creep and gutter shift,
    // margins, pagelet rotation, uniform scale about the box centre, frame
    // (style 2), clip, then the document's own transform.
    "/N3DBMps {\r"
    "N3DBMd begin\r"
    "/CC exch def /bOOK exch def\r"
    "/seplw 0.5 def\r"
    "userdict /N3DBMdrvXforms matrix currentmatrix\r"
    "N3DBMgetmat matrix invertmatrix matrix concatmatrix put\r"
    "N3DBMgetmat setmatrix\r"
    "Rot180 { DPX DPY translate 180 rotate } if\r"
    "OStyle 1 eq {\r"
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
    "OStyle 2 eq bOOK and {\r"
    "gsave 0 setgray seplw setlinewidth 0 0 SPX SPY rectstroke grestore\r"
    "} if\r"
    "seplw 2 div dup SPX seplw sub SPY seplw sub rectclip\r"
    "userdict /N3DBMdrvXforms get concat\r"
    "end\r"
    "} bind def\r"
    "end\r"
    "%%EndResource";

} // namespace norvi::filter
