/*
 * Runs one round-based shipping game on four board tables. demanda holds each round's demand.
 * matpri holds each operator's orders per mode. quanto holds the units arriving per operator and
 * round. proaca holds each operator's running balance. StartGame must come first: it fixes the
 * board's shape, lays out the tables and draws the demand. Each SubmitRound may reload the
 * parameters, redraws demand for later rounds and settles every operator, then clears the orders
 * and moves on to the next round. After the last round it writes the final report. Apart from
 * uso_, everything that lasts between rounds lives in the board's cells.
 */
#include "game_engine.h"

#include "number_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Order cells hold 0 to 999. Both ValidOrderText and TypeOrderKey enforce this length.
constexpr int kMaxOrderDigits = 3;

constexpr std::size_t At(int i) {
    return static_cast<std::size_t>(i);
}

// Crisis words of the log line, in mode order.
constexpr std::array<const char*, 4> kCrisisWords = {" crise aerea ", " crise rodo ",
                                                     " crise ferro ", " crise hidro "};

// proaca columns 1 to 9. SettleOperator writes them by index: 4 carries unmet demand, 5 carries
// stock, 6 holds the units used this round, 7 the stock cost, 8 the shortage cost and 9 the total.
constexpr std::array<const char*, 9> kBalanceHeaders = {"$transp.",   "$est.tran.", "$fixo",
                                                        "demanda",    "qua.disp.",  "qua.usada",
                                                        "$est.oper.", "$falta",     "$total"};

constexpr std::array<const char*, 4> kModeHeaders = {"AEREO t+0", "RODO t+1", "FERRO t+2",
                                                     "HIDRO t+3"};


std::string RoundCaption(int rodada) {
    return "ENTRADA DE DADOS QUANTITATIVOS - RODADA " + TextFromNumber(rodada);
}

std::string SubmitCaption(int rodada) {
    return "SUBMETER DADOS DA RODADA   " + TextFromNumber(rodada);
}

}  // namespace

// The empty text passes, as all_of on no characters is true, so a cleared cell counts as valid.
bool ValidOrderText(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(kMaxOrderDigits)) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Rounds half away from zero, then clamps: 4.5 gives 5, 0.2 gives 0 and then 1, and 150 gives 99.
int BoardCount(double value) {
    return static_cast<int>(std::clamp(std::round(value), 1.0, 99.0));
}

GameEngine::GameEngine(GameParameters& parameters, ParameterSource& files, UniformSource& source,
                       Clock& clock, GameView& view)
    : parameters_(parameters), files_(files), draws_(source, clock), view_(view) {}

// The parameters load into a copy, so on a fault parameters_ stays untouched and started_ stays
// false. A second call returns no fault and does nothing.
Fault GameEngine::StartGame() {
    if (started_) return {};
    GameParameters loaded = parameters_;
    if (Fault fault = files_.LoadParameters(loaded)) return fault;
    StartGame(loaded);
    return {};
}

// The clamped shape is written back into the shared parameters, so totoper and rods always match
// the board. The demand is drawn only after that, because GenerateDemand reads rounds_, tend and
// crise.
void GameEngine::StartGame(const GameParameters& loaded) {
    if (started_) return;
    operators_ = BoardCount(loaded.totoper);
    rounds_ = BoardCount(loaded.rods);
    GameParameters shaped = loaded;
    shaped.totoper = operators_;
    shaped.rods = rounds_;
    parameters_.SetValues(shaped.Values());
    started_ = true;

    BoardTable& demanda = board_.demanda;
    for (int r = 1; r <= rounds_; ++r) demanda.SetCellText(r, 0, FormatNumber(r).View());
    demanda.SetColumnWidth(0, 600);
    demanda.SetColumnWidth(1, 900);
    demanda.SetCellText(0, 0, "rodada");
    demanda.SetCellText(0, 1, "Quantidade");

    GenerateDemand();

    BoardTable& matpri = board_.matpri;
    for (int c = 0; c <= 4; ++c) matpri.SetColumnWidth(c, 1650);
    matpri.SetRowCount(operators_ + 1);
    for (int op = 1; op <= operators_; ++op) {
        matpri.SetCellText(op, 0, "operador" + TextFromNumber(op));
    }
    for (int m = 0; m < 4; ++m) matpri.SetCellText(0, m + 1, kModeHeaders[At(m)]);

    parameters_.rodada = 1;
    view_.SetRoundCaption(RoundCaption(parameters_.rodada));

    BoardTable& proaca = board_.proaca;
    proaca.SetRowCount(operators_ + 1);
    for (int c = 0; c <= 9; ++c) proaca.SetColumnWidth(c, 1030);
    for (int op = 1; op <= operators_; ++op) {
        proaca.SetCellText(op, 0, "oper." + TextFromNumber(op));
    }
    for (int c = 1; c <= 9; ++c) proaca.SetCellText(0, c, kBalanceHeaders[At(c - 1)]);

    BoardTable& quanto = board_.quanto;
    // Rows first, while the table is narrow: the wide grid is then built once. Both come before
    // the widths, as columns past 8 exist only from here on.
    quanto.SetRowCount(operators_ + 1);
    quanto.SetColumnCount(rounds_ + 1);
    for (int c = 0; c <= rounds_; ++c) quanto.SetColumnWidth(c, 1000);
    quanto.SetCellText(0, 0, "rodada>>");
    for (int op = 1; op <= operators_; ++op) {
        quanto.SetCellText(op, 0, "oper." + TextFromNumber(op));
    }
    for (int r = 1; r <= rounds_; ++r) quanto.SetCellText(0, r, FormatNumber(r).View());

    view_.SetSubmitButton(SubmitCaption(parameters_.rodada), true);
    board_.PublishChanges();
}

