/*
 * Builds the debrief window and the table model behind its ranking. SetDebrief fills the operator
 * picker and the highlight list when it is first called or when the operator count changes, and
 * then picks either everyone or the extremes. Later calls keep the pick and mark the charts out of
 * date. Any change to the pick or the highlight rebuilds choice_ and clears the fresh_ flags.
 * ShowCurrentChart then rebuilds only the chart in the visible tab, and makes that tab's view the
 * first time it is needed. PaintPages lays out one page per chart and then the ranking over as
 * many pages as it needs. WritePdf uses PaintPages, and WritePngs uses PageChart.
 */
#include "debrief_window.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace {

// Tab i shows kCharts[i]. views_ and fresh_ are indexed both by tab position and, elsewhere, by
// the enum's value, so this list must stay in the enum's order.
constexpr std::array<DebriefChart, kDebriefCharts> kCharts = {
    DebriefChart::TotalCost, DebriefChart::CostSplit, DebriefChart::Bullwhip,
    DebriefChart::Shipments, DebriefChart::Demand};
constexpr int kFewest = 5;    // "the five best", "the five worst"
constexpr int kAllUpTo = 10;  // more operators than this: the best and worst five at first
// One header column per entry. data reads mode_share[column - 6], so the columns after the first
// six map to these in order.
constexpr std::array<const char*, 4> kModeShort = {"aéreo", "rodo", "ferro", "hidro"};

// The size a chart is laid out at for a page or an image, in pixels at 96 per inch.
constexpr QSize kPageChart(1120, 720);

}  // namespace

// ---- RankingModel ----

bool RankingModel::SetEntries(std::vector<Entry> entries, bool two_games) {
    // With the same row count, the same columns and at least one row, the cells are updated in
    // place and the view keeps its rows. The empty case takes the reset path, since
    // index(rowCount() - 1, …) would be invalid. Returning false tells the caller the columns need
    // no re-measuring.
    if (entries.size() == entries_.size() && two_games == two_games_ && !entries_.empty()) {
        entries_ = std::move(entries);
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return false;
    }
    // A different row count or a switch between one and two games changes the table's shape, so
    // the model is reset.
    beginResetModel();
    entries_ = std::move(entries);
    two_games_ = two_games;
    endResetModel();
    return true;
}

// The model is a flat table: no cell has children.
int RankingModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int RankingModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Headers(two_games_).size());
}

// With two games there are 11 columns (game, operator, five figures, four modes); otherwise there
// are 10.
QStringList RankingModel::Headers(bool two_games) {
    QStringList headers;
    if (two_games) headers << QStringLiteral("Partida");
    headers << QStringLiteral("Operador") << QStringLiteral("Custo total ($)")
            << QStringLiteral("Unidades entregues") << QStringLiteral("Atendimento")
            << QStringLiteral("Unidades em falta") << QStringLiteral("Crises sofridas");
    for (const char* mode : kModeShort) headers << QStringLiteral("% ") + QString::fromUtf8(mode);
    return headers;
}

QVariant RankingModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry& entry = entries_[static_cast<std::size_t>(index.row())];
    const RankingRow& row = entry.row;
    int column = index.column();
    // With two games, column 0 is the game's name. The rest are shifted down by one so the switch
    // below numbers them the same either way.
    if (two_games_) {
        // The game column has no alignment and its sort key is the name itself, so sorting by it
        // compares names.
        if (column == 0) {
            return role == Qt::DisplayRole || role == Qt::UserRole ? QVariant(entry.game)
                                                                   : QVariant();
        }
        --column;
    }
    // Every other column, the operator's included, is right-aligned.
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    // value is the sort key returned for Qt::UserRole, and text is what is displayed. Sorting by
    // the text would compare strings character by character.
    double value = 0;
    QString text;
    switch (column) {
    case 0:
        value = row.op;
        text = QStringLiteral("operador %1").arg(row.op);
        break;
    case 1:
        value = row.total;
        text = BrNumber(value);
        break;
    case 2:
        value = row.delivered;
        text = BrNumber(value);
        break;
    case 3:
        value = row.fill_rate;
        text = BrPercent(value);
        break;
    case 4:
        value = row.short_units;
        text = BrNumber(value);
        break;
    case 5:
        value = row.crises;
        text = QString::number(row.crises);
        break;
    default:
        // Columns 6 to 9 read mode_share[0] to [3]. For example, column 7 is mode_share[1], under
        // "% rodo".
        value = row.mode_share[static_cast<std::size_t>(column - 6)];
        text = BrPercent(value);
        break;
    }
    if (role == Qt::DisplayRole) return text;
    if (role == Qt::ToolTipRole) {
        // The fill-rate tooltip shows the two numbers it comes from.
        if (column == 3) {
            return QStringLiteral("%1 entregues de %2 de demanda")
                .arg(BrNumber(row.delivered), BrNumber(row.demand));
        }
        return text;
    }
    if (role == Qt::UserRole) return value;
    return {};
}

