// The invitations window: a card per team with its link and a QR code of exactly that link, the
// address chosen among the machine's, and the cards printed into a PDF when there is no printer.

#include "invitations_window.h"
#include "qr_code.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qrencode.h>

#include <memory>

namespace {

// What a QR reader would see for text: the module matrix that the encoder gives for it, each
// module module_pixels square, inside a white quiet zone of four modules. Built from the
// encoder's own matrix, so that a code drawn from a different text, at another scale or without
// its margin does not match.
QImage ExpectedCode(const QByteArray& text, int module_pixels) {
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    const int quiet = 4;
    const int side = (code->width + 2 * quiet) * module_pixels;
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int mx = x / module_pixels - quiet;
            const int my = y / module_pixels - quiet;
            const bool dark = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                              (code->data[my * code->width + mx] & 1) != 0;
            image.setPixel(x, y, dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

QList<TeamInvitation> Teams(int count) {
    QList<TeamInvitation> teams;
    // Handed in out of order: the window lists them by number.
    for (int team = count; team >= 1; --team) {
        teams.append({team, QStringLiteral("tok%1-Zx_9").arg(team * 7919)});
    }
    return teams;
}

}  // namespace

class InvitationsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void listsEveryTeamWithTheCodeOfItsLink_data();
    void listsEveryTeamWithTheCodeOfItsLink();
    void anotherAddressChangesEveryLinkAndCode();
    void readsTheLinksAgainWhenActivated();
    void printsOneCardPerTeamIntoAPdfWithoutAPrinter_data();
    void printsOneCardPerTeamIntoAPdfWithoutAPrinter();
};

void InvitationsWindowTest::listsEveryTeamWithTheCodeOfItsLink_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("teams");
    QTest::addColumn<QString>("first_link");
    QTest::newRow("one team") << QStringList{QStringLiteral("192.168.0.12")} << 1
                              << QStringLiteral("http://192.168.0.12:8080/e/tok7919-Zx_9");
    QTest::newRow("a classroom") << QStringList{QStringLiteral("10.0.5.200"),
                                                QStringLiteral("172.16.1.1")}
                                 << 30 << QStringLiteral("http://10.0.5.200:8080/e/tok7919-Zx_9");
    // An IPv6 address goes in brackets, or the port would read as part of it.
    QTest::newRow("IPv6") << QStringList{QStringLiteral("fd00::1:2")} << 3
                          << QStringLiteral("http://[fd00::1:2]:8080/e/tok7919-Zx_9");
    // No network: the links still work on this machine, and the window says why they are local.
    QTest::newRow("no address") << QStringList{} << 2
                                << QStringLiteral("http://127.0.0.1:8080/e/tok7919-Zx_9");
}

void InvitationsWindowTest::listsEveryTeamWithTheCodeOfItsLink() {
    QFETCH(QStringList, addresses);
    QFETCH(int, teams);
    QFETCH(QString, first_link);
    InvitationsWindow window;
    window.SetInvitations(Teams(teams), addresses, 8080);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QList<InvitationCard> cards = window.Cards();
    QCOMPARE(cards.size(), teams);
    QCOMPARE(cards.front().link, first_link);
    for (int i = 0; i < teams; ++i) {
        QCOMPARE(cards[i].team, i + 1);
        QVERIFY(cards[i].link.endsWith(QStringLiteral("/e/tok%1-Zx_9").arg((i + 1) * 7919)));
        const QImage expected =
            ExpectedCode(cards[i].link.toUtf8(), InvitationsWindow::kModulePixels);
        QVERIFY(!expected.isNull());
        QCOMPARE(window.ShownCode(i).convertToFormat(QImage::Format_RGB32), expected);
    }
    QCOMPARE(window.addressBox().isEnabled(), !addresses.isEmpty());
}

