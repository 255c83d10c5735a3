/*
 * Builds a top-level help window with a contents list and a text browser side by side in a
 * splitter. Its page comes from a compiled resource file that is registered in the constructor and
 * unregistered in the destructor. The contents list is made from the page's second-level headings
 * and scrolls the browser to the chosen one. Escape closes the window and Ctrl with plus, minus or
 * 0 zooms both panes. When the file is absent, unreadable or holds no text, a message takes the
 * browser's place and the list is hidden.
 */
#include "help_window.h"

#include "zoom_setting.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QResource>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The help's text is read at a size larger than the menus', for a long text on any screen.
constexpr double kTextPoints = 11;
// The role under which each contents item keeps the anchor name it scrolls to.
constexpr int kAnchorRole = Qt::UserRole;

}  // namespace

HelpWindow::HelpWindow(const QString& rcc_file, QWidget* parent)
    : QWidget(parent, Qt::Window), rcc_file_(rcc_file) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Tarvok - Ajuda"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    contents_ = new QListWidget(splitter);
    contents_->setObjectName(QStringLiteral("contents"));
    browser_ = new QTextBrowser(splitter);
    browser_->setObjectName(QStringLiteral("helpText"));
    // Links inside the help are followed in the browser; outside links are not opened.
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    // Extra width goes to the text, while the list keeps its size.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Starts from the application's font so the family stays the same and only the size differs.
    text_font_ = QApplication::font();
    text_font_.setPointSizeF(kTextPoints);
    browser_->setFont(text_font_);
    contents_->setFont(text_font_);

    const auto go = [this](const QListWidgetItem* item) { GoTo(item); };
    connect(contents_, &QListWidget::itemActivated, this, go);
    connect(contents_, &QListWidget::itemClicked, this, go);

    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);
    // Step 0 returns to kDesignedZoom, any other step moves from the current zoom; ambiguous
    // activations are also taken, so zoom still works when another shortcut shares the keys.
    const auto zoom_keys = [this](const QList<QKeySequence>& keys, int steps) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        const auto zoom = [this, steps] {
            SetZoomPercent(steps == 0 ? kDesignedZoom : ZoomStep(zoom_, steps));
        };
        connect(shortcut, &QShortcut::activated, this, zoom);
        connect(shortcut, &QShortcut::activatedAmbiguously, this, zoom);
    };
    // Several sequences for zooming in, so it answers to plus typed with or without Shift, and to
    // the equals key.
    zoom_keys(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus),
         QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        1);
    zoom_keys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);
    zoom_keys({QKeySequence(Qt::CTRL | Qt::Key_0)}, 0);

    // Only a registered resource is unregistered later (registered_), and only a page with text
    // fills the contents.
    if (rcc_file_.isEmpty()) {
        ShowMissing(QStringLiteral("o arquivo %1 não está junto do programa nem em "
                                   "../share/tarvok")
                        .arg(QLatin1String(kFileName)));
    } else if (!QResource::registerResource(rcc_file_)) {
        ShowMissing(QStringLiteral("o arquivo %1 não pôde ser lido").arg(rcc_file_));
    } else {
        registered_ = true;
        browser_->setSource(QUrl(QLatin1String(kPage)));
        // A page that is not in the resource leaves the document empty after setSource.
        if (browser_->document()->isEmpty()) {
            ShowMissing(QStringLiteral("o arquivo %1 não traz o texto da ajuda").arg(rcc_file_));
        } else {
            loaded_ = true;
            FillContents();
        }
    }

    // Wide enough for the text's tables, within the screen; the contents list as narrow as its
    // longest title.
    const QRect screen =
        (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // The widest title plus both frames and a scroll bar, capped at a quarter of the screen; on a
    // 1920-pixel screen the list is at most 480 pixels wide.
    const int list_width = std::min(contents_->sizeHintForColumn(0) + 2 * contents_->frameWidth() +
                                        contents_->verticalScrollBar()->sizeHint().width(),
                                    screen.width() / 4);
    // The text pane starts at 90 average characters, and the window at the list plus 95
    // characters, capped at nine tenths of the screen's width and set to eight tenths of its
    // height.
    splitter->setSizes({list_width, browser_->fontMetrics().averageCharWidth() * 90});
    const int width = std::min(list_width + browser_->fontMetrics().averageCharWidth() * 95,
                               screen.width() * 9 / 10);
    resize(width, screen.height() * 8 / 10);
    // Shifting by the difference of the centres places the window in the middle of the screen's
    // available area.
    move(screen.center() - rect().center());
}

HelpWindow::~HelpWindow() {
    if (registered_) {
        browser_->clear();  // nothing may read the resource once it is gone
        QResource::unregisterResource(rcc_file_);
    }
}

// Hides the list and clears loaded_; the reason is HTML-escaped so it cannot be read as markup.
void HelpWindow::ShowMissing(const QString& why) {
    loaded_ = false;
    contents_->hide();
    browser_->setHtml(QStringLiteral("<h2>Ajuda indisponível</h2><p>A ajuda do Tarvok não foi "
                                     "encontrada: %1. Reinstale o programa ou copie o arquivo "
                                     "para a pasta do programa.</p>")
                          .arg(why.toHtmlEscaped()));
}

void HelpWindow::FillContents() {
    // The sections are the page's second-level headings, each with its anchor: the list
    // follows the page and cannot name a section that is not there.
    const QTextDocument& document = *browser_->document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 2) continue;
        // Only the first fragment of a heading that carries an anchor name is used, and headings
        // with no anchor get no item.
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QStringList names = fragment.fragment().charFormat().anchorNames();
            if (names.isEmpty()) continue;
            // simplified collapses line breaks and runs of spaces in the heading's text.
            auto* item = new QListWidgetItem(block.text().simplified(), contents_);
            item->setData(kAnchorRole, names.front());
            break;
        }
    }
}

void HelpWindow::GoTo(const QListWidgetItem* item) {
    // A null item is ignored.
    if (item) browser_->scrollToAnchor(item->data(kAnchorRole).toString());
}

void HelpWindow::SetZoomPercent(int percent) {
    zoom_ = ZoomStep(percent, 0);
    // Starts from the font at the designed size each time, so repeated zooms do not compound; at
    // 150 percent the size is 11 × 1.5 = 16.5 points in both panes.
    QFont font = text_font_;
    font.setPointSizeF(kTextPoints * zoom_ / 100.0);
    browser_->setFont(font);
    contents_->setFont(font);
}
