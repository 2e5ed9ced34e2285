// Conversions between the toolkit's handles and Qt objects, for code that draws or builds with Qt.
#pragma once

#include "platform/toolkit/Toolkit.h"

class QPainter;
class QWidget;

namespace norvi::toolkit
{

inline QWidget*
toWidget(ControlRef control)
{
    return reinterpret_cast<QWidget*>(control);
}

inline QWidget*
toWidget(WindowRef window)
{
    return reinterpret_cast<QWidget*>(window);
}

inline ControlRef
toControl(QWidget* widget)
{
    return reinterpret_cast<ControlRef>(widget);
}

inline WindowRef
toWindow(QWidget* widget)
{
    return reinterpret_cast<WindowRef>(widget);
}

inline QPainter*
toPainter(DrawContextRef context)
{
    return reinterpret_cast<QPainter*>(context);
}

//
// 'armControls()' - Make a widget and everything inside it send the
// toolkit's events (clicks, menu choices, key input, drawing).  Windows made
// by createWindowFromFile and makeWindow are armed already; call this for
// widgets built by hand.  Arming twice does nothing.
//
void armControls(QWidget* root);

} // namespace norvi::toolkit
