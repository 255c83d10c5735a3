// A game that a crash cut short, continued from the record: the question before it, and the
// window it rebuilds.

#include "app_setup.h"
#include "game_recording.h"
#include "main_window_fixtures.h"
#include "resume_question.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>

namespace {

// What the window shows of a game: the four tables, the round caption, the button and the log.
struct Shown {
    std::string board;
    QString caption;
    QString button;
    bool enabled = false;
    QString log;

    // The defaulted comparison lets QCOMPARE match a resumed window's state against a recorded
    // one, field by field.
    bool operator==(const Shown&) const = default;
};

// Flattens the four tables row by row, each cell followed by "|" and each row by a newline, so two
// boards compare as one string; a 2x2 table with cells a, b, c, d gives "a|b|\nc|d|\n".
std::string Dump(const Board& board) {
    std::string all;
    for (const BoardTable* table : {&board.demanda, &board.matpri, &board.proaca, &board.quanto}) {
        for (int r = 0; r < table->RowCount(); ++r) {
            for (int c = 0; c < table->ColumnCount(); ++c) all += table->Text(r, c) + "|";
            all += "\n";
        }
    }
    return all;
}

// A seeded, recorded game in a window of its own.
struct RecordedWindow {
    // Seeds both the source and the clock with 31 and writes parameters for 3 operators and 4
    // rounds, so that two windows built this way draw alike; a non-null resume starts the window
    // from that stored game.
    explicit RecordedWindow(GameRecord& record, const std::string& folder,
                            const StoredGame* resume = nullptr) {
        source.Seed(31);
        fixture.WriteParameters(3, 4);
        RecordedPlay::Setup setup{&record, folder, "1.0", 31, std::nullopt, {}};
        window = std::make_unique<MainWindow>(fixture.parameters, fixture.files, source, clock,
                                              fixture.settings, nullptr, QString(), setup, resume);
    }
    Shown Now() {
        return {Dump(window->engine().board()), window->findChild<QLabel*>("numrod")->text(),
                window->findChild<QPushButton*>("Command1")->text(),
                window->findChild<QPushButton*>("Command1")->isEnabled(),
                window->findChild<QPlainTextEdit*>("cri")->toPlainText()};
    }
    // Types the round's orders and presses the submit button.
    void PlayRound() {
        // Cell (op, m) of matpri gets (round × op + m) mod 17, so orders differ by round yet
        // repeat on a replay; in round 2, operator 3, column 4 gets (6 + 4) mod 17 = 10.
        const int round = fixture.parameters.rodada;
        for (int op = 1; op <= 3; ++op) {
            for (int m = 1; m <= 4; ++m) {
                window->engine().board().matpri.SetCellText(op, m,
                                                            std::to_string((round * op + m) % 17));
            }
        }
        QTest::mouseClick(window->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    }

    GameFixture fixture;
    Pcg32Source source;
    SeededClock clock{31};
    // Declared after the fixture, source and clock it is built from, so it is destroyed before
    // them.
    std::unique_ptr<MainWindow> window;
};

}  // namespace

class ResumeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }

    // Each row gives the key pressed in the question box and the answer AskToResume must then
    // return.
    void theQuestionOffersToContinue_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("answer");
        QTest::newRow("Return continues")
            << int(Qt::Key_Return) << 0 << int(ResumeAnswer::Continue);
        QTest::newRow("Alt+N starts anew")
            << int(Qt::Key_N) << int(Qt::AltModifier) << int(ResumeAnswer::NewGame);
        QTest::newRow("Escape leaves") << int(Qt::Key_Escape) << 0 << int(ResumeAnswer::Closed);
    }
    void theQuestionOffersToContinue() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, answer);
        QString text;
        QStringList buttons;
        QTimer poll;
        // AskToResume waits inside the box's own event loop, so a timer polling every 10 ms finds
        // the visible QMessageBox, records its text and visible button captions, and answers it by
        // key; the timer stops first so that it answers only once.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible()) {
                    box = found;
                }
            }
            if (box == nullptr) return;
            poll.stop();
            text = box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->isVisible()) buttons << button->text();
            }
            QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        });
        poll.start(10);
        QCOMPARE(int(AskToResume(10)), answer);
        QCOMPARE(text, QStringLiteral("Continuar a partida interrompida na rodada 10?"));
        QCOMPARE(buttons, QStringList({"&Continuar", "&Nova partida"}));
    }

    // Rebuilt after every round it could be cut at, the window shows what it showed then, and
    // the rounds that follow take the draws that the game without a break took.
    void aResumedWindowIsTheGameAsItStood() {
        // The unbroken game keeps what the window showed before the first round and after each
        // submit, so shown[k] is the state after round k.
        QTemporaryDir dir;
        Outcome<std::unique_ptr<GameRecord>> record =
            GameRecord::Open(dir.filePath("partidas.sqlite").toStdString());
        QVERIFY(record);
        std::vector<Shown> shown;
        std::int64_t id = 0;
        {
            RecordedWindow unbroken(*record.value, "/unbroken");
            unbroken.window->findChild<QPlainTextEdit*>("cri")->setPlainText("nota do professor");
            shown.push_back(unbroken.Now());
            while (unbroken.window->engine().InPlay()) {
                unbroken.PlayRound();
                shown.push_back(unbroken.Now());
            }
            id = *unbroken.window->RecordedGame();
        }
        const Outcome<StoredGame> whole = record.value->LoadGame(id);
        QVERIFY(!whole.fault);
        QCOMPARE(whole.value.rounds.size(), size_t{5});
        // The note typed before the first round is kept from the first submit on.
        QVERIFY(whole.value.rounds[1].log_text.starts_with("nota do professor"));
        for (int k = 1; k <= 4; ++k) {
            StoredGame cut = whole.value;
            // resize(k + 1) keeps the start and rounds 1 to k, and the window rebuilt from it must
            // show exactly shown[k].
            cut.rounds.resize(static_cast<std::size_t>(k) + 1);
            RecordedWindow resumed(*record.value, "/resumed", &cut);
            QCOMPARE(resumed.Now(), shown[static_cast<std::size_t>(k)]);
            while (resumed.window->engine().InPlay()) resumed.PlayRound();
            // After playing on to the end, only the boards are compared: the later rounds must
            // take the same draws as the unbroken game.
            QVERIFY2(resumed.Now().board == shown.back().board,
                     qPrintable(QStringLiteral("resumed after round %1").arg(k)));
            QCOMPARE(resumed.window->StatusText(), QStringLiteral("Status"));
        }
    }

    // A disk that takes nothing more (a file-size limit stands for it) is said in the status
    // bar; the game goes on, and the next submit that can be written catches the record up.
    void aRecordThatCannotBeWrittenIsSaidAndCaughtUpLater() {
        QTemporaryDir dir;
        Outcome<std::unique_ptr<GameRecord>> record =
            GameRecord::Open(dir.filePath("partidas.sqlite").toStdString());
        QVERIFY(record);
        RecordedWindow game(*record.value, "/aula");
        game.PlayRound();
        // With the file-size limit at 0 a write past it raises SIGXFSZ, which would end the
        // process; with the signal ignored the write fails with an error instead, which the record
        // must report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Only the soft limit drops to 0; the hard limit is kept, so that the saved limit can be
        // put back after the round.
        const rlimit full{0, limit.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
        game.PlayRound();
        const QString said = game.window->StatusText();
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        QVERIFY2(said.startsWith("Registro da partida não gravado ("), qPrintable(said));
        QVERIFY(said.endsWith("; a partida segue, e a próxima rodada grava o que faltar"));
        // Only round 1 reached the file while the limit held; the next round writes round 2 and
        // round 3 together, so LastRound goes straight from 1 to 3.
        QCOMPARE(record.value->LastRound(*game.window->RecordedGame()).value, 1);
        game.PlayRound();
        QCOMPARE(game.window->StatusText(), QStringLiteral("Status"));
        QCOMPARE(record.value->LastRound(*game.window->RecordedGame()).value, 3);
    }

    void aGameThatDoesNotReplayIsNotResumed() {
        QTemporaryDir dir;
        Outcome<std::unique_ptr<GameRecord>> record =
            GameRecord::Open(dir.filePath("partidas.sqlite").toStdString());
        QVERIFY(record);
        std::int64_t id = 0;
        {
            RecordedWindow first(*record.value, "/aula");
            first.PlayRound();
            id = *first.window->RecordedGame();
        }
        Outcome<StoredGame> game = record.value->LoadGame(id);
        // Changing the last stored cell of round 1 makes the replay disagree with the record, so
        // the window must refuse to resume and leave the submit button disabled.
        game.value.rounds[1].cells.back().text = "999";
        RecordedWindow resumed(*record.value, "/aula", &game.value);
        QVERIFY(resumed.window->StatusText().startsWith(
            "A partida gravada não pôde ser retomada: a partida gravada não se repete"));
        QVERIFY(!resumed.window->findChild<QPushButton*>("Command1")->isEnabled());
    }
};

QTEST_MAIN(ResumeTest)

#include "resume_test.moc"