QVariant RankingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // The row numbers count positions in the sorted view, not operators.
    if (orientation == Qt::Vertical) return section + 1;
    const QStringList headers = Headers(two_games_);
    return section < headers.size() ? QVariant(headers[section]) : QVariant();
}

// Rows are in the source model's order, not the view's sorted order. PaintPages maps them through
// the proxy itself.
QStringList RankingModel::RowTexts(int row) const {
    QStringList texts;
    for (int column = 0; column < columnCount(); ++column) {
        texts << data(index(row, column), Qt::DisplayRole).toString();
    }
    return texts;
}

// ---- DebriefWindow ----

DebriefWindow::DebriefWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("debrief"));
    // Closing the window destroys it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Updated after every submit, it stays where it is without taking the keys.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Relatório da partida"));
    resize(1200, 780);

    auto* layout = new QHBoxLayout(this);
    auto* side = new QWidget(this);
    side->setMaximumWidth(230);
    BuildPicker(*side);
    layout->addWidget(side);

    auto* main = new QVBoxLayout;
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("heading"));
    QFont bold = heading_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading_->setFont(bold);
    main->addWidget(heading_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("charts"));
    // In the same order as kCharts.
    const std::array<QString, kDebriefCharts> tab_names = {
        QStringLiteral("Custo &total"), QStringLiteral("&Composição do custo"),
        QStringLiteral("&Estoque e pendências"), QStringLiteral("En&vios"),
        QStringLiteral("&Demanda")};
    // Each chart's view is made when its tab is first shown: a view comes with a chart of its
    // own, and making five of them would double the time the window takes to open.
    for (std::size_t i = 0; i < kCharts.size(); ++i) {
        // Each page gets an empty layout now, because ShowCurrentChart later adds its view to
        // page->layout().
        auto* page = new QWidget(tabs_);
        page->setObjectName(ChartFileWord(kCharts[i]));
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        tabs_->addTab(page, tab_names[i]);
    }
    // The ranking is the tab after the charts, at index kDebriefCharts, which ShowCurrentChart's
    // range check passes over.
    ranking_ = new QTableView(tabs_);
    ranking_->setObjectName(QStringLiteral("ranking"));
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(&model_);
    // The proxy sorts by the numbers from Qt::UserRole rather than the displayed text.
    sorted_->setSortRole(Qt::UserRole);
    ranking_->setModel(sorted_);
    ranking_->setSortingEnabled(true);
    // Column 1 with a single game is the total cost, so the ranking opens cheapest first.
    ranking_->sortByColumn(1, Qt::AscendingOrder);
    ranking_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Columns fitted to their header and the first rows: their texts are of one width or so.
    ranking_->horizontalHeader()->setResizeContentsPrecision(12);
    ranking_->verticalHeader()->setDefaultSectionSize(ranking_->fontMetrics().height() + 6);
    tabs_->addTab(ranking_, QStringLiteral("C&lassificação"));
    // Switching tabs builds the newly shown chart only if it is out of date.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { ShowCurrentChart(); });
    main->addWidget(tabs_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* pdf = new QPushButton(QStringLiteral("Exportar &PDF…"), this);
    auto* png = new QPushButton(QStringLiteral("Exportar &gráficos (PNG)…"), this);
    auto* close_button = new QPushButton(QStringLiteral("&Fechar"), this);
    connect(pdf, &QPushButton::clicked, this, &DebriefWindow::ExportPdf);
    connect(png, &QPushButton::clicked, this, &DebriefWindow::ExportPngs);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(pdf);
    buttons->addWidget(png);
    buttons->addWidget(close_button);
    main->addLayout(buttons);
    layout->addLayout(main, 1);
}

