#include "main_window.h"

#include "app_info.h"
#include "board_grid.h"
#include "board_table_model.h"
#include "bundled_file.h"
#include "debrief_loader.h"
#include "fonts.h"
#include "game_export.h"
#include "game_recording.h"
#include "help_window.h"
#include "parameter_files.h"
#include "parameters_dialog.h"
#include "past_games_dialog.h"
#include "team_links.h"
#include "team_server.h"
#include "twips.h"
#include "window_placement.h"
#include "zoom_setting.h"

#include <qdrawutil.h>
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

constexpr QRgb kGreen = 0x00FF00;
constexpr QRgb kOrange = 0xFF8000;
constexpr QRgb kLightBlue = 0x8080FF;
constexpr QRgb kRedText = 0xFF0000;
constexpr QRgb kSentMark = 0x80E080;           // the row header of a team whose order came in
constexpr double kStatusPanelMinimum = 1440;   // twips
constexpr double kFarTwips = 1e7;              // some 7000 inches: farther than any desktop reaches
constexpr const char* kStatusText = "Status";  // the first panel when there is nothing to tell

// The designed client area above the status bar, in twips.
constexpr double kClientWidth = 11880;
constexpr double kClientHeight = 8040;

QString FromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A drawn line of the supply-chain sketch, in twips.
struct Line {
    double x1, y1, x2, y2;
};

// Three arrows from the resource bases up to the customers: shaft, then the two strokes of
// the head.
constexpr std::array<Line, 9> kArrowLines = {{
    {960, 1200, 960, 960},    // Line1
    {840, 1080, 960, 960},    // Line2
    {960, 960, 1080, 1080},   // Line3
    {3960, 1200, 3960, 960},  // Line6
    {3840, 1080, 3960, 960},  // Line5
    {3960, 960, 4080, 1080},  // Line4
    {7080, 1200, 7080, 960},  // Line9
    {6960, 1080, 7080, 960},  // Line8
    {7080, 960, 7200, 1080},  // Line7
}};

// A control drawn by this program, whose lines grow with the zoom.
class ZoomedDrawing {
public:
    // zoom: 1 for the designed size.
    virtual void SetZoom(double zoom) = 0;

protected:
    ~ZoomedDrawing() = default;
};

// One arrow of the sketch, on a widget of its own just large enough for it and beneath the
// controls. Drawn on the whole client area, it would be clipped against every control there,
// which costs the raster engine most of a megabyte at each repaint.
class Arrow final : public QWidget, public ZoomedDrawing {
public:
    Arrow(QWidget& area, std::span<const Line> lines) : QWidget(&area), lines_(lines) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        SetZoom(1);
    }

    void SetZoom(double zoom) override {
        zoom_ = zoom;
        pen_width_ = ZoomedLineWidth(kPenWidth, zoom);
        const TwipScale scale = TwipScale(*parentWidget()).Zoomed(zoom);
        QRect bounds;
        for (const Line& line : lines_) {
            bounds |=
                QRect(scale.Point(line.x1, line.y1), scale.Point(line.x2, line.y2)).normalized();
        }
        setGeometry(bounds.adjusted(-pen_width_, -pen_width_, pen_width_, pen_width_));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(palette().color(QPalette::WindowText), pen_width_, Qt::SolidLine, Qt::RoundCap));
        painter.translate(-pos());
        const TwipScale scale = TwipScale(*this).Zoomed(zoom_);
        for (const Line& line : lines_) {
            painter.drawLine(scale.Point(line.x1, line.y1), scale.Point(line.x2, line.y2));
        }
    }

private:
    static constexpr int kPenWidth = 3;
    std::span<const Line> lines_;
    double zoom_ = 1;
    int pen_width_ = kPenWidth;
};

// The bevel of a button in the graphical style around a flat face: two rings `line` pixels
// wide each, the outer one light above and left and black below and right, the inner one the
// face's colour and dark grey, the other way round while sunken. One pixel wide, it is
// qDrawWinButton's.
void DrawButtonBevel(QPainter& painter, const QRect& rect, const QPalette& palette, bool sunken,
                     int line) {
    const QColor outer_lit = sunken ? palette.shadow().color() : palette.light().color();
    const QColor outer_shade = sunken ? palette.light().color() : palette.shadow().color();
    const QColor inner_lit = sunken ? palette.dark().color() : palette.button().color();
    const QColor inner_shade = sunken ? palette.button().color() : palette.dark().color();
    const auto ring = [&painter](const QRect& r, const QColor& lit, const QColor& shade) {
        const QPoint lit_edge[3] = {
            {r.left(), r.bottom() - 1}, r.topLeft(), {r.right() - 1, r.top()}};
        painter.setPen(lit);
        painter.drawPolyline(lit_edge, 3);
        const QPoint shaded_edge[3] = {r.bottomLeft(), r.bottomRight(), r.topRight()};
        painter.setPen(shade);
        painter.drawPolyline(shaded_edge, 3);
    };
    for (int i = 0; i < 2 * line; ++i) {
        const QRect r = rect.adjusted(i, i, -i, -i);
        if (r.width() < 2 || r.height() < 2) return;
        if (i < line) {
            ring(r, outer_lit, outer_shade);
        } else {
            ring(r, inner_lit, inner_shade);
        }
    }
    painter.fillRect(rect.adjusted(2 * line, 2 * line, -2 * line, -2 * line), palette.button());
}

// A push button in the graphical style: a flat face of the palette's button colour in a
// raised bevel (sunken while pressed), whose caption wraps at word boundaries within its width.
// The platform style would shade the face into a gradient of other colours.
class WrappingButton final : public QPushButton, public ZoomedDrawing {
public:
    using QPushButton::QPushButton;

