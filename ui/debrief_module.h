#pragma once

#include "game_debrief.h"

#include <QString>
#include <QtPlugin>

class QPagedPaintDevice;
class QWidget;

// The debrief window, as the program sees it: its charts live in a module of their own, loaded
// on first use, so that the program starts without the charts library.
class DebriefView {
public:
    virtual ~DebriefView() = default;

    // The window itself: top-level, not modal, deleted when closed.
    virtual QWidget* Widget() = 0;
    // Shows (again) a game's debrief, keeping the operators picked. Does not take the focus.
    virtual void SetDebrief(const Debrief& debrief, const QString& title) = 0;
    // Another game with the same draws beside it in the ranking; null: none.
    virtual void SetComparison(const Debrief* other, const QString& title) = 0;
    // The debrief as pages: the charts as shapes, the ranking as a table.
    virtual bool PaintPages(QPagedPaintDevice& device) = 0;
    // A PDF of the pages, or each chart as a PNG "<stem>-<chart>.png": the fault, empty when
    // written.
    virtual QString WritePdf(const QString& path) = 0;
    virtual QString WritePngs(const QString& stem) = 0;
};

// What the module gives: debrief windows, and debriefs written without a window.
class DebriefModule {
public:
    virtual ~DebriefModule() = default;
    // parent: the main window, which the debrief window stays in front of without blocking it.
    virtual DebriefView* NewView(QWidget* parent) = 0;
};

#define TarvokDebriefModule_iid "org.tarvok.DebriefModule/1"
Q_DECLARE_INTERFACE(DebriefModule, TarvokDebriefModule_iid)

// The module's file name, and its folder under lib/ once installed.
inline QString DebriefModuleName() {
    return QStringLiteral("libtarvok_debrief.so");
}
inline QString DebriefModuleFolder() {
    return QStringLiteral("lib/tarvok");
}
