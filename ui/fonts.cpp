#include "fonts.h"

#include <QApplication>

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