void GameEngine::GenerateDemand() {
    // With tend 1 this gives a factor of 1.01 per round.
    const double trend = 1 + parameters_.tend / 100;
    draws_.ReseedFromClock();
    // Every round's draw first, then its deviation.
    ByRound<float> sorteio{};
    ByRound<double> desvio{};
    for (int i = 1; i <= rounds_; ++i) sorteio[At(i)] = draws_.NextUniform();
    for (int i = 1; i <= rounds_; ++i) desvio[At(i)] = RandomDraws::LogDeviation(sorteio[At(i)]);
    // Round 1 gets neither trend nor crisis factor. Here floor comes before fabs, while later
    // rounds take fabs first and floor last. For example, desvio 0.5 gives 55.
    const double first = std::fabs(std::floor(10 + 90 * desvio[1]));
    board_.demanda.SetCellText(1, 1, FormatNumber(first).View());
    for (int i = 2; i <= rounds_; ++i) {
        const double f = draws_.DemandCrisisIndicator(parameters_.crise);
        // With desvio 0.5, trend 1.01 and f 1, this is floor(55 × 1.01) = floor(55.55) = 55.
        const double dem = std::floor((std::fabs(10 + 90 * desvio[At(i)]) * trend) * f);
        board_.demanda.SetCellText(i, 1, FormatNumber(dem).View());
    }
}

// Redraws only the rounds after the current one, so the demand of the round being settled stays as
// shown. Each later cell grows from its own present value and compounds across submits.
void GameEngine::ReviseDemand() {
    BoardTable& demanda = board_.demanda;
    const double trend = 1 + parameters_.tend / 100;
    const double first = NumberFromText(demanda.CellText(1, 1));
    for (int r = parameters_.rodada + 1; r <= rounds_; ++r) {
        const double f = draws_.DemandCrisisIndicator(parameters_.crise);
        const double current = NumberFromText(demanda.CellText(r, 1));
        const double noise = draws_.NoiseFactor();
        // An empty or zero cell reads as 0 and falls back to round 1's demand. For example,
        // current 40, trend 1.01, f 1 and noise 1.1 give floor(44.44) = 44.
        const double base = current != 0 ? current : first;
        const double dem = std::floor(((base * trend) * f) * noise);
        demanda.SetCellText(r, 1, FormatNumber(dem).View());
    }
}

