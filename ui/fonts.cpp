#include "fonts.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kFamily = "MS Sans Serif";
}

void InstallFontSubstitutes() {
    QFont::insertSubstitution(kFamily, "Liberation Sans");
    // Menus and the status bar speak in the same face as the rest of the windows, which also
    // spares loading a second family.
    QApplication::setFont(SansSerifFont(8.25, false));
}

QFont SansSerifFont(double points, bool bold) {
    QFont font(kFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont ZoomedFont(QFont font, double zoom, double dpi) {
    if (zoom == 1) return font;
    constexpr double kPointsPerInch = 72;
    const double pixels = font.pointSizeF() * dpi / kPointsPerInch * zoom;
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(pixels + 1e-9))));
    return font;
}