void DebriefWindow::BuildPicker(QWidget& side) {
    auto* layout = new QVBoxLayout(&side);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("&Operadores mostrados:"), &side);
    layout->addWidget(label);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    // Each button's object name is the word passed to Pick.
    const auto button = [&](QHBoxLayout* row, const QString& caption, const QString& which) {
        auto* b = new QPushButton(caption, &side);
        b->setObjectName(which);
        connect(b, &QPushButton::clicked, this, [this, which] { Pick(which); });
        row->addWidget(b);
    };
    button(row1, QStringLiteral("Todos"), QStringLiteral("todos"));
    button(row1, QStringLiteral("Nenhum"), QStringLiteral("nenhum"));
    button(row2, QStringLiteral("5 melhores"), QStringLiteral("melhores"));
    button(row2, QStringLiteral("5 piores"), QStringLiteral("piores"));
    layout->addLayout(row1);
    layout->addLayout(row2);
    search_ = new QLineEdit(&side);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("Procurar operador (ex.: 12)"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);
    picker_ = new QListWidget(&side);
    picker_->setObjectName(QStringLiteral("picker"));
    label->setBuddy(picker_);
    layout->addWidget(picker_, 1);
    auto* lit = new QLabel(QStringLiteral("Dest&acar:"), &side);
    highlight_ = new QComboBox(&side);
    highlight_->setObjectName(QStringLiteral("highlight"));
    lit->setBuddy(highlight_);
    layout->addWidget(lit);
    layout->addWidget(highlight_);

    // Filtering only hides items. It never changes which operators are checked.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString wanted = text.trimmed();
        // A number finds the operators whose number begins with it: "4" finds 4 and 40 to 49.
        bool is_number = false;
        // Only a search text that is entirely an integer counts as a number. Any other text is
        // matched anywhere in the label, ignoring case.
        wanted.toInt(&is_number);
        for (int i = 0; i < picker_->count(); ++i) {
            QListWidgetItem* item = picker_->item(i);
            const QString number = QString::number(item->data(Qt::UserRole).toInt());
            const bool found = wanted.isEmpty() ||
                               (is_number ? number.startsWith(wanted)
                                          : item->text().contains(wanted, Qt::CaseInsensitive));
            item->setHidden(!found);
        }
    });
    // Return in the search picks the operators found, alone.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // With an empty search every item is visible, so Return would check them all. That case is
        // ignored.
        if (search_->text().trimmed().isEmpty()) return;
        // picking_ silences itemChanged for each item, so PickedChanged runs once at the end.
        picking_ = true;
        for (int i = 0; i < picker_->count(); ++i) {
            QListWidgetItem* item = picker_->item(i);
            item->setCheckState(item->isHidden() ? Qt::Unchecked : Qt::Checked);
        }
        picking_ = false;
        PickedChanged();
    });
    connect(picker_, &QListWidget::itemChanged, this, [this] {
        if (!picking_) PickedChanged();
    });
    // While SetDebrief refills the list, index changes are ignored, and it sets
    // choice_.highlighted to 0 itself. Only the two charts marked stale here are rebuilt for a new
    // highlight.
    connect(highlight_, &QComboBox::currentIndexChanged, this, [this] {
        if (picking_) return;
        choice_.highlighted = highlight_->currentData().toInt();
        fresh_[static_cast<std::size_t>(DebriefChart::TotalCost)] = false;
        fresh_[static_cast<std::size_t>(DebriefChart::Bullwhip)] = false;
        ShowCurrentChart();
    });
}

