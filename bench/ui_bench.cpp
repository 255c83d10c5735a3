// Speed and memory of the windows against a bare Qt main window, in one binary so that both
// load the same libraries.
//
//   ui_bench start-bare      a bare QMainWindow on screen, then exit (for whole-process timing)
//   ui_bench start-dialog    the parameters dialog on screen, then exit
//   ui_bench start-game      the dialog, OK at 99 operators x 99 rounds, the main window on
//                            screen, then exit (for peak memory)
//   ui_bench [--benchmark_*] in-process benchmarks: OK to the main window at 99 x 99, a submit
//                            at 99 x 99 with its repaint, and one full repaint of the window

#include "app_style.h"
#include "fonts.h"
#include "main_window.h"
#include "parameter_files.h"
#include "parameters_dialog.h"
#include "qt_settings_store.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstring>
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

// Notes the size at which a widget was last painted.
class PaintWatch final : public QObject {
public:
    QSize painted_size;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_size = static_cast<QWidget*>(watched)->size();
        return false;
    }
};

// Runs the event loop, as the program would, until the window has been painted on screen at
// its final size: a maximized window is first painted at its normal size, then again when the
// window manager has maximized it. Only QtCore's waiting is used here, so that the
// whole-process figures count no test library.
bool WaitUntilPainted(QWidget& window) {
    PaintWatch watch;
    window.installEventFilter(&watch);
    const bool painted = QTest::qWaitFor([&window, &watch] {
        const bool final_size = !(window.windowState() & Qt::WindowMaximized) ||
                                window.width() == window.screen()->availableGeometry().width();
        return final_size && watch.painted_size == window.size();
    });
    window.removeEventFilter(&watch);
    return painted;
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
        if (!QTest::qWaitForWindowExposed(dialog)) std::abort();
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKButton"));
        state.ResumeTiming();
        QTest::mouseClick(ok, Qt::LeftButton);
        if (!window || !WaitUntilPainted(*window)) std::abort();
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

void BM_FullRepaint99x99(benchmark::State& state) {
    Desk desk;
    MainWindow window(desk.parameters, desk.files, desk.source, desk.clock, desk.settings);
    ShowMain(window);
    for (auto _ : state) {
        window.repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FullRepaint99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "start-bare") == 0) {
        // As the main window opens: maximized.
        QMainWindow window;
        window.setWindowState(Qt::WindowMaximized);
        return ShowAndExit(window);
    }
    InstallFontSubstitutes();
    InstallAppStyle();
    if (argc == 2 && std::strcmp(argv[1], "start-dialog") == 0) {
        GameParameters parameters;
        ParameterFiles files;
        ParametersDialog dialog(parameters, files);
        return ShowAndExit(dialog);
    }
    if (argc == 2 && std::strcmp(argv[1], "start-game") == 0) {
        Desk desk;
        std::unique_ptr<MainWindow> window;
        ParametersDialog* dialog = SetUpLargestGame(desk, window);
        if (!WaitUntilPainted(*dialog)) return 1;
        dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
        if (!window || !WaitUntilPainted(*window)) return 1;
        return window->engine().Operators() == 99 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
