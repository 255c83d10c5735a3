/*
 * Finds the "Tarvok" folder under the user's documents location and makes it the working
 * directory, creating it first and reporting any failure through the caller's fault text.
 */
#include "menu_folder.h"

#include <QDir>
#include <QStandardPaths>

QString MenuFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Tarvok"));
}

QString EnterMenuFolder(QString* fault) {
    const QString folder = MenuFolder();
    // mkpath also returns true when the folder already exists, so every later launch goes on to
    // enter it.
    if (!QDir().mkpath(folder)) {
        *fault = QStringLiteral("Não foi possível criar a pasta %1.").arg(folder);
        return {};
    }
    if (!QDir::setCurrent(folder)) {
        *fault = QStringLiteral("Não foi possível entrar na pasta %1.").arg(folder);
        return {};
    }
    return folder;
}
