// tarvok-sim: plays a game without windows, from the parameters file of the current directory,
// and prints the board, the captions and the log.

#include "sim_run.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A file-size limit makes a write fail instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    SimResult result;
    try {
        result = RunSim(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        result = {1, {}, std::string("tarvok-sim: ") + e.what() + "\n"};
    }
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::fputs("tarvok-sim: não foi possível escrever a saída\n", stderr);
        return 1;
    }
    return result.status;
}
