// The watermark record: one cover image (text or picture) as the cover renderer and the image store
// see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace norvi::faxdata
{

// Field sizes, in bytes with the terminating NUL.
inline constexpr std::size_t kWatermarkTextSize = 512;
inline constexpr std::size_t kWatermarkFileNameSize = 512;
inline constexpr std::size_t kWatermarkFilePathSize = 8192;
inline constexpr std::size_t kWatermarkFontNameSize = 512;

//
// 'WatermarkRecord' - A cover image.  Texts are UTF-8 and NUL-terminated.  A
// value-initialised (all-zero) record means no image.
//
struct WatermarkRecord
{
    char text[kWatermarkTextSize];         // text of a text watermark; empty for a picture
    char fileName[kWatermarkFileNameSize]; // file name of a picture
    char filePath[kWatermarkFilePathSize]; // full path of the picture file
    char fontName[kWatermarkFontNameSize]; // PostScript name of the text's font
    float xOffset;                         // horizontal offset from the page centre, inches
    float yOffset;                         // vertical offset from the page centre, inches
    float fontColorRed;                    // font colour, components 0..1
    float fontColorGreen;
    float fontColorBlue;
    float fontColorAlpha;
    float wellColorRed; // colour-well colour, 0..1: the text's colour
    float wellColorGreen;
    float wellColorBlue;
    float wellColorAlpha;
    std::int32_t angle;    // rotation, degrees counter-clockwise
    std::int32_t density;  // opacity, percent
    std::int32_t scale;    // picture scale, percent
    std::int32_t units;    // measurement unit chosen in the dialog
    std::int32_t fontSize; // text size, points
    std::int32_t isText;   // 1: a text watermark (not stored in the file)
    double xPos;           // last drawn x position of the text, points
    double yPos;           // last drawn y position of the text, points
};

//
// 'copyWatermarkText()' - Copy text into a record field when it fits with its
// NUL; a text that does not fit (or holds a NUL byte) leaves the field empty
// rather than cut, so a path or name is never half of itself.
//
// Returns true when the text was copied.
//
template <std::size_t N>
bool
copyWatermarkText(char (&field)[N], std::string_view text)
{
    if (text.size() >= N || text.find('\0') != std::string_view::npos)
    {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

//
// 'watermarkText()' - A record field as text, up to its NUL (or its size).
//
template <std::size_t N>
std::string_view
watermarkText(const char (&field)[N])
{
    return std::string_view(field, ::strnlen(field, N));
}

//
// 'watermarkEntryName()' - The store entry name of a record: its text for a
// text watermark, else its file name.
//
inline std::string_view
watermarkEntryName(const WatermarkRecord& record)
{
    return record.isText ? watermarkText(record.text) : watermarkText(record.fileName);
}

} // namespace norvi::faxdata
