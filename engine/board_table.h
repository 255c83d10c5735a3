#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// An RGB colour, 0xRRGGBB.
using Rgb = std::uint32_t;

constexpr Rgb kRed = 0xFF0000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kLightYellow = 0xFFFF80;

// What changed in a table since its listener last heard of it.
struct TableChanges {
    bool shape = false;  // row count, column count or a column width
    // The smallest rectangle holding every cell whose text or colour changed; empty when
    // first_row > last_row.
    int first_row = std::numeric_limits<int>::max();
    int first_column = std::numeric_limits<int>::max();
    int last_row = -1;
    int last_column = -1;
    bool current_cell = false;

    bool CellsChanged() const { return first_row <= last_row; }
};

class BoardTable;

// Told once per batch of changes, when the owner of the table publishes them.
class BoardTableListener {
public:
    virtual ~BoardTableListener() = default;
    virtual void TableChanged(const BoardTable& table, const TableChanges& changes) = 0;
};

// A grid of text cells addressed (row, column) from 0, with a header row 0 and a header column
// 0, a background colour per cell, column widths in twips and one current cell. Reading or
// writing a cell through CellText, SetCellText or SetCellBackColor makes it the current cell.
class BoardTable {
public:
    // Colour of a cell that nothing has painted: the table's data colour, or the header colour
    // in row 0 and column 0.
    static constexpr Rgb kDefaultColor = 0xFF000000;

    BoardTable(int rows, int columns);

    int RowCount() const { return rows_; }
    int ColumnCount() const { return columns_; }

    // Cells that remain keep their text and colour; new ones are empty. count >= 1.
    void SetRowCount(int count);
    void SetColumnCount(int count);

    void SetColumnWidth(int column, int twips);
    int ColumnWidth(int column) const { return widths_[static_cast<std::size_t>(column)]; }

    // 0 <= row < RowCount(), 0 <= column < ColumnCount() for every cell access.
    const std::string& CellText(int row, int column) {
        MakeCurrent(row, column);
        return cells_[Index(row, column)].text;
    }
    void SetCellText(int row, int column, std::string_view text) {
        MakeCurrent(row, column);
        std::string& cell = cells_[Index(row, column)].text;
        if (cell != text) {
            cell.assign(text);
            MarkCell(row, column);
        }
    }
    void SetCellBackColor(int row, int column, Rgb color);
    // Writes a cell's text without making it the current cell, as an order sent from elsewhere
    // does while the user types in another cell.
    void WriteCellText(int row, int column, std::string_view text) {
        std::string& cell = cells_[Index(row, column)].text;
        if (cell != text) {
            cell.assign(text);
            MarkCell(row, column);
        }
    }

    // Reads without moving the current cell, for display.
    const std::string& Text(int row, int column) const { return cells_[Index(row, column)].text; }
    Rgb BackColor(int row, int column) const { return cells_[Index(row, column)].back; }

    int CurrentRow() const { return current_row_; }
    int CurrentColumn() const { return current_column_; }
    // Moves the current cell, as the user's clicks and arrow keys do.
    void SetCurrentCell(int row, int column);

    // Text of the current cell, for the order-entry rule.
    std::string& CurrentText() { return cells_[Index(current_row_, current_column_)].text; }
    void MarkCurrentChanged() { MarkCell(current_row_, current_column_); }

    void SetListener(BoardTableListener* listener) { listener_ = listener; }
    // Tells the listener, once, of everything changed since the last call.
    void PublishChanges();

private:
    struct Cell {
        std::string text;
        Rgb back = kDefaultColor;
    };

    std::size_t Index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }
    void MakeCurrent(int row, int column) {
        assert(row >= 0 && row < rows_ && column >= 0 && column < columns_);
        if (row != current_row_ || column != current_column_) {
            current_row_ = row;
            current_column_ = column;
            pending_.current_cell = true;
        }
    }
    void MarkCell(int row, int column) {
        if (row < pending_.first_row) pending_.first_row = row;
        if (row > pending_.last_row) pending_.last_row = row;
        if (column < pending_.first_column) pending_.first_column = column;
        if (column > pending_.last_column) pending_.last_column = column;
    }
    void Resize(int rows, int columns);

    int rows_;
    int columns_;
    std::vector<Cell> cells_;
    std::vector<int> widths_;
    int current_row_ = 0;
    int current_column_ = 0;
    TableChanges pending_;
    BoardTableListener* listener_ = nullptr;
};

// The four tables of the main window, which hold every running value of a game.
struct Board {
    BoardTable demanda{100, 2};  // demand per round
    BoardTable matpri{99, 5};    // the orders typed for this round
    BoardTable proaca{99, 10};   // balance per operator
    BoardTable quanto{99, 9};    // units arriving per operator and round

    void PublishChanges();
};

// Reads a cell's number, adds amount and writes the sum back as text: an empty cell counts as 0,
// and the value kept is what the text holds.
void AddToCell(BoardTable& table, int row, int column, double amount);
