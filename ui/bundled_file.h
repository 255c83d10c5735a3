#pragma once

#include <QString>

// A file shipped beside the program: applicationDirPath()/name when it exists there (a build
// tree), else applicationDirPath()/../<installed_subdir>/name (an installed program, such as
// share/tarvok); empty when neither exists.
QString BundledFile(const QString& name, const QString& installed_subdir);