void DebriefWindow::Pick(const QString& which) {
    // Indexed by operator number, from 1 to operators; slot 0 is unused. "nenhum", or any word not
    // named below, leaves every slot false.
    std::vector<bool> on(static_cast<std::size_t>(debrief_.operators) + 1, false);
    if (which == u"todos") {
        std::fill(on.begin(), on.end(), true);
    } else {
        // The ranking is cheapest first; "extremos": both ends.
        const bool best = which == u"melhores" || which == u"extremos";
        const bool worst = which == u"piores" || which == u"extremos";
        // With 8 ranked rows and "extremos", i from 0 to 4 turns on rows 0 to 4 and rows 7 to 3,
        // which together cover every row. Rows 3 and 4 are set twice.
        const int n = std::min(kFewest, static_cast<int>(debrief_.ranking.size()));
        for (int i = 0; i < n; ++i) {
            const auto from_end = debrief_.ranking.size() - 1 - static_cast<std::size_t>(i);
            if (best)
                on[static_cast<std::size_t>(debrief_.ranking[static_cast<std::size_t>(i)].op)] =
                    true;
            if (worst) on[static_cast<std::size_t>(debrief_.ranking[from_end].op)] = true;
        }
    }
    picking_ = true;
    for (int i = 0; i < picker_->count(); ++i) {
        QListWidgetItem* item = picker_->item(i);
        const auto op = static_cast<std::size_t>(item->data(Qt::UserRole).toInt());
        // An item whose number is beyond the vector is left unchecked.
        item->setCheckState(op < on.size() && on[op] ? Qt::Checked : Qt::Unchecked);
    }
    picking_ = false;
    PickedChanged();
}

// Operators are collected in list order, which SetDebrief fills in ascending number. Every chart
// is marked stale, but only the visible one is rebuilt now.
void DebriefWindow::PickedChanged() {
    choice_.operators.clear();
    for (int i = 0; i < picker_->count(); ++i) {
        if (picker_->item(i)->checkState() == Qt::Checked) {
            choice_.operators.push_back(picker_->item(i)->data(Qt::UserRole).toInt());
        }
    }
    fresh_.fill(false);
    ShowCurrentChart();
}

void DebriefWindow::SetDebrief(const Debrief& debrief, const QString& title) {
    // The lists are rebuilt only on the first call or when the operator count changes. Otherwise
    // the user's pick and highlight survive an update.
    const bool first = picker_->count() == 0 || debrief.operators != debrief_.operators;
    debrief_ = debrief;
    title_ = title;
    heading_->setText(QStringLiteral("%1 — %2 operadores, rodada %3 de %4")
                          .arg(title)
                          .arg(debrief.operators)
                          .arg(debrief.played)
                          .arg(debrief.rounds));
    setWindowTitle(QStringLiteral("Relatório da partida — ") + title);
    if (first) {
        // The clearing and refilling would otherwise fire itemChanged and the highlight's index
        // change.
        picking_ = true;
        picker_->clear();
        highlight_->clear();
        // Data 0 means no operator is highlighted.
        highlight_->addItem(QStringLiteral("(nenhum)"), 0);
        for (int op = 1; op <= debrief.operators; ++op) {
            auto* item = new QListWidgetItem(QStringLiteral("operador %1").arg(op), picker_);
            item->setData(Qt::UserRole, op);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            highlight_->addItem(QStringLiteral("operador %1").arg(op), op);
        }
        choice_.highlighted = 0;
        picking_ = false;
        // With 10 operators or fewer, every operator is shown; with 12, at most 10 are picked.
        // Pick ends in PickedChanged, which marks the charts stale and builds the visible one.
        if (debrief.operators <= kAllUpTo) {
            Pick(QStringLiteral("todos"));
        } else {
            // The five best and the five worst: 99 lines at once read as a blur.
            Pick(QStringLiteral("extremos"));
        }
    } else {
        fresh_.fill(false);
        // The lines in sight take their new points in place; any other chart is built anew
        // when it is shown.
        const int tab = tabs_->currentIndex();
        // UpdateChart returning true means the shown chart took the new data in place, so
        // ShowCurrentChart skips rebuilding it. Otherwise ShowCurrentChart rebuilds it.
        if (tab >= 0 && tab < kDebriefCharts && views_[static_cast<std::size_t>(tab)] != nullptr &&
            UpdateChart(kCharts[static_cast<std::size_t>(tab)],
                        *views_[static_cast<std::size_t>(tab)]->chart(), debrief_, choice_)) {
            fresh_[static_cast<std::size_t>(tab)] = true;
        }
        ShowCurrentChart();
    }
    // The ranking is refreshed on every call, on both paths.
    RefreshRanking();
}

void DebriefWindow::SetComparison(const Debrief* other, const QString& title) {
    // With null, the comparison is dropped from the ranking. other_ keeps its last value but is no
    // longer read.
    has_comparison_ = other != nullptr;
    if (other != nullptr) other_ = *other;
    other_title_ = title;
    RefreshRanking();
}

