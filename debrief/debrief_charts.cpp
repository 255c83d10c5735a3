/*
 * Builds the debrief's Qt charts from a game's figures and formats numbers the Brazilian way for
 * their labels and tooltips. BuildChart dispatches on the chart kind. Both operator line charts go
 * through OperatorLines, which takes a function for each round's value and one for its tooltip
 * text; the stacked bars and the demand chart have their own builders. UpdateChart refills an
 * existing line chart in place and relies on the "op" property that OperatorLines puts on each
 * line and on its single vertical axis. Line and demand tooltips keep a reference to the Debrief,
 * so it must outlive the chart while it can be hovered.
 */
#include "debrief_charts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QLegend>
#include <QLineSeries>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Position m names the mode whose figures are shipped[r][m] and cancelled[r][m], so this order
// must follow those arrays.
constexpr std::array<const char*, 4> kModeNames = {"Aéreo", "Rodoviário", "Ferroviário",
                                                   "Hidroviário"};
// Position k labels last_costs[k], so order and count must follow that array; ChartPoints also
// counts five bars a picked operator.
constexpr std::array<const char*, 5> kCostNames = {"Transporte", "Estoque em trânsito", "Fixo",
                                                   "Estoque", "Falta"};
constexpr int kLegendMost = 12;  // more series than this: the legend would hide the chart

QString OperatorName(int op) {
    return QStringLiteral("operador %1").arg(op);
}

// The palette's colour for a series, however many there are.
QColor SeriesColor(int index) {
    static const std::array<QColor, 10> colors = {
        QColor(0x1f77b4), QColor(0xff7f0e), QColor(0x2ca02c), QColor(0xd62728), QColor(0x9467bd),
        QColor(0x8c564b), QColor(0xe377c2), QColor(0x7f7f7f), QColor(0xbcbd22), QColor(0x17becf)};
    // Indices wrap, so series 12 gets colors[2], the same as series 2; callers pass counters that
    // start at 0.
    return colors[static_cast<std::size_t>(index) % colors.size()];
}

// Settings shared by every chart: the locale with localised numbers gives comma decimals on the
// axes, and with no animation each chart is drawn in its final state at once.
QChart* NewChart(DebriefChart which) {
    auto* chart = new QChart;
    chart->setTitle(ChartTitle(which));
    chart->setLocale(BrLocale());
    chart->setLocalizeNumbers(true);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    return chart;
}

QValueAxis* ValueAxis(const QString& title, double low, double high) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // At least ten units tall, so that whole-number labels never repeat.
    high = std::max(high, low + 10);
    // For example low 0 and high 3 give 0 to 10, while low −25 and high 40 stay −25 to 40 before
    // the nice-number step.
    axis->setRange(low, high);
    // Whole units and dollars alike: the exact values are in the tooltips.
    axis->setLabelFormat(QStringLiteral("%.0f"));
    // This can widen the range to round tick values, so the axis may reach past low and high.
    axis->applyNiceNumbers();
    return axis;
}

// The rounds on the x axis.
QValueAxis* RoundAxis(const Debrief& debrief) {
    auto* axis = new QValueAxis;
    axis->setTitleText(QStringLiteral("Rodada"));
    axis->setLabelFormat(QStringLiteral("%.0f"));
    // The whole game's rounds, so that the lines grow across the chart as the game goes on.
    const int rounds = std::max({debrief.rounds, debrief.played, 2});
    // With 8 rounds the axis runs 1 to 8 with a tick each round; 37 rounds give step 5, last 40
    // and nine ticks 0, 5 … 40; 99 rounds give last 100 and eleven ticks. The floor of 2 keeps a
    // one-round game from a range 1 to 1.
    if (rounds <= 12) {
        axis->setRange(1, rounds);
        axis->setTickCount(rounds);
    } else {
        // Every 5th or 10th round, from the start of the game.
        const int step = rounds <= 40 ? 5 : 10;
        const int last = (rounds + step - 1) / step * step;
        axis->setRange(0, last);
        axis->setTickCount(last / step + 1);
    }
    return axis;
}

