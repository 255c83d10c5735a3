/*
 * Tests the readers of order and draw files: each case writes one file into a scratch folder and
 * calls ReadOrders or ReadDraws on it. A returned Fault is empty on success and otherwise holds a
 * message, which the tests match by substring and which usually begins with the file name and
 * line. Orders come back keyed by their first two fields, with four cells and the line they came
 * from.
 */
#include "input_files.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class InputFilesTest : public ::testing::Test {
protected:
    // Every call overwrites the same in.txt, so each case in a loop reads only its own text.
    fs::path Write(const std::string& content) {
        const fs::path path = dir / "in.txt";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    TemporaryFolder scratch{"tarvok-input"};
    // Initialized after scratch because members are built in declaration order; with the two
    // swapped this would ask an unbuilt folder for its path.
    const fs::path dir = scratch.path();
};

TEST_F(InputFilesTest, OrdersReadAlikeWhateverTheLineEndsMarkOrTabs) {
    for (const char* text :
         {"# comment\n1 1 3 - - 5\n2\t2 0 1 2 3\n", "# comment\r1 1 3 - - 5\r2\t2 0 1 2 3\r",
          "\xEF\xBB\xBF# comment\r\n1 1 3 - - 5\r\n\t2 2 0 1 2 3"}) {
        Orders orders;
        ASSERT_FALSE(ReadOrders(Write(text), 6, 4, orders)) << text;
        ASSERT_EQ(orders.size(), 2u) << text;
        // A dash stands for an empty cell: "1 1 3 - - 5" gives the key {1, 1} with cells 3, empty,
        // empty, 5.
        EXPECT_EQ(orders.at({1, 1}).cells, (std::array<std::string, 4>{"3", "", "", "5"}));
        EXPECT_EQ(orders.at({2, 2}).cells, (std::array<std::string, 4>{"0", "1", "2", "3"}));
        EXPECT_EQ(orders.at({2, 2}).line_number, 3u);
    }
}

TEST_F(InputFilesTest, TheFirstBadOrderLineIsReportedWithoutReadingTheRest) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"1 1 4 10 - 5\n1 2 4 x - 5\n", "in.txt:2: quantidade \"x\" inválida"},
        {"1 1 1 - - -\n7 1 1 - - -\n1 1 1 - - -\n", "in.txt:2: a rodada 7 está fora"},
        {"1 1 1 - - -\n1 1 1 - - -\n1 5 1 - - -\n", "in.txt:2: pedidos repetidos"},
        {"1 5 1 - - -\n", "in.txt:1: o operador 5 está fora da partida (1 a 4)"},
        {"1 1 1 -\x1B[2J - -\n", "quantidade \"-\\x1B[2J\" inválida"},
        {"1 1 1 - - -\n" + std::string(70000, '1') + "\n", "in.txt:2: linha longa demais"},
    };
    for (const Case& c : cases) {
        Orders orders;
        const Fault fault = ReadOrders(Write(c.text), 6, 4, orders);
        ASSERT_TRUE(fault) << c.message;
        EXPECT_NE(fault->find(c.message), std::string::npos) << *fault;
    }
    // Ten million copies of an order would take minutes and gigabytes to read: the duplicate
    // at line 2 is reported first. The rest of the file is a sparse gigabyte.
    const fs::path path = Write("3 3 1 - - -\n3 3 1 - - -\n");
    // The sparse tail puts the file far past the size bound, yet the expected fault is the
    // duplicate, which is met first.
    fs::resize_file(path, std::uintmax_t{1} << 30);
    Orders orders;
    const Fault fault = ReadOrders(path, 6, 4, orders);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("in.txt:2: pedidos repetidos"), std::string::npos) << *fault;
}

TEST_F(InputFilesTest, AFileLargerThanAnyGameIsRefused) {
    // Short comment lines, more of them than any game's file holds: the size bound speaks.
    std::string comments;
    comments.reserve(kLargestInputFile + 64);
    while (comments.size() <= kLargestInputFile) comments += "# no order on this line\n";
    const fs::path path = Write(comments);
    Orders orders;
    const Fault fault = ReadOrders(path, 6, 4, orders);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("in.txt: o arquivo passa de 16 MiB"), std::string::npos) << *fault;
    std::vector<float> draws;
    std::string halves;
    halves.reserve(kLargestInputFile + 8);
    while (halves.size() <= kLargestInputFile) halves += "0.5\n";
    const Fault draws_fault = ReadDraws(Write(halves), draws);
    ASSERT_TRUE(draws_fault);
    EXPECT_NE(draws_fault->find("passa de 16 MiB"), std::string::npos) << *draws_fault;
}

TEST_F(InputFilesTest, DrawsAreExactSingleValuesOrSayWhatIsWrong) {
    std::vector<float> draws;
    ASSERT_FALSE(ReadDraws(Write("\xEF\xBB\xBF"
                                 "0.5\r.25\r\n\t0\n1e-40\n"),
                           draws));
    // ".25" reads as 0.25, and 1e-40, below the normal single-precision range, is still kept.
    EXPECT_EQ(draws, (std::vector<float>{0.5f, 0.25f, 0.0f, 1e-40f}));
    struct Case {
        const char* text;
        const char* message;
    };
    // 0.99999999999 is below 1 as a decimal but is refused because the nearest float is 1. 1e-50
    // is refused because no nonzero float is that small.
    const Case cases[] = {
        {"0.5\n1.0\n", "in.txt:2: o sorteio 1.0 está fora de 0 <= U < 1"},
        {"1e-50\n", "in.txt:1: o sorteio 1e-50 é pequeno demais para a precisão simples"},
        {"0.99999999999\n", "o sorteio 0.99999999999 arredonda para 1 em precisão simples"},
        {"0.5 0.5\n", "in.txt:1: esperava um sorteio decimal"},
        {"abc\x07\n", "in.txt:1: esperava um sorteio decimal"},
    };
    for (const Case& c : cases) {
        std::vector<float> some;
        const Fault fault = ReadDraws(Write(c.text), some);
        ASSERT_TRUE(fault) << c.text;
        EXPECT_NE(fault->find(c.message), std::string::npos) << *fault;
    }
}

}  // namespace