void DebriefWindow::RefreshRanking() {
    std::vector<RankingModel::Entry> entries;
    // This game's rows come first and the compared game's rows after them. The proxy decides the
    // order shown.
    for (const RankingRow& row : debrief_.ranking) entries.push_back({title_, row});
    if (has_comparison_) {
        for (const RankingRow& row : other_.ranking) entries.push_back({other_title_, row});
    }
    const bool reshaped = model_.SetEntries(std::move(entries), has_comparison_);
    // Measuring every cell takes longer than the rest of an update: only when the rows change.
    if (reshaped) ranking_->resizeColumnsToContents();
}

void DebriefWindow::ShowCurrentChart() {
    const int tab = tabs_->currentIndex();
    // The ranking tab, or no tab at all, has no chart to build.
    if (tab < 0 || tab >= kDebriefCharts) return;
    const auto i = static_cast<std::size_t>(tab);
    if (fresh_[i]) return;
    // The first time, the view is made on the page's layout. After that only its chart is
    // replaced.
    if (views_[i] == nullptr) {
        QWidget* page = tabs_->widget(tab);
        views_[i] = new QChartView(BuildChart(kCharts[i], debrief_, choice_, true), page);
        views_[i]->setRenderHint(QPainter::Antialiasing);
        page->layout()->addWidget(views_[i]);
    } else {
        QChart* old = views_[i]->chart();
        views_[i]->setChart(BuildChart(kCharts[i], debrief_, choice_, true));
        // The old chart is deleted only after the view shows the new one, so the view never holds
        // a deleted chart.
        delete old;
    }
    fresh_[i] = true;
}

// The chart is sized to kPageChart so the render source rectangles below match it. The caller puts
// it in a QGraphicsScene, which deletes it with the scene.
QChart* DebriefWindow::PageChart(DebriefChart chart) const {
    QChart* built = BuildChart(chart, debrief_, choice_, false);
    built->resize(kPageChart);
    return built;
}

bool DebriefWindow::PaintPages(QPagedPaintDevice& device) {
    // The orientation is set before painting begins, so every page is landscape.
    device.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const QRect page = painter.viewport();
    QFont title_font = font();
    title_font.setPointSizeF(13);
    title_font.setBold(true);
    QFont text_font = font();
    text_font.setPointSizeF(9);

    // Metrics are taken on the device, so heights are in the device's pixels; the PDF writer uses
    // 150 per inch.
    const int line = QFontMetrics(text_font, &device).height();
    // The heading band is two title lines high.
    const int title_height = QFontMetrics(title_font, &device).height() * 2;
    const auto heading = [&](const QString& text) {
        painter.setFont(title_font);
        painter.drawText(QRect(page.left(), page.top(), page.width(), title_height),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    const QString top = heading_->text();
    for (std::size_t i = 0; i < kCharts.size(); ++i) {
        // The first chart goes on the page painting began with. Each later chart starts a new
        // page, and any failure aborts.
        if (i > 0 && !device.newPage()) return false;
        heading(top);
        // One scene per chart. It deletes its chart at the end of each pass.
        QGraphicsScene scene;
        QChart* chart = PageChart(kCharts[i]);
        scene.addItem(chart);
        const QRect area(page.left(), page.top() + title_height, page.width(),
                         page.height() - title_height);
        // As large as the page allows, in the chart's own proportions.
        QSize size = kPageChart.scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.topLeft(), size);
        scene.render(&painter, target, QRectF(QPointF(0, 0), kPageChart));
    }

    // The ranking as a table, continued on as many pages as it takes.
    const QStringList headers = RankingModel::Headers(has_comparison_);
    const int columns = static_cast<int>(headers.size());
    int row = 0;
    const int rows = model_.rowCount();
    // Each column as wide as its widest text, all of them spread over the page's width.
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    {
        QFont bold = text_font;
        bold.setBold(true);
        const QFontMetrics header_metrics(bold, &device);
        const QFontMetrics metrics(text_font, &device);
        for (int c = 0; c < columns; ++c) {
            int& width = widths[static_cast<std::size_t>(c)];
            width = header_metrics.horizontalAdvance(headers[c]);
            for (int r = 0; r < rows; ++r) {
                width = std::max(width, metrics.horizontalAdvance(model_.RowTexts(r)[c]));
            }
            // A line height of padding is added per column, and the text is later inset by a
            // quarter line on each side.
            width += line;
        }
        int sum = 0;
        for (int w : widths) sum += w;
        // Widths are scaled in proportion so they add up to at most the page width, rounding down.
        // For example, 100 and 300 on a 2000-pixel page become 500 and 1500. long long keeps w ×
        // width from overflowing.
        for (int& w : widths) w = static_cast<int>(static_cast<long long>(w) * page.width() / sum);
    }
    // In the order the table shows.
    std::vector<int> order;
    for (int r = 0; r < rows; ++r)
        order.push_back(sorted_->mapToSource(sorted_->index(r, 0)).row());
    // The loop runs at least once, so even an empty ranking gets a page with its header row.
    do {
        // Every ranking page starts a new page, the first one right after the last chart.
        if (!device.newPage()) return false;
        heading(QStringLiteral("Classificação — ") + title_);
        int y = page.top() + title_height;
        painter.setFont(text_font);
        const auto draw_row = [&](const QStringList& cells, bool bold) {
            QFont f = text_font;
            f.setBold(bold);
            painter.setFont(f);
            int x = page.left();
            for (int c = 0; c < columns; ++c) {
                // Each row is one and a third lines high.
                const QRect cell(x, y, widths[static_cast<std::size_t>(c)], line + line / 3);
                painter.drawText(
                    cell.adjusted(line / 4, 0, -line / 4, 0),
                    static_cast<int>((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter),
                    c < cells.size() ? cells[c] : QString());
                x += widths[static_cast<std::size_t>(c)];
            }
            painter.drawLine(page.left(), y + line + line / 3, page.right(), y + line + line / 3);
            y += line + line / 3;
        };
        draw_row(headers, true);
        // The loop stops once less than two lines remain above the page bottom. The next page
        // repeats the header row.
        while (row < rows && y + line * 2 < page.bottom()) {
            draw_row(model_.RowTexts(order[static_cast<std::size_t>(row)]), false);
            ++row;
        }
    } while (row < rows);
    // A failing end is reported as a failed painting.
    return painter.end();
}

// Returns an empty string on success, or a message to show.
QString DebriefWindow::WritePdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("não foi possível gravar %1 (%2)").arg(path, file.errorString());
    }
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Tarvok"));
        writer.setTitle(QStringLiteral("Relatório da partida — ") + title_);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(150);
        painted = PaintPages(writer);
    }
    file.close();
    if (!painted || file.error() != QFileDevice::NoError) {
        // A partly written file is not left behind.
        file.remove();
        return QStringLiteral("não foi possível gravar %1").arg(path);
    }
    return {};
}

