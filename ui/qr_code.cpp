#include "qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QImage QrCodeImage(const QByteArray& text, int module_pixels) {
    // qrencode reads a NUL-terminated string: a text with a NUL in it would be cut short.
    if (text.contains('\0')) return {};
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    const int side = code->width + 2 * kQrQuietModules;
    QImage image(side * module_pixels, side * module_pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each byte says whether the module is dark.
            if ((code->data[y * code->width + x] & 1) == 0) continue;
            painter.fillRect((x + kQrQuietModules) * module_pixels,
                             (y + kQrQuietModules) * module_pixels, module_pixels, module_pixels,
                             Qt::black);
        }
    }
    return image;
}
