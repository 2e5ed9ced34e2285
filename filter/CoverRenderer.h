// The cover page renderer as a loadable module: the filter maps the drawing
// libraries (cairo, pango, gdk-pixbuf) only for jobs that carry a cover sheet.
#pragma once

#include <string>
#include <vector>

#include "faxdata/CoverPage.h"
#include "faxdata/WatermarkRecord.h"
#include "platform/Status.h"

namespace norvi::filter
{

// File name of the module and the one symbol it exports.
inline constexpr const char* kCoverRendererModule = "norvi-cover-renderer.so";
inline constexpr const char* kCoverRendererEntry = "NorviRenderFaxCover";
inline constexpr int kCoverRequestVersion = 1;

//
// 'CoverRenderRequest' - One cover page to draw into a PDF file descriptor.
// Texts are UTF-8; null labels leave their sections' labels out.
//
struct CoverRenderRequest
{
    int version;                         // kCoverRequestVersion
    int fd;                              // the PDF goes here
    faxdata::Rect page;                  // page rectangle, points
    const char* fromLabel;               // sender label or null
    const char* senderText;              // sender block
    const char* toLabel;                 // recipients label or null
    const char* recipientText;           // recipients block
    const char* notesLabel;              // notes label or null
    const char* notesText;               // notes
    faxdata::WatermarkRecord* watermark; // cover image; all zero for none
};

using CoverRenderEntry = int (*)(const CoverRenderRequest*) noexcept;

//
// 'renderCoverPdf()' - Load the module (once) and draw the cover.
//
// The module is looked for in the paths registry's module folder, then in
// "../lib/norvi" beside the running program (the build tree and test copies).
// Returns kStatusOk, kStatusNotFound when no module loads, or the renderer's
// status.
//
[[nodiscard]] Status renderCoverPdf(const CoverRenderRequest& request);

//
// 'coverRendererCandidates()' - The module paths tried, in order.
//
std::vector<std::string> coverRendererCandidates();

} // namespace norvi::filter
