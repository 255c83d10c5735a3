#pragma once

#include "board_table.h"
#include "game_parameters.h"
#include "game_ports.h"
#include "random_draws.h"
#include "transport_mode.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

constexpr int MAX_ROUNDS = 99;
constexpr int MAX_OPERATORS = 99;

// The number of operators or rounds a game is laid out with, from a parameter that a
// hand-edited file may hold out of range or not whole: the nearest whole number in 1 to 99.
int BoardCount(double value);

// The four order texts of one operator's row, air to waterway.
using OrderRow = std::array<std::string, 4>;

// Whether a text is one the order cells can hold, as the order-entry rule lets it be typed:
// 0 to 3 digits.
bool ValidOrderText(std::string_view text);

// A crisis that cancelled an operator's shipment by one mode.
struct CrisisFired {
    int op = 0;
    TransportMode mode = TransportMode::Aereo;
};

// One game: its board and the operations that start it and settle its rounds. It reads no
// clock, file or randomness of its own: they come in through the constructor.
class GameEngine {
public:
    GameEngine(GameParameters& parameters, ParameterSource& files, UniformSource& source,
               Clock& clock, GameView& view);

    Board& board() { return board_; }
    const Board& board() const { return board_; }

    // Loads the parameters, lays out the tables, draws the demand and names round 1. Returns a
    // fault, and starts nothing, when the parameters cannot be read. Runs once per engine.
    Fault StartGame();
    // The same with parameters the caller has already read.
    void StartGame(const GameParameters& loaded);

    // Settles the current round for every operator. Does nothing once the game is over (or
    // before it started). A fault in reloading the parameters is returned; the round is
    // settled all the same with the parameters as they were.
    Fault SubmitRound();

    // The order-entry rule on matpri's current cell, for a typed character code (8 backspace,
    // 27 escape). Returns whether the cell changed.
    bool TypeOrderKey(int code);

    // Writes an operator's four order cells at once, each text valid (ValidOrderText), without
    // moving the current cell; the changes are published together. 1 <= op <= Operators().
    // Returns whether a cell changed.
    bool SetOrderRow(int op, const OrderRow& texts);
    // An operator's four order cells as they are.
    OrderRow OrderRowOf(int op) const;

    // The round the next submit settles (1-based); past the last once the game is over.
    int Round() const { return parameters_.rodada; }

    bool Started() const { return started_; }
    bool InPlay() const { return started_ && parameters_.rodada <= rounds_; }
    int Operators() const { return operators_; }
    int Rounds() const { return rounds_; }

    // The crises of the last submit, in the order they fired.
    const std::vector<CrisisFired>& LastCrises() const { return crises_; }

    // Units served to an operator over the game; 1 <= op <= Operators().
    double Uso(int op) const { return uso_[static_cast<std::size_t>(op)]; }

    // Parts of a submit and of the start, public so that each can be checked on its own.
    void GenerateDemand();
    void ReviseDemand();
    void SettleOperator(int op);
    void WriteFinalReport();

private:
    template <typename T>
    using ByRound = std::array<T, MAX_ROUNDS + 1>;

    void LayOutTables();

    GameParameters& parameters_;
    ParameterSource& files_;
    RandomDraws draws_;
    GameView& view_;
    Board board_;

    bool started_ = false;
    int operators_ = 0;  // the board's shape, fixed when the game starts
    int rounds_ = 0;

    // The units served to each operator over the game; everything else that lasts from round
    // to round lives in the board's cells.
    std::array<double, MAX_OPERATORS + 1> uso_{};
    std::vector<CrisisFired> crises_;
};
