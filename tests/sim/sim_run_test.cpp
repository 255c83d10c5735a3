/*
 * Tests RunSim, which runs the simulator with command-line arguments and returns its exit status,
 * standard output and error text. The first test races a thread that keeps re-saving the
 * parameters file against 200 runs, so each run must read the file only once. SimRecordTest writes
 * a parameters file and two order files in a scratch folder it makes current, then checks
 * recording, replay, listing, seeds, --same-as, the default record under XDG_DATA_HOME, and
 * refusal of bad input with status 2. The working directory and environment are process-wide, so
 * tests restore them.
 */
#include "sim_run.h"
#include "temporary_folder.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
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
    // Fourteen fixed lines, then the operator count and a last line, each ending in CRLF; only the
    // operator count varies.
    return text + " " + std::to_string(operators) + "\r\n 2\r\n";
}

// Another program saving tarvok.dat while the game reads it: the orders are checked against the
// shape of the one reading that lays the game out, never against another.
TEST(SimRunTest, AParametersFileChangingDuringTheRunNeverMismatchesTheOrders) {
    const TemporaryFolder scratch("tarvok-sim");
    const fs::path& dir = scratch.path();
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    // The order names operator 99, which exists only in the 99-operator version of the parameters.
    std::ofstream(dir / "orders.txt") << "1 99 1 2 3 4\n";
    ASSERT_FALSE(ReplaceFile(dir / "tarvok.dat", ParametersFor(99)));

    std::atomic<bool> done = false;
    std::thread saver([&] {
        // The saver alternates between 99 and 1 operators as fast as it can; its results are
        // ignored.
        for (int i = 0; !done; ++i) ReplaceFile(dir / "tarvok.dat", ParametersFor(i % 2 ? 99 : 1));
    });
    int played = 0;
    int refused = 0;
    for (int run = 0; run < 200; ++run) {
        const SimResult result = RunSim({"--orders", "orders.txt"});
        // Status 0 means the run used the 99-operator version and must show operator 99. Otherwise
        // it must fail with status 2, saying operator 99 is outside 1 to 1. Any other outcome
        // means the layout and the orders came from different readings.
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
    // The saver is told to stop before the join, or the join would never return.
    done = true;
    saver.join();
    fs::current_path(previous);
    EXPECT_EQ(played + refused, 200);
}

class SimRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        // The files below are written relative to the new current folder, so this change must come
        // first.
        fs::current_path(dir);
        // Three operators, five rounds, a crisis in a fifth of the shipments and demands.
        std::ofstream("tarvok.dat", std::ios::binary)
            << " 1\r\n 5\r\n 3\r\n 2\r\n 1\r\n 5\r\n 60\r\n 80\r\n 1\r\n 20\r\n 20\r\n 20\r\n "
               "20\r\n"
               " 20\r\n 3\r\n 5\r\n";
        std::ofstream("a.txt") << "1 1 10 - - 5\n1 2 - 20 - -\n2 3 5 5 5 5\n3 1 - - 30 -\n";
        std::ofstream("b.txt") << "1 1 99 99 99 99\n2 2 1 - - -\n4 3 - 7 - -\n";
    }
    void TearDown() override { fs::current_path(previous); }
    static std::string Section(const std::string& out, const std::string& from,
                               const std::string& to) {
        // Returns the text from the first line reading from up to, but not including, the next
        // line reading to.
        const std::size_t begin = out.find(from + "\n");
        return out.substr(begin, out.find(to + "\n", begin) - begin);
    }
    static std::string CrisisLines(const std::string& out) {
        std::string lines;
        std::size_t at = 0;
        while ((at = out.find(" crise ", at)) != std::string::npos) {
            const std::size_t begin = out.rfind('\n', at) + 1;
            lines += out.substr(begin, out.find('\n', at) - begin) + "\n";
            // The search resumes at the end of the matched line, so a line holding two matches is
            // taken only once.
            at = out.find('\n', at);
        }
        return lines;
    }
    TemporaryFolder scratch{"tarvok-simrec"};
    const fs::path dir = scratch.path();
    fs::path previous;
};

