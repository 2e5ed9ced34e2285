// Geometry of the fax cover page, shared by the renderer and the code that asks for a cover.
#pragma once

#include <cstdint>

namespace norvi::faxdata
{

//
// 'Rect' - A rectangle in points.  Cover geometry uses a y axis that points up
// from the bottom edge of the page, as PDF does.
//
struct Rect
{
    double x = 0;      // left edge
    double y = 0;      // bottom edge
    double width = 0;  // points
    double height = 0; // points
};

//
// 'coverPageRect()' - The cover page for the fax option "Size": 1 is US
// Letter (612 x 792 points), any other value A4 (595 x 842 points).
//
inline Rect
coverPageRect(std::int32_t size)
{
    return size == 1 ? Rect{0, 0, 612, 792} : Rect{0, 0, 595, 842};
}

} // namespace norvi::faxdata
