#include "game_export.h"

#include "game_recording.h"
#include "number_text.h"
#include "text_file.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::array<const char*, 4> kModeNames = {"aereo", "rodo", "ferro", "hidro"};

// The balance table's costs: column and name.
struct CostColumn {
    int column;
    const char* name;
};
constexpr std::array<CostColumn, 6> kCosts = {{{1, "$transp."},
                                               {2, "$est.tran."},
                                               {3, "$fixo"},
                                               {7, "$est.oper."},
                                               {8, "$falta"},
                                               {9, "$total"}}};

constexpr std::array<const char*, GameParameters::kCount> kParameterNames = {
    "taxa", "aereo", "rodo", "ferro", "hidro", "fixo", "falta",   "preco",
    "tend", "crise", "cria", "crir",  "crif",  "crih", "totoper", "rods"};

double Number(const BoardTable& table, int row, int column) {
    return NumberFromText(table.Text(row, column));
}

ExportRow RoundsHeader() {
    ExportRow header = {std::string("rodada"), std::string("operador")};
    for (const char* mode : kModeNames) header.emplace_back(std::string("pedido ") + mode);
    for (const char* mode : kModeNames) header.emplace_back(std::string("enviado ") + mode);
    for (const char* name :
         {"crises", "chegada", "demanda", "disponivel", "entregue", "estoque", "pendente"}) {
        header.emplace_back(std::string(name));
    }
    for (const CostColumn& cost : kCosts) {
        header.emplace_back(std::string(cost.name) + " acumulado");
        header.emplace_back(std::string(cost.name) + " na rodada");
    }
    return header;
}

}  // namespace

Fault GameSheets(const StoredGame& game, std::vector<ExportSheet>& sheets) {
    ExportSheet rounds{"rodadas", {RoundsHeader()}};
    ExportSheet parameters{"parametros", {{std::string("rodada")}}};
    for (const char* name : kParameterNames) parameters.rows[0].emplace_back(std::string(name));
    ExportSheet log{"registro", {{std::string("rodada"), std::string("linha")}}};

    GameReplay replay(game);
    // The costs as shown before each round, to tell what the round added.
    std::vector<std::array<double, kCosts.size()>> before(MAX_OPERATORS + 1);
    replay.after_round = [&](const RoundRecord& round) {
        ExportRow values = {static_cast<double>(round.number)};
        values.insert(values.end(), round.parameters.begin(), round.parameters.end());
        parameters.rows.push_back(std::move(values));
        for (const std::string& line : round.log_lines) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            log.rows.push_back({static_cast<double>(round.number), text});
        }
        if (round.number == 0) return;
        const Board& board = replay.engine().board();
        const int r = round.number;
        // The board's own shape, whatever the record says of it.
        const int operators = replay.engine().Operators();
        for (int op = 1; op <= operators && op < board.proaca.RowCount(); ++op) {
            const OrderTexts& typed = static_cast<std::size_t>(op) <= round.orders.size()
                                          ? round.orders[static_cast<std::size_t>(op - 1)]
                                          : OrderTexts{};
            std::array<bool, 4> fired{};
            std::string crises;
            for (const Crisis& crisis : round.crises) {
                if (crisis.op != op || crisis.mode < 0 || crisis.mode > 3) continue;
                fired[static_cast<std::size_t>(crisis.mode)] = true;
                if (!crises.empty()) crises += ' ';
                crises += kModeNames[static_cast<std::size_t>(crisis.mode)];
            }
            ExportRow row = {static_cast<double>(r), static_cast<double>(op)};
            for (const std::string& text : typed) row.emplace_back(text);
            for (std::size_t m = 0; m < 4; ++m) {
                row.emplace_back(fired[m] ? 0.0 : NumberFromText(typed[m]));
            }
            row.emplace_back(crises);
            const BoardTable& proaca = board.proaca;
            const double delivered = Number(proaca, op, 6);
            const double stock = Number(proaca, op, 5);
            row.emplace_back(r < board.quanto.ColumnCount() ? Number(board.quanto, op, r) : 0.0);
            row.emplace_back(r < board.demanda.RowCount() ? Number(board.demanda, r, 1) : 0.0);
            // What was there to serve: what was delivered and what is left in stock.
            row.emplace_back(delivered + stock);
            row.emplace_back(delivered);
            row.emplace_back(stock);
            row.emplace_back(Number(proaca, op, 4));
            auto& previous = before[static_cast<std::size_t>(op)];
            for (std::size_t k = 0; k < kCosts.size(); ++k) {
                const double shown = Number(proaca, op, kCosts[k].column);
                row.emplace_back(shown);
                row.emplace_back(shown - previous[k]);
                previous[k] = shown;
            }
            rounds.rows.push_back(std::move(row));
        }
    };
    if (Fault fault = replay.Play()) return fault;

    ExportSheet demand{"demanda", {{std::string("rodada"), std::string("demanda")}}};
    const BoardTable& demanda = replay.engine().board().demanda;
    for (int r = 1; r <= replay.engine().Rounds() && r < demanda.RowCount(); ++r) {
        demand.rows.push_back({static_cast<double>(r), Number(demanda, r, 1)});
    }
    sheets = {std::move(rounds), std::move(parameters), std::move(demand), std::move(log)};
    return {};
}

Fault ExportGame(const StoredGame& game, const std::filesystem::path& to) {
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