TEST_F(SimRecordTest, ARecordedGameReplaysByteForByte) {
    const SimResult played = RunSim({"--orders", "a.txt", "--record", "r.sqlite"});
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.err.find("partida 1 gravada em r.sqlite"), std::string::npos) << played.err;
    const SimResult replayed = RunSim({"--record", "r.sqlite", "--replay", "1"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    // Replaying game 1 must reproduce the played output byte for byte.
    EXPECT_EQ(replayed.out, played.out);
    // A game stopped half-way replays as far as it went.
    const SimResult half = RunSim({"--orders", "a.txt", "--submits", "2", "--record", "r.sqlite"});
    // The game stopped after two submits is game 2 in the same record.
    EXPECT_EQ(RunSim({"--record", "r.sqlite", "--replay", "2"}).out, half.out);
    const SimResult list = RunSim({"--record", "r.sqlite", "--list"});
    // The listing's tab-separated rows show 3 operators, 5 rounds and how many were played: 5 for
    // the finished game, 2 for the one still in play.
    EXPECT_NE(list.out.find("\t3\t5\t5\tencerrada\trelógio\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\t3\t5\t2\tem jogo\trelógio\n"), std::string::npos) << list.out;
}

TEST_F(SimRecordTest, ASeedOrARecordedGameGivesTheSameDemandAndCrisesWhateverTheOrders) {
    const SimResult a = RunSim({"--orders", "a.txt", "--seed", "12345", "--record", "r.sqlite"});
    const SimResult b = RunSim({"--orders", "b.txt", "--seed", "12345"});
    const SimResult other = RunSim({"--orders", "a.txt", "--seed", "54321"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_NE(CrisisLines(a.out), "") << "a game without a crisis shows nothing here";
    // Same seed, different orders: demand and crises match.
    EXPECT_EQ(Section(a.out, "demanda", "matpri"), Section(b.out, "demanda", "matpri"));
    EXPECT_EQ(CrisisLines(a.out), CrisisLines(b.out));
    // A different seed changes the demand; different orders change what is produced.
    EXPECT_NE(Section(a.out, "demanda", "matpri"), Section(other.out, "demanda", "matpri"));
    EXPECT_NE(Section(a.out, "proaca", "quanto"), Section(b.out, "proaca", "quanto"));

    // Another class, another day, other orders: the same game as recorded game 1.
    std::ofstream("tarvok.dat", std::ios::binary) << ParametersFor(7);
    const SimResult again = RunSim({"--orders", "b.txt", "--record", "r.sqlite", "--same-as", "1"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Section(again.out, "demanda", "matpri"), Section(a.out, "demanda", "matpri"));
    EXPECT_EQ(CrisisLines(again.out), CrisisLines(a.out));
    // The --same-as game is recorded as game 2 and replays exactly.
    EXPECT_EQ(RunSim({"--record", "r.sqlite", "--replay", "2"}).out, again.out);
}

// Without --record, reading a game reads the user's own record, where the window keeps its
// games; playing records nothing.
TEST_F(SimRecordTest, WithoutARecordGivenGamesAreReadFromTheUsersRecord) {
    const char* previous_data = std::getenv("XDG_DATA_HOME");
    // The old value is copied, since setenv may invalidate the pointer getenv returned.
    const std::string kept = previous_data ? previous_data : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const SimResult missing = RunSim({"--list"});
    EXPECT_EQ(missing.status, 2);
    // With no record under the data folder, --list fails and names the path it looked for.
    EXPECT_NE(missing.err.find((dir / "data" / "Tarvok" / "partidas.sqlite").string()),
              std::string::npos)
        << missing.err;
    const SimResult unrecorded = RunSim({"--orders", "a.txt"});
    EXPECT_EQ(unrecorded.status, 0) << unrecorded.err;
    // Playing without --record must not create the data folder.
    EXPECT_FALSE(fs::exists(dir / "data"));

    fs::create_directories(dir / "data" / "Tarvok");
    const std::string record = (dir / "data" / "Tarvok" / "partidas.sqlite").string();
    const SimResult played = RunSim({"--orders", "a.txt", "--record", record});
    ASSERT_EQ(played.status, 0) << played.err;
    const SimResult listed = RunSim({"--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // --list without --record must read the same record as naming it explicitly.
    EXPECT_EQ(listed.out, RunSim({"--record", record, "--list"}).out);
    EXPECT_EQ(RunSim({"--replay", "1"}).out, played.out);
    if (previous_data) {
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(SimRecordTest, BadRecordInputIsNamedAndLeavesTheRecordAlone) {
    ASSERT_EQ(RunSim({"--orders", "a.txt", "--record", "r.sqlite"}).status, 0);
    // Reads the record's bytes so the end of the test can prove no case changed it.
    const auto bytes = [] {
        std::ifstream in("r.sqlite", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--record", "r.sqlite", "--replay", "9"}, "a partida 9 não está no registro"},
        {{"--record", "r.sqlite", "--export", "9", "--to", "x.csv"}, "partida 9"},
        {{"--record", "r.sqlite", "--export", "1", "--to", "nowhere/x.csv"}, "nowhere"},
        {{"--record", "r.sqlite", "--export", "1", "--to", "x.pdf"}, "x.pdf: use um nome"},
        {{"--record", "a.txt", "--list"}, "a.txt"},
        {{"--record", "r.sqlite", "--replay", "zero"}, "--replay precisa do número"},
        {{"--orders", "a.txt", "--record", "r.sqlite", "--same-as", "4"}, "partida 4"},
        {{"--record", "fifo", "--list"}, "fifo: é um FIFO, não um arquivo comum"},
        {{"--record", "missing/r.sqlite", "--list"}, "missing/r.sqlite: o arquivo não existe"},
        {{"--record", "r.sqlite", "--seed", "1", "--same-as", "1", "--orders", "a.txt"},
         "use --seed ou --same-as"},
    };
    // The FIFO is made here, after the record already exists, for the case that names it as a
    // record.
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    for (const Case& c : cases) {
        const SimResult result = RunSim(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Every refusal gives status 2, names its reason on the error stream and prints nothing on
        // standard output.
        EXPECT_TRUE(result.out.empty()) << c.message;
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(fs::exists("x.csv"));
    EXPECT_FALSE(fs::exists("missing")) << "reading a record made its folder";
}

}  // namespace
