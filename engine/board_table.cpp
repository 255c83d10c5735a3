/*
 * Implements BoardTable's shape, colour, current-cell and publishing operations, Board's
 * publishing of its four tables, and AddToCell. Each edit widens the pending_ record: a shape
 * flag, the bounding rectangle of changed cells and a current-cell flag. PublishChanges hands that
 * record to the listener once and starts a fresh one. While journaling, cell overwrites go through
 * Keep, and kept_ holds one flag per cell.
 */
#include "board_table.h"

#include "number_text.h"

#include <algorithm>
#include <cassert>

namespace {
// This width is used both for the initial columns and for any columns Resize adds.
constexpr int kDefaultColumnWidth = 1000;
}

BoardTable::BoardTable(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)),
      widths_(static_cast<std::size_t>(columns), kDefaultColumnWidth) {}

void BoardTable::Resize(int rows, int columns) {
    assert(rows >= 1 && columns >= 1);
    // Cells that remain move to a grid of exactly the new shape; cells that leave it are gone,
    // so that they come back empty.
    std::vector<Cell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    // For example, shrinking a 99 × 5 table to 99 × 3 drops columns 3 and 4, and growing it back
    // brings them back empty.
    for (int r = 0; r < std::min(rows, rows_); ++r) {
        for (int c = 0; c < std::min(columns, columns_); ++c) {
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(c)] = std::move(cells_[Index(r, c)]);
        }
    }
    cells_ = std::move(cells);
    widths_.resize(static_cast<std::size_t>(columns), kDefaultColumnWidth);
    rows_ = rows;
    columns_ = columns;
    // The current cell is clamped into the new shape.
    current_row_ = std::min(current_row_, rows_ - 1);
    current_column_ = std::min(current_column_, columns_ - 1);
    pending_.shape = true;
    if (journaling_) {
        journal_whole_ = false;
        kept_.assign(cells_.size(), true);  // nothing more to keep: the journal is no longer whole
    }
}

void BoardTable::BeginJournal() {
    // When the last journal was whole and the shape is unchanged, only the flags of the cells it
    // recorded are cleared, not every flag.
    if (journal_whole_ && kept_.size() == cells_.size()) {
        for (const Kept& cell : journal_) kept_[Index(cell.row, cell.column)] = false;
    } else {
        kept_.assign(cells_.size(), false);
    }
    journaling_ = true;
    journal_whole_ = true;
    journal_.clear();
}

void BoardTable::SetRowCount(int count) {
    Resize(count, columns_);
}

void BoardTable::SetColumnCount(int count) {
    Resize(rows_, count);
}

void BoardTable::SetColumnWidth(int column, int twips) {
    widths_[static_cast<std::size_t>(column)] = twips;
    pending_.shape = true;
}

void BoardTable::SetCellBackColor(int row, int column, Rgb color) {
    // The cell becomes current even when its colour does not change. Only a real change is kept
    // and marked.
    MakeCurrent(row, column);
    const std::size_t index = Index(row, column);
    Rgb& back = cells_[index].back;
    if (back != color) {
        Keep(index);
        back = color;
        MarkCell(row, column);
    }
}

// Unlike MakeCurrent, this sets no pending flag, so the listener is not told of the move.
void BoardTable::SetCurrentCell(int row, int column) {
    assert(row >= 0 && row < rows_ && column >= 0 && column < columns_);
    current_row_ = row;
    current_column_ = column;
}

void BoardTable::PublishChanges() {
    // pending_ is reset before the listener runs, so any changes the listener makes go into the
    // next batch. Without a listener, the batch is dropped.
    const TableChanges changes = pending_;
    pending_ = TableChanges{};
    if (listener_ != nullptr && (changes.shape || changes.CellsChanged() || changes.current_cell)) {
        listener_->TableChanged(*this, changes);
    }
}

void Board::PublishChanges() {
    demanda.PublishChanges();
    matpri.PublishChanges();
    proaca.PublishChanges();
    quanto.PublishChanges();
}

void AddToCell(BoardTable& table, int row, int column, double amount) {
    // CellText makes this cell the current one.
    const double value = NumberFromText(table.CellText(row, column)) + amount;
    table.SetCellText(row, column, FormatNumber(value).View());
}
