#pragma once

// Test doubles for the game's collaborators: a clock and a parameter source that tests script.

#include "game_ports.h"
#include "random_draws.h"
#include "recording_view.h"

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
