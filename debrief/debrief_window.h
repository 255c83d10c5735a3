#pragma once

#include "debrief_charts.h"
#include "debrief_module.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <vector>

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;

// The ranking: one row per operator of the game (and of the game compared with it), sortable by
// every column through the numbers in Qt::UserRole.
class RankingModel final : public QAbstractTableModel {
public:
    struct Entry {
        QString game;  // the game's name, shown only when two games are compared
        RankingRow row;
    };
    // Whether the rows were laid out anew (their number or the columns changed).
    bool SetEntries(std::vector<Entry> entries, bool two_games);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The columns' headers, the first ("Partida") only with two games.
    static QStringList Headers(bool two_games);
    // A row's cells as shown.
    QStringList RowTexts(int row) const;

private:
    std::vector<Entry> entries_;
    bool two_games_ = false;
};

// The teacher's debrief of a game: charts of the costs, the stock and backlog, the shipments and
// the demand, and the ranking, for the operators picked. Only the chart in sight is built; the
// others are built when their tab is shown.
class DebriefWindow final : public QWidget, public DebriefView {
    Q_OBJECT

public:
    explicit DebriefWindow(QWidget* parent);

    QWidget* Widget() override { return this; }
    void SetDebrief(const Debrief& debrief, const QString& title) override;
    void SetComparison(const Debrief* other, const QString& title) override;
    bool PaintPages(QPagedPaintDevice& device) override;
    QString WritePdf(const QString& path) override;
    QString WritePngs(const QString& stem) override;

    // For tests: the picker and the views.
    QListWidget* Picker() const { return picker_; }
    QTabWidget* Tabs() const { return tabs_; }
    // Null until its tab was first shown.
    QChartView* ChartView(DebriefChart chart) const {
        return views_[static_cast<std::size_t>(chart)];
    }
    QTableView* Ranking() const { return ranking_; }
    const RankingModel& RankingData() const { return model_; }
    const ChartChoice& Choice() const { return choice_; }
    // Picks: "todos", "nenhum", "melhores", "piores", "extremos" (the best and the worst).
    void Pick(const QString& which);

private:
    void BuildPicker(QWidget& side);
    void PickedChanged();
    void RefreshRanking();
    // Builds the chart of the tab in sight when it is not up to date.
    void ShowCurrentChart();
    QChart* PageChart(DebriefChart chart) const;
    void ExportPdf();
    void ExportPngs();

    Debrief debrief_;
    QString title_;
    bool has_comparison_ = false;
    Debrief other_;
    QString other_title_;
    ChartChoice choice_;
    std::array<bool, kDebriefCharts> fresh_{};

    QLabel* heading_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* picker_ = nullptr;
    QComboBox* highlight_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<QChartView*, kDebriefCharts> views_{};
    QTableView* ranking_ = nullptr;
    RankingModel model_;
    QSortFilterProxyModel* sorted_ = nullptr;
    bool picking_ = false;  // while the picker is filled or picked in bulk
};
