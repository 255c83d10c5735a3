#pragma once

// Everything the windows need of the application before the first one is built: the font
// substitutes, the application's style, and Qt's own texts (the log box's context menu, for
// one) in Brazilian Portuguese like the rest, when Qt's translations are installed. Call once,
// after the application object exists.
void SetUpApplication();
