/*
 * Loads the debrief plugin once per run and hands out the same module afterwards, taking its file
 * from a path set beforehand or from BundledFile.
 */
#include "debrief_loader.h"

#include "bundled_file.h"

#include <QPluginLoader>

namespace {

// A function-local static, so the path exists before any caller sets or reads it.
QString& ModuleFile() {
    static QString file;
    return file;
}

}  // namespace

void UseDebriefModuleFile(const QString& path) {
    ModuleFile() = path;
}

DebriefModule* LoadDebriefModule(QString* fault) {
    static DebriefModule* module = nullptr;
    // A module once loaded is returned from then on, and later path changes are ignored; a failed
    // load leaves it null, so the next call tries again.
    if (module != nullptr) return module;
    QString file = ModuleFile();
    if (file.isEmpty()) file = BundledFile(DebriefModuleName(), DebriefModuleFolder());
    if (file.isEmpty()) {
        if (fault != nullptr) {
            *fault =
                QStringLiteral("módulo do relatório (%1) não encontrado").arg(DebriefModuleName());
        }
        return nullptr;
    }
    // Kept loaded for the rest of the run: its windows' code lives in it.
    static QPluginLoader loader;
    // Set on every attempt, so a retry uses the file found this time.
    loader.setFileName(file);
    module = qobject_cast<DebriefModule*>(loader.instance());
    if (module == nullptr && fault != nullptr) {
        *fault = QStringLiteral("módulo do relatório não carregado (%1)").arg(loader.errorString());
    }
    return module;
}
