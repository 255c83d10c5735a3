#pragma once

#include <string>
#include <vector>

// A game played without windows, as tarvok-sim plays it: from the parameters file of the
// current directory, with orders (and optionally draws) read from files.
struct SimResult {
    int status = 0;   // 0 played; 1 the game could not run; 2 bad input
    std::string out;  // the board, the captions and the log, or the usage text
    std::string err;  // messages, each line starting "tarvok-sim: "
};

// args are the command line's arguments after the program's name.
SimResult RunSim(const std::vector<std::string>& args);
