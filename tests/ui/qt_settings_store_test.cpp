/*
 * Checks that QtSettingsStore keeps texts under an application, a section and a key, so that a
 * second store reads back what a first one wrote. It does this once in the per-user INI file,
 * which initTestCase moves into a temporary folder, and once in a file given by path, through
 * SaveWindowPlacement and RestoreWindowPlacement.
 */
#include "qt_settings_store.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The store in the user's own settings, moved into a temporary folder.
class QtSettingsStoreTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        // Must run before any store is made, so that the user-scope INI file lands under home_
        // rather than the real settings folder; every later test relies on it.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.path());
    }

    void writtenTextsAreReadBackFromTheUsersIniFile() {
        {
            QtSettingsStore store;
            QCOMPARE(store.Read("Tarvok", "Settings", "MainLeft"), std::nullopt);
            store.Write("Tarvok", "Settings", "MainLeft", "1200");
            store.Write("Tarvok", "Settings", "MainTop", "-7.5");
        }
        QtSettingsStore again;
        QCOMPARE(again.Read("Tarvok", "Settings", "MainLeft"), std::optional<std::string>("1200"));
        QCOMPARE(again.Read("Tarvok", "Settings", "MainTop"), std::optional<std::string>("-7.5"));
        QCOMPARE(again.Read("Tarvok", "Other", "MainLeft"), std::nullopt);
        QCOMPARE(again.Read("Other", "Settings", "MainLeft"), std::nullopt);

        // The store's file sits at Tarvok/Tarvok.ini under home_, and its raw text must hold the
        // section header and the value exactly as written.
        QFile ini(home_.filePath("Tarvok/Tarvok.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY2(text.contains("[Settings]\n") && text.contains("MainLeft=1200\n"),
                 text.constData());
    }

    // The window placement goes through the store unchanged, file and all.
    void placementSurvivesAGivenFile() {
        const QString path = home_.filePath("placement.ini");
        {
            QtSettingsStore store(path);
            SaveWindowPlacement(store, {1200, 900, 9000, 7000});
        }
        QtSettingsStore store(path);
        const WindowPlacement back = RestoreWindowPlacement(store);
        QCOMPARE(back.left, 1200.0f);
        QCOMPARE(back.top, 900.0f);
        QCOMPARE(back.width, 9000.0f);
        QCOMPARE(back.height, 7000.0f);
        QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.value("Settings/MainHeight").toString(), QString("7000"));
    }
};

QTEST_GUILESS_MAIN(QtSettingsStoreTest)
#include "qt_settings_store_test.moc"
