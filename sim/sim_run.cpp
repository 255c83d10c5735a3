#include "sim_run.h"

#include "game_engine.h"
#include "input_files.h"
#include "number_text.h"
#include "parameter_files.h"
#include "recording_view.h"
#include "text_file.h"

#include <optional>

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

SimResult Failure(int status, const std::string& message) {
    return {status, {}, "tarvok-sim: " + message + "\n"};
}

}  // namespace

SimResult RunSim(const std::vector<std::string>& args) {
    std::optional<std::string> orders_path;
    std::optional<std::string> draws_path;
    std::optional<int> submits;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return {0, kUsage, {}};
        if (i + 1 >= args.size() || (arg != "--orders" && arg != "--draws" && arg != "--submits")) {
            return Failure(kUsageError,
                           "argumento inesperado: " + Printable(arg) + "\n\n" + kUsage);
        }
        const std::string& value = args[++i];
        if (arg == "--orders") {
            orders_path = value;
        } else if (arg == "--draws") {
            draws_path = value;
        } else {
            submits = WholeNumber(value);
            if (!submits) {
                return Failure(kUsageError, "--submits precisa de um número inteiro não negativo");
            }
        }
    }
    if (!orders_path)
        return Failure(kUsageError, std::string("falta --orders ARQUIVO\n\n") + kUsage);

    std::optional<ListedDraws> listed;
    if (draws_path) {
        std::vector<float> draws;
        if (Fault fault = ReadDraws(*draws_path, draws)) return Failure(kUsageError, *fault);
        listed.emplace(std::move(draws));
    }

    // The parameters are read once: the orders are checked against the very shape the game is
    // laid out with, whatever happens to the file meanwhile.
    GameParameters parameters;
    ParameterFiles files;
    GameParameters loaded;
    if (Fault fault = files.LoadParameters(loaded)) return Failure(kGameError, *fault);
    Orders orders;
    if (Fault fault =
            ReadOrders(*orders_path, BoardCount(loaded.rods), BoardCount(loaded.totoper), orders)) {
        return Failure(kUsageError, *fault);
    }

    Pcg32Source generator;
    UniformSource& source = listed ? static_cast<UniformSource&>(*listed) : generator;
    SystemClock clock;
    RecordingView view;
    GameEngine engine(parameters, files, source, clock, view);
    SimResult result;
    try {
        engine.StartGame(loaded);
        const int total_submits = submits.value_or(engine.Rounds());
        BoardTable& matpri = engine.board().matpri;
        // Once the game is over a submit does nothing, so the submits left are skipped.
        for (int s = 0; s < total_submits && engine.InPlay(); ++s) {
            const int round = parameters.rodada;
            for (auto it = orders.lower_bound({round, 0});
                 it != orders.end() && it->first.first == round; ++it) {
                const int op = it->first.second;
                if (op >= matpri.RowCount()) continue;
                for (TransportMode mode : kTransportModes) {
                    matpri.SetCellText(op, OrderColumn(mode),
                                       it->second.cells[static_cast<std::size_t>(mode)]);
                }
            }
            if (Fault fault = engine.SubmitRound()) result.err += "tarvok-sim: " + *fault + "\n";
        }
    } catch (const DrawsExhausted& e) {
        return Failure(kUsageError, "os sorteios de " + Printable(*draws_path) +
                                        " acabaram depois de " +
                                        IntegerText(static_cast<long long>(e.consumed)) +
                                        " sorteios consumidos pela partida");
    }

    std::string& out = result.out;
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
    return result;
}
