#pragma once

#include "game_ports.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The input files of a game played without windows: the orders typed for each round and
// operator, and a list of uniform draws to use instead of the generator. Both are read line by
// line with bounded memory, and the first bad line is reported without reading the rest.

// The value of a text that is all decimal digits and fits an int.
std::optional<int> WholeNumber(std::string_view text);

// Neither file is read past this size: a whole game's orders or draws take well under 1 MiB.
constexpr std::uint64_t kLargestInputFile = std::uint64_t{16} << 20;

// One order line: the four cell texts of an operator's row in a round, "" for an empty cell.
struct OrderLine {
    std::uint64_t line_number = 0;
    std::array<std::string, 4> cells;
};

// Orders by (round, operator).
using Orders = std::map<std::pair<int, int>, OrderLine>;

// Lines "ROUND OPERATOR AIR ROAD RAIL WATER", blanks or tabs between them, each quantity 0 to 3
// digits or "-"; blank lines and lines whose first field starts with "#" are skipped. Each
// round must lie in 1..rounds, each operator in 1..operators, each pair given once. A fault
// names the file and the line.
Fault ReadOrders(const std::filesystem::path& path, int rounds, int operators, Orders& orders);

// One draw per line, a decimal number 0 <= U < 1 that single precision can hold.
Fault ReadDraws(const std::filesystem::path& path, std::vector<float>& draws);