Fault GameEngine::SubmitRound() {
    // Also a no-op once rodada has passed rounds_.
    if (!InPlay()) return {};
    Fault fault;
    // Cleared so that LastCrises reports only this submit.
    crises_.clear();

    ParameterSource::Option option = files_.ReadOption();
    // A missing option reads as 0, so nothing is reloaded. A fault from the option is kept, but
    // the round still settles.
    parameters_.opcao = option.value.value_or(0);
    fault = option.fault;
    if (parameters_.opcao == 1) {
        GameParameters loaded = parameters_;
        // A load fault replaces the option's fault, and the previous parameters stay in force.
        if (Fault load_fault = files_.LoadParameters(loaded)) {
            fault = load_fault;
        } else {
            // The board keeps the shape the game started with.
            loaded.totoper = operators_;
            loaded.rods = rounds_;
            parameters_.SetValues(loaded.Values());
        }
    }

    draws_.ReseedFromClock();
    ReviseDemand();
    // Operators settle in order 1 to N, all with the current rodada. That is why the increment
    // comes after this loop.
    for (int op = 1; op <= operators_; ++op) SettleOperator(op);

    ++parameters_.rodada;
    view_.SetRoundCaption(RoundCaption(parameters_.rodada));
    BoardTable& matpri = board_.matpri;
    // Empties the orders and removes the red crisis marks before the next round's entry.
    for (int c = 1; c <= 4; ++c) {
        for (int r = 1; r <= operators_; ++r) {
            matpri.SetCellText(r, c, "");
            matpri.SetCellBackColor(r, c, kWhite);
        }
    }

    // From here on InPlay is false and the submit button stays disabled.
    if (parameters_.rodada > rounds_) {
        WriteFinalReport();
    } else {
        view_.SetSubmitButton(SubmitCaption(parameters_.rodada), true);
    }
    board_.PublishChanges();
    return fault;
}

void GameEngine::SettleOperator(int op) {
    const GameParameters& p = parameters_;
    const int r0 = p.rodada;
    BoardTable& matpri = board_.matpri;
    BoardTable& proaca = board_.proaca;
    BoardTable& quanto = board_.quanto;

    // Units shipped this round by air, road, rail and waterway (qaereo, qrodo, qferro, qhidro).
    std::array<double, 4> quantity{};
    // Empty cells read as 0, because NumberFromText returns 0 when there are no digits.
    for (TransportMode mode : kTransportModes) {
        quantity[At(static_cast<int>(mode))] =
            NumberFromText(matpri.CellText(op, OrderColumn(mode)));
    }

    draws_.ReseedFromClock();
    std::array<double, 4> score{};
    for (double& s : score) s = draws_.PercentScore();

    const std::array<double, 4> probability = {p.cria, p.crir, p.crif, p.crih};
    for (TransportMode mode : kTransportModes) {
        const std::size_t m = At(static_cast<int>(mode));
        // A crisis fires when the score falls in the top band. With a probability of 5, scores
        // from 95 to 100 cancel that mode's shipment and empty its cell.
        if (score[m] <= 100 && score[m] >= 100 - probability[m]) {
            std::string line = "rodada " + TextFromNumber(r0) + " - operador " +
                               TextFromNumber(op) + kCrisisWords[m] + "\r\n";
            view_.AppendLog(line);
            crises_.push_back({op, mode});
            matpri.SetCellBackColor(op, OrderColumn(mode), kRed);
            matpri.SetCellText(op, OrderColumn(mode), "");
            quantity[m] = 0;
        }
    }

    for (TransportMode mode : kTransportModes) {
        // The arrival column is the current round plus the mode's lead time. Shipments landing
        // after the last round are dropped from quanto, but they are still charged as transport
        // and transit cost below.
        const int column = r0 + LeadTime(mode);
        if (column <= rounds_) {
            AddToCell(quanto, op, column, quantity[At(static_cast<int>(mode))]);
        }
    }

    // Transport cost (caereo, crodo, cferro, chidro, summed in that order into ctransp) and
    // the cost of the stock in transit (cesttran).
    const std::array<double, 4> unit_cost = {p.aereo, p.rodo, p.ferro, p.hidro};
    std::array<double, 4> cost{};
    for (std::size_t m = 0; m < 4; ++m) cost[m] = quantity[m] * unit_cost[m];
    const double ctransp = ((cost[0] + cost[1]) + cost[2]) + cost[3];
    AddToCell(proaca, op, 1, ctransp);

    // Units are weighted by their columns' t+0 to t+3. For example, 10 units by road at price 80
    // give 800, and with taxa 1 this adds 8 to column 2.
    const double in_transit = (quantity[0] * p.preco) * 0 + (quantity[1] * p.preco) * 1 +
                              (quantity[2] * p.preco) * 2 + (quantity[3] * p.preco) * 3;
    const double cesttran = (in_transit * p.taxa) / 100;
    AddToCell(proaca, op, 2, cesttran);

    AddToCell(proaca, op, 3, p.fixo);

    // Columns 4 and 5 already hold the demand and stock carried from earlier rounds. This round's
    // demand and arrivals are added on top.
    const double d = NumberFromText(board_.demanda.CellText(r0, 1));
    AddToCell(proaca, op, 4, d);
    const double arrived = NumberFromText(quanto.CellText(op, r0));
    AddToCell(proaca, op, 5, arrived);

    const double demand = NumberFromText(proaca.CellText(op, 4));
    const double available = NumberFromText(proaca.CellText(op, 5));
    // In a shortage all stock is used. With demand 50 and available 30, column 6 becomes 30,
    // column 4 carries 20, column 5 becomes 0 and column 8 gains 20 × falta.
    if (available < demand) {
        proaca.SetCellText(op, 6, FormatNumber(available).View());
        proaca.SetCellText(op, 4, FormatNumber(demand - available).View());
        proaca.SetCellText(op, 5, FormatNumber(0).View());
        AddToCell(proaca, op, 8, p.falta * (demand - available));
        uso_[At(op)] += available;
    } else {
        proaca.SetCellText(op, 6, FormatNumber(demand).View());
        proaca.SetCellText(op, 4, FormatNumber(0).View());
        proaca.SetCellText(op, 5, FormatNumber(available - demand).View());
        AddToCell(proaca, op, 7, ((((available - demand) * p.preco) * 1) * p.taxa) / 100);
        uso_[At(op)] += demand;
    }

    // Adds the sum of columns 1, 2, 3, 7 and 8, as they stand after this round's additions, to
    // column 9.
    double total = NumberFromText(proaca.CellText(op, 1));
    total += NumberFromText(proaca.CellText(op, 2));
    total += NumberFromText(proaca.CellText(op, 3));
    total += NumberFromText(proaca.CellText(op, 7));
    total += NumberFromText(proaca.CellText(op, 8));
    AddToCell(proaca, op, 9, total);
}

