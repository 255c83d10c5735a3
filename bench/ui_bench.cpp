// Speed and memory of the windows against a bare Qt main window, in one binary so that both
// load the same libraries.
//
//   ui_bench start-bare      a bare QMainWindow on screen, then exit (for whole-process timing)
//   ui_bench start-label     a bare QMainWindow showing one label, then exit: what any window
//                            that shows text pays for fonts, shaping and glyphs (for reference)
//   ui_bench start-dialog    the parameters dialog on screen, then exit
//   ui_bench start-game      the dialog, OK at 99 operators x 99 rounds, the main window on
//                            screen, then exit (for peak memory)
//   ui_bench play-game       as start-game, then all 99 rounds played, each with an order in
//                            every cell, down to the final report (for peak memory)
//   ui_bench teams-game N    as start-game, then open to the teams with N pages open from
//                            another process; prints the window's own peak memory
//   ui_bench [--benchmark_*] in-process benchmarks: OK to the main window at 99 x 99, a submit
//                            at 99 x 99 with its repaint, and one full paint of the window, at
//                            100 % and at 200 %; the debrief of a whole 99 x 99 game opened and
//                            painted against a bare QChartView painting as many points, and its
//                            update after a submit

#include "app_setup.h"
#include "debrief_loader.h"
#include "game_recording.h"
#include "main_window.h"
#include "parameter_files.h"
#include "parameters_dialog.h"
#include "qt_settings_store.h"
#include "recording_view.h"
#include "team_clients.h"
#include "team_server.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// A settings store that keeps nothing, so benchmarks never touch the user's settings.
class NoSettings final : public SettingsStore {
public:
    std::optional<std::string> Read(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    void Write(std::string_view, std::string_view, std::string_view, std::string_view) override {}
};

// Calls back whenever a widget is about to be painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(std::function<void(QWidget&)> on_paint) : on_paint_(std::move(on_paint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            on_paint_(*static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    std::function<void(QWidget&)> on_paint_;
};

// Runs an event loop, as the program's own, with `start` as its first step, until a window that
// `is_target` accepts has been painted at its final size: a maximized window is painted first at
// its normal size, then again once the window manager has maximized it. The loop wakes on
// events only, so no polling sleep is timed, and a window closed with deleteLater() in it is
// deleted in it, as in the program.
bool RunUntilPainted(const std::function<bool(const QWidget&)>& is_target,
                     const std::function<void()>& start = {}) {
    QEventLoop loop;
    bool painted = false;
    bool saw_target = false;
    PaintWatch watch([&](QWidget& widget) {
        if (!widget.isWindow() || !is_target(widget)) return;
        saw_target = true;
        const bool final_size =
            !(widget.windowState() & Qt::WindowMaximized) ||
            widget.frameGeometry().size() == widget.screen()->availableGeometry().size();
        if (final_size) {
            painted = true;
            loop.quit();  // once this paint is done
        }
    });
    QCoreApplication::instance()->installEventFilter(&watch);
    if (start) QTimer::singleShot(0, &loop, start);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&watch);
    if (!painted) {
        std::fprintf(stderr, "no window was painted at its final size within 5 s%s\n",
                     saw_target ? " (is a window manager running?)" : "");
    }
    return painted;
}

bool WaitUntilPainted(const QWidget& window) {
    return RunUntilPainted([&window](const QWidget& widget) { return &widget == &window; });
}

bool IsMainWindow(const QWidget& widget) {
    return qobject_cast<const MainWindow*>(&widget) != nullptr;
}

int ShowAndExit(QWidget& window) {
    window.show();
    return WaitUntilPainted(window) ? 0 : 1;
}

// Everything a running game needs, in a temporary working directory.
struct Desk {
    Desk() {
        QDir::setCurrent(dir.path());
        GameParameters defaults = GameParameters::SetupDefaults();
        defaults.totoper = 99;
        defaults.rods = 99;
        files.SaveParameters(defaults);
    }
    QTemporaryDir dir;
    GameParameters parameters;
    ParameterFiles files;
    Pcg32Source source;
    SystemClock clock;
    NoSettings settings;
};

void ShowMain(MainWindow& window) {
    window.showMaximized();
    if (!WaitUntilPainted(window)) std::abort();
}

// The setup dialog on screen, set to 99 operators and 99 rounds; its OK opens the main window
// into `window`, as the program does, and the dialog closes itself.
ParametersDialog* SetUpLargestGame(Desk& desk, std::unique_ptr<MainWindow>& window) {
    auto* dialog = new ParametersDialog(desk.parameters, desk.files);
    dialog->findChild<QScrollBar*>(QStringLiteral("opop"))->setValue(99);
    dialog->findChild<QScrollBar*>(QStringLiteral("noro"))->setValue(99);
    QObject::connect(dialog, &ParametersDialog::Confirmed, [&desk, &window](const QString& fault) {
        window = std::make_unique<MainWindow>(desk.parameters, desk.files, desk.source, desk.clock,
                                              desk.settings, nullptr, fault);
        window->showMaximized();
    });
    dialog->show();
    return dialog;
}

