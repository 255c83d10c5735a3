#pragma once

#include "window_placement.h"

#include <array>

// The main window's zoom: the scale of its designed layout, in percent, kept per user in a
// section of its own beside the window placement.
inline constexpr std::array<int, 7> kZoomSteps{100, 125, 150, 175, 200, 250, 300};
inline constexpr int kDesignedZoom = 100;

// The stored zoom: a whole number from 100 to 300 gives the step nearest to it (the lower one
// when halfway); anything else, or nothing, gives 100.
int RestoreZoom(SettingsStore& store);
// percent: one of kZoomSteps.
void SaveZoom(SettingsStore& store, int percent);
// The step `steps` steps above the step nearest to percent (below it when steps is negative),
// held within the first and the last step.
int ZoomStep(int percent, int steps);
