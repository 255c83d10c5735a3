#include "bundled_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString BundledFile(const QString& name, const QString& installed_subdir) {
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed =
        QDir::cleanPath(program.filePath(QStringLiteral("../") + installed_subdir + u'/' + name));
    if (QFileInfo::exists(installed)) return installed;
    return {};
}