void BM_OkToMainWindow99x99(benchmark::State& state) {
    Desk desk;
    for (auto _ : state) {
        state.PauseTiming();
        desk.parameters = GameParameters{};
        std::unique_ptr<MainWindow> window;
        ParametersDialog* dialog = SetUpLargestGame(desk, window);
        if (!WaitUntilPainted(*dialog)) std::abort();
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKButton"));
        state.ResumeTiming();
        if (!RunUntilPainted(IsMainWindow, [ok] { QTest::mouseClick(ok, Qt::LeftButton); })) {
            std::abort();
        }
        state.PauseTiming();
        if (window->engine().Operators() != 99) std::abort();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OkToMainWindow99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

void TypeOrders(MainWindow& window) {
    BoardTable& matpri = window.engine().board().matpri;
    for (int op = 1; op <= window.engine().Operators(); ++op) {
        for (int m = 1; m <= 4; ++m) matpri.SetCellText(op, m, "25");
    }
    matpri.PublishChanges();
    QCoreApplication::processEvents();
}

// Plays every round left, each with an order in every cell, and says how many were submitted.
int PlayToTheEnd(MainWindow& window) {
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    int submits = 0;
    // A submit that no longer settles a round would loop for ever.
    while (window.engine().InPlay() && submits <= window.engine().Rounds()) {
        TypeOrders(window);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        ++submits;
    }
    return submits;
}

// One submit: the click, and the events that repaint what it changed.
void BM_SubmitWithRepaint99x99(benchmark::State& state) {
    Desk desk;
    std::unique_ptr<MainWindow> window;
    for (auto _ : state) {
        state.PauseTiming();
        if (!window || !window->engine().InPlay()) {
            window = std::make_unique<MainWindow>(desk.parameters, desk.files, desk.source,
                                                  desk.clock, desk.settings);
            ShowMain(*window);
        }
        TypeOrders(*window);
        auto* button = window->findChild<QPushButton*>(QStringLiteral("Command1"));
        state.ResumeTiming();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SubmitWithRepaint99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same submit in a game open to the teams, with state.range(0) of their pages open: the
// new round's states are made for every page and handed to the pages' thread, which writes them
// while the window repaints. Each submit waits, untimed, until every page has read the whole
// of the last push, so that no push overlaps the next submit.
void BM_SubmitWithTeamPages99x99(benchmark::State& state) {
    Desk desk;
    std::unique_ptr<MainWindow> window;
    Pages pages;
    std::vector<int> before;
    const auto open = [&] {
        pages.clear();
        window = std::make_unique<MainWindow>(desk.parameters, desk.files, desk.source, desk.clock,
                                              desk.settings);
        TeamServer::Options options;
        options.per_address_per_second = 0;
        window->SetTeamsOptions(options);
        if (!window->OpenToTeams(0).isEmpty()) std::abort();
        ShowMain(*window);
        const auto& tokens = window->teams().Tokens();
        for (int team = 1; team <= state.range(0); ++team) {
            pages.push_back(std::make_unique<Page>(window->teams().Port(),
                                                   tokens[static_cast<std::size_t>(team - 1)]));
        }
        while (
            window->teams().OpenPages() < state.range(0) ||
            !std::all_of(pages.begin(), pages.end(), [](const auto& p) { return p->Received(); }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (auto _ : state) {
        state.PauseTiming();
        WaitForEveryPage(pages, before);
        if (!window || !window->engine().InPlay()) open();
        TypeOrders(*window);
        auto* button = window->findChild<QPushButton*>(QStringLiteral("Command1"));
        before = MessagesOf(pages);
        state.ResumeTiming();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    pages.clear();
}
BENCHMARK(BM_SubmitWithTeamPages99x99)
    ->Arg(0)
    ->Arg(99)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every widget of the window painted once, as after a resize, into an image of the window's size.
// QWidget::repaint() of the window would paint only the window and those of its widgets that let
// it show through: not an opaque one such as the scroll area that holds the board, nor anything
// in it. The argument: the zoom in percent. The maximized window is as large at both zooms; at
// 200 % the board covers four times the area, as far as the window shows it.
void BM_FullRepaint99x99(benchmark::State& state) {
    Desk desk;
    MainWindow window(desk.parameters, desk.files, desk.source, desk.clock, desk.settings);
    window.SetZoomPercent(static_cast<int>(state.range(0)));
    if (window.ZoomPercent() != state.range(0)) std::abort();
    ShowMain(window);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) window.render(&image);
}
BENCHMARK(BM_FullRepaint99x99)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 99 x 99 game as the window records it, its last round left out: the game a crash cut short
// at round 98.
const StoredGame& GameCutAt98() {
    static const StoredGame game = [] {
        StoredGame cut;
        GameParameters parameters;
        class Largest final : public ParameterSource {
        public:
            Fault LoadParameters(GameParameters& p) override {
                GameParameters values = GameParameters::SetupDefaults();
                values.totoper = 99;
                values.rods = 99;
                p.SetValues(values.Values());
                return {};
            }
            Option ReadOption() override { return {}; }
        } files;
        Pcg32Source source;
        DrawTap draws(source);
        SystemClock clock;
        RecordingView view;
        LogTap log(view);
        GameEngine engine(parameters, files, draws, clock, log);
        engine.StartGame();
        cut.info.parameters = parameters.Values();
        cut.info.operators = cut.info.rounds = 99;
        cut.rounds.push_back(
            CaptureRound(0, engine, parameters, BoardCells{}, {}, draws, log, view.log));
        while (parameters.rodada <= 98) {
            const int round = parameters.rodada;
            for (int op = 1; op <= 99; ++op) {
                for (int m = 1; m <= 4; ++m) engine.board().matpri.SetCellText(op, m, "25");
            }
            const BoardCells before(engine.board());
            std::vector<OrderTexts> typed = TypedOrders(engine.board(), 99);
            engine.SubmitRound();
            cut.rounds.push_back(CaptureRound(round, engine, parameters, before, std::move(typed),
                                              draws, log, view.log));
        }
        return cut;
    }();
    return game;
}

// The window built for that game and resumed in it: every recorded round replayed through the
// window's engine and checked cell by cell, the board shown in the grids, the log put back. Not
// shown on screen; the next benchmark builds the same window for a new game, so that what the
// resume itself costs is the difference.
void BM_ResumeInWindow99x99At98(benchmark::State& state) {
    Desk desk;
    const StoredGame& game = GameCutAt98();
    for (auto _ : state) {
        MainWindow window(desk.parameters, desk.files, desk.source, desk.clock, desk.settings,
                          nullptr, QString(), RecordedPlay::Setup{}, &game);
        if (window.engine().Rounds() != 99 || desk.parameters.rodada != 99) std::abort();
        state.PauseTiming();
        desk.parameters = GameParameters{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResumeInWindow99x99At98)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewGameInWindow99x99(benchmark::State& state) {
    Desk desk;
    for (auto _ : state) {
        MainWindow window(desk.parameters, desk.files, desk.source, desk.clock, desk.settings);
        if (window.engine().Rounds() != 99) std::abort();
        state.PauseTiming();
        desk.parameters = GameParameters{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewGameInWindow99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rounds replayed and checked with no window at all.
void BM_ReplayHeadless99x99At98(benchmark::State& state) {
    const StoredGame& game = GameCutAt98();
    for (auto _ : state) {
        GameReplay replay(game);
        if (replay.Play() || replay.engine().Rounds() != 99) std::abort();
    }
}
BENCHMARK(BM_ReplayHeadless99x99At98)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole 99 x 99 game in a window on screen, each round with an order in every cell; closed
// by main() before the application ends.
std::unique_ptr<Desk> played_desk;
std::unique_ptr<MainWindow> played_window;

MainWindow& PlayedWindow() {
    if (!played_window) {
        played_desk = std::make_unique<Desk>();
        Desk& desk = *played_desk;
        played_window = std::make_unique<MainWindow>(desk.parameters, desk.files, desk.source,
                                                     desk.clock, desk.settings);
        ShowMain(*played_window);
        if (PlayToTheEnd(*played_window) != 99) std::abort();
    }
    return *played_window;
}

bool IsDebrief(const QWidget& widget) {
    return widget.objectName() == QStringLiteral("debrief");
}

// The debrief of that game opened and painted: its figures made from the rounds, the window
// built with the total cost chart in sight (10 operators x 99 rounds) and painted. The module
// is loaded before, as after its first use.
void BM_OpenDebrief99x99(benchmark::State& state) {
    MainWindow& window = PlayedWindow();
    if (LoadDebriefModule() == nullptr) std::abort();
    for (auto _ : state) {
        if (!RunUntilPainted(IsDebrief, [&window] { window.OpenDebrief(); })) std::abort();
        state.PauseTiming();
        delete window.LiveDebriefView()->Widget();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDebrief99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

// A bare QChartView of the debrief's size painting as many points: 10 lines of 99.
void BM_BareChartView99x99(benchmark::State& state) {
    for (auto _ : state) {
        // In a plain window with margins, as the debrief's chart is: a view's own paint goes to
        // its viewport, and a window that its children cover wholly gets none.
        auto* window = new QWidget;
        window->setObjectName(QStringLiteral("debrief"));
        auto* view = new QChartView(window);
        (new QVBoxLayout(window))->addWidget(view);
        view->setRenderHint(QPainter::Antialiasing);
        auto* chart = new QChart;
        for (int line = 0; line < 10; ++line) {
            auto* series = new QLineSeries;
            for (int r = 1; r <= 99; ++r) series->append(r, r * (line + 1.0));
            chart->addSeries(series);
        }
        chart->createDefaultAxes();
        view->setChart(chart);
        window->resize(1200, 780);
        if (!RunUntilPainted(IsDebrief, [window] { window->show(); })) std::abort();
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareChartView99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a submit adds while the debrief is open: its figures made again from every round, put in
// the chart in sight, and the events that repaint what changed (as BM_SubmitWithRepaint99x99
// times a submit).
void BM_DebriefUpdate99x99(benchmark::State& state) {
    MainWindow& window = PlayedWindow();
    DebriefView* view = window.OpenDebrief();
    if (view == nullptr || !RunUntilPainted(IsDebrief)) std::abort();
    for (auto _ : state) {
        view->SetDebrief(window.LiveDebrief(), QStringLiteral("Partida"));
        QCoreApplication::processEvents();
    }
    delete view->Widget();
}
BENCHMARK(BM_DebriefUpdate99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

// The setup dialog of a 99 x 99 game painted, then its OK clicked until the main window is
// painted: the whole start of a program, as a user makes it.
bool StartLargestGame(Desk& desk, std::unique_ptr<MainWindow>& window) {
    ParametersDialog* dialog = SetUpLargestGame(desk, window);
    if (!WaitUntilPainted(*dialog)) return false;
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKButton"));
    return RunUntilPainted(IsMainWindow, [ok] { ok->click(); });
}

}  // namespace

int main(int argc, char** argv) {
    TeamServer::BeforeApplication();
    QApplication app(argc, argv);
    const bool label = argc == 2 && std::strcmp(argv[1], "start-label") == 0;
    if (label || (argc == 2 && std::strcmp(argv[1], "start-bare") == 0)) {
        // As the main window opens: maximized.
        QMainWindow window;
        if (label) window.setCentralWidget(new QLabel(QStringLiteral("Tarvok")));
        window.setWindowState(Qt::WindowMaximized);
        return ShowAndExit(window);
    }
    SetUpApplication();
    if (argc == 2 && std::strcmp(argv[1], "start-dialog") == 0) {
        GameParameters parameters;
        ParameterFiles files;
        ParametersDialog dialog(parameters, files);
        return ShowAndExit(dialog);
    }
    const bool play = argc == 2 && std::strcmp(argv[1], "play-game") == 0;
    if (play || (argc == 2 && std::strcmp(argv[1], "start-game") == 0)) {
        Desk desk;
        std::unique_ptr<MainWindow> window;
        if (!StartLargestGame(desk, window)) return 1;
        if (window->engine().Operators() != 99) return 1;
        if (play) return PlayToTheEnd(*window) == 99 ? 0 : 1;
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "teams-game") == 0) {
        // As start-game, open to the teams with N pages open from another process (the phones);
        // prints the window's own peak memory.
        const int pages = std::atoi(argv[2]);
        Desk desk;
        std::unique_ptr<MainWindow> window;
        if (!StartLargestGame(desk, window)) return 1;
        TeamServer::Options options;
        options.per_address_per_second = 0;
        window->SetTeamsOptions(options);
        if (!window->OpenToTeams(0).isEmpty()) return 1;
        const quint16 port = window->teams().Port();
        const std::vector<std::string> tokens = window->teams().Tokens();
        const pid_t phones = ::fork();
        if (phones == 0) {
            std::vector<std::unique_ptr<Page>> open;
            for (int team = 1; team <= pages; ++team)
                open.push_back(
                    std::make_unique<Page>(port, tokens[static_cast<std::size_t>(team - 1)]));
            for (;;) ::pause();
        }
        QElapsedTimer waited;
        waited.start();
        while (window->teams().OpenPages() < pages && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        ::kill(phones, SIGKILL);
        ::waitpid(phones, nullptr, 0);
        std::printf("%d pages open, window_peak_kib=%ld\n", window->teams().OpenPages(),
                    usage.ru_maxrss);
        return window->teams().OpenPages() == pages ? 0 : 1;
    }
    UseDebriefModuleFile(QStringLiteral(TARVOK_DEBRIEF_MODULE));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    played_window.reset();
    played_desk.reset();
    return 0;
}
