#pragma once

#include <QFont>

// The windows ask for "MS Sans Serif" by name; on systems without it the family is replaced by
// a metric match, so that captions keep the room they were designed for. Call once, after the
// application object exists and before any window is built.
void InstallFontSubstitutes();

// "MS Sans Serif" at a point size such as 8.25 or 9.75.
QFont SansSerifFont(double points, bool bold);
