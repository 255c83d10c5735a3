#pragma once

#include <QString>

// A file that ships with the program: beside the executable in a build tree, or in
// <prefix>/lib/<installed_subdir> (the executable being in <prefix>/bin) once installed. The path
// of the first that exists; empty when neither does.
QString BundledFile(const QString& name, const QString& installed_subdir);
