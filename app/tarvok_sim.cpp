// tarvok-sim: plays a game without windows, from the parameters file of the current directory,
// and prints the board, the captions and the log.

#include "game_engine.h"
#include "number_text.h"
#include "parameter_files.h"
#include "recording_view.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kUsageError = 2;
constexpr int kGameError = 1;

constexpr const char* kUsage =
    "Uso: tarvok-sim --orders ARQUIVO [--draws ARQUIVO] [--submits N]\n"
    "\n"
    "Joga uma partida sem janelas, a partir do tarvok.dat (e do tarvok.opt, se houver) da pasta\n"
    "atual, e mostra as tabelas, os títulos e o registro de crises ao fim. Não grava arquivo.\n"
    "\n"
    "  --orders ARQUIVO  pedidos, uma linha por rodada e operador:\n"
    "                    RODADA OPERADOR AEREO RODO FERRO HIDRO\n"
    "                    cada quantidade com até 3 algarismos, ou - para a célula vazia;\n"
    "                    linhas em branco e as que começam por # são ignoradas\n"
    "  --draws ARQUIVO   sorteios uniformes, um por linha (0 <= U < 1), usados no lugar do\n"
    "                    gerador, na ordem em que a partida os consome\n"
    "  --submits N       quantas vezes submeter (padrão: o número de rodadas)\n"
    "  --help            mostra esta ajuda\n";

struct InputError {
    std::string message;
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char ch : line) {
        if (ch == ' ' || ch == '\t') {
            if (!field.empty()) fields.push_back(std::move(field));
            field.clear();
        } else {
            field.push_back(ch);
        }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    return fields;
}

std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size() || text.empty() ||
        text.front() == '-') {
        return std::nullopt;
    }
    return value;
}

std::ifstream OpenInput(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw InputError{path + ": o arquivo não existe"};
    if (!std::filesystem::is_regular_file(path, error)) {
        throw InputError{path + ": não é um arquivo que se possa ler"};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError{path + ": não foi possível abrir o arquivo"};
    return in;
}

// After a read loop: a stream that stopped before the end of its file failed to read it.
void CheckReadToEnd(const std::ifstream& in, const std::string& path) {
    if (in.bad() || !in.eof()) throw InputError{path + ": erro de leitura"};
}

std::string WithoutCr(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

struct OrderLine {
    int line_number;
    int round;
    int op;
    std::array<std::string, 4> cells;
};

std::vector<OrderLine> ReadOrders(const std::string& path) {
    std::ifstream in = OpenInput(path);
    std::vector<OrderLine> orders;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = WithoutCr(line);
        const std::vector<std::string> fields = Fields(line);
        if (fields.empty() || fields.front().front() == '#') continue;
        const std::string where = path + ":" + IntegerText(number) + ": ";
        if (fields.size() != 6) {
            throw InputError{where + "esperava RODADA OPERADOR AEREO RODO FERRO HIDRO"};
        }
        const auto round = WholeNumber(fields[0]);
        const auto op = WholeNumber(fields[1]);
        if (!round || !op) throw InputError{where + "rodada e operador devem ser números inteiros"};
        OrderLine order{number, *round, *op, {}};
        for (std::size_t m = 0; m < 4; ++m) {
            const std::string& q = fields[m + 2];
            const bool digits =
                q.size() <= 3 && q.find_first_not_of("0123456789") == std::string::npos;
            if (q == "-") continue;
            if (!digits) {
                throw InputError{where + "quantidade \"" + q +
                                 "\" inválida: use até 3 algarismos ou -"};
            }
            order.cells[m] = q;
        }
        orders.push_back(std::move(order));
    }
    CheckReadToEnd(in, path);
    return orders;
}

std::vector<float> ReadDraws(const std::string& path) {
    std::ifstream in = OpenInput(path);
    std::vector<float> draws;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> fields = Fields(WithoutCr(line));
        float value = 0;
        bool ok = fields.size() == 1;
        if (ok) {
            const std::string& text = fields.front();
            const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
            ok = res.ec == std::errc{} && res.ptr == text.data() + text.size() && value >= 0 &&
                 value < 1;
        }
        if (!ok) {
            throw InputError{path + ":" + IntegerText(number) +
                             ": esperava um sorteio decimal com 0 <= U < 1 em precisão simples"};
        }
        draws.push_back(value);
    }
    CheckReadToEnd(in, path);
    return draws;
}

using OrdersByCell = std::map<std::pair<int, int>, const OrderLine*>;