    void SetZoom(double zoom) override {
        zoom_ = zoom;
        line_ = ZoomedLineWidth(1, zoom);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool sunken = isDown();
        DrawButtonBevel(painter, rect(), palette(), sunken, line_);
        QStyleOptionButton option;
        initStyleOption(&option);
        const int text_in = ZoomedLineWidth(4, zoom_);
        QRect area = rect().adjusted(text_in, text_in, -text_in, -text_in);
        if (sunken) area.translate(line_, line_);
        style()->drawItemText(&painter, area, Qt::AlignCenter | Qt::TextWordWrap, palette(),
                              isEnabled(), text(), QPalette::ButtonText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            const int focus_in = ZoomedLineWidth(3, zoom_);
            focus.rect = rect().adjusted(focus_in, focus_in, -focus_in, -focus_in);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }

private:
    double zoom_ = 1;
    int line_ = 1;  // width of the bevel's rings
};

// The frame margins of a window of this program that the window manager has framed already;
// none when there is no such window.
QMargins KnownFrameMargins() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->frameMargins().isNull()) return window->frameMargins();
    }
    return {};
}

// The locale's short time form, without seconds where it has them ("HH:mm:ss" gives "HH:mm").
QString HoursAndMinutes(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const bool separator = (format[i] == u':' || format[i] == u'.') && i + 1 < format.size() &&
                               format[i + 1] == u's';
        if (format[i] == u's' || separator) continue;
        kept += format[i];
    }
    return kept;
}

// A bordered label whose caption wraps at word boundaries, line under line at the font's own
// spacing, from the top of its box.
class CaptionBox final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
    }
};

QLabel* BoxLabel(QWidget* parent, const char* name, const QString& text) {
    QLabel* label = new CaptionBox(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QLabel* FilledLabel(QWidget* parent, const char* name, const QString& text, QRgb back) {
    QLabel* label = BoxLabel(parent, name, text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(back));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    return label;
}

// A label to be made as wide and high as its text.
QLabel* FittedLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A stored placement may come from a screen that is no longer there, such as a second monitor
// or a larger projector. A frame that shows too little of its title bar on every screen to be
// grabbed moves onto the screen it overlaps most, or else the primary one, shrunk to fit it.
QRect KeptOnScreen(const QRect& frame, int title_height) {
    constexpr int kGrip = 48;  // pixels of title bar enough to drag the window
    const QRect title(frame.topLeft(), QSize(frame.width(), std::max(title_height, 1)));
    QScreen* target = QGuiApplication::primaryScreen();
    long long most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const QRect shown = title & area;
        if (!shown.isEmpty() && shown.width() >= std::min(kGrip, frame.width())) return frame;
        const QRect overlap = frame & area;
        const long long size = 1LL * overlap.width() * overlap.height();
        if (size > most) {
            most = size;
            target = screen;
        }
    }
    if (target == nullptr) return frame;
    const QRect area = target->availableGeometry();
    QRect moved(frame.topLeft(), frame.size().boundedTo(area.size()));
    moved.moveLeft(std::clamp(moved.left(), area.left(), area.right() + 1 - moved.width()));
    moved.moveTop(std::clamp(moved.top(), area.top(), area.bottom() + 1 - moved.height()));
    return moved;
}

// The frame, in pixels, that a stored placement gives on this desktop; `margins` are the frame's
// around the client area.
QRect FrameOnScreen(const WindowPlacement& placement, const TwipScale& scale,
                    const QMargins& margins) {
    // A value far beyond any desktop, from a settings file edited by hand say, is cut to one
    // that keeps the pixel arithmetic whole; such a window then comes back onto a screen.
    const auto near = [](float twips) {
        return std::clamp(static_cast<double>(twips), -kFarTwips, kFarTwips);
    };
    QRect frame = scale.Rect(near(placement.left), near(placement.top), near(placement.width),
                             near(placement.height));
    // A window with no room inside its frame could be neither seen nor grabbed: such a width or
    // height is taken as its default.
    const WindowPlacement defaults;
    if (frame.width() <= margins.left() + margins.right()) frame.setWidth(scale.X(defaults.width));
    if (frame.height() <= margins.top() + margins.bottom()) {
        frame.setHeight(scale.Y(defaults.height));
    }
    return KeptOnScreen(frame, margins.top());
}

// Scrolls the box so that the line's last row is the lowest row wholly in sight, or as near to
// that as the box scrolls. The scroll bar counts rows of one height, and only the rows in sight
// get laid out: asking where the line stands would lay out every line before it, and keep each
// layout for the rest of the game.
void ShowAtBottom(QPlainTextEdit& box, const QTextBlock& line) {
    QScrollBar& bar = *box.verticalScrollBar();
    const int row_height = std::max(box.fontMetrics().lineSpacing(), 1);
    const int margin = static_cast<int>(box.document()->documentMargin());
    const int rows_in_sight = std::max((box.viewport()->height() - margin) / row_height, 1);
    bar.setValue(line.firstLineNumber() + line.lineCount() - rows_in_sight);
}

}  // namespace

int OrderKeyCode(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace) return 8;
    if (event.key() == Qt::Key_Escape) return 27;
    const QString text = event.text();
    if (text.size() != 1) return -1;
    const char16_t ch = text.front().toUpper().unicode();
    return ch >= 32 && ch < 127 ? ch : -1;
}

Fault MainWindow::ParameterSourceOfWindow::LoadParameters(GameParameters& parameters) {
    if (keep_memory) return {};
    Fault fault = files_.LoadParameters(parameters);
    // The values that were just set may not have reached the file: a game whose shape they
    // describe starts from them rather than not at all.
    if (fault && starting && parameters.totoper >= 1 && parameters.rods >= 2) {
        start_fault = fault;
        return {};
    }
    return fault;
}

ParameterSource::Option MainWindow::ParameterSourceOfWindow::ReadOption() {
    return files_.ReadOption();
}

