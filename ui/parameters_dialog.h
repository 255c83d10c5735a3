#pragma once

#include <QDialog>

#include <vector>

class QLabel;
class QScrollBar;
class QPushButton;
class ParameterFiles;
struct GameParameters;

// The parameters dialog: one horizontal scroll bar per game parameter and an OK that stores them.
// Opens in in-game mode when parameters.opcao == 1 (the rows of totoper and rods hidden, the
// current values shown), otherwise in setup mode (the values saved in the parameters file when
// the dialog can show them all, else the setup defaults, put into the parameters). Never blocks
// other windows; OK, or a close from the window system, closes and deletes it.
class ParametersDialog : public QDialog {
    Q_OBJECT

public:
    // parameters and files must outlive the dialog.
    ParametersDialog(GameParameters& parameters, ParameterFiles& files, QWidget* parent = nullptr);

signals:
    // At OK, once the values are in the parameters and both files were written or failed;
    // saveFault is empty when both were written.
    void Confirmed(const QString& saveFault);
    // Closed from the window system (its close button, Alt+F4): nothing was applied or written.
    void Dismissed();

public slots:
    // Escape does nothing: OK, the window system's close and close() end the dialog.
    void reject() override;

protected:
    // A close asked for by the window system dismisses the dialog, applying nothing.
    void closeEvent(QCloseEvent* event) override;
    // Centre the window, frame included, on its screen when it is first shown, and once more
    // when a window manager has put its frame around it.
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Restores the dialog when a window manager minimizes it anyway: it has no task-bar entry,
    // so nothing would bring it back.
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QLabel* caption;
        QLabel* value;
        QScrollBar* slider;
    };

    void Confirm();
    void CentreOnScreen();

    GameParameters& parameters_;
    ParameterFiles& files_;
    std::vector<Row> rows_;
    QPushButton* ok_ = nullptr;
    enum class Centring { NotShown, AwaitingFrame, Done };
    Centring centring_ = Centring::NotShown;
};