// Orders by round and operator, each inside the game and given once.
OrdersByCell CheckOrders(const std::vector<OrderLine>& orders, const std::string& path, int rounds,
                         int operators) {
    OrdersByCell by_cell;
    for (const OrderLine& order : orders) {
        const std::string where = path + ":" + IntegerText(order.line_number) + ": ";
        if (order.round < 1 || order.round > rounds) {
            throw InputError{where + "a rodada " + IntegerText(order.round) +
                             " está fora da partida (1 a " + IntegerText(rounds) + ")"};
        }
        if (order.op < 1 || order.op > operators) {
            throw InputError{where + "o operador " + IntegerText(order.op) +
                             " está fora da partida (1 a " + IntegerText(operators) + ")"};
        }
        if (!by_cell.emplace(std::pair{order.round, order.op}, &order).second) {
            throw InputError{where + "pedidos repetidos para a rodada " + IntegerText(order.round) +
                             " e o operador " + IntegerText(order.op)};
        }
    }
    return by_cell;
}

void PrintTable(std::string& out, const char* name, const BoardTable& table) {
    out += name;
    out += '\n';
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColumnCount(); ++c) {
            if (c > 0) out += '\t';
            out += table.Text(r, c);
        }
        out += '\n';
    }
}

int Run(int argc, char** argv) {
    std::optional<std::string> orders_path;
    std::optional<std::string> draws_path;
    std::optional<int> submits;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc || (arg != "--orders" && arg != "--draws" && arg != "--submits")) {
            throw InputError{"argumento inesperado: " + arg + "\n\n" + kUsage};
        }
        const std::string value = argv[++i];
        if (arg == "--orders") {
            orders_path = value;
        } else if (arg == "--draws") {
            draws_path = value;
        } else {
            submits = WholeNumber(value);
            if (!submits) throw InputError{"--submits precisa de um número inteiro não negativo"};
        }
    }
    if (!orders_path) throw InputError{std::string("falta --orders ARQUIVO\n\n") + kUsage};

    const std::vector<OrderLine> orders = ReadOrders(*orders_path);
    std::optional<ListedDraws> listed;
    if (draws_path) listed.emplace(ReadDraws(*draws_path));
    Pcg32Source generator;
    UniformSource& source = listed ? static_cast<UniformSource&>(*listed) : generator;

    GameParameters parameters;
    ParameterFiles files;
    SystemClock clock;
    RecordingView view;
    GameEngine engine(parameters, files, source, clock, view);

    // The game's shape, to check the orders against before anything is played.
    GameParameters shape;
    if (Fault fault = files.LoadParameters(shape)) {
        std::cerr << "tarvok-sim: " << *fault << '\n';
        return kGameError;
    }
    const auto by_cell =
        CheckOrders(orders, *orders_path, BoardCount(shape.rods), BoardCount(shape.totoper));

    auto exhausted = [&](const DrawsExhausted& e) {
        std::cerr << "tarvok-sim: os sorteios de " << *draws_path << " acabaram depois de "
                  << e.consumed << " sorteios consumidos pela partida\n";
        return kUsageError;
    };
    try {
        if (Fault fault = engine.StartGame()) {
            std::cerr << "tarvok-sim: " << *fault << '\n';
            return kGameError;
        }
    } catch (const DrawsExhausted& e) {
        return exhausted(e);
    }

    const int total_submits = submits.value_or(engine.Rounds());
    try {
        // Once the game is over a submit does nothing, so the submits left are skipped.
        for (int s = 0; s < total_submits && engine.InPlay(); ++s) {
            const int round = parameters.rodada;
            for (auto it = by_cell.lower_bound({round, 0});
                 it != by_cell.end() && it->first.first == round; ++it) {
                for (TransportMode mode : kTransportModes) {
                    engine.board().matpri.SetCellText(
                        it->first.second, OrderColumn(mode),
                        it->second->cells[static_cast<std::size_t>(mode)]);
                }
            }
            if (Fault fault = engine.SubmitRound()) std::cerr << "tarvok-sim: " << *fault << '\n';
        }
    } catch (const DrawsExhausted& e) {
        return exhausted(e);
    }

    std::string out;
    const Board& board = engine.board();
    PrintTable(out, "demanda", board.demanda);
    PrintTable(out, "matpri", board.matpri);
    PrintTable(out, "proaca", board.proaca);
    PrintTable(out, "quanto", board.quanto);
    out += "numrod\t" + view.round_caption + "\n";
    out += "Command1\t" + view.submit_caption + "\t" +
           (view.submit_enabled ? "enabled" : "disabled") + "\n";
    out += "cri\n";
    out += view.log;
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::cerr << "tarvok-sim: não foi possível escrever a saída\n";
        return kGameError;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const InputError& e) {
        std::cerr << "tarvok-sim: " << e.message << '\n';
        return kUsageError;
    } catch (const std::exception& e) {
        std::cerr << "tarvok-sim: " << e.what() << '\n';
        return kGameError;
    }
}
