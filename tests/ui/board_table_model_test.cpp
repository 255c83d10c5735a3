// The grids are views over the engine's tables: one dataChanged per published batch, header
// cells as header sections, and one current cell shared by grid and table.

#include "board_table_model.h"
#include "app_setup.h"
#include "board_grid.h"
#include "fonts.h"
#include "game_engine.h"
#include "main_window_fixtures.h"
#include "twips.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Parameters from memory, the setup values with the given shape.
class FixedParameters final : public ParameterSource {
public:
    FixedParameters(int totoper, int rods) {
        values.totoper = totoper;
        values.rods = rods;
    }
    GameParameters values = GameParameters::SetupDefaults();
    Fault LoadParameters(GameParameters& parameters) override {
        parameters.SetValues(values.Values());
        return {};
    }
    Option ReadOption() override { return {1.0, std::nullopt}; }
};

class NoView final : public GameView {
public:
    void SetRoundCaption(std::string_view) override {}
    void SetSubmitButton(std::string_view, bool) override {}
    void AppendLog(std::string_view) override {}
};

// The whole table as the screen shows it: one line per row, cells separated by "|".
QString Dump(const BoardTableModel& model) {
    QStringList lines;
    QStringList header{model.CornerText()};
    for (int c = 0; c < model.columnCount(); ++c)
        header << model.headerData(c, Qt::Horizontal).toString();
    lines << header.join('|');
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells{model.headerData(r, Qt::Vertical).toString()};
        for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
        lines << cells.join('|');
    }
    return lines.join('\n');
}

const QColor kYellow(255, 255, 128);

}  // namespace

class BoardTableModelTest : public QObject {
    Q_OBJECT

private:
    FixedParameters source_{2, 3};
    GameParameters parameters_;
    ScriptedSource draws_;
    StillClock clock_;
    NoView view_;
    std::unique_ptr<GameEngine> engine_;
    std::unique_ptr<BoardTableModel> matpri_, proaca_, quanto_, demanda_;

    void NewGame() {
        matpri_.reset();
        proaca_.reset();
        quanto_.reset();
        demanda_.reset();
        draws_.rest = 0.9f;  // every revision of the demand changes it
        engine_ = std::make_unique<GameEngine>(parameters_, source_, draws_, clock_, view_);
        Board& board = engine_->board();
        demanda_ = std::make_unique<BoardTableModel>(board.demanda, kYellow);
        matpri_ = std::make_unique<BoardTableModel>(board.matpri, QColor(Qt::white));
        proaca_ = std::make_unique<BoardTableModel>(board.proaca, kYellow);
        quanto_ = std::make_unique<BoardTableModel>(board.quanto, kYellow);
    }

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { NewGame(); }

