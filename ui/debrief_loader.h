#pragma once

#include "debrief_module.h"

#include <QString>

// The debrief module, loaded the first time it is asked for (its file found by BundledFile);
// null, with the reason in fault, when it cannot be loaded.
DebriefModule* LoadDebriefModule(QString* fault = nullptr);

// Loads the module from this file instead, for programs that do not sit beside it (tests,
// benchmarks). Before the first LoadDebriefModule.
void UseDebriefModuleFile(const QString& path);
