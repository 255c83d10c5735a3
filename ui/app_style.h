#pragma once

// The platform's style, with two changes: tables draw their grid lines light grey, and the
// menu bar's overflow arrow is drawn rather than read from an image file. Reading it would load
// every image format plugin at start (libjpeg and the GIF and ICO readers among them) for an
// arrow that the main window's menu bar never shows at its designed width. Call once, after
// the application object exists and before any window is built.
void InstallAppStyle();