MainWindow::MainWindow(GameParameters& parameters, ParameterFiles& files, UniformSource& source,
                       Clock& clock, SettingsStore& settings, QWidget* parent,
                       const QString& unsaved_fault, std::optional<RecordedPlay::Setup> recording,
                       const StoredGame* resume)
    : QMainWindow(parent),
      parameters_(parameters),
      files_(files),
      settings_(settings),
      source_(files),
      play_(recording ? std::make_unique<RecordedPlay>(std::move(*recording), source_, source,
                                                       clock, *this)
                      : nullptr),
      engine_(parameters, play_ ? play_->parameters() : source_, play_ ? play_->draws() : source,
              play_ ? play_->clock() : clock,
              play_ ? play_->view() : static_cast<GameView&>(*this)),
      end_([] {
          std::fflush(nullptr);
          std::_Exit(EXIT_SUCCESS);
      }) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tarvok - KDRV - ") + QLatin1String(kWebAddress));
    source_.keep_memory = !unsaved_fault.isEmpty();

    tally_.keep_last_costs = false;  // LiveDebrief reads them off the board
    BuildControls();
    teams_ = std::make_unique<TeamServer>(engine_, [this] { return LogText(); });
    connect(teams_.get(), &TeamServer::OrderAccepted, this, &MainWindow::TeamOrderAccepted);
    BuildMenus();
    BuildStatusBar();
    BuildZoomKeys();
    zoom_ = RestoreZoom(settings_);
    ApplyZoom();

    // The placement is the frame's, and the client area goes inside it. A window's frame is
    // known only once the window manager has framed it, so the margins come from a window of
    // the program that is on screen already, such as the parameters dialog that opened first.
    // The same margins are added back when the placement is saved, so that a window closed in
    // its normal state comes back as it was, however the window manager frames it.
    const TwipScale scale(*this);
    restored_ = RestoreWindowPlacement(settings_);
    frame_ = KnownFrameMargins();
    if (frame_.isNull()) {
        // Some platforms know the margins of a window as soon as it exists.
        create();
        frame_ = windowHandle()->frameMargins();
    }
    restored_frame_ = FrameOnScreen(restored_, scale, frame_);
    setGeometry(restored_frame_.marginsRemoved(frame_));
    setWindowState(Qt::WindowMaximized);

    if (resume != nullptr) {
        ResumeGame(*resume);
    } else {
        StartGame();
    }
    if (!unsaved_fault.isEmpty()) ParametersConfirmed(unsaved_fault);
    demanda_->setFocus();
}

MainWindow::~MainWindow() {
    // The open pages are told that the game closed, from the board and log still there.
    teams_.reset();
    // The grids go before the models they show.
    delete takeCentralWidget();
}

void MainWindow::BuildControls() {
    // The client area: the controls stand at fixed places on it. Zoomed larger than the window,
    // it scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroll);
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("client"));
    scroll->setWidget(client_);
    client_->setAutoFillBackground(false);  // the scroll area's ground shows through
    QWidget* area = client_;
    for (std::size_t first = 0; first < kArrowLines.size(); first += 3) {
        new Arrow(*area, std::span(kArrowLines).subspan(first, 3));
    }

    const QFont bold975 = SansSerifFont(9.75, true);
    const QFont bold825 = SansSerifFont(8.25, true);
    const QFont regular825 = SansSerifFont(8.25, false);
    const QFont bold24 = SansSerifFont(24, true);
    const auto place = [this](QWidget* widget, double left, double top, double width, double height,
                              const QFont& font) {
        designed_.push_back({widget, left, top, width, height, font});
    };

    const QString customer = QStringLiteral("CLIENTE - produção ou mercado");
    place(FilledLabel(area, "Label1", customer, kGreen), 360, 120, 1695, 855, bold975);
    place(FilledLabel(area, "Label4", customer, kGreen), 3360, 120, 1695, 855, bold975);
    place(FilledLabel(area, "Label9", customer, kGreen), 6480, 120, 1695, 855, bold975);
    QLabel* demand_label = BoxLabel(
        area, "Label10", QStringLiteral("DEMANDA DE USO  (mesmo valor para  cada cliente)"));
    place(demand_label, 8880, 0, 1815, 615, bold825);

    const QString base =
        QStringLiteral("- BASE DE RECURSOS - disponibilidade de produto  operador ");
    place(FilledLabel(area, "Label2", base + QLatin1Char('1'), kOrange), 360, 1200, 1815, 1335,
          bold975);
    place(FilledLabel(area, "Label3", base + QLatin1Char('2'), kOrange), 3360, 1200, 1815, 1335,
          bold975);
    place(FilledLabel(area, "Label5", base + QLatin1Char('N'), kOrange), 6480, 1200, 1815, 1335,
          bold975);
    place(FittedLabel(area, "Label7", QStringLiteral("...")), 6000, 1200, 0, 0, bold24);
    place(FittedLabel(area, "Label6", QStringLiteral("...")), 6000, 1560, 0, 0, bold24);

    numrod_ = FittedLabel(area, "numrod", QString());
    place(numrod_, 480, 2640, 0, 0, bold825);
    place(FittedLabel(area, "Label8",
                      QStringLiteral("BALANÇO ACUMULADO e QUANTIDADES POR OPERADOR E RODADA")),
          480, 4200, 0, 0, bold975);

    Board& board = engine_.board();
    const QColor window_back = palette().color(QPalette::Base);
    const QColor light_yellow(static_cast<QRgb>(kLightYellow));
    demanda_model_ = std::make_unique<BoardTableModel>(board.demanda, light_yellow);
    matpri_model_ = std::make_unique<BoardTableModel>(board.matpri, window_back);
    proaca_model_ = std::make_unique<BoardTableModel>(board.proaca, light_yellow);
    quanto_model_ = std::make_unique<BoardTableModel>(board.quanto, light_yellow);
    const auto grid = [&](BoardTableModel& model, const char* name) {
        auto* view = new BoardGrid(model, area);
        view->setObjectName(QLatin1String(name));
        return view;
    };
    demanda_ = grid(*demanda_model_, "demanda");
    place(demanda_, 8880, 600, 1815, 1935, regular825);
    matpri_ = grid(*matpri_model_, "matpri");
    place(matpri_, 360, 2880, 8565, 1260, bold975);
    proaca_ = grid(*proaca_model_, "proaca");
    place(proaca_, 360, 4440, 10365, 1305, bold825);
    quanto_ = grid(*quanto_model_, "quanto");
    place(quanto_, 360, 5760, 10365, 1005, bold825);
    demand_label->raise();  // its last line reaches the grid's top edge
    matpri_->SetKeyHandler([this](const QKeyEvent& event) { return OrderKey(event); });
    // On a projector the next digit's cell must be plain to see.
    matpri_->SetCurrentCellMarked(true);

    command1_ = new WrappingButton(area);
    command1_->setObjectName(QStringLiteral("Command1"));
    place(command1_, 9000, 2880, 1695, 1215, bold975);
    QPalette button_palette = command1_->palette();
    button_palette.setColor(QPalette::Button, QColor(kLightBlue));
    // Once the game is over the disabled button still has a message to give.
    button_palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(64, 64, 64));
    command1_->setPalette(button_palette);
    command1_->setAutoFillBackground(true);
    connect(command1_, &QPushButton::clicked, this, &MainWindow::Submit);

    cri_ = new QPlainTextEdit(area);
    cri_->setObjectName(QStringLiteral("cri"));
    place(cri_, 360, 6840, 10335, 765, bold825);
    cri_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cri_->setTabChangesFocus(true);
    QPalette log_palette = cri_->palette();
    log_palette.setColor(QPalette::Text, QColor(kRedText));
    cri_->setPalette(log_palette);

    setTabOrder(demanda_, matpri_);
    setTabOrder(matpri_, command1_);
    setTabOrder(command1_, proaca_);
    setTabOrder(proaca_, quanto_);
    setTabOrder(quanto_, cri_);
}

