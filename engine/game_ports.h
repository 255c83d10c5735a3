#pragma once

#include "game_parameters.h"

#include <optional>
#include <string>
#include <string_view>

// What the main window shows of a game besides the board: the round caption, the submit button
// and the log. The log's text belongs to its box, which its user may edit; the game only appends.
class GameView {
public:
    virtual ~GameView() = default;
    virtual void SetRoundCaption(std::string_view caption) = 0;                // numrod
    virtual void SetSubmitButton(std::string_view caption, bool enabled) = 0;  // Command1
    virtual void AppendLog(std::string_view line) = 0;                         // line ends in CR LF
};

// A fault the caller should show: a message naming the file and what went wrong.
using Fault = std::optional<std::string>;

// Where the game reads its parameters and the reload option from.
class ParameterSource {
public:
    virtual ~ParameterSource() = default;
    // Fills all sixteen parameters, or leaves them untouched and says why it could not.
    virtual Fault LoadParameters(GameParameters& parameters) = 0;
    // The option value; nullopt with no fault when there is no option file.
    struct Option {
        std::optional<double> value;
        Fault fault;
    };
    virtual Option ReadOption() = 0;
};
