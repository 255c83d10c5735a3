#pragma once

#include <QPaintDevice>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>

// The windows are designed in twips, 1440 to the inch. They become pixels at the screen's
// logical resolution, so that the design holds at 96 DPI and grows with the screen's scale.
inline constexpr double kTwipsPerInch = 1440;

inline int TwipsToPixels(double twips, double dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

inline double PixelsToTwips(int pixels, double dpi) {
    return pixels * kTwipsPerInch / dpi;
}

// Twips to pixels for one paint device, each axis at its own logical resolution.
class TwipScale {
public:
    TwipScale(double dpi_x, double dpi_y) : dpi_x_(dpi_x), dpi_y_(dpi_y) {}
    explicit TwipScale(const QPaintDevice& device)
        : TwipScale(device.logicalDpiX(), device.logicalDpiY()) {}

    int X(double twips) const { return TwipsToPixels(twips, dpi_x_); }
    int Y(double twips) const { return TwipsToPixels(twips, dpi_y_); }
    QPoint Point(double x, double y) const { return {X(x), Y(y)}; }
    QRect Rect(double left, double top, double width, double height) const {
        return {X(left), Y(top), X(width), Y(height)};
    }
    // The same scale magnified `zoom` times (1: the designed size).
    TwipScale Zoomed(double zoom) const { return {dpi_x_ * zoom, dpi_y_ * zoom}; }
    double TwipsX(int pixels) const { return PixelsToTwips(pixels, dpi_x_); }
    double TwipsY(int pixels) const { return PixelsToTwips(pixels, dpi_y_); }

private:
    double dpi_x_;
    double dpi_y_;
};

// A line designed `pixels` wide, drawn at `zoom`: whole pixels, at least one.
inline int ZoomedLineWidth(int pixels, double zoom) {
    return std::max(1, static_cast<int>(std::lround(pixels * zoom)));
}