    void startResetsEachModelToTheNewShape() {
        QSignalSpy resets(quanto_.get(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(quanto_.get(), &QAbstractItemModel::dataChanged);
        QAbstractItemModelTester tester(quanto_.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!engine_->StartGame());
        QCOMPARE(resets.count(), 1);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(Dump(*quanto_), QStringLiteral("rodada>>| 1| 2| 3\n"
                                                "oper. 1|||\n"
                                                "oper. 2|||"));
        QCOMPARE(Dump(*matpri_), QStringLiteral("|AEREO t+0|RODO t+1|FERRO t+2|HIDRO t+3\n"
                                                "operador 1||||\n"
                                                "operador 2||||"));
        QCOMPARE(matpri_->rowCount(), 2);
        QCOMPARE(demanda_->rowCount(), 99);  // rows beyond rods stay, empty
        QCOMPARE(demanda_->headerData(3, Qt::Vertical).toString(), QString());
    }

    void typedDigitGivesOneDataChangedOverItsCell() {
        QVERIFY(!engine_->StartGame());
        engine_->board().matpri.SetCurrentCell(2, 3);
        QSignalSpy changes(matpri_.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(engine_->TypeOrderKey('7'));
        QCOMPARE(changes.count(), 1);
        const QModelIndex cell = matpri_->index(1, 2);
        QCOMPARE(changes.at(0).at(0).toModelIndex(), cell);
        QCOMPARE(changes.at(0).at(1).toModelIndex(), cell);
        QCOMPARE(cell.data().toString(), QStringLiteral("7"));

        // A key the rule ignores publishes nothing.
        QVERIFY(!engine_->TypeOrderKey('A'));
        QCOMPARE(changes.count(), 1);
    }

    void submitGivesOneDataChangedPerTable() {
        QVERIFY(!engine_->StartGame());
        engine_->board().matpri.SetCurrentCell(1, 1);
        engine_->TypeOrderKey('4');
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (BoardTableModel* model :
             {demanda_.get(), matpri_.get(), proaca_.get(), quanto_.get()}) {
            spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::dataChanged));
        }
        QSignalSpy resets(proaca_.get(), &QAbstractItemModel::modelReset);
        QVERIFY(!engine_->SubmitRound());
        for (const auto& spy : spies) QCOMPARE(spy->count(), 1);
        QCOMPARE(resets.count(), 0);

        // The one signal covers every changed cell: all eight order cells were emptied and
        // painted, and the balance of both operators changed.
        const QList<QVariant>& matpri = spies[1]->at(0);
        QCOMPARE(matpri.at(0).toModelIndex(), matpri_->index(0, 0));
        QCOMPARE(matpri.at(1).toModelIndex(), matpri_->index(1, 3));
        const QList<QVariant>& proaca = spies[2]->at(0);
        QCOMPARE(proaca.at(0).toModelIndex(), proaca_->index(0, 0));
        QCOMPARE(proaca.at(1).toModelIndex(), proaca_->index(1, 8));
        QCOMPARE(proaca_->index(0, 0).data().toString(), QStringLiteral(" 20"));
    }

    void cellColoursComeFromTheTable() {
        QVERIFY(!engine_->StartGame());
        BoardTable& matpri = engine_->board().matpri;
        QCOMPARE(matpri_->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        QCOMPARE(proaca_->index(1, 8).data(Qt::BackgroundRole).value<QColor>(), kYellow);
        matpri.SetCellBackColor(1, 2, kRed);
        matpri.PublishChanges();
        QCOMPARE(matpri_->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    }

    void gridShowsWidthsInTwipsAndHeadersApart() {
        QVERIFY(!engine_->StartGame());
        BoardGrid grid(*proaca_);
        grid.setFont(SansSerifFont(8.25, true));
        const TwipScale scale(grid);
        QCOMPARE(grid.verticalHeader()->width(), scale.X(1030));
        QCOMPARE(grid.horizontalHeader()->sectionSize(0), scale.X(2060) - scale.X(1030));
        int total = grid.verticalHeader()->width();
        for (int c = 0; c < proaca_->columnCount(); ++c)
            total += grid.horizontalHeader()->sectionSize(c);
        QCOMPARE(total, scale.X(10300));  // rounding does not add up over ten columns
    }

    void gridPaintsLightLinesOnAGreyGround() {
        QVERIFY(!engine_->StartGame());
        BoardGrid grid(*proaca_);
        grid.resize(1000, 200);  // wider and taller than the table's cells
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QImage cells = grid.viewport()->grab().toImage();
        const QImage header = grid.horizontalHeader()->viewport()->grab().toImage();
        const QHeaderView& columns = *grid.horizontalHeader();
        const QHeaderView& rows = *grid.verticalHeader();
        const int last_column = columns.count() - 1;

        const int line_x = columns.sectionViewportPosition(0) + columns.sectionSize(0) - 1;
        QCOMPARE(cells.pixelColor(line_x, rows.sectionViewportPosition(0) + 3),
                 QColor(192, 192, 192));
        QCOMPARE(cells.pixelColor(line_x - 3, rows.sectionViewportPosition(0) + 3), kYellow);
        // Beyond the last row and the last column the ground is dark grey, in the header too.
        const int beyond_x =
            columns.sectionViewportPosition(last_column) + columns.sectionSize(last_column) + 5;
        QVERIFY(beyond_x < cells.width());
        QCOMPARE(cells.pixelColor(beyond_x, 3), QColor(128, 128, 128));
        QCOMPARE(cells.pixelColor(3, cells.height() - 3), QColor(128, 128, 128));
        QCOMPARE(header.pixelColor(beyond_x, header.height() / 2), QColor(128, 128, 128));

        // Too small for the table: the square between the two scroll bars is dark grey too.
        grid.resize(200, 2 * grid.RowHeight() + grid.horizontalScrollBar()->sizeHint().height());
        QTRY_VERIFY(grid.verticalScrollBar()->isVisible() &&
                    grid.horizontalScrollBar()->isVisible());
        const QPoint square(grid.verticalScrollBar()->mapTo(&grid, QPoint(2, 0)).x(),
                            grid.horizontalScrollBar()->mapTo(&grid, QPoint(0, 2)).y());
        QCOMPARE(grid.grab().toImage().pixelColor(square), QColor(128, 128, 128));
    }

    // Zoomed, the grid's lines grow with it, into the cell before them, and the columns keep
    // their widths in twips.
    void zoomedGridDrawsWiderLines_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("line");
        QTest::newRow("100 %") << 1.0 << 1;
        QTest::newRow("200 %") << 2.0 << 2;
        QTest::newRow("250 %") << 2.5 << 3;
    }
    void zoomedGridDrawsWiderLines() {
        QFETCH(double, zoom);
        QFETCH(int, line);
        QVERIFY(!engine_->StartGame());
        BoardGrid grid(*proaca_);
        grid.SetZoom(SansSerifFont(8.25, true), zoom);
        QCOMPARE(grid.horizontalHeader()->sectionSize(0),
                 TwipScale(grid).Zoomed(zoom).X(2060) - TwipScale(grid).Zoomed(zoom).X(1030));
        grid.resize(2000, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QImage cells = grid.viewport()->grab().toImage();
        const QHeaderView& columns = *grid.horizontalHeader();
        const QHeaderView& rows = *grid.verticalHeader();
        const QColor light(192, 192, 192);
        // Across the first cell of the first row, at its middle height, and down it, at its
        // middle width: yellow up to the line, then the line's pixels.
        const int right = columns.sectionViewportPosition(0) + columns.sectionSize(0) - 1;
        const int bottom = rows.sectionViewportPosition(0) + rows.sectionSize(0) - 1;
        const int mid_y = rows.sectionViewportPosition(0) + rows.sectionSize(0) / 2;
        const int mid_x = columns.sectionViewportPosition(0) + columns.sectionSize(0) / 2;
        for (int i = 0; i < line; ++i) {
            QCOMPARE(cells.pixelColor(right - i, mid_y), light);
            QCOMPARE(cells.pixelColor(mid_x, bottom - i), light);
        }
        QCOMPARE(cells.pixelColor(right - line, mid_y), kYellow);
        QCOMPARE(cells.pixelColor(mid_x, bottom - line), kYellow);
        // The header cells' black lines, likewise.
        const QImage header = columns.viewport()->grab().toImage();
        for (int i = 0; i < line; ++i) {
            QCOMPARE(header.pixelColor(right - i, header.height() / 2), QColor(Qt::black));
        }
        QVERIFY(header.pixelColor(right - line, header.height() / 2) != QColor(Qt::black));
    }

    void gridAndTableShareOneCurrentCell() {
        QVERIFY(!engine_->StartGame());
        BoardTable& table = engine_->board().matpri;
        BoardGrid grid(*matpri_);
        grid.resize(600, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // After the start the current cell is a header cell: the grid shows none.
        QCOMPARE(table.CurrentRow(), 0);
        QCOMPARE(table.CurrentColumn(), 4);
        QVERIFY(!grid.currentIndex().isValid());

        // Giving the grid the focus from the keyboard picks no cell.
        grid.setFocus(Qt::TabFocusReason);
        QVERIFY(!grid.currentIndex().isValid());
        QCOMPARE(table.CurrentColumn(), 4);

        // A click moves the table's current cell.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(matpri_->index(1, 2)).center());
        QCOMPARE(table.CurrentRow(), 2);
        QCOMPARE(table.CurrentColumn(), 3);
        // So do the arrow keys.
        QTest::keyClick(&grid, Qt::Key_Left);
        QCOMPARE(table.CurrentColumn(), 2);
        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(table.CurrentRow(), 1);

        // The engine's accesses move the grid's.
        table.CellText(2, 4);
        table.PublishChanges();
        QCOMPARE(grid.currentIndex(), matpri_->index(1, 3));
        table.CellText(0, 2);
        table.PublishChanges();
        QVERIFY(!grid.currentIndex().isValid());

        // From a header cell an arrow key enters the nearest data cell.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(table.CurrentRow(), 1);
        QCOMPARE(table.CurrentColumn(), 2);
        QCOMPARE(grid.currentIndex(), matpri_->index(0, 1));

        // A click on a header section changes nothing.
        QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(grid.horizontalHeader()->sectionPosition(3) + 3, 3));
        QCOMPARE(table.CurrentRow(), 1);
        QCOMPARE(table.CurrentColumn(), 2);
    }
};

QTEST_MAIN(BoardTableModelTest)
#include "board_table_model_test.moc"
