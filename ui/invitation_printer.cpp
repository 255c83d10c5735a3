/*
 * Lays out team invitation cards on paged devices and sends them to the default printer, or into a
 * PDF when that cannot be done. Print asks lookup_ for a printer; with none, or when PaintCards
 * fails on it, WritePdf paints the same cards into a new file in pdf_folder_ and puts the reason
 * in its message. PaintCards cuts each page's viewport into a kColumns by kRows grid and hands
 * every cell to PaintCard. PaintCard frames the cell, fits the title and link fonts to its width
 * and centres a QR code between them.
 */
#include "invitation_printer.h"

#include "qr_code.h"
#include "screen_printer.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

// The largest font of the family, at most max_points high, in which text fits width.
QFont FittingFont(QPaintDevice& device, const QString& text, double width, double max_points,
                  bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(bold);
    double points = max_points;
    // The size drops half a point at a time from max_points. If the text is still too wide at 4.5
    // points (the last size tried from 20 or 11), the loop ends with the font left at that size,
    // and the text is drawn wider than width.
    for (; points > 4; points -= 0.5) {
        font.setPointSizeF(points);
        if (QFontMetricsF(font, &device).horizontalAdvance(text) <= width) break;
    }
    return font;
}

void PaintCard(QPainter& painter, QPaintDevice& device, const QRectF& card,
               const InvitationCard& invitation) {
    // A thin dashed frame to cut along.
    painter.save();
    QPen cut(Qt::gray);
    cut.setStyle(Qt::DashLine);
    // The pen width follows the device's resolution, so it stays about 1/150 inch on any device: 2
    // pixels at 300 dpi and 4 at 600.
    cut.setWidthF(device.logicalDpiX() / 150.0);
    painter.setPen(cut);
    painter.drawRect(card);
    painter.restore();

    // The margin is 6 % of the card's width on every side: a card 1000 pixels wide keeps 60 pixels
    // clear all round.
    const double margin = card.width() * 0.06;
    const QRectF inner = card.adjusted(margin, margin, -margin, -margin);
    const QString title = QStringLiteral("Equipe %1").arg(invitation.team);
    const QFont title_font = FittingFont(device, title, inner.width(), 20, true);
    const double title_height = QFontMetricsF(title_font, &device).height();
    const QFont link_font = FittingFont(device, invitation.link, inner.width(), 11, false);
    const double link_height = QFontMetricsF(link_font, &device).height();

    painter.setPen(Qt::black);
    painter.setFont(title_font);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), title_height),
                     Qt::AlignHCenter | Qt::AlignVCenter, title);

    // The QR code takes the room between the title and the link, in whole device pixels per
    // module so that every module comes out the same size.
    const QRectF room(inner.left(), inner.top() + title_height * 1.3, inner.width(),
                      inner.height() - title_height * 1.3 - link_height * 1.6);
    // A first render at one pixel per module gives the code's width in modules. The second render
    // below uses module_pixels for its scale.
    const QImage probe = QrCodeImage(invitation.link.toUtf8(), 1);
    // A null probe, or a title and link that leave no height between them, gives a card with no
    // code, only the title and the link.
    if (!probe.isNull() && room.height() > 0) {
        const int modules = probe.width();
        // Example: a room 600 by 500 pixels and a code 33 modules wide give floor(500 / 33) = 15
        // pixels a module, so the code is 495 pixels square and centred. The floor of 1 lets a
        // code larger than its room spill past it.
        const int module_pixels = std::max(
            1, static_cast<int>(std::floor(std::min(room.width(), room.height()) / modules)));
        const QImage code = QrCodeImage(invitation.link.toUtf8(), module_pixels);
        const QPointF at(room.left() + (room.width() - code.width()) / 2,
                         room.top() + (room.height() - code.height()) / 2);
        painter.drawImage(at, code);
    }

    painter.setFont(link_font);
    painter.drawText(QRectF(inner.left(), inner.bottom() - link_height, inner.width(), link_height),
                     Qt::AlignHCenter | Qt::AlignVCenter, invitation.link);
}

}  // namespace

InvitationPrinter::InvitationPrinter()
    : InvitationPrinter([] { return QPrinterInfo::defaultPrinter(); }, QDir(QString())) {}

InvitationPrinter::InvitationPrinter(PrinterLookup lookup, QDir pdf_folder)
    : lookup_(std::move(lookup)), pdf_folder_(std::move(pdf_folder)) {}

bool InvitationPrinter::PaintCards(QPagedPaintDevice& device, const QList<InvitationCard>& cards) {
    // The orientation is set before begin(), so the viewport read below is that of a portrait
    // page.
    device.setPageOrientation(QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&device)) return false;
    // Lossless rendering keeps the QR code's sharp edges from being compressed away in PDF output.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const QRectF page = painter.viewport();
    const double width = page.width() / kColumns;
    const double height = page.height() / kRows;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // Card i takes slot i % kCardsPerPage. With 6 slots a page, index 7 is slot 1 on the
        // second page: column 1, row 0. A new page starts before indices 6, 12 and so on.
        const int on_page = static_cast<int>(i % kCardsPerPage);
        if (i > 0 && on_page == 0 && !device.newPage()) return false;
        const QRectF card(page.left() + (on_page % kColumns) * width,
                          page.top() + (on_page / kColumns) * height, width, height);
        PaintCard(painter, device, card, cards[i]);
    }
    return painter.end();
}

InvitationPrinter::Result InvitationPrinter::Print(const QList<InvitationCard>& cards) {
    const QPrinterInfo info = lookup_();
    if (info.isNull()) return WritePdf(cards, QStringLiteral("Sem impressora"));
    QPrinter printer(info, QPrinter::HighResolution);
    // The resolution is capped at 600: a printer offering 1200 dpi is painted at 600, so the QR
    // images, which are drawn in device pixels, stay at that size.
    printer.setResolution(std::min(printer.resolution(), 600));
    if (!PaintCards(printer, cards)) {
        return WritePdf(cards, QStringLiteral("A impressora %1 falhou").arg(info.printerName()));
    }
    return {true, {}, QStringLiteral("Convites enviados à impressora %1").arg(info.printerName())};
}

InvitationPrinter::Result InvitationPrinter::WritePdf(const QList<InvitationCard>& cards,
                                                      const QString& reason) {
    // The default QDir(QString()) stands for the current directory; absolutePath fixes it at this
    // moment.
    const QDir folder(pdf_folder_.absolutePath());
    const QString stem = QStringLiteral("tarvok-convites-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile file;
    QString error;
    OpenNewPdf(file, folder, stem, error);
    const QString failed = QStringLiteral("%1; não foi possível gravar os convites em PDF (%2)");
    // Only the file's being open decides whether a PDF can be written; otherwise error explains
    // why.
    if (!file.isOpen()) return {false, {}, failed.arg(reason, error)};
    bool written = false;
    {
        // The writer has its own scope, so it is destroyed before the file is closed and its error
        // is read.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Tarvok"));
        writer.setTitle(QStringLiteral("Convites das equipes"));
        writer.setResolution(300);
        written = PaintCards(writer, cards);
    }
    file.close();
    const QString path = QDir::toNativeSeparators(file.fileName());
    if (!written || file.error() != QFileDevice::NoError) {
        // A file that was only partly written is removed, and the message names the path it had.
        file.remove();
        return {false, {}, failed.arg(reason, path)};
    }
    // printed stays false even on success; a non-empty pdf_path is what tells the caller that the
    // cards went into a file.
    return {false, path, QStringLiteral("%1: convites gravados em %2").arg(reason, path)};
}
