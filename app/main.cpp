// tarvok: the desktop game. The parameters dialog opens first with the values saved in the
// working folder (or the setup values); its OK saves them and opens the main window, which starts
// the game. Closing it instead ends the program, writing nothing. Every game is kept in the
// record; a game cut short in this folder is offered to be continued before anything else.

#include "app_setup.h"
#include "debrief_loader.h"
#include "game_debrief.h"
#include "game_parameters.h"
#include "game_record.h"
#include "game_recording.h"
#include "input_files.h"
#include "main_window.h"
#include "menu_folder.h"
#include "parameter_files.h"
#include "parameters_dialog.h"
#include "qt_settings_store.h"
#include "random_draws.h"
#include "recorded_play.h"
#include "resume_question.h"
#include "team_invitations.h"
#include "team_server.h"
#include "text_file.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Uso: tarvok [--menu] [--record ARQUIVO] [--seed N | --same-as ID] [--teams-port N]\n"
    "     tarvok [--record ARQUIVO] --report ID --to ARQUIVO.pdf\n"
    "\n"
    "  --menu            guarda tarvok.dat e tarvok.opt na pasta Tarvok dos documentos do\n"
    "                    usuário (criada se faltar), e não na pasta de trabalho\n"
    "  --record ARQUIVO  o registro das partidas (padrão: $XDG_DATA_HOME/Tarvok/partidas.sqlite)\n"
    "  --seed N          semente do acaso: o mesmo N dá a mesma demanda e as mesmas crises\n"
    "  --same-as ID      joga de novo os parâmetros e os sorteios da partida ID do registro\n"
    "  --teams-port N    abre a partida às equipes na porta N (0: uma porta livre qualquer)\n"
    "  --report ID       grava o relatório da partida ID do registro em PDF, sem abrir janela\n"
    "  --to ARQUIVO.pdf  onde --report grava\n";

struct Options {
    bool menu = false;  // started from the applications menu
    std::optional<std::string> record;
    std::optional<std::uint64_t> seed;
    std::optional<std::int64_t> same_as;
    std::optional<quint16> teams_port;
    std::optional<std::int64_t> report;
    std::optional<std::string> to;
};

std::optional<std::uint64_t> Number(const std::string& text) {
    std::uint64_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size() || text.empty()) return {};
    return value;
}

// Reads the options Qt left; a usage error is said on standard error.
std::optional<Options> ParseOptions(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        if (arg == u"--menu") {
            options.menu = true;
            continue;
        }
        if (i + 1 >= arguments.size() ||
            (arg != u"--record" && arg != u"--seed" && arg != u"--same-as" &&
             arg != u"--teams-port" && arg != u"--report" && arg != u"--to")) {
            std::fprintf(stderr, "tarvok: argumento inesperado: %s\n\n%s",
                         Printable(arg.toStdString()).c_str(), kUsage);
            return std::nullopt;
        }
        const std::string value = arguments[++i].toStdString();
        if (arg == u"--record") {
            options.record = value;
            continue;
        }
        if (arg == u"--to") {
            options.to = value;
            continue;
        }
        const std::optional<std::uint64_t> number = Number(value);
        const bool game_id = arg == u"--same-as" || arg == u"--report";
        if (!number || (game_id && (*number == 0 || *number > INT64_MAX)) ||
            (arg == u"--teams-port" && *number > 65535)) {
            std::fprintf(stderr, "tarvok: %s precisa de um número inteiro\n\n%s",
                         arg.toStdString().c_str(), kUsage);
            return std::nullopt;
        }
        if (arg == u"--seed") {
            options.seed = *number;
        } else if (arg == u"--teams-port") {
            options.teams_port = static_cast<quint16>(*number);
        } else if (arg == u"--report") {
            options.report = static_cast<std::int64_t>(*number);
        } else {
            options.same_as = static_cast<std::int64_t>(*number);
        }
    }
    if (options.seed && options.same_as) {
        std::fprintf(stderr, "tarvok: use --seed ou --same-as, não os dois\n\n%s", kUsage);
        return std::nullopt;
    }
    if (options.report.has_value() != options.to.has_value() ||
        (options.report && (options.seed || options.same_as))) {
        std::fprintf(stderr, "tarvok: --report pede --to, e nem --seed nem --same-as\n\n%s",
                     kUsage);
        return std::nullopt;
    }
    return options;
}

