/*
 * Lists past game summaries in a read-only table and turns the user's row selection into requests.
 * Each row's game id lives in the Qt::UserRole data of its first cell, and that id is what the
 * open, compare and play-again buttons and a double-click emit. Selected() reads those ids back in
 * row order from the model built here. Closing the dialog deletes it.
 */
#include "past_games_dialog.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// A text that does not parse as ISO 8601 is shown unchanged rather than blank; a valid one is
// shown in the machine's local time.
QString LocalTime(const std::string& utc) {
    const QDateTime time = QDateTime::fromString(QString::fromStdString(utc), Qt::ISODate);
    if (!time.isValid()) return QString::fromStdString(utc);
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Every cell is read-only and carries a Qt::UserRole value: the given one when it is valid, else
// its own text, so the first column holds the game id as a number.
QStandardItem* Cell(const QString& text, const QVariant& sort = {}) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(sort.isValid() ? sort : QVariant(text), Qt::UserRole);
    return item;
}

}  // namespace

PastGamesDialog::PastGamesDialog(const std::vector<GameSummary>& games, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("pastGames"));
    setWindowTitle(QStringLiteral("Partidas anteriores"));
    // Closing by any route deletes the dialog, so a caller must not keep its pointer after close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 420);
    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Partida"), QStringLiteral("Data"),
                                       QStringLiteral("Pasta"), QStringLiteral("Operadores"),
                                       QStringLiteral("Rodadas"), QStringLiteral("Jogadas"),
                                       QStringLiteral("Estado"), QStringLiteral("Semente")});
    // One row per game, in the order given; a game without a seed shows a dash instead of a
    // number.
    for (const GameSummary& game : games) {
        model_->appendRow(
            {Cell(QString::number(game.id), QVariant::fromValue(game.id)),
             Cell(LocalTime(game.started_at), QString::fromStdString(game.started_at)),
             Cell(QString::fromStdString(game.folder)),
             Cell(QString::number(game.operators), game.operators),
             Cell(QString::number(game.rounds), game.rounds),
             Cell(QString::number(game.rounds_played), game.rounds_played),
             Cell(QString::fromUtf8(StateText(game.state))),
             Cell(game.seed ? QString::number(*game.seed) : QStringLiteral("—"))});
    }
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("games"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->resizeColumnsToContents();
    // Row 0 is selected only when it exists, so Return on an empty list opens nothing.
    if (!games.empty()) table_->selectRow(0);
    table_->setFocus();  // the arrow keys choose, Return opens

    auto* open = new QPushButton(QStringLiteral("&Abrir relatório"), this);
    open->setObjectName(QStringLiteral("open"));
    auto* compare = new QPushButton(QStringLiteral("&Comparar as duas escolhidas"), this);
    compare->setObjectName(QStringLiteral("compare"));
    auto* again = new QPushButton(QStringLiteral("&Jogar de novo com outra turma"), this);
    again->setObjectName(QStringLiteral("again"));
    auto* close_button = new QPushButton(QStringLiteral("&Fechar"), this);
    open->setDefault(true);
    // One OpenRequested per selected row, in list order; none when nothing is selected.
    connect(open, &QPushButton::clicked, this, [this] {
        for (std::int64_t game : Selected()) emit OpenRequested(game);
    });
    // A double-click on any column opens that row's game, read from column 0, whatever else is
    // selected.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        emit OpenRequested(model_->item(index.row(), 0)->data(Qt::UserRole).toLongLong());
    });
    connect(compare, &QPushButton::clicked, this, [this] {
        const std::vector<std::int64_t> chosen = Selected();
        // Any other count, including none, only shows the explanation and emits nothing.
        if (chosen.size() != 2) {
            QMessageBox::information(this, windowTitle(),
                                     QStringLiteral("Escolha exatamente duas partidas (Ctrl + "
                                                    "clique) jogadas com os mesmos sorteios."));
            return;
        }
        emit CompareRequested(chosen[0], chosen[1]);
    });
    connect(again, &QPushButton::clicked, this, [this] {
        const std::vector<std::int64_t> chosen = Selected();
        // With no row or with several rows chosen, nothing happens and no message is shown.
        if (chosen.size() == 1) emit PlayAgainRequested(chosen[0]);
    });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(compare);
    buttons->addWidget(again);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
}

std::vector<std::int64_t> PastGamesDialog::Selected() const {
    std::vector<std::int64_t> ids;
    for (int row = 0; row < model_->rowCount(); ++row) {
        // The empty index is the model root; the model is flat, so every row lies directly under
        // it.
        if (table_->selectionModel()->isRowSelected(row, {})) {
            ids.push_back(model_->item(row, 0)->data(Qt::UserRole).toLongLong());
        }
    }
    return ids;
}
