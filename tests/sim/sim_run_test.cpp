#include "sim_run.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string ParametersFor(int operators) {
    std::string text;
    for (const char* line :
         {" 1", " 5", " 3", " 2", " 1", " 5", " 60", " 80", " 1", " 5", " 1", " 2", " 3", " 5"}) {
        text += std::string(line) + "\r\n";
    }
    return text + " " + std::to_string(operators) + "\r\n 2\r\n";
}

// Another program saving tarvok.dat while the game reads it: the orders are checked against the
// shape of the one reading that lays the game out, never against another.
TEST(SimRunTest, AParametersFileChangingDuringTheRunNeverMismatchesTheOrders) {
    std::string pattern = (fs::temp_directory_path() / "tarvok-sim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    std::ofstream(dir / "orders.txt") << "1 99 1 2 3 4\n";
    ASSERT_FALSE(ReplaceFile(dir / "tarvok.dat", ParametersFor(99)));

    std::atomic<bool> done = false;
    std::thread saver([&] {
        for (int i = 0; !done; ++i) ReplaceFile(dir / "tarvok.dat", ParametersFor(i % 2 ? 99 : 1));
    });
    int played = 0;
    int refused = 0;
    for (int run = 0; run < 200; ++run) {
        const SimResult result = RunSim({"--orders", "orders.txt"});
        if (result.status == 0) {
            ++played;
            EXPECT_NE(result.out.find("\noper. 99\t"), std::string::npos)
                << "an order for operator 99 was played in a game without one";
        } else {
            ++refused;
            EXPECT_EQ(result.status, 2) << result.err;
            EXPECT_NE(result.err.find("o operador 99 está fora da partida (1 a 1)"),
                      std::string::npos)
                << result.err;
        }
    }
    done = true;
    saver.join();
    fs::current_path(previous);
    fs::remove_all(dir);
    EXPECT_EQ(played + refused, 200);
}

}  // namespace