void MainWindow::BuildZoomKeys() {
    // Ctrl + plus is Ctrl + Shift + = on keyboards where plus needs Shift: each of these forms
    // zooms in. A key that matches two of them is reported as ambiguous, and zooms in as well.
    const auto keys = [this](const QList<QKeySequence>& sequences, int steps) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(sequences);
        const auto zoom = [this, steps] {
            SetZoomPercent(steps == 0 ? kDesignedZoom : ZoomStep(zoom_, steps));
        };
        connect(shortcut, &QShortcut::activated, this, zoom);
        connect(shortcut, &QShortcut::activatedAmbiguously, this, zoom);
    };
    keys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus),
          QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         1);
    keys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);
    keys({QKeySequence(Qt::CTRL | Qt::Key_0)}, 0);
    QCoreApplication::instance()->installEventFilter(this);
}

void MainWindow::ApplyZoom() {
    const double zoom = zoom_ / 100.0;
    const TwipScale scale = TwipScale(*this).Zoomed(zoom);
    for (const DesignedControl& control : designed_) {
        QWidget& widget = *control.widget;
        if (auto* grid = qobject_cast<BoardGrid*>(&widget)) {
            grid->SetZoom(control.font, zoom);
        } else {
            widget.setFont(ZoomedFont(control.font, zoom, logicalDpiY()));
        }
        if (auto* box = qobject_cast<QFrame*>(&widget); box && box->frameShape() == QFrame::Box) {
            box->setLineWidth(ZoomedLineWidth(1, zoom));
        }
        if (control.width > 0) {
            widget.setGeometry(
                scale.Rect(control.left, control.top, control.width, control.height));
        } else {
            widget.move(scale.Point(control.left, control.top));
            widget.adjustSize();
        }
    }
    for (QObject* child : client_->children()) {
        if (auto* drawing = dynamic_cast<ZoomedDrawing*>(child)) drawing->SetZoom(zoom);
    }
    client_->resize(scale.X(kClientWidth), scale.Y(kClientHeight));
}

void MainWindow::SetZoomPercent(int percent) {
    const int step = ZoomStep(percent, 0);
    if (step == zoom_) return;
    zoom_ = step;
    ApplyZoom();
    SaveZoom(settings_, zoom_);
    if (help_) help_->SetZoomPercent(zoom_);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this) {
        return QMainWindow::eventFilter(watched, event);
    }
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
    // A notch of a common wheel turns it 15 degrees; finer wheels add up to a notch.
    constexpr int kNotch = 120;
    wheel_ += wheel->angleDelta().y();
    const int steps = wheel_ / kNotch;
    wheel_ %= kNotch;
    if (steps != 0) SetZoomPercent(ZoomStep(zoom_, steps));
    return true;
}

void MainWindow::BuildMenus() {
    const auto entry = [this](const char* name, const QString& caption) {
        QAction* action = menuBar()->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    connect(entry("pri", QStringLiteral("&Imprimir Tela")), &QAction::triggered, this,
            &MainWindow::PrintScreen);
    connect(entry("par", QStringLiteral("&Parâmetros")), &QAction::triggered, this,
            &MainWindow::OpenParameters);
    QMenu* report = menuBar()->addMenu(QStringLiteral("&Relatório"));
    report->setObjectName(QStringLiteral("mnuReport"));
    report->menuAction()->setObjectName(QStringLiteral("rel"));
    const auto item = [report](const char* name, const QString& caption) {
        QAction* action = report->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    connect(item("relPartida", QStringLiteral("Relatório da partida")), &QAction::triggered, this,
            [this] { OpenDebrief(); });
    connect(item("relAnteriores", QStringLiteral("Partidas anteriores…")), &QAction::triggered,
            this, &MainWindow::OpenPastGames);
    connect(item("relPlanilha", QStringLiteral("Exportar planilha…")), &QAction::triggered, this,
            &MainWindow::ExportSheet);
    connect(item("relImprimir", QStringLiteral("Imprimir relatório")), &QAction::triggered, this,
            &MainWindow::PrintDebrief);
    QAction* help = entry("mnuHelp", QStringLiteral("&Ajuda"));
    connect(help, &QAction::triggered, this, &MainWindow::OpenHelp);
    BuildTeamsMenu(help);
    connect(entry("exi", QStringLiteral("&Fim")), &QAction::triggered, this, [this] {
        StartPlayAgain();
        end_();
    });
}

void MainWindow::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    const int minimum = TwipScale(*this).X(kStatusPanelMinimum);
    const auto panel = [&](const char* name) {
        auto* label = new QLabel(bar);
        label->setObjectName(QLatin1String(name));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setMinimumWidth(minimum);
        return label;
    };
    status_ = panel("Panel1");
    ClearStatus();
    // A long message is cut at the panel's edge rather than widening the window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    date_ = panel("Panel2");
    time_ = panel("Panel3");
    bar->addWidget(status_, 1);
    bar->addPermanentWidget(date_);
    bar->addPermanentWidget(time_);

    const auto tick = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale locale;
        date_->setText(locale.toString(now.date(), QLocale::ShortFormat));
        time_->setText(locale.toString(now.time(), HoursAndMinutes(locale)));
    };
    tick();
    auto* clock = new QTimer(this);
    clock->setInterval(1000);
    connect(clock, &QTimer::timeout, this, tick);
    clock->start();
}

