#include "screen_printer.h"

#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPrinter>

namespace {

// Draws the image as large as the page allows, keeping its proportions, in the page's top-left.
bool PaintOnPage(QPagedPaintDevice& device, const QPixmap& image) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const QRect page = painter.viewport();
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    return painter.end();
}

}  // namespace

ScreenPrinter::ScreenPrinter()
    : ScreenPrinter([] { return QPrinterInfo::defaultPrinter(); }, QDir(QString())) {}

ScreenPrinter::ScreenPrinter(PrinterLookup lookup, QDir pdf_folder)
    : lookup_(std::move(lookup)), pdf_folder_(std::move(pdf_folder)) {}

ScreenPrinter::Result ScreenPrinter::Print(const QPixmap& image) {
    const QPrinterInfo info = lookup_();
    if (info.isNull()) return WritePdf(image, QStringLiteral("Sem impressora"));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
    if (!PaintOnPage(printer, image)) {
        return WritePdf(image, QStringLiteral("A impressora %1 falhou").arg(info.printerName()));
    }
    return {true, {}, QStringLiteral("Tela enviada à impressora %1").arg(info.printerName())};
}

ScreenPrinter::Result ScreenPrinter::WritePdf(const QPixmap& image, const QString& reason) {
    const QDir folder(
        pdf_folder_.absolutePath());  // a relative folder: from the working directory now
    const QString stem = QStringLiteral("tarvok-tela-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A new file every time: an earlier print of the same second keeps its file.
    QFile file;
    QString error;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = attempt == 1 ? stem + QStringLiteral(".pdf")
                                          : QStringLiteral("%1-%2.pdf").arg(stem).arg(attempt);
        file.setFileName(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        error = file.errorString();
        if (!file.exists()) break;  // not a name clash: the folder refuses the file
    }
    if (!file.isOpen()) {
        return {
            false,
            {},
            QStringLiteral("%1; não foi possível gravar a tela em PDF (%2)").arg(reason, error)};
    }
    bool written = false;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Tarvok"));
        writer.setResolution(300);
        writer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait);
        written = PaintOnPage(writer, image);
    }
    file.close();
    const QString path = QDir::toNativeSeparators(file.fileName());
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return {false,
                {},
                QStringLiteral("%1; não foi possível gravar a tela em PDF (%2)").arg(reason, path)};
    }
    return {false, path, QStringLiteral("%1: tela gravada em %2").arg(reason, path)};
}
