// The help window: opened from "&Ajuda" and loaded only then, its contents list and links, the
// message when its file is missing, and its text held against the board, the parameters dialog
// and a game the engine plays, so that the help cannot drift from the program.

#include "help_window.h"
#include "app_setup.h"
#include "bundled_file.h"
#include "main_window_fixtures.h"
#include "number_text.h"
#include "parameters_dialog.h"

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>

namespace {

constexpr const char* kHelpPage = ":/ajuda/ajuda.html";

QAction* MenuEntry(MainWindow& window, const QString& caption) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == caption) return action;
    }
    return nullptr;
}

QString Unescaped(QString text) {
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The rows of every table of the page, each as its cells' texts, blanks simplified.
QList<QStringList> TableRows(const QString& html) {
    static const QRegularExpression row(QStringLiteral("<tr[^>]*>(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QList<QStringList> rows;
    for (const QRegularExpressionMatch& r : row.globalMatch(html)) {
        QStringList cells;
        for (const QRegularExpressionMatch& c : cell.globalMatch(r.captured(1))) {
            cells << Unescaped(c.captured(1)).simplified();
        }
        rows << cells;
    }
    return rows;
}

QStringList RowHeaded(const QList<QStringList>& rows, const QString& first) {
    for (const QStringList& cells : rows) {
        if (!cells.isEmpty() && cells.front() == first) return cells;
    }
    return {};
}

// The anchor names of the document, and the targets of its links inside the page.
struct Anchors {
    QStringList names;
    QStringList targets;
};

Anchors DocumentAnchors(const QTextDocument& document) {
    Anchors anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            anchors.names << format.anchorNames();
            const QString href = format.anchorHref();
            if (href.startsWith(u'#')) anchors.targets << href.mid(1);
        }
    }
    return anchors;
}

// The top of the block that holds an anchor, in the document's coordinates; -1 when none does.
qreal AnchorTop(const QTextDocument& document, const QString& name) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name)) {
                return document.documentLayout()->blockBoundingRect(block).top();
            }
        }
    }
    return -1;
}

}  // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GameFixture> game_;

    MainWindow& Open(int totoper, int rods) {
        game_->WriteParameters(totoper, rods);
        MainWindow& window = game_->Open();
        window.show();
        return window;
    }

    HelpWindow& OpenHelp(MainWindow& window) {
        QAction* help = MenuEntry(window, QStringLiteral("&Ajuda"));
        if (help == nullptr) qFatal("no &Ajuda entry");
        help->trigger();
        if (window.helpWindow() == nullptr) qFatal("&Ajuda opened no help");
        return *window.helpWindow();
    }

    static QString RawPage() {
        QFile page(QString::fromLatin1(kHelpPage));
        if (!page.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(page.readAll());
    }

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { game_ = std::make_unique<GameFixture>(); }
    void cleanup() { game_.reset(); }

    // The entry found by its name and by its caption is one; the help is read at its first
    // use, not at start, and opens beside the game without blocking it.
    void ajudaOpensTheHelpLoadedOnlyThen() {
        MainWindow& window = Open(4, 6);
        auto* named = window.findChild<QAction*>(QStringLiteral("mnuHelp"));
        QVERIFY(named != nullptr);
        QCOMPARE(MenuEntry(window, QStringLiteral("&Ajuda")), named);
        QVERIFY(window.helpWindow() == nullptr);
        QVERIFY(!QFile::exists(QString::fromLatin1(kHelpPage)));

        named->trigger();
        HelpWindow* help = window.helpWindow();
        QVERIFY(help != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QVERIFY(help->Loaded());
        QVERIFY(QFile::exists(QString::fromLatin1(kHelpPage)));
        QCOMPARE(help->windowModality(), Qt::NonModal);
        QVERIFY(window.isEnabled());
        QVERIFY(
            help->browser().toPlainText().contains(QStringLiteral("Uma rodada, passo a passo")));
        QVERIFY(help->contents().count() >= 10);
        // Sensible on any screen: within it, most of it given to the text.
        const QRect screen = help->screen()->availableGeometry();
        QVERIFY(help->width() <= screen.width() && help->height() <= screen.height());
        QVERIFY(help->browser().width() >= help->width() * 2 / 3);

        // Closed and asked for again, the one window comes back.
        help->close();
        QVERIFY(!help->isVisible());
        named->trigger();
        QCOMPARE(window.helpWindow(), help);
        QVERIFY(help->isVisible());
        int helps = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            helps += qobject_cast<HelpWindow*>(top) ? 1 : 0;
        QCOMPARE(helps, 1);

        // Closing the game closes the help.
        window.close();
        QVERIFY(!help->isVisible());
    }

    // Every entry of the list brings its section's heading to the top of the text, or scrolls
    // to the end when the section is the last; every link of the page leads to an anchor.
    void contentsAndLinksReachTheirSections() {
        MainWindow& window = Open(4, 6);
        HelpWindow& help = OpenHelp(window);
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        const QTextDocument& document = *help.browser().document();
        const Anchors anchors = DocumentAnchors(document);
        QVERIFY(!anchors.targets.isEmpty());
        for (const QString& target : anchors.targets) {
            QVERIFY2(anchors.names.contains(target), qPrintable(target));
        }

        QListWidget& list = help.contents();
        QScrollBar& scroll = *help.browser().verticalScrollBar();
        QStringList titles;
        for (int i = list.count() - 1; i >= 0; --i) {  // from the end, so that every step scrolls
            QListWidgetItem* item = list.item(i);
            titles.prepend(item->text());
            list.scrollToItem(item);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                              list.visualItemRect(item).center());
            const qreal top = AnchorTop(document, item->data(Qt::UserRole).toString());
            QVERIFY2(top >= 0, qPrintable(item->text()));
            const int expected = std::min(static_cast<int>(top), scroll.maximum());
            QVERIFY2(std::abs(scroll.value() - expected) <= 2,
                     qPrintable(QStringLiteral("%1: %2 for %3")
                                    .arg(item->text())
                                    .arg(scroll.value())
                                    .arg(expected)));
        }
        QCOMPARE(titles.front(), QStringLiteral("O cenário do jogo"));
        QVERIFY(titles.contains(QStringLiteral("O balanço acumulado: as colunas")));
        QVERIFY(titles.contains(QStringLiteral("Continuar e repetir partidas")));
    }

    void escapeClosesTheHelp() {
        MainWindow& window = Open(2, 2);
        HelpWindow& help = OpenHelp(window);
        help.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        QTest::keyClick(&help.browser(), Qt::Key_Escape);
        QVERIFY(!help.isVisible());
        QVERIFY(window.isVisible());
    }

    // The help opens at the board's zoom and follows it; its own keys zoom only its text.
    void helpFollowsTheZoom() {
        MainWindow& window = Open(2, 2);
        window.SetZoomPercent(150);
        HelpWindow& help = OpenHelp(window);
        QCOMPARE(help.ZoomPercent(), 150);
        const qreal at150 = help.browser().font().pointSizeF();
        window.SetZoomPercent(200);
        QCOMPARE(help.ZoomPercent(), 200);
        QCOMPARE(help.browser().font().pointSizeF(), at150 * 200 / 150);
        help.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        QTest::keyClick(&help.browser(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(help.ZoomPercent(), 175);
        QCOMPARE(window.ZoomPercent(), 200);
        QTest::keyClick(&help.browser(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(help.ZoomPercent(), 100);
    }

    // Beside the program first, then in the installed share folder, else nothing. The names
    // are the test's own, so that nothing of the build is touched.
    void bundledFileLooksBesideThenInTheShareFolder() {
        const QDir program(QCoreApplication::applicationDirPath());
        const qint64 pid = QCoreApplication::applicationPid();
        const QString name = QStringLiteral("bundled-%1.txt").arg(pid);
        const QString subdir = QStringLiteral("share/bundled-test-%1").arg(pid);
        const QString installed_dir =
            QDir::cleanPath(program.filePath(QStringLiteral("../") + subdir));
        const QString installed = QDir(installed_dir).filePath(name);
        const QString beside = program.filePath(name);
        const auto touch = [](const QString& path) {
            return QFile(path).open(QIODevice::WriteOnly);
        };

        const QString found_none = BundledFile(name, subdir);
        const bool made = QDir().mkpath(installed_dir) && touch(installed);
        const QString found_installed = BundledFile(name, subdir);
        const bool made_beside = touch(beside);
        const QString found_beside = BundledFile(name, subdir);
        QFile::remove(beside);
        QDir(installed_dir).removeRecursively();
        QDir(program.filePath(QStringLiteral(".."))).rmdir(QStringLiteral("share"));  // if empty

        QVERIFY(made && made_beside);
        QCOMPARE(found_none, QString());
        QCOMPARE(QDir::cleanPath(found_installed), installed);
        QCOMPARE(found_beside, beside);
    }

    void missingFileIsSaid_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");
        QTest::newRow("not found") << QString() << QStringLiteral("tarvok-ajuda.rcc");
        QTest::newRow("gone") << QStringLiteral("/nenhuma/pasta/tarvok-ajuda.rcc")
                              << QStringLiteral("não pôde ser lido");
        QTest::newRow("not a resource file")
            << QStringLiteral("not-rcc") << QStringLiteral("não pôde ser lido");
    }
    void missingFileIsSaid() {
        QFETCH(QString, file);
        QFETCH(QString, said);
        QTemporaryDir dir;
        if (file == u"not-rcc") {
            file = dir.filePath(QStringLiteral("tarvok-ajuda.rcc"));
            QFile junk(file);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("<html>not a resource file</html>");
        }
        HelpWindow help(file);
        help.show();
        QVERIFY(!help.Loaded());
        const QString text = help.browser().toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Ajuda indisponível")), qPrintable(text));
        QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY(help.contents().isHidden());
        QVERIFY(!QFile::exists(QString::fromLatin1(kHelpPage)));
    }

    // Every header the board shows, the row names and every menu entry are named in the help.
    void helpNamesEveryColumnAndMenu() {
        MainWindow& window = Open(3, 4);
        const QString text = OpenHelp(window).browser().toPlainText().simplified();
        Board& board = window.engine().board();
        QStringList shown;
        for (int c = 0; c < board.demanda.ColumnCount(); ++c)
            shown << board.demanda.CellText(0, c).c_str();
        for (int c = 1; c < board.matpri.ColumnCount(); ++c)
            shown << board.matpri.CellText(0, c).c_str();
        for (int c = 1; c < board.proaca.ColumnCount(); ++c)
            shown << board.proaca.CellText(0, c).c_str();
        shown << board.quanto.CellText(0, 0).c_str();
        shown << board.matpri.CellText(1, 0).c_str() << board.proaca.CellText(1, 0).c_str()
              << board.quanto.CellText(1, 0).c_str();
        QCOMPARE(shown.size(), 2 + 4 + 9 + 1 + 3);
        for (QAction* action : window.menuBar()->actions()) shown << action->text().remove(u'&');
        for (const QString& name : shown) {
            QVERIFY2(!name.trimmed().isEmpty(), "a header without text");
            QVERIFY2(text.contains(name.simplified()), qPrintable(name));
        }
        // Each balance column is explained in a row of its own.
        const QList<QStringList> rows = TableRows(RawPage());
        for (int c = 1; c < board.proaca.ColumnCount(); ++c) {
            const QString header = QString::fromStdString(board.proaca.CellText(0, c));
            QVERIFY2(!RowHeaded(rows, header).isEmpty(), qPrintable(header));
        }
    }

    // The help's parameter table gives each slider's caption, range and setup value as the
    // dialog has them.
    void parameterTableMatchesTheDialog_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("value");
        const char* rows[][3] = {{"Label1", "tata", "ta"},     {"Label2", "aeae", "ae"},
                                 {"Label3", "roro", "ro"},     {"Label4", "fefe", "fe"},
                                 {"Label5", "hihi", "hi"},     {"Label6", "fifi", "fi"},
                                 {"Label13", "fafa", "fa"},    {"Label7", "prpr", "pr"},
                                 {"Label8", "tete", "te"},     {"Label12", "crcr", "cr"},
                                 {"Label10", "cracra", "cra"}, {"Label14", "crrcrr", "crr"},
                                 {"Label17", "crfcrf", "crf"}, {"Label19", "crhcrh", "crh"},
                                 {"Label16", "opop", "op"},    {"Label9", "noro", "rs"}};
        for (const auto& row : rows) {
            QTest::newRow(row[1]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1])
                                  << QString::fromLatin1(row[2]);
        }
    }
    void parameterTableMatchesTheDialog() {
        QFETCH(QString, caption);
        QFETCH(QString, slider);
        QFETCH(QString, value);
        const HelpWindow help(
            BundledFile(QLatin1String(HelpWindow::kFileName), QStringLiteral("share/tarvok")));
        QVERIFY(help.Loaded());
        const QList<QStringList> rows = TableRows(RawPage());

        // An empty folder: the dialog opens in setup mode with the setup values.
        GameParameters parameters;
        ParametersDialog dialog(parameters, game_->files);
        const QString shown = dialog.findChild<QLabel*>(caption)->text().simplified();
        const auto* bar = dialog.findChild<QAbstractSlider*>(slider);
        QVERIFY(bar != nullptr);
        const QStringList cells = RowHeaded(rows, shown);
        QVERIFY2(cells.size() == 5, qPrintable(shown));
        QCOMPARE(cells[2], QStringLiteral("%1 a %2").arg(bar->minimum()).arg(bar->maximum()));
        QCOMPARE(cells[3], dialog.findChild<QLabel*>(value)->text());
    }

    // The help's example game, played by the engine through the window: every balance cell
    // after each round and the final report line are those the help gives.
    void workedExampleIsWhatTheGameComputes() {
        // One operator, three rounds, the setup values; the draws of 0.5 fire no crisis and
        // keep the demand as set below through every revision.
        MainWindow& window = Open(1, 3);
        HelpWindow& help = OpenHelp(window);
        const QList<QStringList> rows = TableRows(RawPage());
        Board& board = window.engine().board();
        board.demanda.SetCellText(1, 1, " 20");
        board.demanda.SetCellText(2, 1, " 15");
        board.demanda.SetCellText(3, 1, " 18");
        // Orders by round: air, road, rail, water.
        const int orders[3][4] = {{12, 10, 0, 0}, {0, 0, 20, 0}, {40, 0, 0, 0}};
        auto* submit = window.findChild<QPushButton*>(QStringLiteral("Command1"));
        for (int round = 1; round <= 3; ++round) {
            QCOMPARE(board.demanda.CellText(round, 1), round == 1   ? " 20"
                                                       : round == 2 ? " 15"
                                                                    : " 18");
            for (int mode = 0; mode < 4; ++mode) {
                const int units = orders[round - 1][mode];
                if (units == 0) continue;
                board.matpri.SetCurrentCell(1, mode + 1);
                for (const QChar digit : QString::number(units)) {
                    window.engine().TypeOrderKey(digit.unicode());
                }
            }
            submit->click();
            const QStringList cells =
                RowHeaded(rows, QStringLiteral("após a rodada %1").arg(round));
            QCOMPARE(cells.size(), 10);
            for (int c = 1; c <= 9; ++c) {
                const std::string& played = board.proaca.CellText(1, c);
                QVERIFY2(NumberFromText(played) == NumberFromText(cells[c].toStdString()),
                         qPrintable(QStringLiteral("round %1, %2: %3 played, %4 in the help")
                                        .arg(round)
                                        .arg(board.proaca.CellText(0, c).c_str())
                                        .arg(played.c_str(), cells[c])));
            }
        }
        const QString log = window.findChild<QPlainTextEdit*>(QStringLiteral("cri"))->toPlainText();
        const QString report = log.split(u'\n', Qt::SkipEmptyParts).last();
        QVERIFY2(report.startsWith(QStringLiteral("operador")), qPrintable(log));
        QVERIFY2(RawPage().contains(QStringLiteral("<pre>%1</pre>").arg(report.toHtmlEscaped())),
                 qPrintable(report));
        QVERIFY(help.browser().toPlainText().contains(report));
    }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