void ShowTip(const QString& text) {
    QToolTip::showText(QCursor::pos(), text);
}

double TotalAt(const OperatorSeries& s, std::size_t r) {
    return s.total[r];
}
double NetStockAt(const OperatorSeries& s, std::size_t r) {
    // Positive for stock and negative for backlog: stock 0 with backlog 12 gives −12, the figure
    // below zero on the bullwhip chart.
    return s.stock[r] - s.backlog[r];
}

const OperatorSeries& SeriesOf(const Debrief& debrief, int op) {
    // Operators are 1-based and series 0-based, so operator 3 reads series[2]; op must lie between
    // 1 and the number of series.
    return debrief.series[static_cast<std::size_t>(op - 1)];
}

// One line per operator picked, the highlighted one wide and in front, the others faint.
QChart* OperatorLines(DebriefChart which, const Debrief& debrief, const ChartChoice& choice,
                      bool tips, const QString& unit_title,
                      double (*value)(const OperatorSeries&, std::size_t),
                      QString (*tip)(const OperatorSeries&, std::size_t)) {
    // value gives each round's y figure and tip the tooltip's text for the same round; both must
    // accept any r below debrief.played.
    QChart* chart = NewChart(which);
    QValueAxis* x = RoundAxis(debrief);
    chart->addAxis(x, Qt::AlignBottom);
    // Starting from 0, the value range always takes in zero, so a chart of positive costs still
    // starts its axis at 0.
    double low = 0;
    double high = 0;
    int index = 0;
    QLineSeries* front = nullptr;
    for (int op : choice.operators) {
        const OperatorSeries& s = SeriesOf(debrief, op);
        auto* line = new QLineSeries;
        line->setName(OperatorName(op));
        // UpdateChart reads this back to know which operator's figures each line holds.
        line->setProperty("op", op);
        // Only rounds played are drawn; round index r goes on the x axis as r + 1.
        for (std::size_t r = 0; r < static_cast<std::size_t>(debrief.played); ++r) {
            const double v = value(s, r);
            low = std::min(low, v);
            high = std::max(high, v);
            line->append(static_cast<double>(r + 1), v);
        }
        QColor color = SeriesColor(index++);
        const bool lit = op == choice.highlighted;
        // Alpha 90 of 255 fades the others only when an operator is highlighted; if the
        // highlighted one is not among those picked, every line is faded and none is in front.
        if (choice.highlighted != 0 && !lit) color.setAlpha(90);
        // One pixel wide, a line is drawn by the raster engine's fast path; wider ones are
        // stroked as outlines, which costs most of a repaint with ten lines of 99 points.
        QPen pen(color, lit ? 4.0 : 1.0);
        line->setPen(pen);
        // A line of one point draws nothing: after the first round, the point itself shows.
        line->setPointsVisible(debrief.played < 2);
        // The highlighted line is held back and added after the loop, because series added later
        // are drawn over earlier ones.
        if (lit) {
            front = line;
        } else {
            chart->addSeries(line);
        }
        if (tips) {
            // The connection lives as long as the line, its context object; debrief is captured by
            // reference.
            QObject::connect(
                line, &QLineSeries::hovered, line,
                [&debrief, op, tip](const QPointF& point, bool state) {
                    // Only entering a point shows a tip; leaving it does nothing.
                    if (!state) return;
                    // The hovered x can fall between rounds: x 3.4 rounds to 3, giving r 2 and the
                    // text "rodada 3"; the clamp keeps r inside the rounds played.
                    const auto r = static_cast<std::size_t>(std::clamp(
                        std::lround(point.x()) - 1, 0L, static_cast<long>(debrief.played) - 1));
                    ShowTip(QStringLiteral("%1, rodada %2: %3")
                                .arg(OperatorName(op))
                                .arg(r + 1)
                                .arg(tip(SeriesOf(debrief, op), r)));
                });
        }
    }
    if (front != nullptr) chart->addSeries(front);  // drawn last, over the others
    // Added after every line has run, so low and high cover all values drawn.
    chart->addAxis(ValueAxis(unit_title, low, high), Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        // The axis just added is the chart's only vertical one, so front() is it.
        series->attachAxis(chart->axes(Qt::Vertical).front());
    }
    // With more than kLegendMost operators the legend is hidden.
    chart->legend()->setVisible(static_cast<int>(choice.operators.size()) <= kLegendMost);
    return chart;
}

