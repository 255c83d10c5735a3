/*
 * Checks EnterMenuFolder and MenuFolder against a throwaway home. Each row points HOME and
 * XDG_CONFIG_HOME into a temporary directory, may write a user-dirs.dirs there, and puts a folder,
 * a file or nothing at the expected place before calling EnterMenuFolder. On success the returned
 * path must match MenuFolder, exist as a directory and be the working directory. On a fault the
 * message must name the place, and the working directory must not change.
 */
#include "menu_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The folder a game from the applications menu plays in, for a home of the test's own.
class MenuFolderTest : public QObject {
    Q_OBJECT

private:
    QString start_ = QDir::currentPath();

private slots:
    // EnterMenuFolder changes the process's working directory, so it is reset here. Otherwise the
    // next row would start inside the previous row's home, which QTemporaryDir has already
    // deleted.
    void cleanup() { QDir::setCurrent(start_); }

    void entersTheDocumentsFoldersTarvok_data() {
        QTest::addColumn<QByteArray>("userDirs");  // user-dirs.dirs, or nothing when null
        QTest::addColumn<QString>(
            "before");  // what stands at the folder's place: "", "folder", "file"
        QTest::addColumn<QString>("expected");  // the folder under the home, or "" for a fault
        QTest::newRow("a Portuguese desktop") << QByteArray(
                                                     "XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho\"\n"
                                                     "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n")
                                              << ""
                                              << "Documentos/Tarvok";
        QTest::newRow("no user folders") << QByteArray() << ""
                                         << "Documents/Tarvok";
        QTest::newRow("documents kept in the home")
            << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/\"\n") << ""
            << "Tarvok";
        // Nothing of a game already there is touched.
        QTest::newRow("the folder of an earlier game")
            << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n") << "folder"
            << "Documentos/Tarvok";
        QTest::newRow("a file in the folder's place")
            << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n") << "file"
            << "";
    }
    void entersTheDocumentsFoldersTarvok() {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, before);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QDir dir(home.path());
        QVERIFY(dir.mkpath("config"));
        // Both are set so that user-dirs.dirs is looked up under the temporary home and never in
        // the real user's configuration.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        if (!userDirs.isNull()) {
            QFile file(dir.filePath("config/user-dirs.dirs"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(userDirs);
        }
        // The fault row has no expected path, so place falls back to home/Documentos/Tarvok, where
        // that row puts a plain file.
        const QString place = dir.filePath(expected.isEmpty() ? "Documentos/Tarvok" : expected);
        if (before == "folder") {
            QVERIFY(QDir().mkpath(place));
            QFile kept(place + "/tarvok.dat");
            QVERIFY(kept.open(QIODevice::WriteOnly));
            // The end of the test compares this content byte for byte, to show that an earlier
            // game's file was neither removed nor rewritten.
            kept.write(" 1\r\n");
        } else if (before == "file") {
            // Only the parent folder is made, so a regular file holds the folder's own name and no
            // directory can be created there.
            QVERIFY(dir.mkpath("Documentos"));
            QFile file(place);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        QString fault;
        const QString entered = EnterMenuFolder(&fault);
        if (expected.isEmpty()) {
            QVERIFY(entered.isEmpty());
            QVERIFY2(fault.contains(place), qPrintable(fault));
            QCOMPARE(QDir::currentPath(), start_);
            return;
        }
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(entered, place);
        QCOMPARE(MenuFolder(), place);
        QVERIFY(QFileInfo(place).isDir());
        // Compared canonically because the working directory comes back with symbolic links
        // resolved, while place keeps the temporary path as given.
        QCOMPARE(QDir::currentPath(), QFileInfo(place).canonicalFilePath());
        if (before == "folder") {
            QFile kept(place + "/tarvok.dat");
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray(" 1\r\n"));
        }
    }
};

QTEST_GUILESS_MAIN(MenuFolderTest)
#include "menu_folder_test.moc"
