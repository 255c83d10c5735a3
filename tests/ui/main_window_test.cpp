// The main window driven through its real widgets: order entry, whole games, crises, the menus,
// printing and the closing steps.

#include "app_info.h"
#include "app_setup.h"
#include "board_grid.h"
#include "board_table_model.h"
#include "main_window_fixtures.h"
#include "parameters_dialog.h"
#include "twips.h"
#include "zoom_setting.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

const QColor kWhiteColor(255, 255, 255);
const QColor kRedColor(255, 0, 0);

// The object names of the main window's four grids.
constexpr std::array<const char*, 4> kGrids = {"demanda", "matpri", "proaca", "quanto"};

// A paint device that keeps the texts painted on it, each with the point it starts at, and
// draws nothing: what a widget writes, as it writes it.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

    // The texts whose start lies in the rectangle, in the order painted.
    QString TextIn(const QRect& place) const {
        QString found;
        for (const auto& [point, text] : engine_.texts) {
            if (place.contains(point.toPoint())) found += text;
        }
        return found;
    }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        std::vector<std::pair<QPointF, QString>> texts;

        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& changed) override {
            if (changed.state() & DirtyTransform) transform_ = changed.transform();
        }
        void drawTextItem(const QPointF& point, const QTextItem& item) override {
            texts.emplace_back(transform_.map(point), item.text());
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        using QPaintEngine::drawPolygon;
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        Type type() const override { return User; }

    private:
        QTransform transform_;
    };

    QSize size_;
    mutable Engine engine_;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<GameFixture> game_;

    MainWindow& Window() { return *game_->window; }
    BoardGrid* Grid(const char* name) { return Window().findChild<BoardGrid*>(name); }
    QPushButton* Submit() { return Window().findChild<QPushButton*>("Command1"); }
    QPlainTextEdit* Log() { return Window().findChild<QPlainTextEdit*>("cri"); }
    QString Cell(const char* grid, int row, int column) {
        return Grid(grid)->boardModel().index(row - 1, column - 1).data().toString();
    }
    QColor CellColor(const char* grid, int row, int column) {
        return Grid(grid)
            ->boardModel()
            .index(row - 1, column - 1)
            .data(Qt::BackgroundRole)
            .value<QColor>();
    }
    QAction* Menu(const char* name) { return Window().findChild<QAction*>(name); }

    // Opens a game of totoper operators and rods rounds and shows its window.
    MainWindow& Play(int totoper, int rods,
                     GameParameters values = GameParameters::SetupDefaults()) {
        game_->WriteParameters(totoper, rods, values);
        MainWindow& window = game_->Open();
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) qWarning("window not active");
        return window;
    }
    void ClickCell(int row, int column) {
        BoardGrid* grid = Grid("matpri");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->boardModel().index(row - 1, column - 1)).center());
    }
    void TypeKeys(QWidget* target, const QString& keys) {
        for (QChar ch : keys) {
            switch (ch.unicode()) {
            case '\b':
                QTest::keyClick(target, Qt::Key_Backspace);
                break;
            case 0x1b:
                QTest::keyClick(target, Qt::Key_Escape);
                break;
            case '\r':
                QTest::keyClick(target, Qt::Key_Return);
                break;
            default:
                QTest::keyClick(target, ch.toLatin1());
            }
        }
    }
    void ClickSubmit() { QTest::mouseClick(Submit(), Qt::LeftButton); }

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { game_ = std::make_unique<GameFixture>(); }
    void cleanup() { game_.reset(); }

    // First of the window tests, before anything (printing a PDF) may need an image plugin.
    void opensWithoutLoadingImagePlugins() {
        Play(4, 6);
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt6Widgets"));
        QVERIFY2(!mapped.contains("/imageformats/"), "an image format plugin was loaded");
    }

    void opensWithItsCaptionsAndTheDemandFocused() {
        MainWindow& window = Play(4, 6);
        QCOMPARE(window.objectName(), QStringLiteral("frmMain"));
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Tarvok - KDRV - ") + QLatin1String(kWebAddress));
        QVERIFY(window.isMaximized());
        QCOMPARE(window.findChild<QLabel*>("numrod")->text(),
                 QStringLiteral("ENTRADA DE DADOS QUANTITATIVOS - RODADA  1"));
        QCOMPARE(Submit()->text(), QStringLiteral("SUBMETER DADOS DA RODADA    1"));
        QVERIFY(Submit()->isEnabled());
        QCOMPARE(Log()->toPlainText(), QString());
        QCOMPARE(window.StatusText(), QStringLiteral("Status"));
        // Three sunken panels, each at least an inch wide: "Status", the date, the time.
        const QList<QLabel*> panels = window.statusBar()->findChildren<QLabel*>();
        QCOMPARE(panels.size(), 3);
        for (QLabel* panel : panels) {
            QVERIFY(panel->width() >= TwipScale(window).X(1440));
            QCOMPARE(panel->frameShadow(), QFrame::Sunken);
            QVERIFY(!panel->text().isEmpty());
        }
        QCOMPARE(window.statusBar()->objectName(), QStringLiteral("sbStatusBar"));
        QCOMPARE(QApplication::focusWidget(), Grid("demanda"));

        QStringList menu;
        for (QAction* action : window.menuBar()->actions()) menu << action->text();
        QCOMPARE(menu, QStringList({"&Imprimir Tela", "&Parâmetros", "&Relatório", "&Equipes",
                                    "&Ajuda", "&Fim"}));

        // Tab goes through the grids, the button and the log box in this order.
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, QStringList({"matpri", "Command1", "proaca", "quanto", "cri"}));
    }

    // The coloured boxes show their colours as painted, whatever the platform style does
    // with a palette (one style shades a button face into a gradient of other colours).
    void controlsShowTheirColours_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("customer") << "Label1" << QColor(0, 255, 0);
        QTest::newRow("resource base") << "Label5" << QColor(255, 128, 0);
        QTest::newRow("submit button") << "Command1" << QColor(128, 128, 255);
    }
    void controlsShowTheirColours() {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        MainWindow& window = Play(4, 6);
        auto* control = window.findChild<QWidget*>(name);
        QVERIFY(control);
        const QImage image = control->grab().toImage();
        // Away from the caption: a point a few pixels inside the bottom-left corner.
        QCOMPARE(image.pixelColor(6, image.height() - 6), colour);
    }

    void orderEntry_data() {
        QTest::addColumn<bool>("selectCell");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits") << true << "123"
                                << "123";
        QTest::newRow("fourth digit ignored") << true << "1234"
                                              << "123";
        QTest::newRow("backspace") << true << "1234\b"
                                   << "12";
        QTest::newRow("backspace on empty cell") << true << "\b"
                                                 << "";
        QTest::newRow("escape empties") << true << "12\x1b"
                                        << "";
        QTest::newRow("escape on three digits") << true << "123\x1b"
                                                << "";
        QTest::newRow("escape then digits") << true
                                            << "99\x1b"
                                               "5"
                                            << "5";
        QTest::newRow("letters, minus, point, blank, enter ignored") << true << "aZ-. \r7"
                                                                     << "7";
        QTest::newRow("header cell: nothing selected yet") << false << "12"
                                                           << "";
    }
    void orderEntry() {
        QFETCH(bool, selectCell);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        Play(2, 3);
        BoardGrid* matpri = Grid("matpri");
        if (selectCell) {
            ClickCell(2, 3);
        } else {
            matpri->setFocus(Qt::TabFocusReason);
        }
        QCOMPARE(QApplication::focusWidget(), matpri);
        TypeKeys(matpri, keys);
        QCOMPARE(Cell("matpri", 2, 3), expected);
        // No other order cell changed.
        for (int op = 1; op <= 2; ++op) {
            for (int m = 1; m <= 4; ++m) {
                if (op != 2 || m != 3) QCOMPARE(Cell("matpri", op, m), QString());
            }
        }
        QCOMPARE(matpri->boardModel().headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("RODO t+1"));
    }

    void digitsAfterASubmitGoToTheLastOperatorsHidroCell() {
        Play(3, 4);
        ClickSubmit();
        QTest::keyClick(Submit(), Qt::Key_Backtab);  // keyboard focus to the order grid
        QCOMPARE(QApplication::focusWidget(), Grid("matpri"));
        TypeKeys(Grid("matpri"), "42");
        QCOMPARE(Cell("matpri", 3, 4), QStringLiteral("42"));
    }

    // The start and each submit touch cells all over the tables; the grids stay where they were,
    // round 1 and the first operator in sight, until a typed order shows the cell it went to.
    void gridsStayPutUntilAnOrderIsTyped() {
        Play(40, 60);
        const auto scrolled = [this](const char* name) {
            const BoardGrid* grid = Grid(name);
            return QPoint(grid->horizontalScrollBar()->value(), grid->verticalScrollBar()->value());
        };
        for (const char* name : kGrids) {
            QVERIFY2(Grid(name)->verticalScrollBar()->maximum() > 0, name);
        }
        for (int round = 1; round <= 2; ++round) {
            for (const char* name : kGrids) {
                QVERIFY2(scrolled(name).isNull(), name);
            }
            ClickSubmit();
        }
        BoardGrid* matpri = Grid("matpri");
        QCOMPARE(matpri->currentIndex(), matpri->boardModel().index(39, 3));
        QVERIFY(!matpri->viewport()->rect().contains(matpri->visualRect(matpri->currentIndex())));
        QTest::keyClick(Submit(), Qt::Key_Backtab);
        TypeKeys(matpri, "4");
        QCOMPARE(Cell("matpri", 40, 4), QStringLiteral("4"));
        QVERIFY(matpri->viewport()->rect().contains(matpri->visualRect(matpri->currentIndex())));
    }

    // Typing into an order cell repaints that cell, not the grid.
    void typedDigitRepaintsOneCell() {
        Play(4, 6);
        ClickCell(2, 3);
        BoardGrid* grid = Grid("matpri");
        QCoreApplication::processEvents();

        struct PaintRecorder final : QObject {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    painted += static_cast<QPaintEvent*>(event)->region();
                }
                return false;
            }
        } recorder;
        grid->viewport()->installEventFilter(&recorder);
        TypeKeys(grid, "7");
        QCoreApplication::processEvents();
        grid->viewport()->removeEventFilter(&recorder);

        QCOMPARE(Cell("matpri", 2, 3), QStringLiteral("7"));
        const QRect cell = grid->visualRect(grid->boardModel().index(1, 2));
        QVERIFY(!recorder.painted.isEmpty());
        QVERIFY2(cell.contains(recorder.painted.boundingRect()),
                 qPrintable(QStringLiteral("painted %1,%2 %3x%4 for the cell %5,%6 %7x%8")
                                .arg(recorder.painted.boundingRect().x())
                                .arg(recorder.painted.boundingRect().y())
                                .arg(recorder.painted.boundingRect().width())
                                .arg(recorder.painted.boundingRect().height())
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(cell.width())
                                .arg(cell.height())));
    }

    void wholeGamePlayedByClicks() {
        GameParameters values = GameParameters::SetupDefaults();
        Play(1, 2, values);
        QCOMPARE(Cell("demanda", 1, 1), QStringLiteral(" 17"));
        QCOMPARE(Cell("demanda", 2, 1), QStringLiteral(" 16"));

        ClickCell(1, 1);
        TypeKeys(Grid("matpri"), "10");
        ClickCell(1, 2);
        TypeKeys(Grid("matpri"), "20");
        ClickSubmit();
        QCOMPARE(Window().findChild<QLabel*>("numrod")->text(),
                 QStringLiteral("ENTRADA DE DADOS QUANTITATIVOS - RODADA  2"));
        QCOMPARE(Submit()->text(), QStringLiteral("SUBMETER DADOS DA RODADA    2"));
        QCOMPARE(Cell("matpri", 1, 1), QString());
        QCOMPARE(CellColor("matpri", 1, 1), kWhiteColor);
        QCOMPARE(Cell("quanto", 1, 1), QStringLiteral(" 10"));
        QCOMPARE(Cell("quanto", 1, 2), QStringLiteral(" 20"));
        QCOMPARE(Cell("proaca", 1, 9), QStringLiteral(" 551"));

        ClickCell(1, 1);
        TypeKeys(Grid("matpri"), "8");
        ClickSubmit();
        QVERIFY(!Submit()->isEnabled());
        QCOMPARE(Submit()->text(), QStringLiteral("VERIFICAR TOTALIZAÇÃO NA CAIXA DE TEXTO"));
        QCOMPARE(Window().findChild<QLabel*>("numrod")->text(),
                 QStringLiteral("ENTRADA DE DADOS QUANTITATIVOS - RODADA  3"));
        QCOMPARE(Log()->toPlainText(),
                 QStringLiteral("operador   1   >>>>    custo = $   1151     uso =  33\n"));
        const QStringList balance = {" 150", " 16", " 10",  " 0",   " 5",
                                     " 23",  " 4",  " 420", " 1151"};
        for (int c = 1; c <= 9; ++c) QCOMPARE(Cell("proaca", 1, c), balance.at(c - 1));

        // The program's lines cannot be undone in the box; the user's own typing still can.
        Log()->setFocus();
        QTest::keyClick(Log(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Log()->toPlainText(),
                 QStringLiteral("operador   1   >>>>    custo = $   1151     uso =  33\n"));
        QTest::keyClicks(Log(), "ok");
        QTest::keyClick(Log(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!Log()->toPlainText().endsWith(QStringLiteral("ok")));

        // The disabled button ignores clicks; the menus still work.
        ClickSubmit();
        QCOMPARE(Cell("proaca", 1, 9), QStringLiteral(" 1151"));
        game_->window->printer() =
            ScreenPrinter([] { return QPrinterInfo(); }, QDir(game_->dir.path()));
        Menu("pri")->trigger();
        QVERIFY(Window().StatusText().contains(QStringLiteral("tarvok-tela-")));
    }

    void crisisCellTurnsRedAndEmptyThenWhite() {
        GameParameters values = GameParameters::SetupDefaults();
        values.cria = 1;  // a score of 99 or more cancels an air shipment
        // Start: two demand draws and one crisis indicator; the submit: the revision of round 2,
        // then four scores for each operator, the air score first.
        game_->source.script = {0.5f, 0.5f, 0.5f,  0.5f, 0.5f, 0.99f, 0.5f,
                                0.5f, 0.5f, 0.99f, 0.5f, 0.5f, 0.5f};
        Play(2, 2, values);
        ClickCell(1, 1);
        TypeKeys(Grid("matpri"), "12");
        ClickCell(2, 1);
        TypeKeys(Grid("matpri"), "7");
        ClickCell(2, 2);
        TypeKeys(Grid("matpri"), "5");

        // What the user typed into the log stays; the lines come after it, on lines of their own.
        Log()->setFocus();
        QTest::keyClicks(Log(), "nota ");

        // The submit settles the operators one after the other: when the second crisis is
        // logged, the first operator's cancelled order is red and empty.
        QColor first_color;
        QString first_text = "<unseen>";
        connect(Log(), &QPlainTextEdit::textChanged, this, [&] {
            if (Log()->toPlainText().contains(QStringLiteral("operador  2"))) {
                first_color = CellColor("matpri", 1, 1);
                first_text = Cell("matpri", 1, 1);
            }
        });
        ClickSubmit();
        QCOMPARE(first_color, kRedColor);
        QCOMPARE(first_text, QString());
        QCOMPARE(Log()->toPlainText(),
                 QStringLiteral("nota \nrodada  1 - operador  1 crise aerea \n"
                                "rodada  1 - operador  2 crise aerea \n"));
        // After the submit every order cell is white and empty; the cancelled units never ship.
        for (int op = 1; op <= 2; ++op) {
            for (int m = 1; m <= 4; ++m) {
                QCOMPARE(CellColor("matpri", op, m), kWhiteColor);
                QCOMPARE(Cell("matpri", op, m), QString());
            }
        }
        QCOMPARE(Cell("quanto", 1, 1), QStringLiteral(" 0"));
        QCOMPARE(Cell("quanto", 2, 2), QStringLiteral(" 5"));
    }

    // A line the game writes after the user's own text starts on a line of its own, and the box
    // then shows it at its bottom edge, not the empty line after its break. The box has room for
    // three rows.
    void logLinesStartOnTheirOwnLineAndTheLastIsInSight_data() {
        QTest::addColumn<int>("operators");
        QTest::addColumn<QStringList>("inSight");  // the rows wholly in sight, to their ">>>>"
        QTest::newRow("two operators")
            << 2 << QStringList{"nota do professor", "operador   1", "operador   2"};
        QTest::newRow("four operators")
            << 4 << QStringList{"operador   2", "operador   3", "operador   4"};
        QTest::newRow("twelve operators")
            << 12 << QStringList{"operador   10", "operador   11", "operador   12"};
    }
    void logLinesStartOnTheirOwnLineAndTheLastIsInSight() {
        QFETCH(int, operators);
        QFETCH(QStringList, inSight);
        Play(operators, 2);
        Log()->setFocus();
        QTest::keyClicks(Log(), "nota do professor");
        ClickSubmit();
        ClickSubmit();
        QVERIFY(!Submit()->isEnabled());

        const QStringList lines = Log()->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), operators + 2);  // the note, the report, the empty last line
        QCOMPARE(lines.first(), QStringLiteral("nota do professor"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("operador   1   >>>>    custo = $")),
                 qPrintable(lines[1]));

        QStringList shown;
        const int bottom = Log()->viewport()->height();
        for (QTextBlock block = Log()->document()->begin(); block.isValid(); block = block.next()) {
            const QRect row = Log()->cursorRect(QTextCursor(block));
            if (row.top() >= 0 && row.bottom() < bottom) {
                shown << block.text().section(QStringLiteral("   >>>>"), 0, 0);
            }
        }
        QCOMPARE(shown, inSight);
    }

    // A number too wide for its cell shows "#" signs, never a part of it that reads as another
    // number, and its whole text in a tooltip. A number that fits shows as ever, with no tooltip.
    void numberTooWideForItsCellShowsSignsAndATooltip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("a total that fits") << " 1151" << true;
        QTest::newRow("the total of a long game") << " 1341640410" << false;
    }
    void numberTooWideForItsCellShowsSignsAndATooltip() {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        Play(4, 99);
        Window().engine().board().proaca.SetCellText(2, 9, text.toStdString());
        BoardGrid* grid = Grid("proaca");
        const QModelIndex cell = grid->boardModel().index(1, 8);
        QCOMPARE(cell.data().toString(), text);
        grid->scrollTo(cell);
        const QRect place = grid->visualRect(cell);
        QVERIFY(grid->viewport()->rect().contains(place));

        TextRecorder painted(grid->viewport()->size());
        grid->viewport()->render(&painted);
        const QString shown = painted.TextIn(place);
        if (fits) {
            QCOMPARE(shown.trimmed(), text.trimmed());
        } else {
            QVERIFY2(QRegularExpression(QStringLiteral("^#+$")).match(shown).hasMatch(),
                     qPrintable(shown));
        }

        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        QHelpEvent help(QEvent::ToolTip, place.center(),
                        grid->viewport()->mapToGlobal(place.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        QCOMPARE(QToolTip::isVisible(), !fits);
        if (!fits) QCOMPARE(QToolTip::text(), text);
        QToolTip::hideText();
    }

    // The cell that typing goes to stands out while the order table has the focus: a black
    // frame around a strong blue fill, its digits white. Without the focus, and in the other
    // tables, a cell looks as it always did.
    void currentOrderCellIsMarkedWhileTheTableHasTheFocus_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("marked");
        QTest::newRow("order table with the focus") << "matpri" << true << true;
        QTest::newRow("order table without it") << "matpri" << false << false;
        QTest::newRow("balance table with the focus") << "proaca" << true << false;
    }
    void currentOrderCellIsMarkedWhileTheTableHasTheFocus() {
        QFETCH(QString, name);
        QFETCH(bool, focused);
        QFETCH(bool, marked);
        Play(2, 3);
        BoardGrid* grid = Grid(qPrintable(name));
        const QModelIndex cell = grid->boardModel().index(1, 2);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QCOMPARE(grid->currentIndex(), cell);
        TypeKeys(grid, "7");
        if (!focused) QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->hasFocus(), focused);

        const auto look = [&] { return grid->viewport()->grab(grid->visualRect(cell)).toImage(); };
        const QImage image = look();
        QAbstractItemDelegate* own = grid->itemDelegate();
        QStyledItemDelegate plain;
        grid->setItemDelegate(&plain);
        const QImage as_ever = look();
        grid->setItemDelegate(own);
        if (!marked) {
            QCOMPARE(image, as_ever);
            return;
        }
        const QColor black(0, 0, 0);
        const QColor fill(0x00, 0x66, 0xCC);
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        for (const QPoint frame : {QPoint(0, 0), QPoint(1, 1), QPoint(right, bottom),
                                   QPoint(right - 1, bottom - 1), QPoint(0, bottom)}) {
            QCOMPARE(image.pixelColor(frame), black);
        }
        QCOMPARE(image.pixelColor(2, 2), fill);
        QCOMPARE(image.pixelColor(2, bottom - 2), fill);
        // The digit, right-aligned, is written in white.
        bool white = false;
        for (int x = image.width() / 2; x < right - 1; ++x) {
            for (int y = 2; y < bottom - 1; ++y)
                white = white || image.pixelColor(x, y) == Qt::white;
        }
        QVERIFY(white);
    }

    void closingSteps_data() {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("normal") << false;
        QTest::newRow("minimized") << true;
    }
    void closingSteps() {
        QFETCH(bool, minimized);
        MemorySettings& settings = game_->settings;
        settings.values[{"Tarvok", "Settings", "MainLeft"}] = "1200";
        settings.values[{"Tarvok", "Settings", "MainTop"}] = "900";
        settings.values[{"Tarvok", "Settings", "MainWidth"}] = "9000";
        settings.values[{"Tarvok", "Settings", "MainHeight"}] = "6990";
        MainWindow& window = Play(1, 2);
        QVERIFY(window.isMaximized());
        // The stored placement is the normal frame: 1200 900 9000 6990 twips.
        const TwipScale scale(window);
        const QMargins margins = window.windowHandle()->frameMargins();
        QCOMPARE(window.normalGeometry().marginsAdded(margins),
                 QRect(scale.X(1200), scale.Y(900), scale.X(9000), scale.Y(6990)));

        Menu("par")->trigger();
        QPointer<ParametersDialog> dialog = window.parametersDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());

        if (minimized) {
            window.showMinimized();
        } else {
            window.showNormal();
            window.move(scale.X(1500), scale.Y(600));
            window.resize(QRect(0, 0, scale.X(7200), scale.Y(6000)).marginsRemoved(margins).size());
        }
        QVERIFY(window.close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);  // the dialog is closed first
        if (minimized) {
            QCOMPARE(settings.writes, 0);
        } else {
            QCOMPARE(settings.Get("MainLeft"), QStringLiteral("1500"));
            QCOMPARE(settings.Get("MainTop"), QStringLiteral("600"));
            QCOMPARE(settings.Get("MainWidth"), QStringLiteral("7200"));
            QCOMPARE(settings.Get("MainHeight"), QStringLiteral("6000"));
        }
    }

    // A placement stored on a screen that is gone comes back onto a screen; one whose title bar
    // can still be grabbed stays where it was.
    void placementOffEveryScreenComesBack_data() {
        QTest::addColumn<QStringList>("stored");  // left, top, width, height in twips
        QTest::addColumn<bool>("kept");
        const QScreen& screen = *QGuiApplication::primaryScreen();
        const TwipScale scale(screen.logicalDotsPerInchX(), screen.logicalDotsPerInchY());
        const QString hundred_pixels_in =
            QString::number(scale.TwipsX(screen.availableGeometry().right() + 1 - 100));
        QTest::newRow("right of every screen")
            << QStringList{"40000", "30000", "6500", "6500"} << false;
        QTest::newRow("left of and above")
            << QStringList{"-20000", "-20000", "6500", "6500"} << false;
        QTest::newRow("title bar above the top")
            << QStringList{"1000", "-1500", "6500", "6500"} << false;
        QTest::newRow("too large and away") << QStringList{"40000", "0", "40000", "40000"} << false;
        QTest::newRow("far beyond any desktop")
            << QStringList{"30000000000", "0", "30000000000", "6500"} << false;
        QTest::newRow("no width, away") << QStringList{"40000", "0", "-30000", "6500"} << false;
        QTest::newRow("no size at all, away") << QStringList{"40000", "40000", "0", "0"} << false;
        QTest::newRow("title bar partly shown")
            << QStringList{hundred_pixels_in, "900", "6500", "6500"} << true;
    }
    void placementOffEveryScreenComesBack() {
        QFETCH(QStringList, stored);
        QFETCH(bool, kept);
        const char* keys[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
        for (int i = 0; i < 4; ++i) {
            game_->settings.values[{"Tarvok", "Settings", keys[i]}] = stored.at(i).toStdString();
        }
        MainWindow& window = Play(1, 2);
        const QRect frame =
            window.normalGeometry().marginsAdded(window.windowHandle()->frameMargins());
        const QString shown = QStringLiteral("%1,%2 %3x%4")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height());
        if (kept) {
            const TwipScale scale(window);
            QCOMPARE(frame, scale.Rect(stored[0].toDouble(), stored[1].toDouble(),
                                       stored[2].toDouble(), stored[3].toDouble()));
        } else {
            QVERIFY2(window.screen()->availableGeometry().contains(frame), qPrintable(shown));
        }
    }

    // Qt's own texts in the windows, such as the log box's menu, are in Portuguese too.
    void logMenuSpeaksPortuguese() {
        Play(1, 2);
        const std::unique_ptr<QMenu> menu(Log()->createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
        }
        QCOMPARE(texts.first(), QStringLiteral("&Desfazer"));
        QVERIFY2(texts.contains(QStringLiteral("&Copiar")), qPrintable(texts.join(u' ')));
    }

    // A window closed while maximized saves its maximized frame.
    void closingMaximizedSavesTheMaximizedFrame() {
        MainWindow& window = Play(1, 2);
        QVERIFY(window.isMaximized());
        const QRect frame = window.frameGeometry();
        QVERIFY(window.close());
        const TwipScale scale(window);
        QCOMPARE(game_->settings.Get("MainWidth"), QString::number(scale.TwipsX(frame.width())));
        QCOMPARE(game_->settings.Get("MainHeight"), QString::number(scale.TwipsY(frame.height())));
    }

    // Closed at the very pixels it was restored to, the window keeps the texts it was restored
    // from: pixels would give back other twips (9000 x 7000 twips is 600 x 467 pixels at
    // 96 DPI, and 467 pixels are 7005 twips). A window moved by a pixel is stored as it stands;
    // the zoom changes neither.
    void placementRoundTrip_data() {
        QTest::addColumn<QStringList>("stored");  // left, top, width, height; none: nothing
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("saved");
        const QStringList restored{"1200", "900", "9000", "7000"};
        const QScreen& screen = *QGuiApplication::primaryScreen();
        const TwipScale scale(screen.logicalDotsPerInchX(), screen.logicalDotsPerInchY());
        // One pixel right of where 1200 twips put the left edge.
        const QStringList moved{QString::number(scale.TwipsX(scale.X(1200) + 1)), "900", "9000",
                                QString::number(scale.TwipsY(scale.Y(7000)))};
        QTest::newRow("as restored") << restored << 100 << false << restored;
        QTest::newRow("first run's default")
            << QStringList() << 100 << false << QStringList{"1000", "1000", "6500", "6500"};
        QTest::newRow("as restored, zoomed") << restored << 200 << false << restored;
        QTest::newRow("moved") << restored << 100 << true << moved;
        QTest::newRow("moved, zoomed") << restored << 300 << true << moved;
    }
    void placementRoundTrip() {
        QFETCH(QStringList, stored);
        QFETCH(int, zoom);
        QFETCH(bool, moved);
        QFETCH(QStringList, saved);
        const char* keys[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
        for (int i = 0; i < stored.size(); ++i) {
            game_->settings.values[{"Tarvok", "Settings", keys[i]}] = stored.at(i).toStdString();
        }
        MainWindow& window = Play(1, 2);
        window.SetZoomPercent(zoom);
        // Un-maximized, the window goes back to its normal place (which this platform leaves
        // to the caller).
        const QRect normal = window.normalGeometry();
        window.showNormal();
        window.setGeometry(normal.translated(moved ? 1 : 0, 0));
        QVERIFY(window.close());
        QStringList texts;
        for (const char* key : keys) texts << game_->settings.Get(key);
        QCOMPARE(texts, saved);
    }

    // The zoom magnifies the designed layout: every control's place and size in twips, the
    // fonts, the column widths and the lines. It is kept in a section of its own.
    void zoomScalesTheDesignedLayout_data() {
        QTest::addColumn<QString>("stored");  // the zoom in the settings as the window opens
        QTest::addColumn<int>("steps");       // then Ctrl + plus (or, negative, Ctrl + minus)
        QTest::addColumn<int>("zoom");
        QTest::newRow("as designed") << QString() << 0 << 100;
        QTest::newRow("200 % by four steps") << QString() << 4 << 200;
        QTest::newRow("200 % stored") << QStringLiteral("200") << 0 << 200;
        QTest::newRow("one step down from 250 %") << QStringLiteral("250") << -1 << 200;
    }
    void zoomScalesTheDesignedLayout() {
        QFETCH(QString, stored);
        QFETCH(int, steps);
        QFETCH(int, zoom);
        if (!stored.isEmpty()) {
            game_->settings.values[{"Tarvok", "Zoom", "Percent"}] = stored.toStdString();
        }
        MainWindow& window = Play(8, 6);
        for (int i = 0; i < std::abs(steps); ++i) {
            QTest::keyClick(Grid("demanda"), steps > 0 ? Qt::Key_Plus : Qt::Key_Minus,
                            Qt::ControlModifier);
        }
        QCOMPARE(window.ZoomPercent(), zoom);
        const double z = zoom / 100.0;
        const TwipScale scale = TwipScale(window).Zoomed(z);

        struct Designed {
            const char* name;
            double left, top, width, height;  // twips; no size: sized to its text
            double points;
        };
        const Designed designed[] = {
            {"Label1", 360, 120, 1695, 855, 9.75},    {"Label4", 3360, 120, 1695, 855, 9.75},
            {"Label9", 6480, 120, 1695, 855, 9.75},   {"Label10", 8880, 0, 1815, 615, 8.25},
            {"Label2", 360, 1200, 1815, 1335, 9.75},  {"Label3", 3360, 1200, 1815, 1335, 9.75},
            {"Label5", 6480, 1200, 1815, 1335, 9.75}, {"Label7", 6000, 1200, 0, 0, 24},
            {"Label6", 6000, 1560, 0, 0, 24},         {"numrod", 480, 2640, 0, 0, 8.25},
            {"Label8", 480, 4200, 0, 0, 9.75},        {"demanda", 8880, 600, 1815, 1935, 8.25},
            {"matpri", 360, 2880, 8565, 1260, 9.75},  {"Command1", 9000, 2880, 1695, 1215, 9.75},
            {"proaca", 360, 4440, 10365, 1305, 8.25}, {"quanto", 360, 5760, 10365, 1005, 8.25},
            {"cri", 360, 6840, 10335, 765, 8.25},
        };
        for (const Designed& control : designed) {
            auto* widget = window.findChild<QWidget*>(control.name);
            QVERIFY2(widget, control.name);
            if (control.width > 0) {
                QCOMPARE(widget->geometry(),
                         scale.Rect(control.left, control.top, control.width, control.height));
            } else {
                QCOMPARE(widget->pos(), scale.Point(control.left, control.top));
                QCOMPARE(widget->size(), widget->sizeHint());
            }
            // Whole pixels, rounded down from the designed size magnified.
            const double pixels = control.points * window.logicalDpiY() / 72 * z;
            const int shown = QFontInfo(widget->font()).pixelSize();
            QVERIFY2(shown <= pixels + 1e-9 && shown + 1 > pixels, control.name);
        }
        // Lines: the labels' borders, the grids' lines.
        QCOMPARE(window.findChild<QLabel*>("Label1")->lineWidth(), ZoomedLineWidth(1, z));
        for (const char* name : kGrids) {
            BoardGrid* grid = Grid(name);
            QCOMPARE(grid->LineWidth(), ZoomedLineWidth(1, z));
            // Each column ends where its edge falls in twips.
            const BoardTableModel& model = grid->boardModel();
            int edge = model.ColumnWidth(0);
            QCOMPARE(grid->verticalHeader()->width(), scale.X(edge));
            for (int c = 0; c < model.columnCount(); ++c) {
                const int left = scale.X(edge);
                edge += model.ColumnWidth(c + 1);
                QCOMPARE(grid->horizontalHeader()->sectionSize(c), scale.X(edge) - left);
            }
        }
        // The designed row height, magnified: 15 pixels at 100 % give 30 at 200 %.
        const QFontMetrics designed_metrics(SansSerifFont(8.25, true), Grid("proaca"));
        QCOMPARE(Grid("proaca")->RowHeight(),
                 static_cast<int>(std::lround((designed_metrics.height() + 1) * z)));
        QCOMPARE(game_->settings.Get("Percent", "Zoom"),
                 stored.isEmpty() && steps == 0 ? QStringLiteral("<none>") : QString::number(zoom));
        // Nothing of the placement's is written before the window closes.
        QCOMPARE(game_->settings.Get("MainLeft"), QStringLiteral("<none>"));
    }

    // The keys and the wheel step through 100, 125, 150, 175, 200, 250 and 300 %, whichever
    // control has the focus. Events, one character each: + Ctrl + plus, P Ctrl + Shift + plus,
    // = Ctrl + =, k Ctrl + keypad plus, - Ctrl + minus, 0 Ctrl + 0, w and v Ctrl + a notch of
    // the wheel up and down, h Ctrl + half a notch up, n a notch down without Ctrl.
    void zoomKeysAndWheel_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("zoom");
        QTest::newRow("Ctrl + plus") << "matpri"
                                     << "+" << 125;
        QTest::newRow("Ctrl + Shift + plus") << "matpri"
                                             << "P" << 125;
        QTest::newRow("Ctrl + =") << "matpri"
                                  << "=" << 125;
        QTest::newRow("keypad plus") << "matpri"
                                     << "k" << 125;
        QTest::newRow("in the log box") << "cri"
                                        << "+=" << 150;
        QTest::newRow("on the button") << "Command1"
                                       << "+++" << 175;
        QTest::newRow("up to 300 % and no further") << "matpri"
                                                    << "++++++++" << 300;
        QTest::newRow("Ctrl + minus") << "matpri"
                                      << "+++-" << 150;
        QTest::newRow("not below 100 %") << "matpri"
                                         << "+--" << 100;
        QTest::newRow("Ctrl + 0") << "proaca"
                                  << "+++++0" << 100;
        QTest::newRow("wheel") << "matpri"
                               << "www" << 175;
        QTest::newRow("wheel down") << "quanto"
                                    << "wwwwwv" << 200;
        QTest::newRow("half notches add up") << "matpri"
                                             << "hhh" << 125;
        QTest::newRow("wheel without Ctrl scrolls") << "matpri"
                                                    << "nn" << 100;
    }
    void zoomKeysAndWheel() {
        QFETCH(QString, target);
        QFETCH(QString, events);
        QFETCH(int, zoom);
        MainWindow& window = Play(8, 6);
        auto* widget = window.findChild<QWidget*>(target);
        QVERIFY(widget);
        widget->setFocus();
        // Wheel events go to the widget under the pointer: an item view's viewport, say.
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        QWidget* under_pointer = area != nullptr ? area->viewport() : widget;
        const auto wheel = [under_pointer](int delta, Qt::KeyboardModifiers modifiers) {
            const QPointF at = QRectF(under_pointer->rect()).center();
            QWheelEvent event(at, under_pointer->mapToGlobal(at), QPoint(), QPoint(0, delta),
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(under_pointer, &event);
        };
        const int scrolled_before = Grid("matpri")->verticalScrollBar()->value();
        for (const QChar event : events) {
            switch (event.unicode()) {
            case '+':
                QTest::keyClick(widget, Qt::Key_Plus, Qt::ControlModifier);
                break;
            case 'P':
                QTest::keyClick(widget, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case '=':
                QTest::keyClick(widget, Qt::Key_Equal, Qt::ControlModifier);
                break;
            case 'k':
                QTest::keyClick(widget, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
                break;
            case '-':
                QTest::keyClick(widget, Qt::Key_Minus, Qt::ControlModifier);
                break;
            case '0':
                QTest::keyClick(widget, Qt::Key_0, Qt::ControlModifier);
                break;
            case 'w':
                wheel(120, Qt::ControlModifier);
                break;
            case 'v':
                wheel(-120, Qt::ControlModifier);
                break;
            case 'h':
                wheel(60, Qt::ControlModifier);
                break;
            case 'n':
                wheel(-120, Qt::NoModifier);
                break;
            }
        }
        QCOMPARE(window.ZoomPercent(), zoom);
        if (events.contains(u'n')) {
            QVERIFY(Grid("matpri")->verticalScrollBar()->value() > scrolled_before);
        }
        // No key reached the grid as an order.
        for (int op = 1; op <= 8; ++op) {
            for (int m = 1; m <= 4; ++m) QCOMPARE(Cell("matpri", op, m), QString());
        }
    }

    // The page holds the controls and nothing else of the window, as large as a landscape page
    // allows, without loss: the colours come out exact.
    void printedPageHoldsTheControlsInLandscape_data() {
        QTest::addColumn<int>("zoom");
        QTest::newRow("100 %") << 100;
        QTest::newRow("200 %") << 200;
    }
    void printedPageHoldsTheControlsInLandscape() {
        QFETCH(int, zoom);
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty()) QSKIP("pdftoppm is not installed (scripts/install-deps.sh)");
        QTemporaryDir out;
        MainWindow& window = Play(8, 6);
        window.SetZoomPercent(zoom);
        window.printer() = ScreenPrinter([] { return QPrinterInfo(); }, QDir(out.path()));
        Menu("pri")->trigger();
        const QStringList files = QDir(out.path()).entryList({"tarvok-tela-*.pdf"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString pdf = QDir(out.path()).filePath(files.front());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("/DCTDecode"), "the page holds a JPEG image");

        QProcess render;
        render.start(pdftoppm, {"-r", "100", "-png", "-singlefile", pdf, out.filePath("page")});
        QVERIFY(render.waitForFinished(30000));
        QCOMPARE(render.exitCode(), 0);
        const QImage page(out.filePath("page.png"));
        QVERIFY(!page.isNull());
        QVERIFY2(page.width() > page.height(), "the page is not in landscape");

        // The drawing: all that is not the page's white.
        QRect drawing;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (page.pixel(x, y) != qRgb(255, 255, 255)) drawing |= QRect(x, y, 1, 1);
            }
        }
        // It is the controls' part of the client area, from the customer boxes' left edge and
        // the demand label's top to the balance table's right edge and the log box's bottom.
        const double left = 360, top = 0, width = 10365, height = 7605;  // twips
        QVERIFY2(std::abs(drawing.width() / double(drawing.height()) - width / height) < 0.01,
                 qPrintable(QStringLiteral("drawing of %1 x %2 pixels")
                                .arg(drawing.width())
                                .arg(drawing.height())));
        // Centred across the page, at its top, as large as the page allows: it reaches the
        // margins either at both sides or at the bottom.
        const int left_margin = drawing.left();
        const int right_margin = page.width() - 1 - drawing.right();
        const int bottom_margin = page.height() - 1 - drawing.bottom();
        QVERIFY(std::abs(left_margin - right_margin) <= 1);
        QVERIFY(std::abs(drawing.top() - std::min(left_margin, bottom_margin)) <= 1);
        QVERIFY(drawing.width() > page.width() * 0.85);

        // Colours well inside the controls, at the places the design gives them (the renderer's
        // colour management may move a channel by a step or two).
        const auto near = [&](double x, double y, QColor colour) {
            const QColor shown = page.pixelColor(
                drawing.left() + static_cast<int>((x - left) / width * drawing.width()),
                drawing.top() + static_cast<int>((y - top) / height * drawing.height()));
            return std::abs(shown.red() - colour.red()) <= 2 &&
                   std::abs(shown.green() - colour.green()) <= 2 &&
                   std::abs(shown.blue() - colour.blue()) <= 2;
        };
        QVERIFY(near(360 + 100, 120 + 855 - 100, QColor(0, 255, 0)));         // Label1
        QVERIFY(near(6480 + 100, 1200 + 1335 - 100, QColor(255, 128, 0)));    // Label5
        QVERIFY(near(9000 + 150, 2880 + 1215 - 150, QColor(128, 128, 255)));  // Command1
        QVERIFY(near(5000, 7400, QColor(255, 255, 255)));                     // cri
    }

    void endEntryRunsTheEndActionAndSavesNothing() {
        MainWindow& window = Play(1, 2);
        Menu("par")->trigger();
        Menu("exi")->trigger();
        QCOMPARE(game_->end_calls, 1);
        QCOMPARE(game_->settings.writes, 0);
        QVERIFY(window.parametersDialog() != nullptr);  // nothing else ran: the end is the action's
    }

    void printingWithoutPrinterWritesPdfs() {
        QTemporaryDir out;
        MainWindow& window = Play(1, 2);
        window.printer() = ScreenPrinter([] { return QPrinterInfo(); }, QDir(out.path()));
        Menu("pri")->trigger();
        Menu("pri")->trigger();
        const QStringList files =
            QDir(out.path()).entryList({"tarvok-tela-*.pdf"}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);  // the second print of the same second gets a file of its own
        QFile pdf(QDir(out.path()).filePath(files.constLast()));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.size() > 1000);
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Sem impressora")),
                 qPrintable(window.StatusText()));
        const QString named = window.StatusText().section(QStringLiteral(" em "), 1);
        QVERIFY2(files.contains(QFileInfo(named).fileName()), qPrintable(named));
    }

    void parametersEntryOpensOneDialogBesideTheGame() {
        MainWindow& window = Play(2, 3);
        game_->parameters.opcao = 0;
        Menu("par")->trigger();
        QCOMPARE(game_->parameters.opcao, 1.0);
        ParametersDialog* dialog = window.parametersDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        QVERIFY(dialog->findChild<QAbstractSlider*>("opop")->isHidden());  // in-game mode

        // The game goes on while it is open.
        ClickSubmit();
        QCOMPARE(Submit()->text(), QStringLiteral("SUBMETER DADOS DA RODADA    2"));

        // A second choice of the entry brings the same dialog forward, as it was.
        QAbstractSlider* price = dialog->findChild<QAbstractSlider*>("prpr");
        price->setValue(150);
        Menu("par")->trigger();
        QCOMPARE(window.parametersDialog(), dialog);
        QCOMPARE(price->value(), 150);
        QCOMPARE(dialog->findChild<QLabel*>("pr")->text(), QStringLiteral("150"));
    }

    // The dialog's OK writes the files and nothing else: the board, the round and the log stay
    // as they were, and the new values count from the next submit on.
    void okDuringAGameChangesNothingUntilTheNextSubmit() {
        MainWindow& window = Play(2, 3);
        ClickSubmit();
        QCOMPARE(Cell("proaca", 1, 3), QStringLiteral(" 5"));
        const auto snapshot = [this] {
            QStringList texts;
            for (const char* grid : kGrids) {
                const QAbstractItemModel& model = Grid(grid)->boardModel();
                for (int r = 0; r < model.rowCount(); ++r) {
                    for (int c = 0; c < model.columnCount(); ++c) {
                        texts << model.index(r, c).data().toString();
                    }
                }
            }
            return texts << Window().findChild<QLabel*>("numrod")->text() << Submit()->text()
                         << Log()->toPlainText();
        };
        const QStringList before = snapshot();

        Menu("par")->trigger();
        QPointer<ParametersDialog> dialog = window.parametersDialog();
        QVERIFY(dialog);
        dialog->findChild<QAbstractSlider*>("fifi")->setValue(20);
        QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QCOMPARE(snapshot(), before);
        QCOMPARE(game_->parameters.fixo, 20.0);

        ClickSubmit();
        QCOMPARE(Cell("proaca", 1, 3), QStringLiteral(" 25"));
        QCOMPARE(Cell("proaca", 2, 3), QStringLiteral(" 25"));
    }

    void dialogValuesThatCouldNotBeSavedStayInPlay() {
        MainWindow& window = Play(1, 3);
        Menu("par")->trigger();
        QPointer<ParametersDialog> dialog = window.parametersDialog();
        dialog->findChild<QAbstractSlider*>("prpr")->setValue(150);
        // The parameters file cannot be replaced: a folder stands in its place.
        const QString path = QString::fromStdString(game_->files.ParametersPath().string());
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QVERIFY2(window.StatusText().contains(QStringLiteral("tarvok.dat")),
                 qPrintable(window.StatusText()));
        QCOMPARE(game_->parameters.preco, 150.0);

        // The old file comes back, readable, and the option file asks for a reload: the submit
        // still plays with the dialog's values.
        QVERIFY(QDir().rmdir(path));
        GameParameters old = GameParameters::SetupDefaults();
        old.totoper = 1;
        old.rods = 3;
        QVERIFY(!game_->files.SaveParameters(old));
        ClickSubmit();
        QCOMPARE(Submit()->text(), QStringLiteral("SUBMETER DADOS DA RODADA    2"));
        QCOMPARE(game_->parameters.preco, 150.0);
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Parâmetros não gravados")));

        // An OK that saves ends the message.
        Menu("par")->trigger();
        QTest::mouseClick(window.parametersDialog()->findChild<QPushButton*>("OKButton"),
                          Qt::LeftButton);
        QCOMPARE(window.StatusText(), QStringLiteral("Status"));
    }

    void unsavedSetupValuesStartTheGameAndStay() {
        // An old parameters file of another shape; the values just set could not be saved.
        game_->WriteParameters(3, 5);
        game_->parameters = GameParameters::SetupDefaults();
        game_->parameters.totoper = 2;
        game_->parameters.rods = 4;
        game_->parameters.preco = 100;
        MainWindow& window = game_->Open(QStringLiteral("tarvok.dat: sem permissão de acesso"));
        window.show();
        QCOMPARE(Grid("matpri")->boardModel().rowCount(), 2);
        QCOMPARE(Grid("quanto")->boardModel().columnCount(), 4);
        QVERIFY(window.StatusText().contains(QStringLiteral("sem permissão de acesso")));
        // The option file asks for a reload, but the unsaved values stay.
        ClickSubmit();
        QCOMPARE(game_->parameters.preco, 100.0);
    }

    void unreadableFileAtAReloadIsShownAndTheRoundSettled() {
        MainWindow& window = Play(1, 3);
        QVERIFY(QFile::remove(QString::fromStdString(game_->files.ParametersPath().string())));
        ClickSubmit();
        QVERIFY2(window.StatusText().contains(QStringLiteral("tarvok.dat")),
                 qPrintable(window.StatusText()));
        QCOMPARE(Submit()->text(), QStringLiteral("SUBMETER DADOS DA RODADA    2"));
        QCOMPARE(game_->parameters.rods, 3.0);

        // Once the file reads again, the next submit ends the message.
        game_->WriteParameters(1, 3);
        ClickSubmit();
        QCOMPARE(window.StatusText(), QStringLiteral("Status"));
    }

    // Without a readable parameters file and no values to start from, the game does not begin,
    // and the panel keeps saying so whatever the buttons do.
    void aGameThatNeverBeganKeepsSayingSo() {
        MainWindow& window = game_->Open();
        window.show();
        const QString said = window.StatusText();
        QVERIFY2(said.startsWith(QStringLiteral("A partida não começou")), qPrintable(said));
        ClickSubmit();
        QCOMPARE(window.StatusText(), said);
        Menu("par")->trigger();
        QTest::mouseClick(window.parametersDialog()->findChild<QPushButton*>("OKButton"),
                          Qt::LeftButton);
        QVERIFY(QFile::exists(QString::fromStdString(game_->files.ParametersPath().string())));
        QCOMPARE(window.StatusText(), said);
    }

    void captionsFitTheirControls_data() {
        QTest::addColumn<int>("zoom");
        for (const int zoom : kZoomSteps) QTest::addRow("%d %%", zoom) << zoom;
    }
    void captionsFitTheirControls() {
        QFETCH(int, zoom);
        MainWindow& window = Play(99, 99);
        window.SetZoomPercent(zoom);
        QCOMPARE(window.ZoomPercent(), zoom);
        for (const char* name :
             {"Label1", "Label2", "Label3", "Label4", "Label5", "Label9", "Label10"}) {
            auto* label = window.findChild<QLabel*>(name);
            QVERIFY(label);
            const QRect room = label->contentsRect();
            const QRect needed = label->fontMetrics().boundingRect(
                room, Qt::AlignHCenter | Qt::TextWordWrap, label->text());
            QVERIFY2(room.contains(needed), name);
        }
        // The button's caption wraps inside it, in every form it takes.
        QPushButton* button = Submit();
        const int inset = ZoomedLineWidth(4, zoom / 100.0);
        for (const QString& caption : {QStringLiteral("SUBMETER DADOS DA RODADA    99"),
                                       QStringLiteral("VERIFICAR TOTALIZAÇÃO NA CAIXA DE TEXTO")}) {
            const QRect room = button->rect().adjusted(inset, inset, -inset, -inset);
            const QRect needed = button->fontMetrics().boundingRect(
                room, Qt::AlignCenter | Qt::TextWordWrap, caption);
            QVERIFY2(room.contains(needed), qPrintable(caption));
        }
        // Header texts fit their cells, with the largest numbers.
        for (const char* name : kGrids) {
            BoardGrid* grid = Grid(name);
            const BoardTableModel& model = grid->boardModel();
            const QFontMetrics metrics(grid->horizontalHeader()->font());
            QCOMPARE(grid->horizontalHeader()->font(), grid->font());
            QCOMPARE(grid->verticalHeader()->font(), grid->font());
            for (int c = 0; c < model.columnCount(); ++c) {
                const QString text = model.headerData(c, Qt::Horizontal).toString();
                QVERIFY2(metrics.horizontalAdvance(text) + 2 * grid->LineWidth() <=
                             grid->horizontalHeader()->sectionSize(c),
                         qPrintable(text));
            }
            const QString last = model.headerData(model.rowCount() - 1, Qt::Vertical).toString();
            QVERIFY2(metrics.horizontalAdvance(last) + 2 * grid->LineWidth() <=
                         grid->verticalHeader()->width(),
                     qPrintable(last));
            QVERIFY2(metrics.horizontalAdvance(model.CornerText()) + 2 * grid->LineWidth() <=
                         grid->verticalHeader()->width(),
                     name);
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