// The category axis of the operators picked.
QBarCategoryAxis* OperatorAxis(const ChartChoice& choice) {
    auto* axis = new QBarCategoryAxis;
    QStringList names;
    // Category i lines up with the i-th value of each bar set, because both follow the order of
    // choice.operators.
    for (int op : choice.operators) names << QString::number(op);
    axis->append(names);
    axis->setTitleText(QStringLiteral("Operador"));
    // Above 30 operators the numbers turn vertical.
    if (choice.operators.size() > 30) axis->setLabelsAngle(-90);
    return axis;
}

QChart* CostSplit(const Debrief& debrief, const ChartChoice& choice, bool tips) {
    QChart* chart = NewChart(DebriefChart::CostSplit);
    auto* bars = new QStackedBarSeries;
    double high = 0;
    // One bar set a cost kind, one value an operator in each; stacked, a bar's height is that
    // operator's cost in the round.
    for (std::size_t k = 0; k < kCostNames.size(); ++k) {
        auto* set = new QBarSet(QString::fromUtf8(kCostNames[k]));
        set->setColor(SeriesColor(static_cast<int>(k)));
        for (int op : choice.operators) set->append(SeriesOf(debrief, op).last_costs[k]);
        bars->append(set);
    }
    // The tallest stack, the largest sum of an operator's costs, sets the top of the y axis.
    for (int op : choice.operators) {
        double sum = 0;
        for (double c : SeriesOf(debrief, op).last_costs) sum += c;
        high = std::max(high, sum);
    }
    bars->setBarWidth(0.8);
    chart->addSeries(bars);
    QBarCategoryAxis* x = OperatorAxis(choice);
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    QValueAxis* y =
        ValueAxis(QStringLiteral("Custo acumulado na rodada %1 ($)").arg(debrief.played), 0, high);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    if (tips) {
        // A copy, so tooltips do not depend on how long the ChartChoice lives; the index is
        // checked against its size before use.
        const std::vector<int> picked = choice.operators;
        QObject::connect(bars, &QStackedBarSeries::hovered, bars,
                         [picked](bool status, int index, QBarSet* set) {
                             if (!status || index < 0 || index >= static_cast<int>(picked.size())) {
                                 return;
                             }
                             ShowTip(QStringLiteral("%1, %2: $ %3")
                                         .arg(OperatorName(picked[static_cast<std::size_t>(index)]),
                                              set->label(), BrNumber(set->at(index))));
                         });
    }
    return chart;
}

