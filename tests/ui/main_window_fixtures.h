#pragma once

// Test doubles and a game fixture for the main window's tests.

#include "fonts.h"
#include "game_parameters.h"
#include "main_window.h"
#include "parameter_files.h"
#include "random_draws.h"
#include "window_placement.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>

// Placement settings in memory, keyed by (application, section, key).
class MemorySettings final : public SettingsStore {
public:
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
    int writes = 0;

    std::optional<std::string> Read(std::string_view application, std::string_view section,
                                    std::string_view key) override {
        const auto found =
            values.find({std::string(application), std::string(section), std::string(key)});
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void Write(std::string_view application, std::string_view section, std::string_view key,
               std::string_view value) override {
        ++writes;
        values[{std::string(application), std::string(section), std::string(key)}] = value;
    }
    QString Get(const char* key, const char* section = "Settings") const {
        const auto found = values.find({"Tarvok", section, key});
        return found == values.end() ? QStringLiteral("<none>")
                                     : QString::fromStdString(found->second);
    }
};

// A clock whose seconds field is 0, so that re-seeding changes nothing.
class StillClock final : public Clock {
public:
    int SecondsField() override { return 0; }
    std::uint64_t Reading() override { return 1; }
};

// Draws the scripted values first, then `rest` for ever.
class ScriptedSource final : public UniformSource {
public:
    std::deque<float> script;
    float rest = 0.5f;

    float NextUniform() override {
        if (script.empty()) return rest;
        const float u = script.front();
        script.pop_front();
        return u;
    }
    void Seed(std::uint64_t) override {}
};

// A main window over a parameters file in a temporary working directory.
struct GameFixture {
    QTemporaryDir dir;
    GameParameters parameters;
    ParameterFiles files{dir.path().toStdString()};
    ScriptedSource source;
    StillClock clock;
    MemorySettings settings;
    std::unique_ptr<MainWindow> window;

    // Writes the parameters file (and the option file "1"): the setup values with totoper and
    // rods replaced.
    void WriteParameters(int totoper, int rods,
                         GameParameters values = GameParameters::SetupDefaults()) {
        values.totoper = totoper;
        values.rods = rods;
        files.SaveParameters(values);
        parameters.opcao = values.opcao;
    }
    MainWindow& Open(const QString& unsaved_fault = {}) {
        window = std::make_unique<MainWindow>(parameters, files, source, clock, settings, nullptr,
                                              unsaved_fault);
        window->SetEndAction([this] { ++end_calls; });
        return *window;
    }
    int end_calls = 0;
};
