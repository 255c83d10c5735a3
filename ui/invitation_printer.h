#pragma once

#include <QDir>
#include <QList>
#include <QPrinterInfo>
#include <QString>

#include <functional>

class QPagedPaintDevice;

// One team's invitation: its number and the link its phone opens.
struct InvitationCard {
    int team = 0;
    QString link;
};

// Prints the teams' invitations as cards to cut apart, kCardsPerPage on each portrait page of
// the default printer, without a dialog: each card shows the team's number, its QR code and its
// link. With no printer, or when printing fails, the pages go into a new PDF file in a folder.
class InvitationPrinter {
public:
    using PrinterLookup = std::function<QPrinterInfo()>;
    static constexpr int kColumns = 2;
    static constexpr int kRows = 3;
    static constexpr int kCardsPerPage = kColumns * kRows;

    // By default: the system's default printer, and the current working directory.
    InvitationPrinter();
    InvitationPrinter(PrinterLookup lookup, QDir pdf_folder);

    struct Result {
        bool printed = false;
        QString pdf_path;  // the file written instead, if any
        QString message;   // for the window to show
    };
    Result Print(const QList<InvitationCard>& cards);

    // Draws the cards on the device's pages; false when the device cannot be painted on.
    static bool PaintCards(QPagedPaintDevice& device, const QList<InvitationCard>& cards);

private:
    Result WritePdf(const QList<InvitationCard>& cards, const QString& reason);

    PrinterLookup lookup_;
    QDir pdf_folder_;
};
