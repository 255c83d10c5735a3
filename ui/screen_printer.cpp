#include "screen_printer.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Draws the part of the widget on a landscape page: across the page's printable width, or
// less where the page is too short for that, centred across it, at its top. The part is drawn
// at the page's own resolution, so that text and lines are as sharp as the printer makes them,
// and goes to the page without loss. It is an image because Qt draws widgets for a printer
// through an image anyway, and drawn as shapes into a PDF its item views would lose their clip
// and spill their half-shown last rows over the controls below them. The image is drawn in
// bands, so that a printer of 1200 dots per inch needs some megabytes for it, not hundreds.
bool PaintOnPage(QPagedPaintDevice& device, QWidget& source, const QRect& part) {
    device.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&device)) return false;
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const QRect page = painter.viewport();
    const double scale = std::min(static_cast<double>(page.width()) / part.width(),
                                  static_cast<double>(page.height()) / part.height());
    const QSize size =
        QSize(static_cast<int>(part.width() * scale), static_cast<int>(part.height() * scale))
            .boundedTo(page.size());
    const QPoint origin(page.left() + (page.width() - size.width()) / 2, page.top());
    constexpr int kBand = 256;  // rows
    for (int top = 0; top < size.height(); top += kBand) {
        QImage band(size.width(), std::min(kBand, size.height() - top), QImage::Format_RGB32);
        band.fill(source.palette().color(QPalette::Window));
        // Only the widgets in the rows of the part that the band shows paint themselves.
        const int first = static_cast<int>(std::floor(top / scale));
        const int last = static_cast<int>(std::ceil((top + band.height()) / scale));
        const QRect rows(part.left(), part.top() + first, part.width(), last - first + 1);
        QPainter band_painter(&band);
        band_painter.translate(0, -top);
        band_painter.scale(scale, scale);
        source.render(&band_painter, QPoint(0, first), QRegion(rows & part),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
        band_painter.end();
        painter.drawImage(origin + QPoint(0, top), band);
    }
    return painter.end();
}

}  // namespace

ScreenPrinter::ScreenPrinter()
    : ScreenPrinter([] { return QPrinterInfo::defaultPrinter(); }, QDir(QString())) {}

ScreenPrinter::ScreenPrinter(PrinterLookup lookup, QDir pdf_folder)
    : lookup_(std::move(lookup)), pdf_folder_(std::move(pdf_folder)) {}

ScreenPrinter::Result ScreenPrinter::Print(QWidget& source, const QRect& part) {
    return PrintPages(
        [&source, &part](QPagedPaintDevice& device) { return PaintOnPage(device, source, part); },
        {QStringLiteral("Tela enviada"), QStringLiteral("a tela"), QStringLiteral("tela gravada"),
         QStringLiteral("tarvok-tela-")});
}

ScreenPrinter::Result ScreenPrinter::PrintPages(const PagePainter& paint, const Words& words) {
    const QPrinterInfo info = lookup_();
    if (info.isNull()) return WritePdf(paint, words, QStringLiteral("Sem impressora"));
    QPrinter printer(info, QPrinter::HighResolution);
    // Finer than this a page of text and lines looks no sharper, and it takes many times as
    // long to draw while the window waits: 7 s at 1200 dots per inch on a two-core laptop.
    constexpr int kFinestDotsPerInch = 600;
    printer.setResolution(std::min(printer.resolution(), kFinestDotsPerInch));
    if (!paint(printer)) {
        return WritePdf(paint, words,
                        QStringLiteral("A impressora %1 falhou").arg(info.printerName()));
    }
    return {true, {}, QStringLiteral("%1 à impressora %2").arg(words.sent, info.printerName())};
}

bool OpenNewPdf(QFile& file, const QDir& folder, const QString& stem, QString& error) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = attempt == 1 ? stem + QStringLiteral(".pdf")
                                          : QStringLiteral("%1-%2.pdf").arg(stem).arg(attempt);
        file.setFileName(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
        error = file.errorString();
        if (!file.exists()) return false;  // not a name clash: the folder refuses the file
    }
    return false;
}

ScreenPrinter::Result ScreenPrinter::WritePdf(const PagePainter& paint, const Words& words,
                                              const QString& reason) {
    const QDir folder(
        pdf_folder_.absolutePath());  // a relative folder: from the working directory now
    const QString stem =
        words.pdf_stem + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile file;
    QString error;
    OpenNewPdf(file, folder, stem, error);
    if (!file.isOpen()) {
        return {false,
                {},
                QStringLiteral("%1; não foi possível gravar %2 em PDF (%3)")
                    .arg(reason, words.noun, error)};
    }
    bool written = false;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Tarvok"));
        writer.setResolution(300);
        written = paint(writer);
    }
    file.close();
    const QString path = QDir::toNativeSeparators(file.fileName());
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return {false,
                {},
                QStringLiteral("%1; não foi possível gravar %2 em PDF (%3)")
                    .arg(reason, words.noun, path)};
    }
    return {false, path, QStringLiteral("%1: %2 em %3").arg(reason, words.saved, path)};
}
