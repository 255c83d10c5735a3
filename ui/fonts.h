#pragma once

#include <QFont>

// The windows ask for "MS Sans Serif" by name; on systems without it the family is replaced by
// a metric match, so that captions keep the room they were designed for. Call once, after the
// application object exists and before any window is built.
void InstallFontSubstitutes();

// "MS Sans Serif" at a point size such as 8.25 or 9.75.
QFont SansSerifFont(double points, bool bold);
// The font magnified `zoom` times on a device of `dpi` dots per inch; at 1, the font itself.
// Text is drawn at whole pixel sizes, and a size rounded up would outgrow the room that the
// caption's box grew by: the size is rounded down.
QFont ZoomedFont(QFont font, double zoom, double dpi);
