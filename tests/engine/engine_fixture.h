#pragma once

#include "game_engine.h"
#include "number_text.h"
#include "scripted_game.h"

#include <memory>
#include <string>
#include <vector>

// A game whose parameters, draws and clock the test chooses.
struct ScriptedGame {
    GameParameters parameters;
    MemoryParameters files;
    ScriptedClock clock;
    std::unique_ptr<ListedDraws> draws;
    RecordingView view;
    std::unique_ptr<GameEngine> engine;

    // Starts a game of the given shape; the other parameters are the setup defaults unless
    // `configure` changes them. The draws are consumed in the game's order.
    template <typename Configure>
    ScriptedGame(int operators, int rounds, std::vector<float> list, Configure configure) {
        files.stored.totoper = operators;
        files.stored.rods = rounds;
        configure(files.stored);
        draws = std::make_unique<ListedDraws>(std::move(list));
        engine = std::make_unique<GameEngine>(parameters, files, *draws, clock, view);
    }
    ScriptedGame(int operators, int rounds, std::vector<float> list)
        : ScriptedGame(operators, rounds, std::move(list), [](GameParameters&) {}) {}

    Board& board() { return engine->board(); }

    std::string Cell(BoardTable& table, int row, int column) { return table.Text(row, column); }

    std::vector<std::string> DemandColumn() {
        std::vector<std::string> column;
        for (int r = 1; r <= engine->Rounds(); ++r) column.push_back(board().demanda.Text(r, 1));
        return column;
    }

    // The cells of one row, from column `first` to `last`.
    std::vector<std::string> Row(const BoardTable& table, int row, int first, int last) {
        std::vector<std::string> cells;
        for (int c = first; c <= last; ++c) cells.push_back(table.Text(row, c));
        return cells;
    }

    void Order(int op, const char* air, const char* road, const char* rail, const char* water) {
        const char* cells[] = {air, road, rail, water};
        for (int m = 0; m < 4; ++m) board().matpri.SetCellText(op, m + 1, cells[m]);
    }
};

// Draws that fire no mode crisis under the default probabilities.
inline std::vector<float> Calm(int count) {
    return std::vector<float>(static_cast<std::size_t>(count), 0.5F);
}

inline std::vector<float> Join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
