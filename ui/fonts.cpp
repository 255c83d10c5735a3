#include "fonts.h"

namespace {
constexpr const char* kFamily = "MS Sans Serif";
}

void InstallFontSubstitutes() {
    QFont::insertSubstitution(kFamily, "Liberation Sans");
}

QFont SansSerifFont(double points, bool bold) {
    QFont font(kFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
