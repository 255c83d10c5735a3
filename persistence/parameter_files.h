#pragma once

#include "game_ports.h"

#include <filesystem>
#include <string>

// The parameters file "tarvok.dat" (sixteen numbers, one a line) and the option file
// "tarvok.opt" (the line "1"), both in one directory, CR LF line ends, "." as decimal point.
class ParameterFiles final : public ParameterSource {
public:
    static constexpr const char* kParametersName = "tarvok.dat";
    static constexpr const char* kOptionName = "tarvok.opt";

    // An empty directory means the current working directory, taken anew at every open.
    explicit ParameterFiles(std::filesystem::path directory = {});

    // Writes the sixteen parameters, sets opcao to 1 and writes the option file. Each file is
    // replaced whole or not at all; the first failure is returned.
    Fault SaveParameters(GameParameters& parameters);

    // Reads the first sixteen lines into the parameters. An empty line, or one that does not
    // begin with a number, reads 0. A missing or unreadable file, fewer than sixteen lines or a
    // number whose magnitude is above 1E+9 leave the parameters untouched and return the fault.
    Fault LoadParameters(GameParameters& parameters) override;

    // The number on the option file's first line; no value and no fault when the file is
    // missing.
    Option ReadOption() override;

    std::filesystem::path ParametersPath() const { return directory_ / kParametersName; }
    std::filesystem::path OptionPath() const { return directory_ / kOptionName; }

private:
    std::filesystem::path directory_;
};
