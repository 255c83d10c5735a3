#pragma once

#include "window_placement.h"

#include <QString>

// The per-user settings on QSettings, in INI form: the application names the file
// (<config>/Tarvok/Tarvok.ini for "Tarvok"), the section is its group.
class QtSettingsStore final : public SettingsStore {
public:
    // The user's own store.
    QtSettingsStore() = default;
    // One given INI file for every application, for tests and tools.
    explicit QtSettingsStore(QString filePath);

    std::optional<std::string> Read(std::string_view application, std::string_view section,
                                    std::string_view key) override;
    void Write(std::string_view application, std::string_view section, std::string_view key,
               std::string_view value) override;

private:
    QString filePath_;
};