QChart* Shipments(const Debrief& debrief, const ChartChoice& choice, bool tips) {
    QChart* chart = NewChart(DebriefChart::Shipments);
    const auto played = static_cast<std::size_t>(debrief.played);
    // units[r][m] sums the picked operators' shipments by round and mode; cancelled[r] counts
    // operator and mode pairs flagged in round r, so two operators both cancelled by air in round
    // 5 give cancelled[4] == 2.
    std::vector<std::array<double, 4>> units(played);
    std::vector<int> cancelled(played, 0);
    for (int op : choice.operators) {
        const OperatorSeries& s = SeriesOf(debrief, op);
        for (std::size_t r = 0; r < played; ++r) {
            for (std::size_t m = 0; m < 4; ++m) {
                units[r][m] += s.shipped[r][m];
                // A crisis that met no order cancelled nothing.
                if (s.cancelled[r][m]) ++cancelled[r];
            }
        }
    }
    auto* bars = new QStackedBarSeries;
    double high = 0;
    for (std::size_t m = 0; m < 4; ++m) {
        auto* set = new QBarSet(QString::fromUtf8(kModeNames[m]));
        set->setColor(SeriesColor(static_cast<int>(m)));
        for (std::size_t r = 0; r < played; ++r) set->append(units[r][m]);
        bars->append(set);
    }
    // Above each round where a crisis cancelled a shipment, a red mark.
    auto* marks = new QScatterSeries;
    marks->setName(QStringLiteral("Crise cancelou envio"));
    marks->setColor(QColor(0xd62728));
    marks->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    marks->setMarkerSize(9);
    // high must be known before the marks are placed, since each sits 3% of the tallest bar above
    // its own bar: with high 200, a bar of 150 gets its mark at 156.
    for (std::size_t r = 0; r < played; ++r) {
        const double sum = units[r][0] + units[r][1] + units[r][2] + units[r][3];
        high = std::max(high, sum);
    }
    for (std::size_t r = 0; r < played; ++r) {
        const double sum = units[r][0] + units[r][1] + units[r][2] + units[r][3];
        if (cancelled[r] > 0) marks->append(static_cast<double>(r + 1), sum + high * 0.03);
    }
    bars->setBarWidth(0.8);
    chart->addSeries(bars);
    chart->addSeries(marks);
    // The bars stand on a category axis, one category a round, which cannot label only every
    // tenth of 99 rounds; the rounds are read off a value axis laid over it, round r at the
    // middle of category r - 1.
    auto* categories = new QBarCategoryAxis;
    QStringList names;
    for (std::size_t r = 1; r <= played; ++r) names << QString::number(r);
    categories->append(names);
    categories->setVisible(false);
    chart->addAxis(categories, Qt::AlignBottom);
    bars->attachAxis(categories);
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("Rodada"));
    x->setLabelFormat(QStringLiteral("%.0f"));
    // From 0.5 to played + 0.5, round r falls at the middle of category r − 1 as the bars do; with
    // no round played it still spans 0.5 to 1.5.
    x->setRange(0.5, static_cast<double>(std::max<std::size_t>(played, 1)) + 0.5);
    x->setTickType(QValueAxis::TicksDynamic);
    // Up to 12 rounds a tick each round from 1; beyond, ticks every 5 or 10 from 0, as RoundAxis
    // does.
    x->setTickAnchor(played <= 12 ? 1 : 0);
    x->setTickInterval(played <= 12 ? 1 : played <= 40 ? 5 : 10);
    x->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    // The marks use the value axis and the bars the hidden categories; both share the y axis.
    marks->attachAxis(x);
    // The 6% headroom leaves space for the marks above the tallest bar.
    QValueAxis* y = ValueAxis(QStringLiteral("Unidades enviadas"), 0, high * 1.06);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    marks->attachAxis(y);
    if (tips) {
        QObject::connect(bars, &QStackedBarSeries::hovered, bars,
                         [cancelled](bool status, int index, QBarSet* set) {
                             if (!status || index < 0) return;
                             QString text = QStringLiteral("rodada %1, %2: %3 unidades")
                                                .arg(index + 1)
                                                .arg(set->label(), BrNumber(set->at(index)));
                             const int n = cancelled[static_cast<std::size_t>(index)];
                             if (n > 0)
                                 text += QStringLiteral("\nenvios cancelados por crise: %1").arg(n);
                             ShowTip(text);
                         });
    }
    return chart;
}

