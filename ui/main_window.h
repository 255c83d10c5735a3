#pragma once

#include "game_debrief.h"
#include "game_engine.h"
#include "game_ports.h"
#include "parameters_dialog.h"
#include "recorded_play.h"
#include "screen_printer.h"
#include "team_server.h"
#include "window_placement.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BoardGrid;
class QAction;
class QMenu;
class DebriefModule;
class DebriefView;
class BoardTableModel;
class HelpWindow;
class ParameterFiles;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SettingsStore;

// The character code of a key for the order-entry rule: digits and letters (upper-cased) as
// themselves, Backspace 8, Escape 27; -1 for keys that give no character.
int OrderKeyCode(const QKeyEvent& event);

// The main window "frmMain": the supply-chain drawing, the four board grids, the submit button,
// the log box, the menus and the status bar. It owns the game: building it restores the saved
// placement and zoom and starts the game. It is the game's view.
//
// The zoom magnifies the drawing and the controls, with their fonts, lines and column widths,
// in steps from 100 % (the designed layout) to 300 %: Ctrl + plus or Ctrl + =, Ctrl + minus,
// Ctrl + 0 and Ctrl + the mouse wheel. The menu bar and the status bar keep their size, and the
// controls scroll when they no longer fit the window.
class MainWindow final : public QMainWindow, public GameView {
    Q_OBJECT

public:
    // Every argument must outlive the window. unsaved_fault: why the parameters that were just
    // set could not be saved; the game then plays with the values in parameters instead of the
    // file until a later save succeeds.
    // recording: where and how the game is recorded (none: the game is not recorded). resume:
    // a recorded game in play to rebuild instead of starting a new one; it must outlive the
    // window's start.
    MainWindow(GameParameters& parameters, ParameterFiles& files, UniformSource& source,
               Clock& clock, SettingsStore& settings, QWidget* parent = nullptr,
               const QString& unsaved_fault = {},
               std::optional<RecordedPlay::Setup> recording = std::nullopt,
               const StoredGame* resume = nullptr);
    ~MainWindow() override;

    GameEngine& engine() { return engine_; }

    // What "&Fim" does: by default the process ends at once.
    void SetEndAction(std::function<void()> end) { end_ = std::move(end); }
    ScreenPrinter& printer() { return printer_; }
    // The parameters dialog while it is open.
    ParametersDialog* parametersDialog() const { return dialog_; }
    // The help window once "&Ajuda" has opened it.
    HelpWindow* helpWindow() const { return help_.get(); }

    // The zoom in percent, one of kZoomSteps.
    int ZoomPercent() const { return zoom_; }
    // Shows the controls at the step nearest to percent and keeps it in the settings.
    void SetZoomPercent(int percent);

    // Text of the first status bar panel.
    QString StatusText() const;
    void ShowStatus(const QString& text);
    // Back to the panel's fixed text.
    void ClearStatus();

    // The log box's text as the record keeps it: each line ended by CR LF.
    std::string LogText() const;
    // The record's game, once it is recorded.
    std::optional<std::int64_t> RecordedGame() const;

    // The teams' server, built with the window, listening only while the game is open to the
    // teams.
    TeamServer& teams() { return *teams_; }
    // Opens the game to the teams on the port (0: any free one; taken: the next free one), with
    // a link per team kept in the record. Returns why it could not, or an empty text.
    QString OpenToTeams(quint16 port);
    // Closes the port; the teams' pages are told so.
    void CloseToTeams();
    bool OpenToTeamsNow() const;
    // The teams' links, team 1 first: http://ADDRESS:PORT/e/TOKEN on the first address of
    // TeamServer::Addresses(); empty while the game is not open to the teams.
    QStringList TeamLinks() const;
    // Gives a team a new link; the old one stops working at once. Returns why it could not.
    QString ReplaceTeamLink(int team);
    // The limits the server opens with (its port aside); the defaults suit a classroom.
    void SetTeamsOptions(const TeamServer::Options& options) { teams_options_ = options; }
    // Whether the round is submitted by itself once every team has sent its order.
    void SetAutoSubmit(bool on);
    // The order table's model, for its marks.
    BoardTableModel& ordersModel() { return *matpri_model_; }
    // The debrief of the game in play, as far as it went: from the rounds settled in this
    // window (and those replayed when it resumed a game), recorded or not.
    Debrief LiveDebrief();
    // "Relatório da partida": opens the debrief window of the game in play, or brings it to the
    // front. Null, with the reason in the status bar, when the module cannot be loaded.
    DebriefView* OpenDebrief();
    // The debrief window of the game in play while it is open.
    DebriefView* LiveDebriefView() const;
    // Opens a recorded game's debrief, read-only, compared with another game when one is given;
    // the reason in the status bar when it cannot.
    DebriefView* OpenRecordedDebrief(std::int64_t game,
                                     std::optional<std::int64_t> compared = std::nullopt);
    // After this window closes, the program starts again in this folder with --same-as game.
    void PlayAgainAfterClose(std::int64_t game);
    std::optional<std::int64_t> PlayAgainGame() const { return play_again_; }