// The program's icon, from the resources built into it, so that the windows show it wherever
// the program runs from.
QIcon ApplicationIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/tarvok-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/icons/tarvok-256.png"), QSize(256, 256));
    return icon;
}

// --report: the debrief of a recorded game written as a PDF, with no window. 2 with a message
// naming the culprit for a record, a game or a file that will not do.
int WriteReport(const Options& options) {
    const std::filesystem::path path =
        options.record ? std::filesystem::path(*options.record) : DefaultRecordPath();
    GameRecord::Options read;
    read.create = false;
    read.read_only = true;
    const Outcome<std::unique_ptr<GameRecord>> record = GameRecord::Open(path, read);
    if (!record) {
        std::fprintf(stderr, "tarvok: %s\n", Printable(*record.fault).c_str());
        return 2;
    }
    const Outcome<StoredGame> game = record.value->LoadGame(*options.report);
    Debrief debrief;
    Fault fault = game.fault;
    if (!fault) fault = DebriefOf(game.value, debrief);
    if (fault) {
        std::fprintf(stderr, "tarvok: %s\n", Printable(*fault).c_str());
        return 2;
    }
    QString why;
    DebriefModule* module = LoadDebriefModule(&why);
    if (module == nullptr) {
        std::fprintf(stderr, "tarvok: %s\n", why.toStdString().c_str());
        return 1;
    }
    std::unique_ptr<DebriefView> view(module->NewView(nullptr));
    view->SetDebrief(debrief, QStringLiteral("Partida %1").arg(*options.report));
    const QString written = view->WritePdf(QString::fromStdString(*options.to));
    if (!written.isEmpty()) {
        std::fprintf(stderr, "tarvok: %s\n", written.toStdString().c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    TeamServer::BeforeApplication();
    // A file-size limit makes a save fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A report is written without a screen, for scripts.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--report") qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvok"));
    const std::optional<Options> options = ParseOptions(QApplication::arguments());
    if (!options) return 2;
    SetUpApplication();
    if (options->report) return WriteReport(*options);
    QApplication::setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvok"));
    if (options->menu) {
        // Before anything reads or writes the game's files, or names the folder in the record.
        QString fault;
        if (EnterMenuFolder(&fault).isEmpty()) {
            std::fprintf(stderr, "tarvok: %s\n", fault.toStdString().c_str());
            QMessageBox::critical(nullptr, QStringLiteral("Tarvok"), fault);
            return 1;
        }
    }

    GameParameters parameters;
    ParameterFiles files;  // the working directory
    Pcg32Source source;
    SystemClock system_clock;
    std::optional<SeededClock> seeded_clock;
    if (options->seed) {
        source.Seed(*options->seed);
        seeded_clock.emplace(*options->seed);
    }
    Clock& clock = seeded_clock ? static_cast<Clock&>(*seeded_clock) : system_clock;
    QtSettingsStore settings;
    std::unique_ptr<MainWindow> window;

    // The record: a game is played unrecorded, and says so, when it cannot be had.
    const std::filesystem::path record_path =
        options->record ? std::filesystem::path(*options->record) : DefaultRecordPath();
    // A write that waits on another program's must not hold the window for long: a round not
    // written now is written at the next submit.
    GameRecord::Options record_options;
    record_options.busy_timeout = std::chrono::milliseconds(250);
    Outcome<std::unique_ptr<GameRecord>> record = GameRecord::Open(record_path, record_options);
    const QString record_fault = record ? QString() : QString::fromStdString(*record.fault);
    std::error_code no_folder;
    std::string folder = std::filesystem::current_path(no_folder).string();
    RecordedPlay::Setup recording{record.value.get(), folder,           TARVOK_VERSION,
                                  options->seed,      options->same_as, {}};

    QStringList start_notes;  // what the status bar says of the record at the start
    if (!record_fault.isEmpty()) {
        start_notes << QStringLiteral(
                           "Registro das partidas indisponível (%1); a partida não é "
                           "gravada")
                           .arg(record_fault);
    }
    // With --teams-port, the game is open to the teams from its start; the address goes to
    // standard error.
    // "Convites…" shows the teams' links and codes, whenever the game is open to them.
    const auto open_to_teams = [&] {
        QObject::connect(window.get(), &MainWindow::InvitationsRequested, window.get(),
                         [shown = window.get()] { ShowInvitations(*shown); });
        if (!options->teams_port) return;
        if (const QString fault = window->OpenToTeams(*options->teams_port); !fault.isEmpty()) {
            std::fprintf(stderr, "tarvok: a partida não foi aberta às equipes: %s\n",
                         fault.toUtf8().constData());
            window->ShowStatus(QStringLiteral("A partida não foi aberta às equipes: ") + fault);
        }
    };
    const auto open_window = [&](const QString& unsaved_fault, const StoredGame* resume) {
        window = std::make_unique<MainWindow>(parameters, files, source, clock, settings, nullptr,
                                              unsaved_fault, recording, resume);
        if (!start_notes.isEmpty()) {
            // Said after what the window says of its own start, not instead of it.
            QStringList said = start_notes;
            if (window->StatusText() != QStringLiteral("Status"))
                said.prepend(window->StatusText());
            window->ShowStatus(said.join(QStringLiteral(" · ")));
        }
        open_to_teams();
        window->show();
    };

    // A game cut short in this folder comes first.
    if (record && !options->same_as) {
        const auto cut_short = record.value->NewestUnheldInPlay(folder);
        if (!cut_short) start_notes << QString::fromStdString(*cut_short.fault);
        std::optional<Outcome<StoredGame>> loaded;
        if (cut_short && cut_short.value) loaded = record.value->LoadGame(*cut_short.value);
        if (loaded && loaded->fault) {
            start_notes << QStringLiteral("A partida interrompida não pôde ser lida (%1)")
                               .arg(QString::fromStdString(*loaded->fault));
        }
        // Every round recorded but not the end: the game is over, nothing to continue.
        if (loaded && !loaded->fault &&
            static_cast<int>(loaded->value.rounds.size()) > loaded->value.info.rounds) {
            record.value->SetState(loaded->value.id, GameState::Encerrada);
            loaded.reset();
        }
        if (loaded && !loaded->fault) {
            const Outcome<StoredGame>& game = *loaded;
            const int next_round = static_cast<int>(game.value.rounds.size());
            {
                switch (AskToResume(next_round)) {
                case ResumeAnswer::Closed:
                    return 0;
                case ResumeAnswer::NewGame:
                    record.value->SetState(*cut_short.value, GameState::Abandonada);
                    break;
                case ResumeAnswer::Continue: {
                    // The game goes on with its own chance, whatever this run was given.
                    recording.seed = game.value.info.seed;
                    recording.same_as = game.value.info.same_as;
                    seeded_clock.reset();
                    if (game.value.info.seed) {
                        source.Seed(*game.value.info.seed);
                        seeded_clock.emplace(*game.value.info.seed);
                    }
                    if (recording.same_as) {
                        const Outcome<StoredGame> repeated =
                            record.value->LoadGame(*recording.same_as);
                        if (repeated) recording.repeated_draws = AllDraws(repeated.value);
                    }
                    Clock& resumed_clock =
                        seeded_clock ? static_cast<Clock&>(*seeded_clock) : system_clock;
                    window = std::make_unique<MainWindow>(parameters, files, source, resumed_clock,
                                                          settings, nullptr, QString(), recording,
                                                          &game.value);
                    if (!start_notes.isEmpty()) window->ShowStatus(start_notes.join(u" · "));
                    open_to_teams();
                    window->show();
                    return QApplication::exec();
                }
                }
            }
        }
    }

    // Another class meets a recorded game: its parameters, saved as an OK would, and its draws.
    if (options->same_as) {
        Outcome<StoredGame> game;
        if (record) {
            game = record.value->LoadGame(*options->same_as);
        } else {
            game.fault = record.fault;
        }
        if (!game) {
            std::fprintf(stderr, "tarvok: %s\n", game.fault->c_str());
            return 2;
        }
        recording.repeated_draws = AllDraws(game.value);
        parameters.SetValues(game.value.info.parameters);
        const Fault saved = files.SaveParameters(parameters);
        open_window(saved ? QString::fromStdString(*saved) : QString(), nullptr);
        return QApplication::exec();
    }

    auto* setup = new ParametersDialog(parameters, files);  // opcao is 0: setup mode
    QObject::connect(setup, &ParametersDialog::Confirmed, [&](const QString& save_fault) {
        // A failed save loses nothing: the game starts from the values just set.
        open_window(save_fault, nullptr);
    });
    QObject::connect(setup, &ParametersDialog::Dismissed, &app, &QCoreApplication::quit);
    setup->show();
    return QApplication::exec();
}
