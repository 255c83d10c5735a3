#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the main window's placement is kept: text values by application, section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or nullopt when the key has no value.
    virtual std::optional<std::string> Read(std::string_view application, std::string_view section,
                                            std::string_view key) = 0;
    virtual void Write(std::string_view application, std::string_view section, std::string_view key,
                       std::string_view value) = 0;
};

// The main window's normal position and outer size, in twips.
struct WindowPlacement {
    float left = 1000, top = 1000, width = 6500, height = 6500;
};

// A missing or non-numeric value gives that key's default.
WindowPlacement RestoreWindowPlacement(SettingsStore& store);
// The caller skips it when the window is minimized.
void SaveWindowPlacement(SettingsStore& store, const WindowPlacement& placement);

// The stored text of a value: a whole number's digits alone, else its shortest decimal form;
// "-" when negative, no blank ("1000", "1200.5").
std::string PlacementText(float value);
// The value of a stored text, when the whole text is one number in the form above.
std::optional<float> PlacementValue(std::string_view text);