QChart* Demand(const Debrief& debrief, const ChartChoice& choice, bool tips) {
    QChart* chart = NewChart(DebriefChart::Demand);
    QValueAxis* x = RoundAxis(debrief);
    chart->addAxis(x, Qt::AlignBottom);
    auto* demand = new QLineSeries;
    demand->setName(QStringLiteral("Demanda"));
    demand->setPen(QPen(QColor(0x1f77b4), 3));
    auto* delivered = new QLineSeries;
    delivered->setName(QStringLiteral("Entregue (média dos operadores escolhidos)"));
    delivered->setPen(QPen(QColor(0x2ca02c), 2, Qt::DashLine));
    demand->setPointsVisible(debrief.played < 2);
    delivered->setPointsVisible(debrief.played < 2);
    auto* crises = new QScatterSeries;
    crises->setName(QStringLiteral("Crise de demanda"));
    crises->setColor(QColor(0xd62728));
    crises->setMarkerSize(11);
    double high = 0;
    // At least 1, so with no operator picked the mean stays 0 instead of dividing by zero.
    const double picked = static_cast<double>(std::max<std::size_t>(choice.operators.size(), 1));
    std::vector<double> mean(static_cast<std::size_t>(debrief.played), 0.0);
    for (std::size_t r = 0; r < mean.size(); ++r) {
        for (int op : choice.operators) mean[r] += SeriesOf(debrief, op).delivered[r];
        mean[r] /= picked;
        const double round = static_cast<double>(r + 1);
        demand->append(round, debrief.demand[r]);
        delivered->append(round, mean[r]);
        // Crisis marks sit on the x axis at height 0.
        if (debrief.demand_crisis[r]) crises->append(round, 0);
        high = std::max({high, debrief.demand[r], mean[r]});
    }
    chart->addSeries(demand);
    // The delivered line is added only when operators are picked; otherwise it is deleted below,
    // as no chart owns it.
    if (!choice.operators.empty()) chart->addSeries(delivered);
    chart->addSeries(crises);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QValueAxis* y = ValueAxis(QStringLiteral("Unidades"), 0, high);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    if (choice.operators.empty()) delete delivered;  // never added
    if (tips) {
        // One tip shared by every series; mean is copied in, debrief is kept by reference.
        const auto tip = [&debrief, mean](const QPointF& point, bool state) {
            // With no round played there is no r to clamp into.
            if (!state || debrief.played < 1) return;
            const auto r = static_cast<std::size_t>(
                std::clamp(std::lround(point.x()) - 1, 0L, static_cast<long>(debrief.played) - 1));
            QString text = QStringLiteral("rodada %1: demanda %2, entregue em média %3")
                               .arg(r + 1)
                               .arg(BrNumber(debrief.demand[r]), BrNumber(mean[r]));
            if (debrief.demand_crisis[r]) text += QStringLiteral(" (crise de demanda)");
            ShowTip(text);
        };
        for (QAbstractSeries* series : chart->series()) {
            // Every series here is a line or scatter series, so each is a QXYSeries.
            QObject::connect(static_cast<QXYSeries*>(series), &QXYSeries::hovered, series, tip);
        }
    }
    return chart;
}

}  // namespace

