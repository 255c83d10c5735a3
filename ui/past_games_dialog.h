#pragma once

#include "game_record.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QStandardItemModel;
class QTableView;

// "Partidas anteriores": the games of the record, newest first, to open in the debrief window,
// to compare two that met the same draws, or to have another class play one again.
class PastGamesDialog final : public QDialog {
    Q_OBJECT

public:
    PastGamesDialog(const std::vector<GameSummary>& games, QWidget* parent);

    QTableView* Table() const { return table_; }
    // The ids of the games selected, in the order of the list.
    std::vector<std::int64_t> Selected() const;

signals:
    void OpenRequested(std::int64_t game);
    void CompareRequested(std::int64_t first, std::int64_t second);
    void PlayAgainRequested(std::int64_t game);

private:
    QTableView* table_ = nullptr;
    QStandardItemModel* model_ = nullptr;
};
