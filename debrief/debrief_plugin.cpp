// The debrief module: the only part of the program that links the charts library. The program
// loads it the first time a debrief is asked for.

#include "debrief_module.h"
#include "debrief_window.h"

#include <QObject>

class DebriefPlugin final : public QObject, public DebriefModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TarvokDebriefModule_iid)
    Q_INTERFACES(DebriefModule)

public:
    DebriefView* NewView(QWidget* parent) override { return new DebriefWindow(parent); }
};

#include "debrief_plugin.moc"
