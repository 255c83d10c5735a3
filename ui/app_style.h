#pragma once

// The platform's style, with the menu bar's overflow arrow drawn rather than read from an
// image file: reading it would load every image format plugin at start (libjpeg and the GIF
// and ICO readers among them) for an arrow that the main window's menu bar never shows at its
// designed width. Call once, after the application object exists and before any window is
// built.
void InstallAppStyle();