void InvitationsWindowTest::anotherAddressChangesEveryLinkAndCode() {
    InvitationsWindow window;
    const QStringList addresses{QStringLiteral("192.168.0.12"), QStringLiteral("10.1.1.9")};
    window.SetInvitations(Teams(4), addresses, 41234);
    window.addressBox().setCurrentIndex(1);
    for (int i = 0; i < 4; ++i) {
        const QString link = window.Cards()[i].link;
        QVERIFY2(link.startsWith(QStringLiteral("http://10.1.1.9:41234/e/")), qPrintable(link));
        QCOMPARE(window.ShownCode(i).convertToFormat(QImage::Format_RGB32),
                 ExpectedCode(link.toUtf8(), InvitationsWindow::kModulePixels));
    }
    // A link replaced later keeps the address chosen; one no longer offered falls back to the
    // first.
    QList<TeamInvitation> replaced = Teams(4);
    replaced[0].token = QStringLiteral("novo");
    window.SetInvitations(replaced, addresses, 41234);
    QCOMPARE(window.Cards()[3].link, QStringLiteral("http://10.1.1.9:41234/e/novo"));
    window.SetInvitations(replaced, {QStringLiteral("192.168.0.12")}, 41234);
    QCOMPARE(window.Cards()[3].link, QStringLiteral("http://192.168.0.12:41234/e/novo"));
}

// A link replaced from the main window while the invitations stay open shows its new code as
// soon as the teacher comes back to them; the same links again leave the cards as they were.
void InvitationsWindowTest::readsTheLinksAgainWhenActivated() {
    InvitationsWindow window;
    QList<TeamInvitation> teams = Teams(3);
    int reads = 0;
    window.SetRefresh([&] {
        ++reads;
        window.SetInvitations(teams, {QStringLiteral("192.168.0.12")}, 8080);
    });
    window.Refresh();
    QCOMPARE(window.Cards().size(), 3);
    const QLabel* first_code = window.findChildren<QLabel*>().back();
    window.Refresh();
    QCOMPARE(window.findChildren<QLabel*>().back(), first_code);

    teams[0].token = QStringLiteral("trocado");  // team 3, handed in first
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(reads >= 3);
    QCOMPARE(window.Cards()[2].link, QStringLiteral("http://192.168.0.12:8080/e/trocado"));
    QCOMPARE(window.ShownCode(2).convertToFormat(QImage::Format_RGB32),
             ExpectedCode("http://192.168.0.12:8080/e/trocado", InvitationsWindow::kModulePixels));
}

void InvitationsWindowTest::printsOneCardPerTeamIntoAPdfWithoutAPrinter_data() {
    QTest::addColumn<int>("teams");
    QTest::addColumn<int>("pages");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("a full page") << InvitationPrinter::kCardsPerPage << 1;
    QTest::newRow("one more") << InvitationPrinter::kCardsPerPage + 1 << 2;
    QTest::newRow("a classroom") << 30
                                 << (30 + InvitationPrinter::kCardsPerPage - 1) /
                                        InvitationPrinter::kCardsPerPage;
}

void InvitationsWindowTest::printsOneCardPerTeamIntoAPdfWithoutAPrinter() {
    QFETCH(int, teams);
    QFETCH(int, pages);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdftotext.isEmpty() || pdfinfo.isEmpty()) QSKIP("poppler-utils is not installed");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    InvitationsWindow window;
    window.SetInvitations(Teams(teams), {QStringLiteral("192.168.100.200")}, 65535);
    window.printer() = InvitationPrinter([] { return QPrinterInfo(); }, QDir(out.path()));
    window.PrintCards();

    const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.pdf")});
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.front().startsWith(QStringLiteral("tarvok-convites-")),
             qPrintable(files.front()));
    const QString pdf = QDir(out.path()).filePath(files.front());
    QVERIFY2(
        window.PrintMessage().startsWith(QStringLiteral("Sem impressora: convites gravados em ")),
        qPrintable(window.PrintMessage()));
    QVERIFY(window.PrintMessage().endsWith(QDir::toNativeSeparators(pdf)));

    QProcess info;
    info.start(pdfinfo, {pdf});
    QVERIFY(info.waitForFinished());
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.readAllStandardOutput());
    QVERIFY(count.hasMatch());
    QCOMPARE(count.captured(1).toInt(), pages);

    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished());
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const InvitationCard& card : window.Cards()) {
        QVERIFY2(printed.contains(card.link), qPrintable(card.link));
        QVERIFY(printed.contains(QStringLiteral("Equipe %1").arg(card.team)));
    }
    // Each page holds its own cards: the last team's link is on the last page.
    const QStringList by_page = printed.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY(by_page.size() >= pages);
    QVERIFY(by_page[pages - 1].contains(window.Cards().back().link));
}

QTEST_MAIN(InvitationsWindowTest)
#include "invitations_window_test.moc"
