#pragma once

#include <QDir>
#include <QPrinterInfo>
#include <QString>

#include <functional>

class QPixmap;

// Sends an image of a window to the default printer, without a dialog. With no printer, or
// when printing fails, the image goes into a new PDF file in a folder instead.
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
    Result Print(const QPixmap& image);

private:
    Result WritePdf(const QPixmap& image, const QString& reason);

    PrinterLookup lookup_;
    QDir pdf_folder_;
};