void MainWindow::StartGame() {
    const Fault fault = engine_.StartGame();
    tally_.Reserve(static_cast<std::size_t>(engine_.Operators() * engine_.Rounds()));
    source_.starting = false;
    if (fault) {
        ShowStatus(QStringLiteral("A partida não começou: ") + FromStd(*fault));
        return;
    }
    if (source_.start_fault) {
        ShowStatus(QStringLiteral("Parâmetros não lidos (%1); a partida usa os valores escolhidos")
                       .arg(FromStd(*source_.start_fault)));
    }
    if (play_) ShowRecordFault(play_->Started(engine_, parameters_, LogText()));
}

void MainWindow::ResumeGame(const StoredGame& game) {
    source_.starting = false;
    // The grids show the board once, as it stands after the last round, not round by round.
    const std::array models = {demanda_model_.get(), matpri_model_.get(), proaca_model_.get(),
                               quanto_model_.get()};
    for (BoardTableModel* model : models) model->SetQuiet(true);
    const Fault fault = play_ ? play_->Resume(engine_, game) : Fault("a partida não tem registro");
    for (BoardTableModel* model : models) model->SetQuiet(false);
    if (fault) {
        command1_->setEnabled(false);
        ShowStatus(QStringLiteral("A partida gravada não pôde ser retomada: ") + FromStd(*fault));
        return;
    }
    // The rounds replayed are tallied from the record when the debrief is first asked for:
    // resuming stays as quick as it was.
    resumed_game_ = game.id;
    // The box as it stood after the last recorded round, the user's own notes included.
    QString text = FromStd(game.rounds.back().log_text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cri_->setPlainText(text);
    if (teams_->IsOpen()) teams_->LogReplaced();
    RestoreTeamOrders();
    QTextBlock last = cri_->document()->lastBlock();
    if (last.text().isEmpty() && last.previous().isValid()) last = last.previous();
    ShowAtBottom(*cri_, last);
}

void MainWindow::ShowRecordFault(const Fault& fault) {
    if (!fault) return;
    ShowStatus(QStringLiteral("Registro da partida não gravado (%1); a partida segue, e a próxima "
                              "rodada grava o que faltar")
                   .arg(FromStd(*fault)));
}

std::string MainWindow::LogText() const {
    QString text = cri_->toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toStdString();
}

std::optional<std::int64_t> MainWindow::RecordedGame() const {
    return play_ ? play_->Game() : std::nullopt;
}

QString MainWindow::StatusText() const {
    return status_->text();
}

void MainWindow::ShowStatus(const QString& text) {
    status_->setText(text);
    status_->setToolTip(text);
}

void MainWindow::ClearStatus() {
    status_->setText(QString::fromLatin1(kStatusText));
    status_->setToolTip({});
}

void MainWindow::SetRoundCaption(std::string_view caption) {
    numrod_->setText(FromStd(caption));
    numrod_->adjustSize();
}

void MainWindow::SetSubmitButton(std::string_view caption, bool enabled) {
    command1_->setText(FromStd(caption));
    command1_->setEnabled(enabled);
}

void MainWindow::AppendLog(std::string_view line) {
    // The box keeps what the user typed; the line goes after it, on a line of its own when the
    // typing did not end with a line break. Its CR LF ends a paragraph.
    QString text = FromStd(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextDocument& document = *cri_->document();
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    if (!document.lastBlock().text().isEmpty()) end.insertText(QStringLiteral("\n"));
    end.insertText(text);
    if (teams_) teams_->LogAppended(line);
    // As in a classic text box, text set by the program cannot be undone: an undo in the box
    // would otherwise take the game's lines away, the final report among them.
    document.clearUndoRedoStacks();
    // The line just written stands at the box's bottom edge, not the empty line after its break.
    QTextBlock written = document.lastBlock();
    if (written.text().isEmpty() && written.previous().isValid()) written = written.previous();
    ShowAtBottom(*cri_, written);
}

bool MainWindow::OrderKey(const QKeyEvent& event) {
    const int code = OrderKeyCode(event);
    if (code < 0) return false;
    engine_.TypeOrderKey(code);
    return true;
}

void MainWindow::Submit() {
    if (play_) play_->BeforeSubmit(engine_);
    const bool in_play = engine_.InPlay();
    const int round = parameters_.rodada;
    const std::vector<OrderTexts> typed =
        in_play ? TypedOrders(engine_.board(), engine_.Operators()) : std::vector<OrderTexts>{};
    const Fault submit_fault = engine_.SubmitRound();
    if (in_play && !resumed_game_) {
        std::vector<Crisis> crises;
        for (const CrisisFired& fired : engine_.LastCrises()) {
            crises.push_back({fired.op, static_cast<int>(fired.mode)});
        }
        tally_.AddRound(round, engine_.board(), engine_.Operators(), typed, crises);
    }
    if (const Fault& fault = submit_fault) {
        ShowStatus(QStringLiteral("Parâmetros não relidos (%1); a rodada usou os valores em uso")
                       .arg(FromStd(*fault)));
    } else if (source_.keep_memory) {
        ShowStatus(unsaved_message_);  // the values in play are still not saved
    } else if (engine_.Started()) {
        ClearStatus();  // an earlier message no longer holds
    }
    // The round is in the record before the window takes the next event.
    if (play_) ShowRecordFault(play_->Submitted(engine_, parameters_, LogText()));
    // A new round: no team has sent its order for it yet.
    matpri_model_->ClearRowMarks();
    if (teams_->IsOpen()) {
        teams_->GameChanged();
        if (StatusText() == QLatin1String(kStatusText)) ShowTeamCount();
    }
    if (in_play && debrief_window_) {
        debrief_view_->SetDebrief(LiveDebrief(), LiveTitle());
    }
}

void MainWindow::BuildTeamsMenu(QAction* before) {
    teams_menu_ = new QMenu(QStringLiteral("&Equipes"), this);
    teams_menu_->setObjectName(QStringLiteral("mnuTeams"));
    menuBar()->insertMenu(before, teams_menu_);
    teams_open_ = teams_menu_->addAction(QStringLiteral("&Abrir a partida às equipes"));
    teams_open_->setObjectName(QStringLiteral("mnuTeamsOpen"));
    connect(teams_open_, &QAction::triggered, this, [this] {
        if (teams_->IsOpen()) {
            CloseToTeams();
            return;
        }
        if (const QString fault = OpenToTeams(teams_port_); !fault.isEmpty()) {
            ShowStatus(QStringLiteral("A partida não foi aberta às equipes: ") + fault);
        }
    });
    teams_invites_ = teams_menu_->addAction(QStringLiteral("&Convites…"));
    teams_invites_->setObjectName(QStringLiteral("mnuTeamsInvites"));
    connect(teams_invites_, &QAction::triggered, this, &MainWindow::InvitationsRequested);
    teams_replace_ = teams_menu_->addAction(QStringLiteral("&Trocar o convite da equipe…"));
    teams_replace_->setObjectName(QStringLiteral("mnuTeamsReplace"));
    connect(teams_replace_, &QAction::triggered, this, [this] {
        bool ok = false;
        const int team = QInputDialog::getInt(
            this, QStringLiteral("Trocar o convite"),
            QStringLiteral("Equipe cujo convite será trocado (o antigo deixa de valer):"), 1, 1,
            std::max(engine_.Operators(), 1), 1, &ok);
        if (!ok) return;
        const QString fault = ReplaceTeamLink(team);
        ShowStatus(
            fault.isEmpty()
                ? QStringLiteral("Convite da equipe %1 trocado").arg(team)
                : QStringLiteral("Convite da equipe %1 não trocado: %2").arg(team).arg(fault));
    });
    teams_menu_->addSeparator();
    teams_auto_ = teams_menu_->addAction(
        QStringLiteral("&Submeter sozinho quando todas as equipes enviarem"));
    teams_auto_->setObjectName(QStringLiteral("mnuTeamsAutoSubmit"));
    teams_auto_->setCheckable(true);
    // Checked once every team has sent, it submits at once.
    connect(teams_auto_, &QAction::toggled, this, [this](bool on) {
        if (on) SubmitWhenEveryTeamHasSent();
    });
    UpdateTeamsMenu();
}

void MainWindow::UpdateTeamsMenu() {
    const bool open = teams_->IsOpen();
    teams_open_->setText(open ? QStringLiteral("&Fechar a partida às equipes")
                              : QStringLiteral("&Abrir a partida às equipes"));
    teams_invites_->setEnabled(open);
    teams_replace_->setEnabled(open);
}

QString MainWindow::OpenToTeams(quint16 port) {
    if (teams_->IsOpen()) return {};
    if (!engine_.Started()) return QStringLiteral("a partida não começou");
    GameRecord* record = play_ ? play_->Record() : nullptr;
    const Outcome<std::vector<std::string>> tokens =
        teams::TokensForGame(record, RecordedGame(), engine_.Operators());
    if (tokens.fault) return QString::fromStdString(*tokens.fault);
    teams_->SetTokens(tokens.value);
    TeamServer::Options options = teams_options_;
    options.port = port;
    if (const QString fault = teams_->Open(options); !fault.isEmpty()) return fault;
    // Opened again from the menu, the game takes the same port, so that the pages and the
    // printed cards already in the teams' hands go on working.
    teams_port_ = teams_->Port();
    UpdateTeamsMenu();
    const QString address =
        QStringLiteral("http://%1:%2").arg(TeamServer::Addresses().value(0)).arg(teams_->Port());
    const QString opened = QStringLiteral("Partida aberta às equipes em ") + address;
    std::fprintf(stderr, "%s\n", opened.toUtf8().constData());
    std::fflush(stderr);
    ShowStatus(opened);
    return {};
}

void MainWindow::CloseToTeams() {
    if (!teams_->IsOpen()) return;
    teams_->Close();
    UpdateTeamsMenu();
    ShowStatus(QStringLiteral("Partida fechada às equipes"));
}

bool MainWindow::OpenToTeamsNow() const {
    return teams_->IsOpen();
}

QStringList MainWindow::TeamLinks() const {
    QStringList links;
    if (!teams_->IsOpen()) return links;
    const QString base =
        QStringLiteral("http://%1:%2").arg(TeamServer::Addresses().value(0)).arg(teams_->Port());
    for (const std::string& token : teams_->Tokens())
        links.append(base + QString::fromStdString(teams::LinkPath(token)));
    return links;
}

QString MainWindow::ReplaceTeamLink(int team) {
    if (!teams_->IsOpen()) return QStringLiteral("a partida não está aberta às equipes");
    if (team < 1 || team > engine_.Operators()) return QStringLiteral("não há essa equipe");
    GameRecord* record = play_ ? play_->Record() : nullptr;
    const Outcome<std::string> token = teams::ReplaceTeamToken(record, RecordedGame(), team);
    if (token.fault) return QString::fromStdString(*token.fault);
    teams_->ReplaceToken(team, token.value);
    return {};
}

void MainWindow::SetAutoSubmit(bool on) {
    teams_auto_->setChecked(on);
}

void MainWindow::TeamOrderAccepted(int team, const OrderRow& texts, const QString& address) {
    matpri_model_->SetRowMark(team, QColor(kSentMark));
    QString record_fault;
    if (play_ && play_->Record() && RecordedGame()) {
        TeamOrder order;
        order.team = team;
        order.address = address.toStdString();
        order.texts = texts;
        order.round = engine_.Round();
        if (const Fault fault = play_->Record()->AppendTeamOrder(*RecordedGame(), order))
            record_fault = QString::fromStdString(*fault);
    }
    if (!record_fault.isEmpty()) {
        ShowStatus(QStringLiteral("Pedido da equipe %1 não gravado no registro (%2)")
                       .arg(team)
                       .arg(record_fault));
    } else {
        ShowTeamCount();
    }
    SubmitWhenEveryTeamHasSent();
}

void MainWindow::SubmitWhenEveryTeamHasSent() {
    if (!teams_auto_->isChecked() || teams_->SentCount() < engine_.Operators()) return;
    // After the answer to the last order has gone: the team is told its order was taken first.
    const int round = engine_.Round();
    QTimer::singleShot(0, this, [this, round] {
        if (teams_auto_->isChecked() && engine_.InPlay() && engine_.Round() == round &&
            teams_->SentCount() >= engine_.Operators())
            Submit();
    });
}

void MainWindow::ShowTeamCount() {
    ShowStatus(QStringLiteral("Pedidos recebidos: %1 de %2")
                   .arg(teams_->SentCount())
                   .arg(engine_.Operators()));
}

void MainWindow::RestoreTeamOrders() {
    GameRecord* record = play_ ? play_->Record() : nullptr;
    if (record == nullptr || !RecordedGame()) return;
    const Outcome<std::vector<TeamOrder>> orders = record->TeamOrders(*RecordedGame());
    if (!orders) {
        ShowStatus(QStringLiteral("Pedidos das equipes não lidos do registro (%1)")
                       .arg(QString::fromStdString(*orders.fault)));
        return;
    }
    for (const TeamOrder& order : orders.value) {
        if (order.round != engine_.Round() || order.team < 1 || order.team > engine_.Operators())
            continue;
        const bool valid = std::all_of(order.texts.begin(), order.texts.end(),
                                       [](const std::string& t) { return ValidOrderText(t); });
        if (!valid) continue;
        engine_.SetOrderRow(order.team, order.texts);
        matpri_model_->SetRowMark(order.team, QColor(kSentMark));
        const QDateTime at =
            QDateTime::fromString(QString::fromStdString(order.received_at), Qt::ISODate);
        teams_->SetSent(order.team, order.round,
                        at.isValid()
                            ? at.toLocalTime().toString(QStringLiteral("HH:mm")).toStdString()
                            : std::string());
    }
}

void MainWindow::PrintScreen() {
    // The part of the client area that holds the controls, at the zoom shown: not the empty
    // ground around them in a maximized window, nor the menu and status bars.
    const ScreenPrinter::Result result = printer_.Print(*client_, client_->childrenRect());
    ShowStatus(result.message);
}

void MainWindow::OpenParameters() {
    parameters_.opcao = 1;
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ = new ParametersDialog(parameters_, files_, this);
    connect(dialog_, &ParametersDialog::Confirmed, this, &MainWindow::ParametersConfirmed);
    // Dismissed, the dialog leaves the game as it was; the window takes the keys again.
    connect(dialog_, &ParametersDialog::Dismissed, this, [this] {
        raise();
        activateWindow();
    });
    dialog_->show();
}

void MainWindow::OpenHelp() {
    if (!help_) {
        help_ = std::make_unique<HelpWindow>(
            BundledFile(QLatin1String(HelpWindow::kFileName), QStringLiteral("share/tarvok")));
        help_->SetZoomPercent(zoom_);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void MainWindow::ParametersConfirmed(const QString& save_fault) {
    source_.keep_memory = !save_fault.isEmpty();
    if (!save_fault.isEmpty()) {
        unsaved_message_ = QStringLiteral("Parâmetros não gravados (%1)").arg(save_fault);
        if (engine_.Started()) unsaved_message_ += u"; a partida segue com os valores escolhidos";
        ShowStatus(unsaved_message_);
    } else if (engine_.Started()) {
        ClearStatus();  // an earlier fault no longer holds; a game that never began still did not
    }
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // What a failed write left out of the record, and the end of a game, are written now.
    if (play_) play_->Flush();
    if (debrief_window_) debrief_window_->close();
    StartPlayAgain();
    if (dialog_) {
        dialog_->close();
        delete dialog_;
    }
    if (help_) help_->close();
    if (!isMinimized()) {
        // In twips at the screen's resolution, whatever the zoom.
        const TwipScale scale(*this);
        // Maximized, the frame is the screen's work area exactly.
        const QRect frame =
            isMaximized() || isFullScreen() ? frameGeometry() : geometry().marginsAdded(frame_);
        // A twip is a fraction of a pixel: the pixels of a window that was neither moved nor
        // resized would give back other twips than those it was restored from.
        WindowPlacement placement = restored_;
        if (frame != restored_frame_) {
            placement = {static_cast<float>(scale.TwipsX(frame.x())),
                         static_cast<float>(scale.TwipsY(frame.y())),
                         static_cast<float>(scale.TwipsX(frame.width())),
                         static_cast<float>(scale.TwipsY(frame.height()))};
        }
        SaveWindowPlacement(settings_, placement);
    }
    event->accept();
}

QString MainWindow::LiveTitle() const {
    const std::optional<std::int64_t> game = RecordedGame();
    return game ? QStringLiteral("Partida %1 (em jogo)").arg(*game)
                : QStringLiteral("Partida em jogo (não gravada)");
}

Debrief MainWindow::LiveDebrief() {
    if (resumed_game_) {
        const std::int64_t game = *std::exchange(resumed_game_, std::nullopt);
        // Every round is in the record once it is flushed, those played since the resume too.
        GameRecord* record = play_ ? play_->Record() : nullptr;
        if (record != nullptr) {
            play_->Flush();
            const Outcome<StoredGame> loaded = record->LoadGame(game);
            RoundTally replayed;
            replayed.keep_last_costs = false;
            if (loaded && !TallyGame(loaded.value, replayed)) tally_ = std::move(replayed);
        }
    }
    return MakeDebrief(tally_, engine_.Operators(), engine_.Rounds(), &engine_.board());
}

DebriefView* MainWindow::LiveDebriefView() const {
    return debrief_window_ ? debrief_view_ : nullptr;
}

DebriefModule* MainWindow::DebriefModuleOrStatus() {
    QString fault;
    DebriefModule* module = LoadDebriefModule(&fault);
    if (module == nullptr) ShowStatus(QStringLiteral("Relatório indisponível: ") + fault);
    return module;
}

DebriefView* MainWindow::OpenDebrief() {
    if (debrief_window_) {
        debrief_window_->show();
        debrief_window_->raise();
        debrief_window_->activateWindow();
        return debrief_view_;
    }
    DebriefModule* module = DebriefModuleOrStatus();
    if (module == nullptr) return nullptr;
    debrief_view_ = module->NewView(this);
    debrief_window_ = debrief_view_->Widget();
    debrief_view_->SetDebrief(LiveDebrief(), LiveTitle());
    debrief_window_->show();
    debrief_window_->raise();
    debrief_window_->activateWindow();
    return debrief_view_;
}

GameRecord* MainWindow::RecordOrSay() {
    GameRecord* record = play_ ? play_->Record() : nullptr;
    if (record == nullptr) {
        ShowStatus(
            QStringLiteral("Sem registro das partidas: nada gravado para abrir ou exportar"));
    }
    return record;
}

DebriefView* MainWindow::OpenRecordedDebrief(std::int64_t game,
                                             std::optional<std::int64_t> compared) {
    GameRecord* record = RecordOrSay();
    if (record == nullptr) return nullptr;
    if (play_) play_->Flush();
    const auto load = [&](std::int64_t id, StoredGame& stored, Debrief& debrief) {
        Outcome<StoredGame> loaded = record->LoadGame(id);
        Fault fault = loaded.fault;
        if (!fault) fault = DebriefOf(loaded.value, debrief);
        if (fault) {
            ShowStatus(
                QStringLiteral("A partida %1 não pôde ser lida: %2").arg(id).arg(FromStd(*fault)));
            return false;
        }
        stored = std::move(loaded.value);
        return true;
    };
    StoredGame first;
    Debrief debrief;
    if (!load(game, first, debrief)) return nullptr;
    StoredGame second;
    Debrief other;
    if (compared) {
        if (!load(*compared, second, other)) return nullptr;
        if (!SameDraws(first, second)) {
            ShowStatus(QStringLiteral("As partidas %1 e %2 não tiveram os mesmos sorteios: "
                                      "compare uma partida com outra jogada com --same-as")
                           .arg(game)
                           .arg(*compared));
            return nullptr;
        }
    }
    DebriefModule* module = DebriefModuleOrStatus();
    if (module == nullptr) return nullptr;
    DebriefView* view = module->NewView(this);
    view->SetDebrief(debrief, QStringLiteral("Partida %1").arg(game));
    if (compared) view->SetComparison(&other, QStringLiteral("Partida %1").arg(*compared));
    view->Widget()->show();
    return view;
}

void MainWindow::OpenPastGames() {
    GameRecord* record = RecordOrSay();
    if (record == nullptr) return;
    if (play_) play_->Flush();
    const Outcome<std::vector<GameSummary>> games = record->ListGames();
    if (!games) {
        ShowStatus(QStringLiteral("Registro das partidas não lido: ") + FromStd(*games.fault));
        return;
    }
    auto* dialog = new PastGamesDialog(games.value, this);
    connect(dialog, &PastGamesDialog::OpenRequested, this,
            [this](std::int64_t game) { OpenRecordedDebrief(game); });
    connect(
        dialog, &PastGamesDialog::CompareRequested, this,
        [this](std::int64_t first, std::int64_t second) { OpenRecordedDebrief(first, second); });
    connect(dialog, &PastGamesDialog::PlayAgainRequested, this,
            [this](std::int64_t game) { PlayAgainAfterClose(game); });
    dialog->show();
}

void MainWindow::PlayAgainAfterClose(std::int64_t game) {
    play_again_ = game;
    ShowStatus(QStringLiteral("Ao fechar esta janela, uma nova partida com os sorteios da "
                              "partida %1 começa nesta pasta")
                   .arg(game));
}

void MainWindow::StartPlayAgain() {
    if (!play_again_) return;
    const std::int64_t game = *std::exchange(play_again_, std::nullopt);
    QStringList arguments;
    if (GameRecord* record = play_ ? play_->Record() : nullptr) {
        arguments << QStringLiteral("--record") << QString::fromStdString(record->path().string());
    }
    arguments << QStringLiteral("--same-as") << QString::number(game);
    QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments,
                            QDir::currentPath());
}

void MainWindow::ExportSheet() {
    GameRecord* record = RecordOrSay();
    const std::optional<std::int64_t> game = RecordedGame();
    if (record == nullptr) return;
    if (!game) {
        ShowStatus(QStringLiteral("A partida ainda não está gravada: nada a exportar"));
        return;
    }
    play_->Flush();
    const QString proposed = QDir::current().filePath(
        QStringLiteral("partida-%1.xlsx")
            .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Exportar planilha"), proposed,
                                     QStringLiteral("Planilha (*.xlsx);;Tabela CSV (*.csv)"));
    if (path.isEmpty()) return;
    Outcome<StoredGame> loaded = record->LoadGame(*game);
    Fault fault = loaded.fault;
    if (!fault) fault = ExportGame(loaded.value, path.toStdString());
    ShowStatus(fault ? QStringLiteral("Planilha não gravada: ") + FromStd(*fault)
                     : QStringLiteral("Planilha gravada em ") + QDir::toNativeSeparators(path));
}

void MainWindow::PrintDebrief() {
    DebriefModule* module = DebriefModuleOrStatus();
    if (module == nullptr) return;
    DebriefView* view = LiveDebriefView();
    std::unique_ptr<QWidget> hidden;
    if (view == nullptr) {
        view = module->NewView(nullptr);
        hidden.reset(view->Widget());
        view->SetDebrief(LiveDebrief(), LiveTitle());
    }
    const ScreenPrinter::Result result = printer_.PrintPages(
        [view](QPagedPaintDevice& device) { return view->PaintPages(device); },
        {QStringLiteral("Relatório enviado"), QStringLiteral("o relatório"),
         QStringLiteral("relatório gravado"), QStringLiteral("tarvok-relatorio-")});
    ShowStatus(result.message);
}