const QLocale& BrLocale() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QString BrNumber(double value) {
    if (value == 0) return QStringLiteral("0");  // not "-0"
    // The shortest digits that give back the value: 2.5 gives "2,5".
    return BrLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString BrPercent(double fraction) {
    // One decimal with comma: 0.125 gives "12,5 %".
    return BrLocale().toString(100 * fraction, 'f', 1) + QStringLiteral(" %");
}

QString ChartTitle(DebriefChart chart) {
    switch (chart) {
    case DebriefChart::TotalCost:
        return QStringLiteral("Custo total acumulado por rodada");
    case DebriefChart::CostSplit:
        return QStringLiteral("Composição do custo na última rodada");
    case DebriefChart::Bullwhip:
        return QStringLiteral("Estoque (acima de 0) e pendências (abaixo de 0) por rodada");
    case DebriefChart::Shipments:
        return QStringLiteral("Unidades enviadas por modal e rodada");
    case DebriefChart::Demand:
        return QStringLiteral("Demanda e unidades entregues por rodada");
    }
    // Reached only by a value outside the five kinds.
    return {};
}

QString ChartFileWord(DebriefChart chart) {
    switch (chart) {
    case DebriefChart::TotalCost:
        return QStringLiteral("custo-total");
    case DebriefChart::CostSplit:
        return QStringLiteral("composicao-custo");
    case DebriefChart::Bullwhip:
        return QStringLiteral("estoque-pendencias");
    case DebriefChart::Shipments:
        return QStringLiteral("envios");
    case DebriefChart::Demand:
        return QStringLiteral("demanda");
    }
    return {};
}

QChart* BuildChart(DebriefChart chart, const Debrief& debrief, const ChartChoice& choice,
                   bool with_tooltips) {
    switch (chart) {
    case DebriefChart::TotalCost:
        // These lambdas capture nothing, so they convert to the function pointers OperatorLines
        // takes.
        return OperatorLines(chart, debrief, choice, with_tooltips,
                             QStringLiteral("Custo total ($)"), TotalAt,
                             [](const OperatorSeries& s, std::size_t r) {
                                 return QStringLiteral("$ ") + BrNumber(s.total[r]);
                             });
    case DebriefChart::CostSplit:
        return CostSplit(debrief, choice, with_tooltips);
    case DebriefChart::Bullwhip:
        return OperatorLines(chart, debrief, choice, with_tooltips,
                             QStringLiteral("Unidades (estoque − pendências)"), NetStockAt,
                             [](const OperatorSeries& s, std::size_t r) {
                                 return QStringLiteral("estoque %1, pendências %2")
                                     .arg(BrNumber(s.stock[r]), BrNumber(s.backlog[r]));
                             });
    case DebriefChart::Shipments:
        return Shipments(debrief, choice, with_tooltips);
    case DebriefChart::Demand:
        return Demand(debrief, choice, with_tooltips);
    }
    return nullptr;
}

bool UpdateChart(DebriefChart chart, QChart& built, const Debrief& debrief,
                 const ChartChoice& choice) {
    double (*value)(const OperatorSeries&, std::size_t) = nullptr;
    // Only the two operator line charts can be updated; the other kinds leave value null and
    // return false.
    if (chart == DebriefChart::TotalCost) value = TotalAt;
    if (chart == DebriefChart::Bullwhip) value = NetStockAt;
    const QList<QAbstractSeries*> lines = built.series();
    const QList<QAbstractAxis*> vertical = built.axes(Qt::Vertical);
    // The series count must equal the picked operators and there must be one vertical axis, so a
    // chart built for another number of operators or another kind is refused.
    if (value == nullptr || lines.size() != static_cast<qsizetype>(choice.operators.size()) ||
        vertical.size() != 1) {
        return false;
    }
    double low = 0;
    double high = 0;
    for (QAbstractSeries* series : lines) {
        const int op = series->property("op").toInt();
        // A line without the property reads as 0 and is refused, as is an operator the game does
        // not have.
        if (op < 1 || op > debrief.operators) return false;
        const OperatorSeries& s = SeriesOf(debrief, op);
        QList<QPointF> points;
        points.reserve(debrief.played);
        for (std::size_t r = 0; r < static_cast<std::size_t>(debrief.played); ++r) {
            const double v = value(s, r);
            low = std::min(low, v);
            high = std::max(high, v);
            points.append(QPointF(static_cast<double>(r + 1), v));
        }
        // Each line is refilled for the operator in its property, so the highlighted line being
        // last does not matter.
        static_cast<QXYSeries*>(series)->replace(points);
        static_cast<QXYSeries*>(series)->setPointsVisible(debrief.played < 2);
    }
    auto* axis = static_cast<QValueAxis*>(vertical.front());
    // The same rule as ValueAxis: zero included, at least ten units tall; the round axis keeps the
    // range RoundAxis gave it.
    axis->setRange(low, std::max(high, low + 10));
    axis->applyNiceNumbers();
    return true;
}

int ChartPoints(DebriefChart chart, const Debrief& debrief, const ChartChoice& choice) {
    const int picked = static_cast<int>(choice.operators.size());
    switch (chart) {
    case DebriefChart::TotalCost:
    case DebriefChart::Bullwhip:
        // One point an operator and round: ten operators over 99 rounds give 990.
        return picked * debrief.played;
    case DebriefChart::CostSplit:
        // Five cost bars a picked operator.
        return picked * 5;
    case DebriefChart::Shipments:
        // Four modes a round, whatever operators are picked; the crisis marks are not counted.
        return debrief.played * 4;
    case DebriefChart::Demand:
        // The demand line, plus the delivered line when any operator is picked; crisis marks are
        // not counted.
        return debrief.played * (picked > 0 ? 2 : 1);
    }
    return 0;
}
