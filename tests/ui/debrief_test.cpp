// The teacher's debrief: the "Relatório" menu, the window of the game in play following it, the
// operators picked, and a recorded game opened and compared.

#include "app_setup.h"
#include "debrief_loader.h"
#include "game_recording.h"
#include "main_window_fixtures.h"
#include "number_text.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXYSeries>

#include <algorithm>

namespace {

// A seeded, recorded game of operators x rounds in a window of its own.
struct RecordedWindow {
    // Seeds the random source and the clock with the same seed, so two windows built with the same
    // seed get the same draws; the comparisons below rely on this. The setup hands the window the
    // shared record and the fixture's folder, and SetEndAction gets a lambda that does nothing, so
    // finishing the last round runs no end action of its own.
    RecordedWindow(GameRecord& record, int operators, int rounds, std::uint64_t seed = 31)
        : clock(seed) {
        source.Seed(seed);
        fixture.WriteParameters(operators, rounds);
        RecordedPlay::Setup setup{
            &record, fixture.dir.path().toStdString(), "1.0", seed, std::nullopt, {}};
        window = std::make_unique<MainWindow>(fixture.parameters, fixture.files, source, clock,
                                              fixture.settings, nullptr, QString(), setup);
        window->SetEndAction([] {});
        window->show();
    }
    // Types the round's orders, each operator its own, and presses the submit button.
    void PlayRound() {
        // The order typed depends on rodada as read here, the operator and the column: with rodada
        // 1, operator 1, column 1 gets (1+7) mod 23 = 8, and operator 2, column 3 gets (2+21) mod
        // 23 = 0. Every value falls in 0 to 22.
        const int round = fixture.parameters.rodada;
        const int operators = window->engine().Operators();
        for (int op = 1; op <= operators; ++op) {
            for (int m = 1; m <= 4; ++m) {
                window->engine().board().matpri.SetCellText(
                    op, m, std::to_string((round * op + m * 7) % 23));
            }
        }
        // Clicking "Command1" submits every operator's orders at once, so it comes only after all
        // the cells are filled.
        QTest::mouseClick(window->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    }
    QString BoardNumber(int op, int column) const {
        // Parses the proaca cell's text and reformats it with Br, so the board's value can be
        // compared to debrief text written in the same Brazilian style.
        return Br(NumberFromText(window->engine().board().proaca.Text(op, column)));
    }
    // Zero, negative zero included since -0 == 0, returns "0" directly. Any other value gets a
    // decimal comma and the shortest digits that round-trip, so 2.5 gives "2,5".
    static QString Br(double value) {
        if (value == 0) return QStringLiteral("0");
        return QLocale(QLocale::Portuguese, QLocale::Brazil)
            .toString(value, 'f', QLocale::FloatingPointShortest);
    }

    GameFixture fixture;
    Pcg32Source source;
    SeededClock clock;
    // Declared last, the window is destroyed first, before the fixture, source and clock it was
    // built with.
    std::unique_ptr<MainWindow> window;
};

QWidget* DebriefWindowOf(DebriefView* view) {
    // Passes a null view through as null, so a failed open reaches the QVERIFY instead of a
    // dereference.
    return view == nullptr ? nullptr : view->Widget();
}

QAbstractItemModel* Ranking(QWidget* debrief) {
    // Looks for a table view named "ranking" among the debrief's descendants and returns the model
    // behind it.
    return debrief->findChild<QTableView*>("ranking")->model();
}

// The ranking as shown, row by row: every cell's text.
QStringList RankingRows(QWidget* debrief) {
    // Joins each row's cells with '|', so comparing two lists compares every cell of every row in
    // order; the live and recorded debriefs are checked this way.
    QAbstractItemModel* model = Ranking(debrief);
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

QChart* Chart(QWidget* debrief, int tab) {
    // Makes the tab current as a side effect, then takes the chart view inside that tab's page, or
    // null when the page holds none.
    auto* tabs = debrief->findChild<QTabWidget*>("charts");
    tabs->setCurrentIndex(tab);
    auto* view = tabs->widget(tab)->findChild<QChartView*>();
    return view == nullptr ? nullptr : view->chart();
}

QXYSeries* LineOf(QChart* chart, int op) {
    for (QAbstractSeries* series : chart->series()) {
        // Matches series by the name "operador N" and casts without checking, so every matching
        // series must be an XY series.
        if (series->name() == QStringLiteral("operador %1").arg(op)) {
            return static_cast<QXYSeries*>(series);
        }
    }
    return nullptr;
}

std::vector<int> Picked(QWidget* debrief) {
    auto* picker = debrief->findChild<QListWidget*>("picker");
    std::vector<int> ops;
    for (int i = 0; i < picker->count(); ++i) {
        // Picker row i stands for operator i+1, so the result comes out in ascending operator
        // order, which the sorted expectations below depend on.
        if (picker->item(i)->checkState() == Qt::Checked) ops.push_back(i + 1);
    }
    return ops;
}

}  // namespace

class DebriefTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SetUpApplication();
        UseDebriefModuleFile(QStringLiteral(TARVOK_DEBRIEF_MODULE));
        // Every test here needs the debrief module; the whole run stops here if it cannot be
        // loaded from the build's path.
        QVERIFY(LoadDebriefModule() != nullptr);
    }
    void init() {
        // Each test gets a fresh record at r.sqlite inside folder_.
        record_ = std::move(GameRecord::Open(folder_.filePath("r.sqlite").toStdString()).value);
    }
    void cleanup() {
        // Releasing the record before removing its file lets the next init open a new, empty
        // database.
        record_.reset();
        QFile::remove(folder_.filePath("r.sqlite"));
    }