QString DebriefWindow::WritePngs(const QString& stem) {
    // Writes one PNG per chart, named stem-word.png. It stops at the first failure, and files
    // already written remain.
    for (DebriefChart which : kCharts) {
        QGraphicsScene scene;
        QChart* chart = PageChart(which);
        scene.addItem(chart);
        QImage image(kPageChart, QImage::Format_RGB32);
        // Format_RGB32 starts uninitialised, so the image is filled white behind the chart.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The source and target are the same size, so the chart is drawn at 1:1.
        scene.render(&painter, QRectF(QPointF(0, 0), kPageChart),
                     QRectF(QPointF(0, 0), kPageChart));
        painter.end();
        const QString path = QStringLiteral("%1-%2.png").arg(stem, ChartFileWord(which));
        if (!image.save(path, "PNG")) return QStringLiteral("não foi possível gravar %1").arg(path);
    }
    return {};
}

void DebriefWindow::ExportPdf() {
    // The proposed name carries today's date. An empty path means the dialog was cancelled.
    const QString proposed = QStringLiteral("relatorio-%1.pdf")
                                 .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar PDF"),
                                                      proposed, QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    const QString fault = WritePdf(path);
    if (!fault.isEmpty()) QMessageBox::warning(this, QStringLiteral("Exportar PDF"), fault);
}

void DebriefWindow::ExportPngs() {
    const QString proposed = QStringLiteral("relatorio-%1")
                                 .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Exportar gráficos: um PNG por gráfico, com este início de nome"),
        proposed, QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    // "relatorio.png" becomes the stem "relatorio", so the files are "relatorio-<word>.png" rather
    // than "relatorio.png-<word>.png".
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path.chop(4);
    const QString fault = WritePngs(path);
    if (!fault.isEmpty()) QMessageBox::warning(this, QStringLiteral("Exportar gráficos"), fault);
}