// Disables submit and appends one line per operator with its column 9 total and its units served.
void GameEngine::WriteFinalReport() {
    view_.SetSubmitButton("VERIFICAR TOTALIZAÇÃO NA CAIXA DE TEXTO", false);
    for (int op = 1; op <= operators_; ++op) {
        const double v = NumberFromText(board_.proaca.CellText(op, 9));
        const std::string line = "operador  " + TextFromNumber(op) + "   >>>>    custo = $  " +
                                 TextFromNumber(v) + "     uso = " + TextFromNumber(uso_[At(op)]) +
                                 "\r\n";
        view_.AppendLog(line);
    }
}

// Keys are ignored on the header row or column. Letters are uppercased but rejected all the same,
// since only digits, backspace and escape go on.
bool GameEngine::TypeOrderKey(int code) {
    BoardTable& matpri = board_.matpri;
    if (matpri.CurrentRow() == 0 || matpri.CurrentColumn() == 0) return false;
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    const bool digit = code >= '0' && code <= '9';
    constexpr int kBackspace = 8;
    constexpr int kEscape = 27;
    if (!digit && code != kBackspace && code != kEscape) return false;

    std::string& text = matpri.CurrentText();
    const std::string before = text;
    if (code == kBackspace) {
        if (!text.empty()) text.pop_back();
    } else if (text.size() < kMaxOrderDigits) {
        text.push_back(static_cast<char>(code));
    }
    if (code == kEscape) text.clear();
    // Keys that change nothing, such as backspace on an empty cell or a fourth digit, publish
    // nothing.
    if (text == before) return false;
    matpri.MarkCurrentChanged();
    matpri.PublishChanges();
    return true;
}

// An invalid text is skipped while the other cells are still written. All changes are published
// once at the end.
bool GameEngine::SetOrderRow(int op, const OrderRow& texts) {
    BoardTable& matpri = board_.matpri;
    bool changed = false;
    for (int m = 0; m < 4; ++m) {
        const std::string& text = texts[At(m)];
        if (!ValidOrderText(text)) continue;
        if (matpri.Text(op, m + 1) != text) {
            matpri.WriteCellText(op, m + 1, text);
            changed = true;
        }
    }
    if (changed) matpri.PublishChanges();
    return changed;
}

// Mode m sits in column m + 1, after the operator label in column 0.
OrderRow GameEngine::OrderRowOf(int op) const {
    OrderRow row;
    for (int m = 0; m < 4; ++m) row[At(m)] = board_.matpri.Text(op, m + 1);
    return row;
}
