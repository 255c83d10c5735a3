/*
 * Wraps the platform style in a proxy that changes two answers: tables get a light grey grid-line
 * colour, and the toolbar extension icon is painted at run time. Every other hint and icon passes
 * through to the base style. InstallAppStyle hands one instance to the application.
 */
#include "app_style.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QWidget>

namespace {

class AppStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // The colour travels as an int holding a QRgb with full alpha; readers cast it back to
        // QRgb.
        if (hint == SH_Table_GridLineColor) return static_cast<int>(qRgb(0xC0, 0xC0, 0xC0));
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon != SP_ToolBarHorizontalExtensionButton) {
            return QProxyStyle::standardIcon(icon, option, widget);
        }
        // Two chevrons pointing right, ">>", in the text colour, sharp on high-density screens.
        const qreal ratio =
            widget != nullptr ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
        // Sixteen logical pixels square: at ratio 2 the pixmap is 32 by 32, yet the drawing below
        // stays in logical coordinates.
        QPixmap arrows(QSize(16, 16) * ratio);
        arrows.setDevicePixelRatio(ratio);
        arrows.fill(Qt::transparent);
        QPainter painter(&arrows);
        painter.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), 1.5));
        painter.setRenderHint(QPainter::Antialiasing);
        // Each chevron runs from x out to x+4 and back, between y 4 and 12; the second starts 5
        // pixels further right.
        for (const double x : {4.0, 9.0}) {
            painter.drawPolyline(QPolygonF({{x, 4.0}, {x + 4, 8.0}, {x, 12.0}}));
        }
        return QIcon(arrows);
    }
};

}  // namespace

void InstallAppStyle() {
    QApplication::setStyle(new AppStyle);  // the application takes ownership
}
