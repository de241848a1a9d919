// Window sizes in the desktop's font. The design sizes of window_sizes.h were
// laid out for a font whose average character is 6 pixels wide and whose
// line is 13 pixels high; a larger font scales them up, a smaller one never
// shrinks them.
//
// Invariant: a window's minimum size is never below its scaled design size
// nor below what its layout needs, so no control is clipped at any font.
#pragma once

#include <QSize>

class QWidget;

namespace varnex::app {

// Factor (>= 1) by which the widget's font exceeds the design font.
double FontScale(const QWidget& widget);
int ScaledPixels(const QWidget& widget, int pixels);
QSize ScaledSize(const QWidget& widget, int width, int height);

// Makes the larger of the scaled design size and the layout's minimum the
// window's minimum size, and resizes the window to the larger of that and
// the layout's preferred size. The window stays resizable.
void ApplyDesignSize(QWidget& window, int width, int height);

// Widens the window, when needed, so that a title bar can show its whole
// caption: the caption in a bold face plus room for the frame's icon and
// buttons.
void FitCaption(QWidget& window);

}  // namespace varnex::app
