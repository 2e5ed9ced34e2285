// Mouse tracking regions, cursors and drawing inside draw events.
#include "platform/toolkit/Toolkit.h"

#include <QImage>
#include <QPainter>

#include "platform/toolkit/ToolkitPrivate.h"

namespace norvi::toolkit
{

using namespace detail;

// --- Mouse tracking and cursors -----------------------------------------------------------

Status
createMouseTrackingRegion(ControlRef over, std::int32_t id, void* reference, MouseTrackingRef* out)
{
    *out = nullptr;
    // toWidget yields null for a reference that is not a widget, and then no region is made and
    // out stays null.
    QWidget* w = toWidget(over);
    if (!w)
        return kStatusBadInput;
    // Arming installs the event filter that turns the widget's Enter and Leave into mouse-entered
    // and mouse-exited events carrying this region's id and reference; without it the region would
    // never report.
    armOne(w);
    auto* region = new TrackingRegion{w, id, reference};
    // The property holds one region address per widget, so a second region made over the same
    // widget replaces the first one in the property.
    w->setProperty(kRegionProperty, QVariant::fromValue(reinterpret_cast<quintptr>(region)));
    *out = reinterpret_cast<MouseTrackingRef>(region);
    return kStatusOk;
}

void
releaseMouseTrackingRegion(MouseTrackingRef ref)
{
    auto* region = reinterpret_cast<TrackingRegion*>(ref);
    if (!region)
        return;
    // The property is cleared only while it still points at this region, so releasing an older,
    // replaced region leaves the newer one reporting.
    if (region->widget && region->widget->property(kRegionProperty).value<quintptr>() ==
                              reinterpret_cast<quintptr>(region))
        region->widget->setProperty(kRegionProperty, QVariant());
    delete region;
}

void
setCursorShape(ControlRef control, CursorShape shape)
{
    if (QWidget* w = toWidget(control))
        w->setCursor(shape == CursorShape::PointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// --- Drawing --------------------------------------------------------------------------------

namespace
{

QRect
qrect(Rect r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

} // namespace

void
clipToRect(DrawContextRef context, Rect bounds)
{
    // The clip is set on the draw event's painter, so it holds for later drawing in the same
    // event; without a painter nothing happens.
    if (QPainter* p = toPainter(context))
        p->setClipRect(qrect(bounds));
}

void
eraseRect(DrawContextRef context, Rect bounds)
{
    if (QPainter* p = toPainter(context))
        p->eraseRect(qrect(bounds));
}

void
fillRect(DrawContextRef context, Rect bounds, Color c)
{
    // Only the high byte of each channel reaches QColor: 0xFFFF gives 255 and 0x8040 gives 128.
    if (QPainter* p = toPainter(context))
        p->fillRect(qrect(bounds), QColor(c.red >> 8, c.green >> 8, c.blue >> 8));
}

bool
drawImageFile(DrawContextRef context, const std::string& file, Rect bounds)
{
    QPainter* p = toPainter(context);
    QImage image(QString::fromStdString(file));
    // False when called outside a draw event (no painter) or when the file cannot be read as an
    // image; otherwise the image is scaled to fill bounds.
    if (!p || image.isNull())
        return false;
    p->drawImage(qrect(bounds), image);
    return true;
}

void
setControlTextColor(ControlRef control, Color c, bool underline)
{
    QWidget* w = toWidget(control);
    if (!w)
        return;
    QPalette pal = w->palette();
    QColor color(c.red >> 8, c.green >> 8, c.blue >> 8);
    // WindowText colours label-like widgets and Text colours editable ones, so both roles are set.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
    QFont f = w->font();
    f.setUnderline(underline);
    w->setFont(f);
}

} // namespace norvi::toolkit
