/*
 * Reads two whitespace-separated input files through LineReader: orders, one line per round and
 * operator with four quantities, and draws, one uniform value per line. Each reader stops at the
 * first bad line with a fault that starts with the file and line number, adding nothing on faults.
 * Open and Stopped turn the reader's opening and ending status into faults, and WholeNumber parses
 * the non-negative integers the orders use.
 */
#include "input_files.h"

#include "number_text.h"
#include "text_file.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

// Splits on spaces and tabs only, so runs of them collapse and edges are ignored: " 1\t2  -" gives
// "1", "2", "-". The views point into `line`, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t", begin);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return fields;
}

// The "path:line: " prefix of every fault about a line.
std::string Where(const std::filesystem::path& path, std::uint64_t line) {
    return Printable(path.string()) + ":" + IntegerText(static_cast<long long>(line)) + ": ";
}

// Opens the reader; a fault names the file and says why it cannot be read.
Fault Open(LineReader& reader, const std::filesystem::path& path) {
    const int error = reader.Open();
    if (error == 0) return {};
    if (error == ENOENT) return FaultText(path, "o arquivo não existe");
    // A negative code is told as a file that cannot be read, like a directory.
    if (error == EISDIR || error < 0) {
        return FaultText(path, "não é um arquivo que se possa ler (" + DescribeError(error) + ")");
    }
    return FaultText(path, "não foi possível abrir o arquivo (" + DescribeError(error) + ")");
}

// The fault for a reading that stopped before the file's end.
Fault Stopped(LineReader::Status status, const LineReader& reader,
              const std::filesystem::path& path) {
    switch (status) {
    case LineReader::Status::kTooLong:
        return Where(path, reader.LineNumber()) + "linha longa demais (mais de " +
               IntegerText(static_cast<long long>(reader.LongestLine())) + " bytes)";
    case LineReader::Status::kTooLarge:
        // The limit is shown in whole MiB, the shift dividing by 1048576 and rounding down.
        return FaultText(path, "o arquivo passa de " +
                                   IntegerText(static_cast<long long>(kLargestInputFile >> 20)) +
                                   " MiB, mais do que uma partida usa");
    case LineReader::Status::kError:
        return FaultText(path, "erro de leitura (" + DescribeError(reader.Error()) + ")");
    // Any other status, end of file included, is no fault, so both readers return this after their
    // loop.
    default:
        return {};
    }
}

}  // namespace

// Accepts only digits: "12" gives 12, while "12a", "+1", "-0", an empty text and values past int's
// range give nullopt.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size() || text.empty() ||
        text.front() == '-') {
        return std::nullopt;
    }
    return value;
}

Fault ReadOrders(const std::filesystem::path& path, int rounds, int operators, Orders& orders) {
    LineReader reader(path, LineReader::kLongestLine, kLargestInputFile);
    if (Fault fault = Open(reader, path)) return fault;
    std::string line;
    LineReader::Status status;
    while ((status = reader.Next(line)) == LineReader::Status::kLine) {
        const std::vector<std::string_view> fields = Fields(line);
        // Blank lines and lines whose first field starts with '#' are skipped; front() is safe
        // because no field is empty.
        if (fields.empty() || fields.front().front() == '#') continue;
        const std::string where = Where(path, reader.LineNumber());
        if (fields.size() != 6) return where + "esperava RODADA OPERADOR AEREO RODO FERRO HIDRO";
        const auto round = WholeNumber(fields[0]);
        const auto op = WholeNumber(fields[1]);
        if (!round || !op) return where + "rodada e operador devem ser números inteiros";
        // Keeps the line number with the order; modes given as "-" leave their cell empty.
        OrderLine order{reader.LineNumber(), {}};
        for (std::size_t m = 0; m < 4; ++m) {
            const std::string_view q = fields[m + 2];
            if (q == "-") continue;
            // Up to three digits, so 0 to 999, kept as typed: "007" stays "007".
            if (q.size() > 3 || q.find_first_not_of("0123456789") != std::string_view::npos) {
                return where + "quantidade \"" + Printable(q) +
                       "\" inválida: use até 3 algarismos ou -";
            }
            order.cells[m] = q;
        }
        // Quantities are checked before the round and operator ranges, so a line with both faults
        // reports the quantity.
        if (*round < 1 || *round > rounds) {
            return where + "a rodada " + IntegerText(*round) + " está fora da partida (1 a " +
                   IntegerText(rounds) + ")";
        }
        if (*op < 1 || *op > operators) {
            return where + "o operador " + IntegerText(*op) + " está fora da partida (1 a " +
                   IntegerText(operators) + ")";
        }
        // emplace does not replace, so a second line for the same round and operator is a fault,
        // not an override.
        if (!orders.emplace(std::pair{*round, *op}, std::move(order)).second) {
            return where + "pedidos repetidos para a rodada " + IntegerText(*round) +
                   " e o operador " + IntegerText(*op);
        }
    }
    return Stopped(status, reader, path);
}

Fault ReadDraws(const std::filesystem::path& path, std::vector<float>& draws) {
    LineReader reader(path, LineReader::kLongestLine, kLargestInputFile);
    if (Fault fault = Open(reader, path)) return fault;
    std::string line;
    LineReader::Status status;
    while ((status = reader.Next(line)) == LineReader::Status::kLine) {
        // No lines are skipped here: a blank or commented line has no single field and fails.
        const std::vector<std::string_view> fields = Fields(line);
        const std::string where = Where(path, reader.LineNumber());
        const std::string_view text = fields.size() == 1 ? fields.front() : std::string_view{};
        double exact = 0;
        // Parsing as double first tells values outside 0 to 1 apart from ones only single
        // precision cannot hold.
        const auto res = std::from_chars(text.data(), text.data() + text.size(), exact);
        if (fields.size() != 1 || res.ec == std::errc::invalid_argument ||
            res.ptr != text.data() + text.size()) {
            return where + "esperava um sorteio decimal com 0 <= U < 1 em precisão simples";
        }
        // Also rejects NaN, and values the double parse reported as out of range.
        if (res.ec != std::errc{} || !(exact >= 0 && exact < 1)) {
            return where + "o sorteio " + Printable(text) + " está fora de 0 <= U < 1";
        }
        // The nearest single-precision value is the draw; it must still be a draw.
        float value = 0;
        // E.g. "1e-50" lies in range as a double but rounds to 0 as a float and fails here, while
        // "0.99999999" rounds to 1 and fails below.
        const auto single = std::from_chars(text.data(), text.data() + text.size(), value);
        if (single.ec != std::errc{} || (value == 0 && exact != 0)) {
            return where + "o sorteio " + Printable(text) +
                   " é pequeno demais para a precisão simples (menor que 1.4E-45), use 0";
        }
        if (value >= 1) {
            return where + "o sorteio " + Printable(text) +
                   " arredonda para 1 em precisão simples, e U precisa ser menor que 1";
        }
        draws.push_back(value);
    }
    return Stopped(status, reader, path);
}
