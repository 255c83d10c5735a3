#pragma once

// Test doubles for the game's collaborators: a clock and a parameter source that tests script,
// and a view that records what the window would show.

#include "game_ports.h"
#include "random_draws.h"

#include <string>
#include <vector>

class ScriptedClock final : public Clock {
public:
    int seconds = 0;
    std::uint64_t next_reading = 1000;
    int readings = 0;

    int SecondsField() override { return seconds; }
    std::uint64_t Reading() override {
        ++readings;
        return next_reading++;
    }
};

class MemoryParameters final : public ParameterSource {
public:
    GameParameters stored = GameParameters::SetupDefaults();
    Fault load_fault;
    std::optional<double> option;  // nullopt: no option file
    int loads = 0;

    Fault LoadParameters(GameParameters& parameters) override {
        ++loads;
        if (load_fault) return load_fault;
        parameters.SetValues(stored.Values());
        return {};
    }
    Option ReadOption() override { return {option, std::nullopt}; }
};

class RecordingView final : public GameView {
public:
    std::string round_caption;
    std::string submit_caption;
    bool submit_enabled = true;
    std::string log;

    void SetRoundCaption(std::string_view caption) override { round_caption = caption; }
    void SetSubmitButton(std::string_view caption, bool enabled) override {
        submit_caption = caption;
        submit_enabled = enabled;
    }
    void AppendLog(std::string_view line) override { log += line; }
};