    void SetRoundCaption(std::string_view caption) override;
    void SetSubmitButton(std::string_view caption, bool enabled) override;
    void AppendLog(std::string_view line) override;

signals:
    // "Convites…" was chosen: the invitations window is to be shown.
    void InvitationsRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Takes Ctrl + the mouse wheel anywhere in the window, for the zoom.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The game's parameter source: the files, or the values in memory while they are unsaved.
    class ParameterSourceOfWindow final : public ParameterSource {
    public:
        explicit ParameterSourceOfWindow(ParameterFiles& files) : files_(files) {}
        Fault LoadParameters(GameParameters& parameters) override;
        Option ReadOption() override;

        bool keep_memory = false;  // the values in memory were not saved: do not replace them
        bool starting = true;
        Fault start_fault;  // why the values in memory were used to start the game

    private:
        ParameterFiles& files_;
    };

    // A control at its designed place, in twips from the top-left of the client area; with no
    // width or height it is sized to its text. The grids' font is their designed font.
    struct DesignedControl {
        QWidget* widget;
        double left, top, width, height;
        QFont font;
    };

    void BuildControls();
    void BuildZoomKeys();
    // Lays the controls out at the current zoom.
    void ApplyZoom();
    void BuildMenus();
    void BuildTeamsMenu(QAction* before);
    void TeamOrderAccepted(int team, const OrderRow& texts, const QString& address);
    // Submits the round, once the events in hand are done, when the option says so and every
    // team has sent its order.
    void SubmitWhenEveryTeamHasSent();
    // The orders the teams sent for the current round of a resumed game, back in their rows.
    void RestoreTeamOrders();
    // The count of orders received, in the status bar, while the game is open to the teams.
    void ShowTeamCount();
    void UpdateTeamsMenu();
    void BuildStatusBar();
    void StartGame();
    void ResumeGame(const StoredGame& game);
    // Says that the record could not be written, when it could not.
    void ShowRecordFault(const Fault& fault);
    void Submit();
    void PrintScreen();
    QString LiveTitle() const;
    void OpenPastGames();
    void ExportSheet();
    void PrintDebrief();
    // The debrief's module, loaded on first use; null, and the reason in the status bar, when
    // it cannot be loaded.
    DebriefModule* DebriefModuleOrStatus();
    // The record the game is kept in; null, saying why in the status bar, when there is none.
    GameRecord* RecordOrSay();
    // Starts the run asked for by PlayAgainAfterClose, once.
    void StartPlayAgain();
    void OpenParameters();
    // Builds the help window at the first call, which loads the help; later calls raise it.
    void OpenHelp();
    void ParametersConfirmed(const QString& save_fault);
    bool OrderKey(const QKeyEvent& event);

    GameParameters& parameters_;
    ParameterFiles& files_;
    SettingsStore& settings_;
    ParameterSourceOfWindow source_;
    std::unique_ptr<RecordedPlay> play_;
    GameEngine engine_;
    ScreenPrinter printer_;
    std::function<void()> end_;
    QPointer<ParametersDialog> dialog_;
    std::unique_ptr<HelpWindow> help_;
    QMargins frame_;  // between the stored placement and the client area

    WindowPlacement restored_;  // as read from the settings
    QRect restored_frame_;      // where that placement put the frame, in pixels
    int zoom_ = 100;
    int wheel_ = 0;  // mouse wheel turns towards the next zoom step, in eighths of a degree

    QWidget* client_ = nullptr;  // holds the controls
    std::vector<DesignedControl> designed_;

    std::unique_ptr<BoardTableModel> demanda_model_;
    std::unique_ptr<BoardTableModel> matpri_model_;
    std::unique_ptr<BoardTableModel> proaca_model_;
    std::unique_ptr<BoardTableModel> quanto_model_;
    BoardGrid* demanda_ = nullptr;
    BoardGrid* matpri_ = nullptr;
    BoardGrid* proaca_ = nullptr;
    BoardGrid* quanto_ = nullptr;
    QLabel* numrod_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPlainTextEdit* cri_ = nullptr;
    QLabel* status_ = nullptr;
    QString unsaved_message_;  // what the panel says while values that were not saved are in play
    QLabel* date_ = nullptr;
    QLabel* time_ = nullptr;

    std::unique_ptr<TeamServer> teams_;
    TeamServer::Options teams_options_;
    quint16 teams_port_ = 8080;  // asked for when the game is opened to the teams from the menu
    QMenu* teams_menu_ = nullptr;
    QAction* teams_open_ = nullptr;
    QAction* teams_invites_ = nullptr;
    QAction* teams_replace_ = nullptr;
    QAction* teams_auto_ = nullptr;
    RoundTally tally_;  // every round settled, for the debrief; its last costs on the board
    QPointer<QWidget> debrief_window_;
    DebriefView* debrief_view_ = nullptr;  // debrief_window_'s, while it lives
    std::optional<std::int64_t> play_again_;
    std::optional<std::int64_t> resumed_game_;  // resumed and not tallied yet
};
