// The fax cover page: a one-page PDF with sender, recipients, notes and an optional cover image.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "faxdata/CoverPage.h"
#include "faxdata/DataConsumer.h"
#include "faxdata/WatermarkRecord.h"
#include "platform/Status.h"

namespace norvi::faxdata
{

// Pen coordinates: 16.16 fixed point, in points.
using Fixed = std::int32_t;

inline constexpr Fixed
fixedFromPoints(double points)
{
    return static_cast<Fixed>(points * 65536.0);
}

inline constexpr double
pointsFromFixed(Fixed f)
{
    return f / 65536.0;
}

// Page and text geometry, points.
inline constexpr double kCoverMargin = 31;     // text box inset on every side
inline constexpr double kCoverTopSpace = 72;   // text starts this far below the text box top
inline constexpr double kCoverSectionGap = 12; // space after the sender and recipient sections
inline constexpr double kCoverFontSize = 12;   // labels and texts
inline constexpr double kCoverTextGray = 255.0 / 65535.0; // text colour component

// Texts longer than this are laid out in pieces of this many bytes, so a
// text far longer than the page costs no more than the lines that fit.
inline constexpr std::size_t kCoverLayoutChunk = 8192;

// Picture watermarks: files and images larger than these are skipped.
inline constexpr std::size_t kMaxWatermarkPictureBytes = 64u << 20;
inline constexpr std::uint64_t kMaxWatermarkPicturePixels = 40'000'000;

// Picture watermarks are drawn from these formats only; others are refused
// with this text.  Their header must give the pixel size within this many
// bytes.
inline constexpr const char* kAcceptedPictureFormats = "only PNG and JPEG pictures are accepted";
inline constexpr std::size_t kMaxPictureHeaderBytes = 1u << 20;

enum class PictureFormat
{
    kUnknownYet,  // too few bytes to tell
    kPng,         // PNG signature
    kJpeg,        // JPEG start-of-image marker
    kUnsupported, // any other format, or a header that makes no sense
};

//
// 'PictureHeader' - What a picture file's first bytes say about it.
//
struct PictureHeader
{
    PictureFormat format = PictureFormat::kUnknownYet;
    std::uint32_t width = 0;  // pixels, once complete
    std::uint32_t height = 0; // pixels, once complete
    bool complete = false;    // the pixel size has been read
};

//
// 'readPictureHeader()' - The format and pixel size from the first bytes of
// a picture file (PNG: the IHDR chunk; JPEG: the first start-of-frame
// segment), without decoding anything.  Give it more bytes until complete or
// unsupported.
//
PictureHeader readPictureHeader(const std::uint8_t* data, std::size_t size);

//
// 'checkPictureFile()' - Whether a file would be drawn as a cover picture,
// by the checks made before drawing it: a regular file of at most
// kMaxWatermarkPictureBytes, PNG or JPEG by its header, of at most
// kMaxWatermarkPicturePixels.  Nothing is decoded.  header (when not null)
// receives what the header says.
//
// Returns kStatusOk; kStatusNotFound when it cannot be opened as a file,
// kStatusBadInput when refused, kStatusIoError when unreadable; then why
// (when not null) receives the reason.
//
[[nodiscard]] Status checkPictureFile(const char* path, PictureHeader* header, std::string* why);

// Text watermark sizes are kept within these bounds, points.
inline constexpr std::int32_t kMinWatermarkFontSize = 1;
inline constexpr std::int32_t kMaxWatermarkFontSize = 1000;

//
// 'coverTextBox()' - The page inset by the cover margin on every side.
//
Rect coverTextBox(const Rect& page);

//
// 'DrawFaxCover()' - Draw a cover page as a one-page PDF into a consumer.
//
// The page is white; the sender, recipient and notes sections follow each
// other from 103 points below the top edge, each a bold label (when not null)
// and its text wrapped to the text box; a section is drawn only when its text
// is not empty.  The watermark, when the record holds an image, is composited
// over the page with its density as opacity.  Null texts count as empty.
// The record's x and y positions are updated when a text watermark is drawn.
//
// Returns kStatusOk; kStatusFailed when the text styles or the PDF context
// cannot be made (nothing is drawn); kStatusIoError when the consumer did not
// take every byte (the PDF is incomplete).
//
[[nodiscard]] Status DrawFaxCover(DataConsumer& consumer, const Rect& page, const char* fromLabel,
                                  const char* senderText, const char* toLabel,
                                  const char* recipientText, const char* notesLabel,
                                  const char* notesText, WatermarkRecord* watermark);

//
// 'DrawFaxCoverSender()', 'DrawFaxCoverRecipients()', 'DrawFaxCoverNotes()' -
// Draw one section at the pen: the label in bold when not null, then the
// text, both wrapped to the text box width.  The pen ends below the last line.
//
// The context must be the one DrawFaxCover draws on (y axis up).
//
void DrawFaxCoverSender(cairo_t* context, const Rect& textBox, Fixed& penX, Fixed& penY,
                        const char* label, const char* text);
void DrawFaxCoverRecipients(cairo_t* context, const Rect& textBox, Fixed& penX, Fixed& penY,
                            const char* label, const char* text);
void DrawFaxCoverNotes(cairo_t* context, const Rect& textBox, Fixed& penX, Fixed& penY,
                       const char* label, const char* text);

//
// 'RenderWrappingText()' - Draw text line by line, wrapped to lineWidth: each
// line's baseline lies its measured ascent below the pen, and the pen moves on
// by its descent.  The first line that would reach below the text box bottom
// is not drawn, and neither is anything after it.
//
void RenderWrappingText(PangoLayout* layout, cairo_t* context, const Rect& textBox,
                        std::string_view text, Fixed& penX, Fixed& penY, Fixed lineWidth);

//
// 'DrawFaxCoverWatermark()' - Draw the record's image onto the context (y axis
// up): a text watermark in its font, size, colour and angle, centred on the
// page centre moved by its offsets (inches); else a picture watermark, scaled
// and centred.  Nothing for a null record, one without image, or a picture
// that cannot be read.
//
void DrawFaxCoverWatermark(cairo_t* context, const Rect& page, WatermarkRecord* watermark);

//
// 'watermarkHasImage()' - Whether a record holds a text or a picture.
//
bool watermarkHasImage(const WatermarkRecord* watermark);

} // namespace norvi::faxdata
