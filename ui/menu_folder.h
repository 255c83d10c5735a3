#pragma once

#include <QString>

// Where a game started from the applications menu keeps tarvok.dat and tarvok.opt: a folder
// "Tarvok" in the user's documents folder (XDG_DOCUMENTS_DIR, ~/Documents without one), rather
// than the home folder the menu starts programs in.
QString MenuFolder();

// Makes MenuFolder() when it is missing and makes it the working directory. Returns the folder;
// when it cannot be made or entered, an empty string and the reason, in Portuguese, in *fault.
QString EnterMenuFolder(QString* fault);
