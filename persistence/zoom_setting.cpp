/*
 * Keeps the main window's zoom as a decimal percent in its own settings section, and snaps every
 * value it reads or steps from to one of kZoomSteps. RestoreZoom and ZoomStep both go through
 * NearestStep, so a value between two steps is treated as the step closest to it.
 */
#include "zoom_setting.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view kApplication = "Tarvok";
constexpr std::string_view kSection = "Zoom";
constexpr std::string_view kKey = "Percent";

// Index in kZoomSteps of the step nearest to percent.
std::size_t NearestStep(int percent) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < kZoomSteps.size(); ++i) {
        // Only a strictly smaller distance moves the choice, so a tie keeps the lower step: 225 is
        // 25 from both 200 and 250 and gives 200.
        if (std::abs(kZoomSteps[i] - percent) < std::abs(kZoomSteps[nearest] - percent)) {
            nearest = i;
        }
    }
    return nearest;
}

}  // namespace

int RestoreZoom(SettingsStore& store) {
    const std::optional<std::string> text = store.Read(kApplication, kSection, kKey);
    if (!text || text->empty()) return kDesignedZoom;
    int percent = 0;
    const char* end = text->data() + text->size();
    const auto result = std::from_chars(text->data(), end, percent);
    if (result.ec != std::errc{} || result.ptr != end || percent < kZoomSteps.front() ||
        percent > kZoomSteps.back()) {
        return kDesignedZoom;
    }
    return kZoomSteps[NearestStep(percent)];
}

void SaveZoom(SettingsStore& store, int percent) {
    store.Write(kApplication, kSection, kKey, std::to_string(percent));
}

int ZoomStep(int percent, int steps) {
    const auto last = static_cast<long>(kZoomSteps.size()) - 1;
    const long index = std::clamp(static_cast<long>(NearestStep(percent)) + steps, 0L, last);
    return kZoomSteps[static_cast<std::size_t>(index)];
}