    void theMenuStandsBetweenParametersAndHelpAndOpensFromTheKeyboard() {
        RecordedWindow game(*record_, 3, 4);
        QStringList bar;
        for (QAction* action : game.window->menuBar()->actions()) bar << action->text();
        QCOMPARE(bar, QStringList({"&Imprimir Tela", "&Parâmetros", "&Relatório", "&Equipes",
                                   "&Ajuda", "&Fim"}));
        auto* menu = game.window->findChild<QMenu*>("mnuReport");
        QStringList entries;
        for (QAction* action : menu->actions()) entries << action->text();
        QCOMPARE(entries, QStringList({"Relatório da partida", "Partidas anteriores…",
                                       "Exportar planilha…", "Imprimir relatório"}));
        // Alt+R drops the menu; Return takes its first entry: the debrief of the game in play.
        game.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(game.window.get()));
        // Alt+R reaches the menu through the "&Relatório" mnemonic; QTRY then polls until the
        // popup is the active one.
        QTest::keyClick(game.window.get(), Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), menu);
        QTest::keyClick(menu, Qt::Key_Return);
        // Polled, because the debrief view may appear only after the event loop has run the menu's
        // action.
        QTRY_VERIFY(game.window->LiveDebriefView() != nullptr);
        QVERIFY(game.window->LiveDebriefView()->Widget()->isVisible());
    }

    void theDebriefHoldsTheBoardOfARecorded3x4Game() {
        RecordedWindow game(*record_, 3, 4);
        // Four rounds end the 3x4 game, so the debrief below shows a finished game.
        for (int r = 0; r < 4; ++r) game.PlayRound();
        QVERIFY(!game.window->engine().InPlay());
        QWidget* live = DebriefWindowOf(game.window->OpenDebrief());
        QVERIFY(live != nullptr);

        // Cheapest first, each total as the board's "$total", the units served as the report.
        const QStringList rows = RankingRows(live);
        QCOMPARE(rows.size(), 3);
        // Pairs of (total, operator) sorted ascending give the expected ranking order: the
        // cheapest total first, and on equal totals the lower operator number first.
        std::vector<std::pair<double, int>> by_total;
        for (int op = 1; op <= 3; ++op) {
            by_total.push_back(
                {NumberFromText(game.window->engine().board().proaca.Text(op, 9)), op});
        }
        std::stable_sort(by_total.begin(), by_total.end());
        for (int i = 0; i < 3; ++i) {
            const int op = by_total[static_cast<std::size_t>(i)].second;
            const QStringList cells = rows[i].split(u'|');
            QCOMPARE(cells[0], QStringLiteral("operador %1").arg(op));
            QCOMPARE(cells[1], game.BoardNumber(op, 9));
            QCOMPARE(cells[2], RecordedWindow::Br(game.window->engine().Uso(op)));
            QCOMPARE(cells[4], game.BoardNumber(op, 4));  // the backlog left
        }
        // A line per operator, one point a round, ending at its total.
        QChart* totals = Chart(live, 0);
        for (int op = 1; op <= 3; ++op) {
            QXYSeries* line = LineOf(totals, op);
            QVERIFY(line != nullptr);
            // One point per round played, and the last point's height equals the board's total in
            // column 9.
            QCOMPARE(line->count(), 4);
            QCOMPARE(line->at(3).y(),
                     NumberFromText(game.window->engine().board().proaca.Text(op, 9)));
        }
        // The cost split stacks the five costs of the balance table.
        QVERIFY(!Chart(live, 1)->series().isEmpty());

        // "Imprimir relatório" without a printer: the pages go into a PDF, named in the status bar.
        QTemporaryDir out;
        // A default-constructed QPrinterInfo stands for no printer available, so printing must
        // fall back to writing a PDF in the temporary folder.
        game.window->printer() = ScreenPrinter([] { return QPrinterInfo(); }, QDir(out.path()));
        game.window->findChild<QAction*>("relImprimir")->trigger();
        const QStringList pdfs = QDir(out.path()).entryList({"tarvok-relatorio-*.pdf"});
        QCOMPARE(pdfs.size(), 1);
        QVERIFY2(game.window->StatusText().startsWith(
                     QStringLiteral("Sem impressora: relatório gravado em ")),
                 qPrintable(game.window->StatusText()));
        QFile pdf(QDir(out.path()).filePath(pdfs.front()));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        QVERIFY(pdf.size() > 20000);  // six pages of charts and the ranking

        // "Exportar planilha…" proposes partida-<date>.xlsx and writes the record's game there.
        QString proposed;
        // Triggering the export blocks inside the file dialog. This timer runs in that dialog's
        // event loop every 10 ms until it finds the modal dialog, records the proposed file,
        // selects turma.xlsx and accepts through a queued call, so the accept runs after this slot
        // returns.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            answer.stop();
            proposed = dialog->selectedFiles().value(0);
            dialog->selectFile(QDir(out.path()).filePath("turma.xlsx"));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        answer.start(10);
        game.window->findChild<QAction*>("relPlanilha")->trigger();
        QCOMPARE(QFileInfo(proposed).fileName(),
                 QStringLiteral("partida-%1.xlsx")
                     .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY2(QFileInfo(QDir(out.path()).filePath("turma.xlsx")).size() > 0,
                 qPrintable(game.window->StatusText()));
        QVERIFY(game.window->StatusText().startsWith(QStringLiteral("Planilha gravada em ")));

        // The same game read back from the record, read-only, shows the same ranking.
        const std::optional<std::int64_t> id = game.window->RecordedGame();
        QVERIFY(id);
        // Only the game's id is passed, so this ranking comes from the record rather than from the
        // window's engine.
        QWidget* recorded = DebriefWindowOf(game.window->OpenRecordedDebrief(*id));
        QVERIFY(recorded != nullptr);
        QCOMPARE(RankingRows(recorded), rows);

        // Another class with the same draws is ranked beside it; a game with other draws is not.
        RecordedWindow again(*record_, 3, 4);
        for (int r = 0; r < 4; ++r) again.PlayRound();
        QWidget* compared =
            DebriefWindowOf(game.window->OpenRecordedDebrief(*id, *again.window->RecordedGame()));
        QVERIFY(compared != nullptr);
        QCOMPARE(Ranking(compared)->rowCount(), 6);
        QCOMPARE(Ranking(compared)->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Partida"));
        // The list of recorded games, newest first; "Abrir relatório" opens the one chosen.
        game.window->findChild<QAction*>("relAnteriores")->trigger();
        auto* list = game.window->findChild<QDialog*>("pastGames");
        QVERIFY(list != nullptr);
        auto* games = list->findChild<QTableView*>("games")->model();
        // Two games are recorded by now, newest first, so the first game sits on row 1. The values
        // 4 and 31 expected there match the rounds and the seed that game was built with.
        QCOMPARE(games->rowCount(), 2);
        QCOMPARE(games->index(1, 0).data().toString(), QString::number(*id));
        QCOMPARE(games->index(1, 5).data().toString(), QStringLiteral("4"));
        QCOMPARE(games->index(1, 6).data().toString(), QStringLiteral("encerrada"));
        QCOMPARE(games->index(1, 7).data().toString(), QStringLiteral("31"));
        list->findChild<QTableView*>("games")->selectRow(1);
        // Counting the debrief widgets before the click shows that "open" adds exactly one new
        // debrief.
        const qsizetype before = game.window->findChildren<QWidget*>("debrief").size();
        QTest::mouseClick(list->findChild<QPushButton*>("open"), Qt::LeftButton);
        QCOMPARE(game.window->findChildren<QWidget*>("debrief").size(), before + 1);
        // "Jogar de novo com outra turma" waits for the window to close.
        list->findChild<QTableView*>("games")->selectRow(1);
        // The row is selected again before pressing "again", and the window must then report this
        // game as the one to play again, naming it in the status bar.
        QTest::mouseClick(list->findChild<QPushButton*>("again"), Qt::LeftButton);
        QCOMPARE(game.window->PlayAgainGame(), id);
        QVERIFY(game.window->StatusText().contains(QStringLiteral("partida %1").arg(*id)));

        // Seed 77 gives other draws, so the comparison is refused with null and the reason is
        // shown in the status bar.
        RecordedWindow other(*record_, 3, 4, 77);
        other.PlayRound();
        QCOMPARE(game.window->OpenRecordedDebrief(*id, *other.window->RecordedGame()), nullptr);
        QVERIFY(
            game.window->StatusText().contains(QStringLiteral("não tiveram os mesmos sorteios")));
    }

    void theDebriefFollowsASubmitWithoutTakingTheFocus() {
        RecordedWindow game(*record_, 3, 4);
        game.PlayRound();
        QWidget* debrief = DebriefWindowOf(game.window->OpenDebrief());
        QVERIFY(debrief != nullptr);
        // After one round each line holds a single point.
        QCOMPARE(LineOf(Chart(debrief, 0), 1)->count(), 1);
        // A line of one point would draw nothing: its point shows until a second one comes.
        QVERIFY(LineOf(Chart(debrief, 0), 1)->pointsVisible());
        game.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(game.window.get()));
        game.PlayRound();
        // The submit must leave the main window active: the debrief updates without taking focus.
        QCOMPARE(QApplication::activeWindow(), game.window.get());
        QVERIFY(debrief->findChild<QLabel*>("heading")->text().contains(
            QStringLiteral("rodada 2 de 4")));
        QXYSeries* line = LineOf(Chart(debrief, 0), 2);
        QCOMPARE(line->count(), 2);
        // Once a second point exists, the line itself shows, and the points are hidden again.
        QVERIFY(!line->pointsVisible());
        QCOMPARE(line->at(1).y(), NumberFromText(game.window->engine().board().proaca.Text(2, 9)));
        // An unrecorded game in play has its debrief all the same.
        GameFixture unrecorded;
        unrecorded.WriteParameters(2, 3);
        MainWindow& window = unrecorded.Open();
        QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        QWidget* plain = DebriefWindowOf(window.OpenDebrief());
        QVERIFY(plain != nullptr);
        QCOMPARE(Ranking(plain)->rowCount(), 2);
        QCOMPARE(LineOf(Chart(plain, 0), 2)->count(), 1);
    }

    void aResumedGameHasEveryRoundInItsDebrief() {
        std::int64_t id = 0;
        {
            // The inner scope destroys this window after two rounds; only its id in the record is
            // kept.
            RecordedWindow cut(*record_, 3, 4);
            cut.PlayRound();
            cut.PlayRound();
            id = *cut.window->RecordedGame();
        }
        const Outcome<StoredGame> stored = record_->LoadGame(id);
        QVERIFY(stored);
        RecordedWindow game(*record_, 3, 4);
        // Dropping the window keeps the fixture, source and clock of the RecordedWindow, so a new
        // window can be built on them with the stored game.
        game.window.reset();
        // The chance where the cut game's stood at its start.
        game.source.Seed(31);
        game.clock = SeededClock(31);
        RecordedPlay::Setup setup{
            record_.get(), game.fixture.dir.path().toStdString(), "1.0", 31, std::nullopt, {}};
        game.window = std::make_unique<MainWindow>(game.fixture.parameters, game.fixture.files,
                                                   game.source, game.clock, game.fixture.settings,
                                                   nullptr, QString(), setup, &stored.value);
        // The third round is played live on top of the two restored from the record, so each line
        // must show three points, the last one at the current total.
        game.PlayRound();
        QWidget* debrief = DebriefWindowOf(game.window->OpenDebrief());
        QVERIFY(debrief != nullptr);
        for (int op = 1; op <= 3; ++op) {
            QXYSeries* line = LineOf(Chart(debrief, 0), op);
            QCOMPARE(line->count(), 3);
            QCOMPARE(line->at(2).y(),
                     NumberFromText(game.window->engine().board().proaca.Text(op, 9)));
        }
        // And goes on live.
        game.PlayRound();
        // Rounds played after the resume keep extending the same debrief.
        QCOMPARE(LineOf(Chart(debrief, 0), 1)->count(), 4);
    }

    void a99x99GameOpensWithEveryChartAndThePickerNarrowsIt() {
        RecordedWindow game(*record_, 99, 99);
        game.PlayRound();
        game.PlayRound();
        game.PlayRound();
        QWidget* debrief = DebriefWindowOf(game.window->OpenDebrief());
        QVERIFY(debrief != nullptr);
        QCOMPARE(Ranking(debrief)->rowCount(), 99);
        // All five chart tabs must hold series even with 99 operators.
        for (int tab = 0; tab < 5; ++tab) {
            QChart* chart = Chart(debrief, tab);
            QVERIFY2(chart != nullptr && !chart->series().isEmpty(),
                     qPrintable(QString::number(tab)));
        }
        // At first the five cheapest and the five dearest: the ranking's ends.
        QAbstractItemModel* ranking = Ranking(debrief);
        const auto op_at = [&](int row) {
            // Column 0 of the ranking carries the operator number under Qt::UserRole, independent
            // of its displayed text.
            return ranking->index(row, 0).data(Qt::UserRole).toInt();
        };
        std::vector<int> ends;
        for (int i = 0; i < 5; ++i) ends.push_back(op_at(i));
        // Rows 94 to 98 are the five dearest of the 99.
        for (int i = 94; i < 99; ++i) ends.push_back(op_at(i));
        std::sort(ends.begin(), ends.end());
        QCOMPARE(Picked(debrief), ends);
        // Only the ten picked operators are drawn as series.
        QCOMPARE(Chart(debrief, 0)->series().size(), 10);

        const auto press = [&](const char* name) {
            QTest::mouseClick(debrief->findChild<QPushButton*>(name), Qt::LeftButton);
        };
        press("todos");
        QCOMPARE(Picked(debrief).size(), std::size_t{99});
        QCOMPARE(Chart(debrief, 0)->series().size(), 99);
        press("nenhum");
        QVERIFY(Picked(debrief).empty());
        QVERIFY(Chart(debrief, 0)->series().isEmpty());
        press("melhores");
        std::vector<int> best;
        for (int i = 0; i < 5; ++i) best.push_back(op_at(i));
        std::sort(best.begin(), best.end());
        QCOMPARE(Picked(debrief), best);
        // A search, then Return: the operators found, alone.
        auto* search = debrief->findChild<QLineEdit*>("search");
        QTest::keyClicks(search, "4");
        QTest::keyClick(search, Qt::Key_Return);
        // The expected set is the operators whose number begins with 4, that is 4 and 40 to 49, so
        // numbers such as 14 or 54 are left out.
        std::vector<int> fours = {4};
        for (int op = 40; op <= 49; ++op) fours.push_back(op);
        QCOMPARE(Picked(debrief), fours);
        // The operator highlighted is drawn last and widest.
        auto* highlight = debrief->findChild<QComboBox*>("highlight");
        // The combo's item data is the operator number, so findData(42) selects operator 42, one
        // of those just picked.
        highlight->setCurrentIndex(highlight->findData(42));
        QChart* totals = Chart(debrief, 0);
        auto* front = static_cast<QLineSeries*>(totals->series().back());
        QCOMPARE(front->name(), QStringLiteral("operador 42"));
        QVERIFY(front->pen().widthF() >
                static_cast<QLineSeries*>(totals->series().front())->pen().widthF());
    }

private:
    // folder_ lives as long as the test object, so every test's r.sqlite is placed in the same
    // temporary folder.
    QTemporaryDir folder_;
    std::unique_ptr<GameRecord> record_;
};

// Generates main(), which creates the application object and runs every private slot as a test.
QTEST_MAIN(DebriefTest)
#include "debrief_test.moc"
