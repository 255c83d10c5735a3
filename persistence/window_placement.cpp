#include "window_placement.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr std::string_view kApplication = "Tarvok";
constexpr std::string_view kSection = "Settings";

// The four keys in the order they are read and written.
struct Key {
    std::string_view name;
    float WindowPlacement::*value;
};
constexpr std::array<Key, 4> kKeys{{
    {"MainLeft", &WindowPlacement::left},
    {"MainTop", &WindowPlacement::top},
    {"MainWidth", &WindowPlacement::width},
    {"MainHeight", &WindowPlacement::height},
}};

}  // namespace

std::string PlacementText(float value) {
    // A whole number is its digits alone, however large: 100000 and not "1e+05".
    char buffer[64];
    const auto result =
        value == std::trunc(value)
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<float> PlacementValue(std::string_view text) {
    float value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    // A window edge has to be a finite number; "inf" and "nan" are refused like any other word.
    if (text.empty() || result.ec != std::errc{} || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

WindowPlacement RestoreWindowPlacement(SettingsStore& store) {
    WindowPlacement placement;
    for (const Key& key : kKeys) {
        const std::optional<std::string> text = store.Read(kApplication, kSection, key.name);
        if (!text) continue;
        if (const std::optional<float> value = PlacementValue(*text)) placement.*key.value = *value;
    }
    return placement;
}

void SaveWindowPlacement(SettingsStore& store, const WindowPlacement& placement) {
    for (const Key& key : kKeys) {
        store.Write(kApplication, kSection, key.name, PlacementText(placement.*key.value));
    }
}
