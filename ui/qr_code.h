#pragma once

#include <QByteArray>
#include <QImage>

// A QR code of text (byte mode, error correction level M, the smallest version that holds it),
// black modules on white, each module_pixels wide, with the quiet zone of four modules that
// readers need around it. A null image when the text does not fit in a QR code.
// module_pixels >= 1
QImage QrCodeImage(const QByteArray& text, int module_pixels);

// Modules of the quiet zone on each side.
inline constexpr int kQrQuietModules = 4;
