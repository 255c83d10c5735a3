/*
 * Runs the start-up steps in order: font substitutes, the style, then Qt's Brazilian Portuguese
 * translations if they load from Qt's translations folder.
 */
#include "app_setup.h"

#include "app_style.h"
#include "fonts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void SetUpApplication() {
    InstallFontSubstitutes();
    InstallAppStyle();
    // Parented to the application object, so an installed translator lives as long as it does.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_pt_BR"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;  // without Qt's translations its texts stay in English
    }
}
