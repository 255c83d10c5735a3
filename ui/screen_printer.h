#pragma once

#include <QDir>
#include <QPrinterInfo>
#include <QString>

#include <functional>

class QDir;
class QFile;
class QPagedPaintDevice;
class QWidget;

// Prints a part of a window as it is shown, on one landscape page of the default printer,
// without a dialog: as wide as the page allows, drawn at the printer's resolution and sent
// without loss. With no printer, or when printing fails, the same page goes into a new PDF file
// in a folder instead.
// Opens a new PDF file in folder for writing, named stem.pdf, or stem-2.pdf and on when that
// name is taken: an earlier print of the same second keeps its file. False, with the reason,
// when the folder refuses it.
bool OpenNewPdf(QFile& file, const QDir& folder, const QString& stem, QString& error);

class ScreenPrinter {
public:
    using PrinterLookup = std::function<QPrinterInfo()>;

    // By default: the system's default printer, and the current working directory.
    ScreenPrinter();
    ScreenPrinter(PrinterLookup lookup, QDir pdf_folder);

    struct Result {
        bool printed = false;
        QString pdf_path;  // the file written instead, if any
        QString message;   // for the status bar
    };
    // part: in the coordinates of source, which draws it with its children.
    Result Print(QWidget& source, const QRect& part);

    // Pages that paint draws itself, with the same printer and the same PDF instead.
    using PagePainter = std::function<bool(QPagedPaintDevice&)>;
    struct Words {
        QString sent;      // "Tela enviada"
        QString noun;      // "a tela"
        QString saved;     // "tela gravada"
        QString pdf_stem;  // "tarvok-tela-"
    };
    Result PrintPages(const PagePainter& paint, const Words& words);

private:
    Result WritePdf(const PagePainter& paint, const Words& words, const QString& reason);

    PrinterLookup lookup_;
    QDir pdf_folder_;
};
