/*
 * Finds a file shipped with the program, looking first beside the executable and then under the
 * install's lib folder.
 */
#include "bundled_file.h"

#include <QCoreApplication>
#include <QFileInfo>

QString BundledFile(const QString& name, const QString& installed_subdir) {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& folder : {here, here + QStringLiteral("/../lib/") + installed_subdir}) {
        const QFileInfo file(folder + u'/' + name);
        // The canonical path resolves the "/../" of the installed location.
        if (file.exists()) return file.canonicalFilePath();
    }
    return {};
}
