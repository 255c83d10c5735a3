// tarvok: the desktop game. The parameters dialog opens first with the values saved in the
// working folder (or the setup values); its OK saves them and opens the main window, which starts
// the game. Closing it instead ends the program, writing nothing.

#include "app_setup.h"
#include "game_parameters.h"
#include "main_window.h"
#include "parameter_files.h"
#include "parameters_dialog.h"
#include "qt_settings_store.h"
#include "random_draws.h"

#include <QApplication>

#include <csignal>
#include <memory>

int main(int argc, char* argv[]) {
    // A file-size limit makes a save fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvok"));
    SetUpApplication();

    GameParameters parameters;
    ParameterFiles files;  // the working directory
    Pcg32Source source;
    SystemClock clock;
    QtSettingsStore settings;
    std::unique_ptr<MainWindow> window;

    auto* setup = new ParametersDialog(parameters, files);  // opcao is 0: setup mode
    QObject::connect(setup, &ParametersDialog::Confirmed, [&](const QString& save_fault) {
        // A failed save loses nothing: the game starts from the values just set.
        window = std::make_unique<MainWindow>(parameters, files, source, clock, settings, nullptr,
                                              save_fault);
        window->show();
    });
    QObject::connect(setup, &ParametersDialog::Dismissed, &app, &QCoreApplication::quit);
    setup->show();
    return QApplication::exec();
}
