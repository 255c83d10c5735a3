#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QTextBrowser;

// The help window: the game explained for the teacher, from the help's resource file, read
// only when the window is built, so that a game that never asks for help never loads it. A
// contents list beside the text leads to each section. Escape closes it; Ctrl + plus, Ctrl +
// minus and Ctrl + 0 zoom its text in the main window's steps.
class HelpWindow final : public QWidget {
    Q_OBJECT

public:
    // The resource file's name, beside the program or in share/tarvok.
    static constexpr const char* kFileName = "tarvok-ajuda.rcc";
    // Where the help's page stands once its file is registered.
    static constexpr const char* kPage = "qrc:/ajuda/ajuda.html";

    // rcc_file: the help's resource file; empty or unreadable, the window says that the help
    // is missing instead.
    explicit HelpWindow(const QString& rcc_file, QWidget* parent = nullptr);
    ~HelpWindow() override;

    // Whether the help's text is shown, rather than the message that it is missing.
    bool Loaded() const { return loaded_; }
    QTextBrowser& browser() const { return *browser_; }
    QListWidget& contents() const { return *contents_; }

    int ZoomPercent() const { return zoom_; }
    // The text at the step nearest to percent of its designed size.
    void SetZoomPercent(int percent);

private:
    void ShowMissing(const QString& why);
    void FillContents();
    void GoTo(const QListWidgetItem* item);

    QString rcc_file_;
    bool registered_ = false;  // the resource file, until the window goes
    bool loaded_ = false;
    QTextBrowser* browser_ = nullptr;
    QListWidget* contents_ = nullptr;
    QFont text_font_;  // at 100 %
    int zoom_ = 100;
};
