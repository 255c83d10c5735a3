#pragma once

#include "game_debrief.h"

#include <QLocale>
#include <QString>

#include <vector>

class QChart;

// The debrief's charts, built from a game's figures for the operators picked. Each is a new
// chart that the caller owns; the same builders serve the window, the pages and the images.

// Numbers as the debrief shows them: Brazilian Portuguese, comma decimals, as many decimals as
// the value has.
QString BrNumber(double value);
QString BrPercent(double fraction);  // 0.5 gives "50,0 %"
const QLocale& BrLocale();

enum class DebriefChart { TotalCost, CostSplit, Bullwhip, Shipments, Demand };
constexpr int kDebriefCharts = 5;

// The chart's caption ("Custo total por rodada", ...) and a file-name word ("custo-total", ...).
QString ChartTitle(DebriefChart chart);
QString ChartFileWord(DebriefChart chart);

struct ChartChoice {
    std::vector<int> operators;  // picked, 1-based, in increasing order
    int highlighted = 0;         // 0: none
};

// with_tooltips: hovering shows exact values (on screen only).
QChart* BuildChart(DebriefChart chart, const Debrief& debrief, const ChartChoice& choice,
                   bool with_tooltips);

// Puts new figures in a chart that BuildChart made for the same choice, in place, when its kind
// allows (the lines of operators); false: the chart must be built anew.
bool UpdateChart(DebriefChart chart, QChart& built, const Debrief& debrief,
                 const ChartChoice& choice);

// How many points the chart draws for that choice.
int ChartPoints(DebriefChart chart, const Debrief& debrief, const ChartChoice& choice);
