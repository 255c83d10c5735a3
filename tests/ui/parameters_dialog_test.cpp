/*
 * Drives ParametersDialog against a record held in the test and a ParameterFiles rooted in one
 * temporary directory. init empties that directory of tarvok.dat and tarvok.opt before every test.
 * Open hands the dialog the member parameters_, so each test can read what the dialog put in the
 * record on opening and on OK. The dialog deletes itself on OK or on a window-system close;
 * dialog_ is a QPointer that goes null then, and the deferred deletes are flushed so that this can
 * be checked at once. The tests cover the sixteen rows, setup mode against in-game mode (chosen by
 * opcao), reading and writing the files, slider steps, focus, window form and write faults.
 */
#include "parameters_dialog.h"
#include "app_info.h"
#include "game_parameters.h"
#include "parameter_files.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <map>
#include <memory>

namespace {

// Sixteen CRLF lines in the order of kValueLabels, each non-negative value with a leading space.
// It matches kDefaultsShown value for value and is what OK writes in setup mode.
const QByteArray kDefaultsFile =
    " 1\r\n 5\r\n 3\r\n 2\r\n 1\r\n 5\r\n 60\r\n 80\r\n 1\r\n 5\r\n 1\r\n 2\r\n 3\r\n 5\r\n 4\r\n "
    "6\r\n";

// Value label names in the order of the parameters file.
const QStringList kValueLabels = {"ta", "ae", "ro",  "fe",  "hi",  "fi",  "fa", "pr",
                                  "te", "cr", "cra", "crr", "crf", "crh", "op", "rs"};

// A course's own parameters, every one away from its default, at the ends of some ranges.
const QByteArray kCourseFile =
    " 0\r\n 20\r\n 0\r\n 7\r\n 9\r\n 30\r\n 200\r\n 120\r\n-3\r\n 0\r\n 100\r\n 15\r\n 25\r\n"
    " 35\r\n 99\r\n 2\r\n";
// What the value labels show for kCourseFile. A negative value such as -3 is written in the file
// without the leading space.
const QStringList kCourseShown = {"0",  "20", "0",   "7",  "9",  "30", "200", "120",
                                  "-3", "0",  "100", "15", "25", "35", "99",  "2"};
const QStringList kDefaultsShown = {"1", "5", "3", "2", "1", "5", "60", "80",
                                    "1", "5", "1", "2", "3", "5", "4",  "6"};

// The course's file with one line replaced (0-based).
QByteArray CourseFileWith(int line, const char* text) {
    QList<QByteArray> lines = kCourseFile.split('\n');
    lines[line] = QByteArray(text) + '\r';
    return lines.join('\n');
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // A failing QVERIFY here returns from this helper only: the failure is recorded, but the
    // calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The close that a window manager asks for (a close button, Alt+F4), as it reaches the window.
void CloseFromWindowSystem(QWidget* widget) {
    QCloseEvent event;
    // Marking the event spontaneous makes it look like it came from the window system. That lets
    // the dialog tell it apart from close() called in code.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Sent to the QWindow and not to the widget, as a platform close arrives. The widget must
    // already be shown, or windowHandle has nothing to return.
    QCoreApplication::instance()->notify(widget->windowHandle(), &event);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // The marker keeps a missing file distinct from an empty one in a QCOMPARE.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A game in play: every field distinct, so that a value written to the wrong line shows.
GameParameters InGameParameters() {
    GameParameters p;
    // Values in file order. opcao 1 opens the in-game mode, and rodada is kept to show that OK
    // leaves it alone.
    p.SetValues({0, 7, 6, 4, 3, 10, 120, 150, -2, 15, 20, 25, 30, 35, 1, 2});
    p.opcao = 1;
    p.rodada = 2;
    return p;
}

// The style's picture of a scroll bar, to find its arrows, track and thumb as a user sees them.
QStyleOptionSlider ScrollBarOption(const QScrollBar* bar) {
    // Fills the option the way a scroll bar describes itself to its style, so subControlRect
    // returns the rectangles the bar actually paints and reacts to.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    // Without this flag a style lays the parts out as for a vertical bar.
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return option;
}

QRect SubControl(const QScrollBar* bar, QStyle::SubControl part) {
    const QStyleOptionSlider option = ScrollBarOption(bar);
    // The rectangle is in the bar's own coordinates, ready for mouse events sent to the bar.
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

}  // namespace

class ParametersDialogTest : public QObject {
    Q_OBJECT

private:
    // Created once for the whole run; init removes its two files so that every test starts with
    // neither file present.
    QTemporaryDir dir_;
    GameParameters parameters_;
    std::unique_ptr<ParameterFiles> files_;
    // Goes null when the dialog deletes itself, so cleanup's delete is then a no-op and tests can
    // check isNull.
    QPointer<ParametersDialog> dialog_;

    // The dialog gets parameters_ and not the argument, so the record it changes is the one the
    // tests inspect afterwards. With no parent it opens as its own window.
    ParametersDialog* Open(const GameParameters& parameters) {
        parameters_ = parameters;
        dialog_ = new ParametersDialog(parameters_, *files_);
        return dialog_;
    }
    QLabel* Label(const QString& name) { return dialog_->findChild<QLabel*>(name); }
    QScrollBar* Slider(const QString& name) { return dialog_->findChild<QScrollBar*>(name); }
    QString FilePath(const char* name) { return dir_.filePath(QLatin1String(name)); }
    void ClickOk() {
        QTest::mouseClick(dialog_->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        // OK ends in a deferred delete. Flushing it here deletes the dialog before the next check,
        // so dialog_ is already null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase() {
        // Any widget asking for that family gets a font found on common Linux systems, so the
        // text-width check in rowsOfSetupMode measures a real font.
        QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
        QVERIFY(dir_.isValid());
    }
    void init() {
        files_ = std::make_unique<ParameterFiles>(dir_.path().toStdString());
        QFile::remove(FilePath("tarvok.dat"));
        QFile::remove(FilePath("tarvok.opt"));
    }
    void cleanup() { delete dialog_; }

    // One row per parameter, in the order of the parameters file.
    void rowsOfSetupMode_data() {
        QTest::addColumn<QString>("captionName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<QString>("sliderName");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("largeStep");
        QTest::addColumn<QString>("shown");

        // Slider names are usually the value name doubled; the "rs" row's slider is named "noro".
        QTest::newRow("taxa") << "Label1"
                              << "Taxa de Juros % / período ="
                              << "ta"
                              << "tata" << 0 << 10 << 10 << "1";
        QTest::newRow("aereo") << "Label2"
                               << "Custo aéreo $ / trajeto ="
                               << "ae"
                               << "aeae" << 0 << 20 << 5 << "5";
        QTest::newRow("rodo") << "Label3"
                              << "Custo rodoviário $ / trajeto ="
                              << "ro"
                              << "roro" << 0 << 20 << 5 << "3";
        QTest::newRow("ferro") << "Label4"
                               << "Custo ferroviário $ / trajeto ="
                               << "fe"
                               << "fefe" << 0 << 20 << 1 << "2";
        QTest::newRow("hidro") << "Label5"
                               << "Custo hidroviário $ / trajeto ="
                               << "hi"
                               << "hihi" << 0 << 20 << 1 << "1";
        QTest::newRow("fixo") << "Label6"
                              << "Custo fixo $ / trajeto ="
                              << "fi"
                              << "fifi" << 0 << 30 << 5 << "5";
        QTest::newRow("falta") << "Label13"
                               << "Custo da falta $ / unidade ="
                               << "fa"
                               << "fafa" << 0 << 200 << 5 << "60";
        QTest::newRow("preco") << "Label7"
                               << "Preço do produto $ / unidade ="
                               << "pr"
                               << "prpr" << 0 << 200 << 50 << "80";
        QTest::newRow("tend") << "Label8"
                              << "Tendência  % / período ="
                              << "te"
                              << "tete" << -5 << 5 << 1 << "1";
        QTest::newRow("crise") << "Label12"
                               << "Probab. crise demanda  %="
                               << "cr"
                               << "crcr" << 0 << 100 << 5 << "5";
        QTest::newRow("cria") << "Label10"
                              << "Probab. crise aérea  %="
                              << "cra"
                              << "cracra" << 0 << 100 << 5 << "1";
        QTest::newRow("crir") << "Label14"
                              << "Probab. crise rodoviária  %="
                              << "crr"
                              << "crrcrr" << 0 << 100 << 5 << "2";
        QTest::newRow("crif") << "Label17"
                              << "Probab. crise ferroviária  %="
                              << "crf"
                              << "crfcrf" << 0 << 100 << 5 << "3";
        QTest::newRow("crih") << "Label19"
                              << "Probab. crise hidroviária  %="
                              << "crh"
                              << "crhcrh" << 0 << 100 << 5 << "5";
        QTest::newRow("totoper") << "Label16"
                                 << "no. de operadores (um) ="
                                 << "op"
                                 << "opop" << 1 << 99 << 5 << "4";
        QTest::newRow("rods") << "Label9"
                              << "no. de rodadas (um) ="
                              << "rs"
                              << "noro" << 2 << 99 << 5 << "6";
    }
    void rowsOfSetupMode() {
        QFETCH(QString, captionName);
        QFETCH(QString, caption);
        QFETCH(QString, valueName);
        QFETCH(QString, sliderName);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, largeStep);
        QFETCH(QString, shown);

        // A default record is not in-game, so the dialog opens in setup mode. The values come from
        // the setup defaults, since init left no tarvok.dat.
        GameParameters empty;
        Open(empty)->show();
        QLabel* captionLabel = Label(captionName);
        QLabel* value = Label(valueName);
        QScrollBar* slider = Slider(sliderName);
        QVERIFY(captionLabel && value && slider);
        QCOMPARE(captionLabel->text(), caption);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        // At left 4440 twips and the row's top, 1100 x 375 twips.
        const int top = 480 * static_cast<int>(kValueLabels.indexOf(valueName));
        const auto twipsX = [&](int twips) {
            // There are 1440 twips to an inch, so at 96 dpi 4440 twips is 296 px and 1100 twips
            // rounds to 73 px.
            return qRound(twips * dialog_->logicalDpiX() / 1440.0);
        };
        const auto twipsY = [&](int twips) {
            return qRound(twips * dialog_->logicalDpiY() / 1440.0);
        };
        QCOMPARE(slider->geometry(), QRect(twipsX(4440), twipsY(top), twipsX(1100), twipsY(375)));
        // Without tracking, a dragged thumb changes the value only on release;
        // labelFollowsADraggedThumbOnlyOnRelease relies on this.
        QVERIFY(!slider->hasTracking());
        QCOMPARE(slider->minimum(), minimum);
        QCOMPARE(slider->maximum(), maximum);
        QCOMPARE(slider->singleStep(), 1);
        QCOMPARE(slider->pageStep(), largeStep);
        QCOMPARE(value->text(), shown);
        QCOMPARE(slider->value(), shown.toInt());
        QVERIFY(captionLabel->isVisible() && value->isVisible() && slider->isVisible());
        // The setup defaults are in the record as soon as the dialog is open.
        const auto row = static_cast<std::size_t>(kValueLabels.indexOf(valueName));
        QCOMPARE(parameters_.Values()[row], GameParameters::SetupDefaults().Values()[row]);
        // The caption stays clear of its value label, and the value fits inside its box.
        QVERIFY2(captionLabel->geometry().right() < value->geometry().left(), qPrintable(caption));
        // Strictly less, so the text is not clipped at the label's edge.
        QVERIFY(value->fontMetrics().horizontalAdvance(value->text()) <
                value->contentsRect().width());
    }

    void okInSetupModeWritesTheDefaultFiles() {
        GameParameters loaded = InGameParameters();
        // The game values in this record must all be ignored: setup mode shows and writes the
        // defaults.
        loaded.opcao = 0;  // anything but 1 opens the setup mode
        Open(loaded)->show();
        QSignalSpy confirmed(dialog_.data(), &ParametersDialog::Confirmed);
        ClickOk();
        QCOMPARE(confirmed.count(), 1);
        // An empty string in Confirmed means that both writes succeeded.
        QCOMPARE(confirmed.at(0).at(0).toString(), QString());
        QCOMPARE(ReadAll(FilePath("tarvok.dat")), kDefaultsFile);
        // OK in setup mode also writes the option file and sets opcao to 1, while rodada keeps the
        // record's 2.
        QCOMPARE(ReadAll(FilePath("tarvok.opt")), QByteArray("1\r\n"));
        QCOMPARE(parameters_.Values(), GameParameters::SetupDefaults().Values());
        QCOMPARE(parameters_.opcao, 1.0);
        QCOMPARE(parameters_.rodada, 2);
        QVERIFY(dialog_.isNull());
    }

    // The setup dialog starts from the working folder's file when it reads whole and every value
    // is one its slider takes once rounded; from the setup defaults otherwise. Its OK then writes
    // the values shown.
    void setupStartsFromTheSavedFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("as the dialog wrote it") << kCourseFile << kCourseShown << kCourseFile;
        QByteArray bare = kCourseFile;
        // Each CRLF becomes a blank and a bare LF, so every line carries a trailing space and no
        // carriage return.
        bare.replace("\r\n", " \n");
        QTest::newRow("line feeds and blanks after") << bare << kCourseShown << kCourseFile;
        // Anything after the sixteenth line is ignored, and OK writes only sixteen lines.
        QTest::newRow("a seventeenth line") << kCourseFile + "# curso B\r\n"
                                            << kCourseShown << kCourseFile;
        QStringList rounded = kCourseShown;
        rounded[0] = "10";
        // 10.4 rounds to 10, the top of the rate's 0 to 10 range, so the file is accepted and
        // saved as " 10".
        QTest::newRow("rounds into its range")
            << CourseFileWith(0, " 10.4") << rounded << CourseFileWith(0, " 10");
        rounded = kCourseShown;
        rounded[8] = "-5";
        QTest::newRow("rounds into its range below")
            << CourseFileWith(8, "-5.4") << rounded << CourseFileWith(8, "-5");
        QTest::newRow("missing") << QByteArray() << kDefaultsShown << kDefaultsFile;
        // Cutting at the last " 2\r\n" drops the final line and leaves fifteen. A short file is
        // rejected whole, not filled in.
        QTest::newRow("fifteen lines") << kCourseFile.left(kCourseFile.lastIndexOf(" 2\r\n"))
                                       << kDefaultsShown << kDefaultsFile;
        // 10.5 rounds to 11, beyond the rate's maximum of 10, so the whole file gives way to the
        // defaults. In-game values, by contrast, are clamped.
        QTest::newRow("rounds out of its range")
            << CourseFileWith(0, " 10.5") << kDefaultsShown << kDefaultsFile;
        QTest::newRow("price above")
            << CourseFileWith(7, " 201") << kDefaultsShown << kDefaultsFile;
        QTest::newRow("trend below") << CourseFileWith(8, "-6") << kDefaultsShown << kDefaultsFile;
        // Operators must be at least 1 and rounds at least 2, so 0 and 1.4 (rounding to 1) both
        // reject the file.
        QTest::newRow("no operators")
            << CourseFileWith(14, " 0") << kDefaultsShown << kDefaultsFile;
        QTest::newRow("one round") << CourseFileWith(15, " 1.4") << kDefaultsShown << kDefaultsFile;
        // A number beyond what a double holds rejects the file like any other unusable value.
        QTest::newRow("too large a number")
            << CourseFileWith(3, " 1e400") << kDefaultsShown << kDefaultsFile;
    }
    void setupStartsFromTheSavedFile() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, written);
        // An empty file column means no file at all, since init already removed tarvok.dat.
        if (!file.isEmpty()) WriteFile(FilePath("tarvok.dat"), file);
        GameParameters empty;
        Open(empty)->show();
        for (int i = 0; i < kValueLabels.size(); ++i) {
            QCOMPARE(Label(kValueLabels[i])->text(), shown[i]);
            // The values shown are in the record as soon as the dialog is open.
            QCOMPARE(parameters_.Values()[static_cast<std::size_t>(i)], shown[i].toDouble());
        }
        ClickOk();
        QCOMPARE(ReadAll(FilePath("tarvok.dat")), written);
        QCOMPARE(ReadAll(FilePath("tarvok.opt")), QByteArray("1\r\n"));
    }

    // Closing the dialog from the window system (its close button, Alt+F4) ends it without
    // applying or writing anything, whatever its sliders show: at the start the program then
    // ends, during a game the game goes on as it was.
    void closeFromTheWindowSystemAppliesNothing_data() {
        QTest::addColumn<double>("opcao");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("setup, no file") << 0.0 << QByteArray();
        QTest::newRow("setup, a saved file") << 0.0 << kCourseFile;
        QTest::newRow("in game") << 1.0 << kDefaultsFile;
    }
    void closeFromTheWindowSystemAppliesNothing() {
        QFETCH(double, opcao);
        QFETCH(QByteArray, file);
        if (!file.isEmpty()) WriteFile(FilePath("tarvok.dat"), file);
        GameParameters p = InGameParameters();
        p.opcao = opcao;
        Open(p)->show();
        // Exposure is needed both for windowHandle, used by CloseFromWindowSystem, and for the key
        // event to reach the slider.
        QVERIFY(QTest::qWaitForWindowExposed(dialog_));
        // Taken after opening: in setup mode the dialog has already put its starting values in the
        // record.
        const auto opened = parameters_.Values();
        QSignalSpy confirmed(dialog_.data(), &ParametersDialog::Confirmed);
        QSignalSpy dismissed(dialog_.data(), &ParametersDialog::Dismissed);
        QTest::keyClick(Slider("tata"), Qt::Key_Right);
        // An arrow key changes the value and label at once. The record holds the shown values from
        // the moment of opening, so taxa plus 1 is the expected text in every row: 1, 2 or 1.
        QCOMPARE(Label("ta")->text(), QString::number(parameters_.taxa + 1));

        CloseFromWindowSystem(dialog_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog_.isNull());
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(confirmed.count(), 0);
        // Compared with the values at opening, not with p: the arrow press never reaches the
        // record.
        QCOMPARE(parameters_.Values(), opened);
        QCOMPARE(parameters_.opcao, opcao);
        // The parameters file must be left exactly as this row set it up, including absent.
        QCOMPARE(ReadAll(FilePath("tarvok.dat")), file.isEmpty() ? "<missing>" : file);
        // The option file is written only by OK.
        QVERIFY(!QFile::exists(FilePath("tarvok.opt")));
    }

    void inGameModeHidesTheLastTwoRowsAndWritesThemBack() {
        // During a game the dialog shows the values in play, not those of the file.
        WriteFile(FilePath("tarvok.dat"), kCourseFile);
        Open(InGameParameters())->show();
        // In game, the operators and rounds rows are hidden: their captions, value labels and
        // sliders.
        for (const char* name : {"Label16", "op", "opop", "Label9", "rs", "noro"}) {
            QWidget* widget = dialog_->findChild<QWidget*>(name);
            QVERIFY2(widget && widget->isHidden(), name);
        }
        const QStringList shown = {"0",  "7",  "6",  "4",  "3",  "10", "120", "150",
                                   "-2", "15", "20", "25", "30", "35", "1",   "2"};
        for (int i = 0; i < kValueLabels.size(); ++i)
            QCOMPARE(Label(kValueLabels[i])->text(), shown[i]);
        // Checks that the dialog is really on screen, so the isHidden checks above mean hidden
        // rows and not an unshown window.
        QVERIFY(Label("ta")->isVisible());

        QTest::keyClick(Slider("aeae"), Qt::Key_Right);
        QCOMPARE(parameters_.aereo, 7.0);  // only OK changes the record
        ClickOk();
        // Only aereo changed, from 7 to 8. The hidden rows are written back with the record's own
        // 1 and 2.
        QCOMPARE(ReadAll(FilePath("tarvok.dat")),
                 QByteArray(" 0\r\n 8\r\n 6\r\n 4\r\n 3\r\n 10\r\n 120\r\n 150\r\n-2\r\n 15\r\n"
                            " 20\r\n 25\r\n 30\r\n 35\r\n 1\r\n 2\r\n"));
        QCOMPARE(parameters_.aereo, 8.0);
        QCOMPARE(parameters_.totoper, 1.0);
        QCOMPARE(parameters_.rods, 2.0);
        QCOMPARE(parameters_.rodada, 2);
    }

    // Only a hand-edited parameters file holds values a slider cannot take: they are rounded to
    // whole numbers and kept within the slider's range, shown and saved that way.
    void valuesOutsideASliderAreBroughtInside_data() {
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<double>("field");
        QTest::addColumn<QString>("shown");
        QTest::newRow("price above") << "pr" << 250.0 << "200";
        QTest::newRow("trend below") << "te" << -9.0 << "-5";
        QTest::newRow("rate not whole") << "ta" << 2.4 << "2";
        // Halves round away from zero, so 2.5 shows 3 and -2.5 shows -3.
        QTest::newRow("half rounds up") << "ta" << 2.5 << "3";
        QTest::newRow("negative half") << "te" << -2.5 << "-3";
        // Hidden rows are clamped too: 150 becomes 99 operators, and 0 becomes 2 rounds.
        QTest::newRow("hidden operators") << "op" << 150.0 << "99";
        QTest::newRow("hidden rounds") << "rs" << 0.0 << "2";
    }
    void valuesOutsideASliderAreBroughtInside() {
        QFETCH(QString, valueName);
        QFETCH(double, field);
        QFETCH(QString, shown);
        GameParameters p = InGameParameters();
        const auto row = static_cast<std::size_t>(kValueLabels.indexOf(valueName));
        *p.Fields()[row] = field;
        // Not shown: the labels are filled when the dialog is constructed.
        Open(p);
        QCOMPARE(Label(valueName)->text(), shown);
        ClickOk();
        QCOMPARE(parameters_.Values()[row], shown.toDouble());
    }

    // One press of a key, one real click on an arrow button or in the track beside the thumb,
    // or one turn of the wheel. Arrows, arrow keys and the wheel step by 1, the track and
    // PageUp/PageDown by the row's large step; the value stops at the ends.
    void sliderSteps_data() {
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("shownAfterEachPress");
        QTest::newRow("price track right from 0")
            << "pr" << 0.0 << "track right" << QStringList{"50", "100", "150", "200"};
        // From 80 the page steps of 50 give 130 and 180, then stop at 200 rather than 230.
        QTest::newRow("price track right from 80")
            << "pr" << 80.0 << "track right" << QStringList{"130", "180", "200"};
        QTest::newRow("price track left from 130")
            << "pr" << 130.0 << "track left" << QStringList{"80", "30", "0"};
        QTest::newRow("price page up from 0")
            << "pr" << 0.0 << "PageUp" << QStringList{"50", "100", "150", "200", "200"};
        QTest::newRow("price page up from 80")
            << "pr" << 80.0 << "PageUp" << QStringList{"130", "180", "200"};
        QTest::newRow("price page down from 130")
            << "pr" << 130.0 << "PageDown" << QStringList{"80", "30", "0", "0"};
        QTest::newRow("trend right arrow from 1")
            << "te" << 1.0 << "right arrow" << QStringList{"2", "3"};
        QTest::newRow("trend left arrow from 2") << "te" << 2.0 << "left arrow" << QStringList{"1"};
        QTest::newRow("trend left arrow at -5")
            << "te" << -5.0 << "left arrow" << QStringList{"-5", "-5"};
        QTest::newRow("trend right arrow at 5") << "te" << 5.0 << "right arrow" << QStringList{"5"};
        QTest::newRow("trend left at -5") << "te" << -5.0 << "Left" << QStringList{"-5"};
        QTest::newRow("trend page down at -5") << "te" << -5.0 << "PageDown" << QStringList{"-5"};
        QTest::newRow("trend right from -5") << "te" << -5.0 << "Right" << QStringList{"-4", "-3"};
        // The rate's large step of 10 covers its whole range in one press.
        QTest::newRow("rate track right") << "ta" << 0.0 << "track right" << QStringList{"10"};
        QTest::newRow("rate page up") << "ta" << 0.0 << "PageUp" << QStringList{"10", "10"};
        QTest::newRow("rail track right") << "fe" << 19.0 << "track right" << QStringList{"20"};
        // A step of 5 from 7 gives 2; a second page down would give -3 and is held at 0.
        QTest::newRow("air crisis track left") << "cra" << 7.0 << "track left" << QStringList{"2"};
        QTest::newRow("air crisis page down")
            << "cra" << 7.0 << "PageDown" << QStringList{"2", "0"};
        // A notch of the wheel is one small step, whatever the desktop scrolls a notch.
        QTest::newRow("price wheel up from 80")
            << "pr" << 80.0 << "wheel up" << QStringList{"81", "82"};
        QTest::newRow("price wheel down from 1")
            << "pr" << 1.0 << "wheel down" << QStringList{"0", "0"};
        QTest::newRow("air crisis wheel down from 7")
            << "cra" << 7.0 << "wheel down" << QStringList{"6", "5", "4"};
        QTest::newRow("trend wheel up at 5") << "te" << 5.0 << "wheel up" << QStringList{"5"};
        // 60 is half of the standard 120 per notch. The first half-notch changes nothing, and the
        // second completes a notch and moves 7 to 8.
        QTest::newRow("air crisis half notches up")
            << "cra" << 7.0 << "half notch up" << QStringList{"7", "8", "8", "9"};
    }
    void sliderSteps() {
        QFETCH(QString, valueName);
        QFETCH(double, start);
        QFETCH(QString, press);
        QFETCH(QStringList, shownAfterEachPress);
        const std::map<QString, Qt::Key> keys = {{"Left", Qt::Key_Left},
                                                 {"Right", Qt::Key_Right},
                                                 {"PageUp", Qt::Key_PageUp},
                                                 {"PageDown", Qt::Key_PageDown}};
        const std::map<QString, QStyle::SubControl> parts = {
            {"left arrow", QStyle::SC_ScrollBarSubLine},
            {"right arrow", QStyle::SC_ScrollBarAddLine},
            {"track left", QStyle::SC_ScrollBarSubPage},
            {"track right", QStyle::SC_ScrollBarAddPage}};
        const auto row = static_cast<std::size_t>(kValueLabels.indexOf(valueName));
        GameParameters p = InGameParameters();
        *p.Fields()[row] = start;
        Open(p)->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_));
        // Every row in this data uses a doubled value name for its slider, which does not hold for
        // "rs".
        QScrollBar* slider = Slider(valueName + valueName);
        QLabel* value = Label(valueName);
        QVERIFY(slider && value);
        QCOMPARE(value->text(), QString::number(start));
        const std::map<QString, int> wheel = {
            {"wheel up", 120}, {"wheel down", -120}, {"half notch up", 60}};
        for (const QString& expected : shownAfterEachPress) {
            if (keys.contains(press)) {
                QTest::keyClick(slider, keys.at(press));
            } else if (wheel.contains(press)) {
                const QPointF at = slider->rect().center();
                // Only the angle delta is set, vertical, with no pixel delta and no inversion. The
                // event goes straight to the slider, without depending on the mouse position.
                QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, wheel.at(press)),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(slider, &event);
            } else {
                // Where the style draws that part now: the track beside the thumb moves with it.
                const QRect part = SubControl(slider, parts.at(press));
                QVERIFY2(!part.isEmpty(), qPrintable(press));
                QTest::mouseClick(slider, Qt::LeftButton, {}, part.center());
            }
            QCOMPARE(value->text(), expected);
        }
        ClickOk();
        // The record takes the last shown value only through OK.
        QCOMPARE(parameters_.Values()[row], shownAfterEachPress.last().toDouble());
    }

    // While the thumb is dragged the label keeps the old value; letting go shows the new one.
    void labelFollowsADraggedThumbOnlyOnRelease() {
        GameParameters p = InGameParameters();
        // Starting at 0, the bottom of falta's 0 to 200 range, puts the thumb at the left end, so
        // dragging to the middle moves it well above 50.
        p.falta = 0;
        Open(p)->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_));
        QScrollBar* slider = Slider("fafa");
        const QRect handle = SubControl(slider, QStyle::SC_ScrollBarSlider);
        QVERIFY(!handle.isEmpty());
        QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
        QVERIFY(slider->isSliderDown());
        // The move carries the left button as held but no button as the cause, as a real drag
        // does.
        QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() / 2, handle.center().y()),
                         slider->mapToGlobal(QPointF(slider->width() / 2, handle.center().y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        QVERIFY(slider->sliderPosition() > 50);
        // While the button is down, sliderPosition moves but the value and the label stay put.
        QCOMPARE(Label("fa")->text(), QString("0"));
        QTest::mouseRelease(slider, Qt::LeftButton, {},
                            QPoint(slider->width() / 2, handle.center().y()));
        QCOMPARE(Label("fa")->text(), QString::number(slider->sliderPosition()));
        QVERIFY(Label("fa")->text() != "0");
        // No OK was pressed, so the record keeps 0 even though the label changed.
        QCOMPARE(parameters_.falta, 0.0);
    }

    // Focus starts on OK and Tab walks the visible sliders in their own order.
    void focusOrder_data() {
        QTest::addColumn<double>("opcao");
        QTest::addColumn<QStringList>("order");
        // Focus starts on and wraps back to OK. The order is the sliders' own: crcr and fafa come
        // after noro, not in file order.
        const QStringList all = {"OKButton", "tata",   "aeae",   "roro",   "fefe",   "hihi",
                                 "fifi",     "prpr",   "tete",   "opop",   "noro",   "crcr",
                                 "fafa",     "cracra", "crrcrr", "crfcrf", "crhcrh", "OKButton"};
        QStringList inGame = all;
        inGame.removeAll("opop");
        inGame.removeAll("noro");
        QTest::newRow("setup") << 0.0 << all;
        QTest::newRow("in game") << 1.0 << inGame;
    }
    void focusOrder() {
        QFETCH(double, opcao);
        QFETCH(QStringList, order);
        GameParameters p = InGameParameters();
        p.opcao = opcao;
        Open(p)->show();
        // Only an active window has a focus widget; without this focusWidget could be null.
        QVERIFY(QTest::qWaitForWindowActive(dialog_));
        QStringList visited = {QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, order);
    }

    void windowIsAFixedCentredNonModalDialog() {
        Open(InGameParameters())->show();
        QCOMPARE(dialog_->objectName(), QString("Dialog"));
        QCOMPARE(dialog_->windowTitle(),
                 QString("TarVok parâmetros - KDRV - ") + QString::fromUtf8(kWebAddress));
        const Qt::WindowFlags flags = dialog_->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        // A close button, and no button to minimize or maximize it. (Qt gives every window with
        // a button a system menu hint too.)
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        for (Qt::WindowType absent : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                      Qt::WindowContextHelpButtonHint}) {
            QVERIFY(!flags.testFlag(absent));
        }
        QVERIFY(!dialog_->isModal());
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
        const QRect screen = dialog_->screen()->geometry();
        // Up to one pixel off is allowed, since centring an odd difference in size has to round.
        QVERIFY(qAbs(dialog_->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(dialog_->frameGeometry().center().y() - screen.center().y()) <= 1);
        // The client area is 6660 x 7650 twips.
        QCOMPARE(dialog_->width(), qRound(6660 * dialog_->logicalDpiX() / 1440.0));
        QCOMPARE(dialog_->height(), qRound(7650 * dialog_->logicalDpiY() / 1440.0));

        // Escape is no way out: only OK, the window system's close, or closing the main window
        // ends the dialog.
        QTest::keyClick(dialog_, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog_.isNull() && dialog_->isVisible());
        // close() from code also ends the dialog; init left no tarvok.dat, and none may appear.
        dialog_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog_.isNull());
        QVERIFY(!QFile::exists(FilePath("tarvok.dat")));
    }

    // A window manager may offer to minimize the dialog even though it asks for no such button;
    // with no task-bar entry nothing would bring it back, so it restores itself. Minimized
    // together with its main window, it waits to come back with it.
    void minimizedDialogComesBack_data() {
        QTest::addColumn<bool>("ownerMinimized");
        QTest::addColumn<bool>("staysMinimized");
        QTest::newRow("dialog alone") << false << false;
        QTest::newRow("with its main window") << true << true;
    }
    void minimizedDialogComesBack() {
        QFETCH(bool, ownerMinimized);
        QFETCH(bool, staysMinimized);
        // A stack owner: deleting it at the end of the test deletes the dialog too, and dialog_
        // then reads null for cleanup.
        QWidget owner;
        owner.show();
        parameters_ = InGameParameters();
        dialog_ = new ParametersDialog(parameters_, *files_, &owner);
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_));
        // The owner is minimized first, so the dialog can see that its main window is gone too.
        if (ownerMinimized) owner.setWindowState(Qt::WindowMinimized);
        dialog_->setWindowState(Qt::WindowMinimized);
        // Gives the state change time to be handled and, for a lone dialog, undone.
        QTest::qWait(50);
        QCOMPARE(dialog_->isMinimized(), staysMinimized);
        QVERIFY(dialog_->isVisible());
    }

    // A file that cannot be written still leaves the values in the record, and says why.
    void okWithASaveFaultKeepsTheValuesAndReportsIt_data() {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QByteArray>("parametersFile");
        // With tarvok.dat blocked, no parameters file is left once the folder is removed. With
        // tarvok.opt blocked, the defaults still reach tarvok.dat.
        QTest::newRow("parameters file") << "tarvok.dat" << QByteArray("<missing>");
        QTest::newRow("option file") << "tarvok.opt" << kDefaultsFile;
    }
    void okWithASaveFaultKeepsTheValuesAndReportsIt() {
        QFETCH(QString, blocked);
        QFETCH(QByteArray, parametersFile);
        // A folder in the file's place cannot be replaced, whoever runs the test.
        QVERIFY(QDir(dir_.path()).mkdir(blocked));
        GameParameters empty;
        Open(empty)->show();
        QSignalSpy confirmed(dialog_.data(), &ParametersDialog::Confirmed);
        ClickOk();
        // Removed before reading, so ReadAll sees a missing file and the next test's init, which
        // removes files only, finds the name free.
        QDir(dir_.filePath(blocked)).removeRecursively();
        QCOMPARE(confirmed.count(), 1);
        // The fault text has to name the file that could not be written.
        QVERIFY2(confirmed.at(0).at(0).toString().contains(blocked),
                 qPrintable(confirmed.at(0).at(0).toString()));
        QCOMPARE(parameters_.Values(), GameParameters::SetupDefaults().Values());
        QCOMPARE(ReadAll(FilePath("tarvok.dat")), parametersFile);
        QVERIFY(dialog_.isNull());
    }

    // A read-only working directory, as a user would meet it.
    void okInAReadOnlyFolderReportsTheFault() {
        QTemporaryDir readOnly;
        QVERIFY(QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner));
        // A user who can still create a file here, such as root, makes the read-only check
        // meaningless.
        if (QFile(readOnly.filePath("probe")).open(QIODevice::WriteOnly)) {
            QFile::remove(readOnly.filePath("probe"));
            QSKIP("this user writes into read-only folders");
        }
        ParameterFiles files(readOnly.path().toStdString());
        GameParameters p = InGameParameters();
        // Built without show, with a local record and file set; ClickOk deletes the dialog before
        // either goes out of scope.
        dialog_ = new ParametersDialog(p, files);
        QSignalSpy confirmed(dialog_.data(), &ParametersDialog::Confirmed);
        QTest::keyClick(dialog_->findChild<QScrollBar*>("tata"), Qt::Key_Right);
        ClickOk();
        QCOMPARE(confirmed.count(), 1);
        QVERIFY(confirmed.at(0).at(0).toString().contains("tarvok.dat"));
        // The rate moved from 0 to 1 and stays in the record although the write failed.
        QCOMPARE(p.taxa, 1.0);
    }
};

// A full QApplication, because the test creates widgets and sends them input.
QTEST_MAIN(ParametersDialogTest)
#include "parameters_dialog_test.moc"
