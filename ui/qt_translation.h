#pragma once

// Qt's own texts, such as the log box's context menu, in Brazilian Portuguese like the rest of
// the windows, when Qt's translations are installed; without them they stay in English. Call
// once, after the application object exists.
void InstallQtTranslation();
