#pragma once

#include "board_table.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>

// One of the engine's tables as a Qt model. The model holds no cell text of its own: it reads
// the table. Row 0 and column 0 of the table are the header sections, so model cell (r, c) is
// table cell (r + 1, c + 1). Each batch of changes the table publishes gives at most one
// dataChanged; a change of shape resets the model.
class BoardTableModel final : public QAbstractTableModel, public BoardTableListener {
    Q_OBJECT

public:
    // data_back: the colour of data cells that nothing has painted. The model listens to the
    // table until it is destroyed; the table must outlive it.
    BoardTableModel(BoardTable& table, QColor data_back, QObject* parent = nullptr);
    ~BoardTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const BoardTable& table() const { return table_; }
    // Text of the table's cell (0, 0), above the header column.
    QString CornerText() const;
    // Width in twips of the table's column; 0 is the header column.
    int ColumnWidth(int table_column) const { return table_.ColumnWidth(table_column); }

    // The table's current cell as a model index; invalid while it is a header cell.
    QModelIndex CurrentIndex() const;
    // The table's current cell itself, header cells included.
    int CurrentRow() const { return table_.CurrentRow(); }
    int CurrentColumn() const { return table_.CurrentColumn(); }
    // Moves the table's current cell, as a click or an arrow key does.
    void SetCurrentCell(int table_row, int table_column);

    // Colours a row's header cell (table row >= 1), leaving its text as it is; an invalid
    // colour takes the mark away.
    void SetRowMark(int table_row, const QColor& color);
    void ClearRowMarks();
    QColor RowMark(int table_row) const { return marks_.value(table_row); }

    void TableChanged(const BoardTable& table, const TableChanges& changes) override;

signals:
    // The shape or a column width changed (after the reset).
    void ShapeChanged();
    void CornerTextChanged();
    // The engine moved the table's current cell.
    void CurrentCellMoved();

private:
    BoardTable& table_;
    QColor data_back_;
    QHash<int, QColor> marks_;  // by table row
    int rows_;  // the shape last published, header included
    int columns_;
};
