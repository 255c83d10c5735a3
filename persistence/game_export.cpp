/*
 * Builds the export of a recorded game as four sheets (rounds, parameters, demand and log) and
 * writes them as CSV, the rounds sheet alone, or as XLSX. GameSheets replays the game through
 * TallyGame: each_round adds the round's parameter values and log lines and rereads the whole
 * demand column, while the tally's on_row turns each operator's round into a row of the rounds
 * sheet, giving every cost both accumulated and as what the round added. A fault from the replay
 * leaves the sheets untouched.
 */
#include "game_export.h"

#include "game_debrief.h"
#include "game_recording.h"
#include "number_text.h"
#include "text_file.h"

#include <algorithm>
#include <cctype>

namespace {

// In TransportMode order; they name the header columns and fill the crises cell.
constexpr std::array<const char*, 4> kModeNames = {"aereo", "rodo", "ferro", "hidro"};

// The balance table's costs, in the order of CostKind.
constexpr std::array<const char*, kCostKinds> kCostNames = {"$transp.",   "$est.tran.", "$fixo",
                                                            "$est.oper.", "$falta",     "$total"};

// Header of the parameters sheet, one name per value written in each round's row.
constexpr std::array<const char*, GameParameters::kCount> kParameterNames = {
    "taxa", "aereo", "rodo", "ferro", "hidro", "fixo", "falta",   "preco",
    "tend", "crise", "cria", "crir",  "crif",  "crih", "totoper", "rods"};

double Number(const BoardTable& table, int row, int column) {
    return NumberFromText(table.Text(row, column));
}

// Must follow on_row's order: 2 + 4 ordered + 4 shipped + 7 figures + 6 costs x 2 = 29 columns.
ExportRow RoundsHeader() {
    ExportRow header = {std::string("rodada"), std::string("operador")};
    for (const char* mode : kModeNames) header.emplace_back(std::string("pedido ") + mode);
    for (const char* mode : kModeNames) header.emplace_back(std::string("enviado ") + mode);
    for (const char* name :
         {"crises", "chegada", "demanda", "disponivel", "entregue", "estoque", "pendente"}) {
        header.emplace_back(std::string(name));
    }
    for (const char* cost : kCostNames) {
        header.emplace_back(std::string(cost) + " acumulado");
        header.emplace_back(std::string(cost) + " na rodada");
    }
    return header;
}

}  // namespace

Fault GameSheets(const StoredGame& game, std::vector<ExportSheet>& sheets) {
    ExportSheet rounds{"rodadas", {RoundsHeader()}};
    // One row per round, the start (round 0) included.
    ExportSheet parameters{"parametros", {{std::string("rodada")}}};
    for (const char* name : kParameterNames) parameters.rows[0].emplace_back(std::string(name));
    ExportSheet log{"registro", {{std::string("rodada"), std::string("linha")}}};

    RoundTally tally;
    std::vector<double> demand_by_round;
    const auto each_round = [&](const RoundRecord& round, const GameEngine& engine) {
        ExportRow values;
        values.reserve(round.parameters.size() + 1);
        values.emplace_back(static_cast<double>(round.number));
        for (double value : round.parameters) values.emplace_back(value);
        parameters.rows.push_back(std::move(values));
        for (const std::string& line : round.log_lines) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            log.rows.push_back({static_cast<double>(round.number), text});
        }
        // Rebuilt each round, so after the replay it holds the demand column as the final board
        // shows it, up to the game's rounds and the table's rows.
        demand_by_round.clear();
        const BoardTable& demanda = engine.board().demanda;
        for (int r = 1; r <= engine.Rounds() && r < demanda.RowCount(); ++r) {
            demand_by_round.push_back(Number(demanda, r, 1));
        }
    };
    // The costs as shown before each round, to tell what the round added.
    std::vector<std::array<double, kCostKinds>> before(MAX_OPERATORS + 1);
    // before starts at 0, so an operator's first row shows the same cost twice; $total 50 then 80
    // gives 50 then 30 for the round.
    tally.on_row = [&](const OperatorRound& played) {
        ExportRow row = {static_cast<double>(played.round), static_cast<double>(played.op)};
        const auto op = static_cast<std::size_t>(played.op);
        // typed always points somewhere: the tally supplies empty texts for an operator with no
        // orders.
        for (const std::string& text : *played.typed) row.emplace_back(text);
        for (double shipped : played.shipped) row.emplace_back(shipped);
        std::string crises;
        for (std::size_t m = 0; m < 4; ++m) {
            if (!played.crisis[m]) continue;
            // Fired modes joined by blanks, e.g. "aereo hidro"; empty when none fired.
            if (!crises.empty()) crises += ' ';
            crises += kModeNames[m];
        }
        row.emplace_back(crises);
        row.emplace_back(played.arrivals);
        row.emplace_back(played.demand);
        // What there was to serve: what was delivered and what is left in stock.
        row.emplace_back(played.delivered + played.stock);
        row.emplace_back(played.delivered);
        row.emplace_back(played.stock);
        row.emplace_back(played.backlog);
        auto& previous = before[op];
        for (std::size_t k = 0; k < kCostKinds; ++k) {
            row.emplace_back(played.shown[k]);
            row.emplace_back(played.shown[k] - previous[k]);
            previous[k] = played.shown[k];
        }
        rounds.rows.push_back(std::move(row));
    };
    if (Fault fault = TallyGame(game, tally, each_round)) return fault;

    ExportSheet demand{"demanda", {{std::string("rodada"), std::string("demanda")}}};
    for (std::size_t r = 0; r < demand_by_round.size(); ++r) {
        demand.rows.push_back({static_cast<double>(r + 1), demand_by_round[r]});
    }
    // The rounds sheet stays first, since the CSV writes only the front sheet.
    sheets = {std::move(rounds), std::move(parameters), std::move(demand), std::move(log)};
    return {};
}

Fault ExportGame(const StoredGame& game, const std::filesystem::path& to) {
    // Compared in lower case, so "Jogo.XLSX" writes XLSX; any other extension is refused before
    // the replay.
    std::string extension = to.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".csv" && extension != ".xlsx") {
        return FaultText(to, "use um nome terminado em .csv ou .xlsx");
    }
    std::vector<ExportSheet> sheets;
    if (Fault fault = GameSheets(game, sheets)) return fault;
    if (extension == ".csv") return WriteCsvFile(to, sheets.front().rows);
    return WriteXlsxFile(to, sheets);
}
